// Timers that run idle ticks in batches: the program is woken once for a batch, yet
// every tick runs, and at its time as far as anyone can tell.
#include <gtest/gtest.h>

#include "platform/sim/SimPlatform.h"
#include "runtime/Forms.h"

namespace pw {
namespace {

struct Ticking {
    std::unique_ptr<sim::SimPlatform> sim = sim::CreatePlatform({});
    Form form{"frmTest", WindowKind::Hidden};
    Timer timer{form};
    std::vector<std::uint64_t> ticks;  // the virtual time each tick saw
    int batch = 1;

    Ticking() {
        Runtime::get().install(*sim);
        form.registerTimer(&timer);
        timer.SetInterval(20);
        timer.Tick = [this] {
            ticks.push_back(sim->now());
            timer.Batch(batch);
        };
        form.Load();
        timer.SetEnabled(true);
    }
};

TEST(TimerBatch, ABatchWakesOnceAndRunsEveryTickAtItsEnd) {
    Ticking t;
    t.batch = 5;
    t.sim->advance(20);  // the first tick asks for batches of five
    ASSERT_EQ(t.ticks.size(), 1u);
    const std::uint64_t events = t.sim->timerEvents();
    t.sim->advance(100);
    EXPECT_EQ(t.sim->timerEvents(), events + 1);  // one wake-up for five ticks
    EXPECT_EQ(t.ticks.size(), 6u);
    t.sim->advance(900);
    EXPECT_EQ(t.ticks.size(), 51u);  // one tick an interval, all told
    EXPECT_EQ(t.sim->timerEvents(), events + 10);
}

TEST(TimerBatch, StoppingOrChangingTheTimerFirstRunsTheTicksWhoseTimeHasCome) {
    struct Case {
        const char* name;
        int elapsed;  // ms into a batch of ten
        std::size_t ran;
        bool stop;
    } cases[] = {
        {"stopped 3 intervals in", 60, 1 + 3, true},
        {"stopped just before the 4th", 79, 1 + 3, true},
        {"stopped as the batch ends", 199, 1 + 9, true},
        {"interval changed 5 intervals in", 100, 1 + 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ticking t;
        t.batch = 10;
        t.sim->advance(20);
        t.sim->sleep(c.elapsed);  // time passes without the loop firing anything
        if (c.stop)
            t.timer.SetEnabled(false);
        else
            t.timer.SetInterval(40);
        EXPECT_EQ(t.ticks.size(), c.ran);
        t.sim->advance(1000);
        if (c.stop) EXPECT_EQ(t.ticks.size(), c.ran);  // and none after
    }
}

TEST(TimerBatch, CatchingUpKeepsTheBatchsTime) {
    Ticking t;
    t.batch = 4;
    t.sim->advance(20);
    for (int i = 0; i < 3; ++i) {
        t.sim->sleep(20);
        t.timer.CatchUp();  // a reader wants the state of now
    }
    EXPECT_EQ(t.ticks.size(), 4u);
    t.sim->advance(20);  // the batch's own end: only its last tick is left
    EXPECT_EQ(t.ticks.size(), 5u);
    t.sim->advance(80);
    EXPECT_EQ(t.ticks.size(), 9u);
}

// A platform that wakes late (X11 wakes on a 20 ms grid) must not slow batches down:
// a batch armed after a late wake-up counts from when the last one was due, so the
// ticks keep one interval each, all told, whatever the batches and the lateness.
TEST(TimerBatch, LateWakeUpsDoNotSlowTheTicks) {
    const struct {
        const char* what;
        int late;                // ms each wake-up comes after its due time; -G: at the next G ms grid line
        std::vector<int> sizes;  // batches asked in turn
    } cases[] = {
        {"on time, batches changing", 0, {3, 5, 2, 7}},
        {"7 ms late, batches changing", 7, {3, 5, 2, 7}},
        {"19 ms late, batches changing", 19, {4, 1, 6}},
        {"13 ms late, one size", 13, {5}},
        {"late, single ticks between batches", 11, {1, 4, 1, 1, 3}},
        {"late, a batch whose shortened wait equals the last one", 20, {2, 3}},
        {"on a 20 ms grid, one size", -20, {5}},
        {"on a 20 ms grid, batches changing", -20, {3, 5, 2, 7, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ticking t;
        std::size_t next = 0;
        t.timer.Tick = [&] {
            t.ticks.push_back(t.sim->now());
            t.timer.Batch(c.sizes[next++ % c.sizes.size()]);
        };
        const int grid = c.late < 0 ? -c.late : 0;
        if (grid) {  // the timer's ticks off the grid lines: every wake-up is late
            t.timer.SetEnabled(false);
            t.sim->sleep(7);
            t.timer.SetEnabled(true);
        }
        const std::uint64_t start = t.sim->now();
        t.sim->advance(20);  // the first tick, on time
        std::uint64_t lastDue = start + 20;
        while (t.sim->now() < 4000) {
            const std::uint64_t due = t.sim->nextWake();
            ASSERT_GT(due, 0u);
            const std::uint64_t wake = grid ? (due + grid - 1) / grid * grid + 1 : due + std::uint64_t(c.late);
            t.sim->sleep(int(wake - t.sim->now()));  // the wake-up comes late
            t.sim->advance(0);
            lastDue = due;
        }
        // Every 20 ms tick from the first one to the last wake-up's due time has run:
        // the due times themselves keep to the ticks' own.
        EXPECT_EQ((lastDue - start) % 20, 0u) << "due at " << lastDue;
        EXPECT_EQ(t.ticks.size(), (lastDue - start - 20) / 20 + 1) << "at " << t.sim->now() << " ms";
    }
}

// A yield (DoEvents) inside a timer's tick shows what the tick drew, but leaves the other
// ticks due at this wake-up to the loop that fired it: they run after it, not inside it,
// however many there are. Outside a tick (a press handler, a glide's wait) a yield
// still runs the ticks whose time has come.
class Pressed final : public Form {
public:
    Pressed() : Form("frmPressed", WindowKind::Canvas) {}
    std::function<void()> onPress;
    void OnMouseDown(int, int, double, double) override {
        if (onPress) onPress();
    }
};

TEST(TimerYield, AYieldInATickShowsItsImageAndLeavesTheOtherDueTicksToTheLoop) {
    std::unique_ptr<sim::SimPlatform> sim = sim::CreatePlatform({});
    Runtime::get().install(*sim);
    Pressed form;
    form.Move(0, 0, 10 * 15, 10 * 15);
    form.Show();
    constexpr int kTimers = 20;  // as many as the flakes
    std::vector<std::unique_ptr<Timer>> timers;
    std::vector<std::string> log;
    int depth = 0, deepest = 0;
    for (int i = 0; i < kTimers; ++i) {
        timers.push_back(std::make_unique<Timer>(form));
        Timer& t = *timers.back();
        form.registerTimer(&t);
        t.SetInterval(100);
        t.Tick = [&, i] {
            deepest = std::max(deepest, ++depth);
            log.push_back("tick " + std::to_string(i));
            if (i == 0) {
                const std::uint32_t colour = 0x123456u + std::uint32_t(log.size());  // a new one each time
                form.SetBackColor(colour);
                const std::uint64_t calls = sim->imageCalls();
                DoEvents();
                // Shown before the tick goes on, as every yield shows it.
                EXPECT_GT(sim->imageCalls(), calls);
                EXPECT_EQ(sim->window(form.hwnd())->image.pixel(3, 3), colour);
            } else {
                DoEvents();
            }
            log.push_back("end " + std::to_string(i));
            --depth;
        };
        t.SetEnabled(true);
    }
    sim->advance(100);
    std::vector<std::string> inOrder;
    for (int i = 0; i < kTimers; ++i)
        inOrder.push_back("tick " + std::to_string(i)), inOrder.push_back("end " + std::to_string(i));
    EXPECT_EQ(log, inOrder);  // one after the other, each whole
    EXPECT_EQ(deepest, 1);

    // A press handler's yield, once the ticks are due, runs them inside it.
    log.clear();
    form.onPress = [&] {
        log.push_back("press");
        SleepMs(100);  // as a glide waits
        DoEvents();
        log.push_back("press done");
    };
    sim->press(5, 5);
    ASSERT_GE(log.size(), 2u + 2 * kTimers);
    EXPECT_EQ(log.front(), "press");
    EXPECT_EQ(log[1], "tick 0");
    EXPECT_EQ(log.back(), "press done");
    for (const auto& t : timers) form.unregisterTimer(t.get());  // they go before the form
}

}  // namespace
}  // namespace pw
