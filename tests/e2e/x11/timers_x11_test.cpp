// The X11 backend's timers on a real display: what fires in one yield, in which order,
// when ticks yield in turn (as every flake step does) and make or end timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/x11/X11Platform.h"
#include "tests/e2e/x11/E2eSupport.h"

namespace pw::test {
namespace {

class Ticks : public PlatformClient {
public:
    void mouseDown(WindowId, int, Point) override {}
    void closeRequested() override {}
    void flush() override {}
    void timerTick(TimerId timer) override {
        fired.push_back(timer);
        if (auto it = onTick.find(timer); it != onTick.end()) it->second();
    }
    std::vector<TimerId> fired;
    std::map<TimerId, std::function<void()>> onTick;
};

class TimersOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DISPLAY", display_.name().c_str(), 1);
        platform_ = x11::CreatePlatform("pinewick");
        platform_->setClient(&ticks_);
    }
    void TearDown() override { platform_.reset(); }
    // A yield after every due time has passed: what it fires.
    std::vector<TimerId> yieldAfter(int ms) {
        ticks_.fired.clear();
        platform_->sleep(ms);
        platform_->doEvents();
        return ticks_.fired;
    }

    e2e::VirtualDisplay display_;
    std::unique_ptr<Platform> platform_;
    Ticks ticks_;
};

TEST_F(TimersOnX11, EveryDueTimerFiresOnceEarliestFirstAlsoWhenEachTickYields) {
    Platform& p = *platform_;
    const TimerId a = p.createTimer(), b = p.createTimer(), c = p.createTimer();
    p.setTimer(c, 30, true);  // due first
    p.sleep(5);
    p.setTimer(a, 30, true);
    p.setTimer(b, 30, true);
    // Each tick yields, as a flake step does: the yield fires the next due timer.
    ticks_.onTick[c] = [&] { p.doEvents(); };
    ticks_.onTick[a] = [&] { p.doEvents(); };
    EXPECT_EQ(yieldAfter(60), (std::vector<TimerId>{c, a, b}));
    // Due again only after another interval.
    ticks_.fired.clear();
    p.doEvents();
    EXPECT_TRUE(ticks_.fired.empty());

    // A tick that ends one timer and starts another: the ended one does not fire, the
    // new one not before its interval.
    TimerId d = 0;
    ticks_.onTick[c] = [&] {
        p.destroyTimer(b);
        d = p.createTimer();
        p.setTimer(d, 1, true);
        p.doEvents();
    };
    EXPECT_EQ(yieldAfter(60), (std::vector<TimerId>{c, a}));
    // Made a millisecond after c fired, d is now the earliest.
    ticks_.onTick[c] = [&] { p.doEvents(); };
    EXPECT_EQ(yieldAfter(60), (std::vector<TimerId>{d, c, a}));

    // A tick that stops a timer due after it keeps that one quiet.
    ticks_.onTick[c] = [&] { p.setTimer(a, 30, false); };
    EXPECT_EQ(yieldAfter(60), (std::vector<TimerId>{d, c}));

    // A tick that gives its own timer a longer interval: it waits that long from then.
    ticks_.onTick[c] = [&] { p.setTimer(c, 400, true); };
    EXPECT_EQ(yieldAfter(60), (std::vector<TimerId>{d, c}));
    EXPECT_EQ(yieldAfter(60), (std::vector<TimerId>{d}));
    EXPECT_EQ(yieldAfter(400), (std::vector<TimerId>{d, c}));
}

// A timer stopped inside its own tick (also one that yields after stopping, as a flake
// step does) stays quiet however long one waits, and started again it fires once per
// interval, from when it was started.
TEST_F(TimersOnX11, ATimerStoppedInItsOwnTickStaysQuietAndFiresOnceWhenStartedAgain) {
    Platform& p = *platform_;
    struct Case {
        const char* what;
        bool yieldsAfterStopping;
    };
    for (const Case& c : {Case{"stopped", false}, Case{"stopped, then yielding", true}}) {
        const TimerId t = p.createTimer(), other = p.createTimer();
        p.setTimer(t, 30, true);
        p.setTimer(other, 30, true);
        ticks_.onTick[t] = [&] {
            p.setTimer(t, 30, false);
            if (c.yieldsAfterStopping) p.doEvents();
        };
        const std::vector<TimerId> first = yieldAfter(45);
        EXPECT_EQ(std::count(first.begin(), first.end(), t), 1) << c.what;
        ticks_.onTick.erase(t);
        for (int i = 0; i < 3; ++i) {
            const std::vector<TimerId> later = yieldAfter(45);
            EXPECT_EQ(std::count(later.begin(), later.end(), t), 0) << c.what << ": fired while stopped";
            EXPECT_EQ(std::count(later.begin(), later.end(), other), 1) << c.what << ": the other timer";
        }
        p.setTimer(t, 30, true);
        EXPECT_EQ(std::count(ticks_.fired.begin(), ticks_.fired.end(), t), 0) << c.what;
        const std::vector<TimerId> again = yieldAfter(45);
        EXPECT_EQ(std::count(again.begin(), again.end(), t), 1) << c.what << ": started again";
        const std::vector<TimerId> next = yieldAfter(45);
        EXPECT_EQ(std::count(next.begin(), next.end(), t), 1) << c.what << ": its next interval";
        p.destroyTimer(t);
        p.destroyTimer(other);
    }
}

}  // namespace
}  // namespace pw::test
