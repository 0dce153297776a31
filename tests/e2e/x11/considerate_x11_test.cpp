// The real program heeding the desktop: less motion when the desktop's XSETTINGS ask
// for it (a small settings manager of our own, xsettings_owner), and nothing at all
// while the screensaver runs (MIT-SCREEN-SAVER, `xset s activate` on Xvfb).
// GoogleTest and our headers first: Xlib's macros (Complex, None, Bool) would break them.
#include <gtest/gtest.h>

#include "platform/common/XSettings.h"
#include "tests/e2e/x11/E2eSupport.h"

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pw::e2e {
namespace {

// Two lights on the tree, at (8, 28) and (29, 39) of it.
constexpr const char* kLights =
    "[ItemTree]\r\nTYPE=Tree\r\nFREE=OFF\r\n[Item20]\r\nINBOX=False\r\nX=120\r\nY=420\r\n"
    "[Item21]\r\nINBOX=False\r\nX=435\r\nY=585\r\n";

// The process's voluntary context switches so far: each is a wait that ended.
long WakeUps(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
    }
    return -1;
}

class ConsiderateOnX11 : public ProgramOnX11 {
protected:
    void start(const std::vector<std::string>& env = {}) {
        std::ofstream(iniPath(), std::ios::binary) << kLights;
        std::vector<std::string> all{"LC_ALL=ja_JP.UTF-8"};
        all.insert(all.end(), env.begin(), env.end());
        startProgram({"1220"}, all);
    }

    // A settings manager publishing Gtk/EnableAnimations `value` (- none); waited for
    // until it owns the selection.
    std::unique_ptr<Child> startOwner(const std::string& value) {
        auto owner = std::make_unique<Child>(std::vector<std::string>{PW_XSETTINGS_OWNER, value},
                                             std::vector<std::string>{"DISPLAY=" + name_}, dir_.path() + "/owner.log");
        const Atom selection = XInternAtom(dpy(), "_XSETTINGS_S0", False);
        EXPECT_TRUE(WaitUntil([&] { return XGetSelectionOwner(dpy(), selection) != 0; }));
        return owner;
    }
    // Has the owner publish Gtk/EnableAnimations `on`, and waits until it has.
    void publish(const Child& owner, bool on) const {
        ::kill(owner.pid(), on ? SIGUSR2 : SIGUSR1);
        const Atom selection = XInternAtom(dpy(), "_XSETTINGS_S0", False);
        const Atom settings = XInternAtom(dpy(), "_XSETTINGS_SETTINGS", False);
        ASSERT_TRUE(WaitUntil([&] {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const Window w = XGetSelectionOwner(dpy(), selection);
            std::optional<bool> reduced;
            if (w &&
                XGetWindowProperty(dpy(), w, settings, 0, 4096, False, settings, &type, &format, &items, &after,
                                   &data) == Success &&
                data) {
                reduced = common::XSettingsReduceMotion(std::string_view(reinterpret_cast<char*>(data), items));
            }
            if (data) XFree(data);
            return reduced == !on;
        })) << "the settings manager did not publish it";
    }
    static void endOwner(std::unique_ptr<Child>& owner) {
        ::kill(owner->pid(), SIGTERM);
        EXPECT_EQ(owner->wait(10000), 0);
        owner.reset();
    }

    // What shows of the scene over two seconds: whether a light ever showed another
    // picture than at first, and whether any flake showed.
    struct Seen {
        bool lightsChanged = false, snow = false;
    };
    Seen watch() const {
        const Point a{kTreeX + 10, kTreeY + 30}, b{kTreeX + 31, kTreeY + 41};
        const std::uint32_t a0 = grab({a.x, a.y, a.x + 1, a.y + 1}).pixel(0, 0);
        const std::uint32_t b0 = grab({b.x, b.y, b.x + 1, b.y + 1}).pixel(0, 0);
        Seen seen;
        for (int step = 0; step < 20; ++step) {
            seen.lightsChanged = seen.lightsChanged || grab({a.x, a.y, a.x + 1, a.y + 1}).pixel(0, 0) != a0 ||
                                 grab({b.x, b.y, b.x + 1, b.y + 1}).pixel(0, 0) != b0;
            seen.snow = seen.snow || mappedCount("frmSNOW") > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return seen;
    }
    void expectStill(const char* when) const {
        SCOPED_TRACE(when);
        ASSERT_TRUE(WaitUntil([&] { return mappedCount("frmSNOW") == 0; })) << "the snow still falls";
        const Seen seen = watch();
        EXPECT_FALSE(seen.lightsChanged) << "a light blinked";
        EXPECT_FALSE(seen.snow) << "a flake showed";
    }
    void expectLiving(const char* when) const {
        SCOPED_TRACE(when);
        ASSERT_TRUE(WaitUntil([&] { return mappedCount("frmSNOW") > 0; })) << "no snow falls";
        EXPECT_TRUE(WaitForFlakeSteps(name_)) << "the flakes stand still";
        const bool blinked = watch().lightsChanged;
        EXPECT_TRUE(blinked) << "the lights do not blink";
        if (!blinked) SaveShot(grab({kTreeX, kTreeY, kTreeX + kTreeW, kTreeY + kTreeH}), "lights");
    }

    // オプション → 動きを減らす → caption.
    void chooseMotion(const std::string& caption) const {
        ASSERT_TRUE(openTreeMenu("mpop"));
        const auto options = menuItem("mpop", "オプション");
        ASSERT_TRUE(options);
        ASSERT_TRUE(xdo({"mousemove", std::to_string(options->centreX()), std::to_string(options->centreY())}));
        ASSERT_TRUE(waitMapped("mpop.1"));
        const auto motion = menuItem("mpop.1", "動きを減らす");
        ASSERT_TRUE(motion);
        ASSERT_TRUE(xdo({"mousemove", std::to_string(motion->centreX()), std::to_string(motion->centreY())}));
        ASSERT_TRUE(waitMapped("mpop.2"));
        const auto item = menuItem("mpop.2", caption);
        ASSERT_TRUE(item);
        ASSERT_TRUE(clickAt({item->centreX(), item->centreY()}, 1));
        ASSERT_TRUE(waitUnmapped("mpop"));
    }
};

// The desktop's Gtk/EnableAnimations, at start and as it changes, from its owner and
// from the next one; the user's choice over it.
TEST_F(ConsiderateOnX11, TheDesktopsWishForLessMotionIsFollowedLiveAndTheUsersChoiceOverridesIt) {
    auto owner = startOwner("0");
    start();
    ASSERT_TRUE(isMapped("frmTree"));
    expectStill("animations off on the desktop at start");

    publish(*owner, true);
    expectLiving("animations turned on");
    publish(*owner, false);
    expectStill("animations turned off while running");

    endOwner(owner);
    expectLiving("the settings manager gone");
    owner = startOwner("0");
    expectStill("a new settings manager with animations off");

    chooseMotion("オフ");
    expectLiving("the user's choice: no less motion");
    publish(*owner, true);
    publish(*owner, false);
    EXPECT_TRUE(WaitForFlakeSteps(name_, 10)) << "the desktop's change overrode the user's choice";
    EXPECT_GT(mappedCount("frmSNOW"), 0);
    chooseMotion("自動");
    expectStill("following the desktop again");
    endOwner(owner);
}

// A settings manager that publishes other settings but not this one leaves the scene
// as it is.
TEST_F(ConsiderateOnX11, ADesktopThatSaysNothingOfAnimationsLeavesTheSceneMoving) {
    auto owner = startOwner("-");
    start();
    expectLiving("no Gtk/EnableAnimations");
    endOwner(owner);
}

// While the scene cannot be seen (stepped aside for a window covering the screen, or
// behind the screensaver) nothing moves and the program sleeps; after it, the scene
// lives again. The program's wake-ups over a few seconds (PINEWICK_E2E_WAKE_SECONDS,
// default 5) are counted in each state: hidden, generously, at most one a second, and
// no window call at all (the trace logs each).
TEST_F(ConsiderateOnX11, WhileTheSceneCannotBeSeenNothingMovesAndTheProgramSleeps) {
    const char* env = std::getenv("PINEWICK_E2E_WAKE_SECONDS");
    const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : 5;
    start({"PINEWICK_X11_TRACE=1"});
    expectLiving("at start");
    const auto wakeUpsOver = [&] {
        const long before = WakeUps(program_->pid());
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return WakeUps(program_->pid()) - before;
    };
    const long shown = wakeUpsOver();
    struct Case {
        const char* what;
        std::function<void()> hide, show;
        long wakeUps = 0;
    };
    Window cover = 0;
    std::vector<Case> cases = {
        {"stepped aside",
         [&] {
             cover = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), 0, 0, kScreenW, kScreenH, 0, 0, 0x202020);
             XMapWindow(dpy(), cover);
             XSync(dpy(), False);
             ASSERT_TRUE(WaitUntil([&] { return !isMapped("frmTree"); })) << "the scene did not step aside";
         },
         [&] {
             XDestroyWindow(dpy(), cover);
             XSync(dpy(), False);
         }},
        {"the screensaver",
         [&] {
             ASSERT_TRUE(RunOnDisplay(name_, {"xset", "s", "activate"}));
         },
         [&] {
             ASSERT_TRUE(RunOnDisplay(name_, {"xset", "s", "reset"}));
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.hide();
        ASSERT_TRUE(WaitUntil([&] { return mappedCount("frmSNOW") == 0; })) << "the snow falls on unseen";
        const std::string logBefore = ReadFile(logPath());
        c.wakeUps = wakeUpsOver();
        const std::string logAfter = ReadFile(logPath());
        EXPECT_EQ(logAfter.substr(std::min(logBefore.size(), logAfter.size())), "")
            << "the program drew or moved windows unseen";
        EXPECT_LE(c.wakeUps, seconds + 2) << "woke " << c.wakeUps << " times in " << seconds << " s";
        c.show();
        expectLiving("seen again");
    }
    std::cout << "voluntary context switches over " << seconds << " s: shown " << shown;
    for (const Case& c : cases) std::cout << ", " << c.what << " " << c.wakeUps;
    std::cout << "\n";
}

// Started while the screensaver runs (it is asked only once the tree has gone out):
// nothing moves until the screensaver ends, then the scene lives.
TEST_F(ConsiderateOnX11, StartedBehindTheScreensaverTheSceneWaitsForItsEnd) {
    ASSERT_TRUE(RunOnDisplay(name_, {"xset", "s", "activate"}));
    start();
    ASSERT_TRUE(waitMapped("frmTree"));
    expectStill("started behind the screensaver");
    ASSERT_TRUE(RunOnDisplay(name_, {"xset", "s", "reset"}));
    expectLiving("the screensaver ended");
}

// The window that covers the screen below an open menu (made on XWayland, here by the
// switch: input-only, as where there is no 32-bit visual): a press on it, anywhere
// outside the menus, closes them, and it goes with them every way they close.
TEST_F(ConsiderateOnX11, AWindowCoversTheScreenOnlyWhileAMenuIsOpenAndAPressOnItClosesTheMenu) {
    start({"PINEWICK_X11_COVER=1"});
    const auto covers = [&] {
        int n = 0;
        for (const TopWindow& w : ListTopWindows(dpy(), false)) {
            n += w.mapped && w.name.empty() && w.overrideRedirect && w.x == 0 && w.y == 0 && w.width == kScreenW &&
                 w.height == kScreenH;
        }
        return n;
    };
    EXPECT_EQ(covers(), 0);
    struct Case {
        const char* how;
        std::function<void()> close;
    };
    const std::vector<Case> cases = {
        {"a press on the desktop",
         [&] {
             ASSERT_TRUE(clickAt({100, 100}, 1));
         }},
        {"Escape", [&] { ASSERT_TRUE(keys({"Escape"})); }},
        {"a chosen item (version)",
         [&] {
             const auto about = menuItem("mpop", "バージョン情報");
             ASSERT_TRUE(about);
             ASSERT_TRUE(clickAt({about->centreX(), about->centreY()}, 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(openTreeMenu("mpop"));
        EXPECT_EQ(covers(), 1) << "no window covers the screen below the menu";
        const auto menu = mapped("mpop");
        ASSERT_TRUE(menu);
        EXPECT_EQ(ListTopWindows(dpy(), false).back().name, "mpop") << "the menu is not on top";
        c.close();
        EXPECT_TRUE(waitUnmapped("mpop")) << "the menu stayed open";
        EXPECT_TRUE(WaitUntil([&] { return covers() == 0; })) << "the cover outlived the menu";
        if (isMapped("frm_Version")) {
            ASSERT_TRUE(keys({"Return"}));
            ASSERT_TRUE(waitUnmapped("frm_Version"));
        }
    }
    ASSERT_TRUE(WaitForFlakeSteps(name_)) << "the scene did not go on after the menus";
}

}  // namespace
}  // namespace pw::e2e
