// Less motion: the desktop's reduce-motion setting, or the user's choice in the options,
// keeps the lights lit and the snow away, and the scene still moves when dragged.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "tests/support/Harness.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

// Two lights on the tree (blue 19 and red 25), on a day with snow.
std::string LightsFile(const std::string& options = "") {
    // The options text goes first and must end in its own newline, or the tree's section header
    // would run on from its last line. The lights' X and Y are twips counted from the tree's X and
    // Y.
    return options + "[ItemTree]\nX=11985\nY=10050\n" + "[Item1]\nINBOX=False\nType=19\nX=150\nY=450\n" +
           "[Item2]\nINBOX=False\nType=25\nX=450\nY=750\n";
}

// With this command line the scene has 15 flakes. An empty `desktop` stands for a desktop that
// gives no answer, which is a different input from false.
sim::SimConfig Snowy(std::optional<bool> desktop) {
    sim::SimConfig config;
    config.commandLine = "1220";
    config.desktopReducesMotion = desktop;
    return config;
}

// What the user sees of the living scene over two seconds: whether either light showed
// unlit at any moment, whether it ever changed, and whether any flake showed.
struct Seen {
    bool unlit = false, changed = false, snow = false;
};

// Samples are taken before the clock moves on, so the first is the state on entry and the last is
// at 1900 ms. The call itself uses up two seconds of simulated time.
Seen Watch(SceneRun& r) {
    // Twips to pixels at 15 to the pixel, then two pixels into the picture: (11985 + 150) / 15 + 2
    // = 811 and (10050 + 450) / 15 + 2 = 702. The added 2 must match the (2, 2) given to
    // PicturePixel below.
    const int x0 = (11985 + 150) / 15 + 2, y0 = (10050 + 450) / 15 + 2;
    const int x1 = (11985 + 450) / 15 + 2, y1 = (10050 + 750) / 15 + 2;
    Seen seen;
    const std::uint32_t first = r.screen().pixel(x0, y0);
    for (int step = 0; step < 20; ++step) {
        const Surface screen = r.screen();
        const std::uint32_t a = screen.pixel(x0, y0), b = screen.pixel(x1, y1);
        // Pictures 19 and 25 are the unlit ones, so a match at this pixel means that the light is
        // off at this moment. The flags stay set once raised, and `changed` follows the first
        // light alone.
        seen.unlit = seen.unlit || a == PicturePixel(19, 2, 2) || b == PicturePixel(25, 2, 2);
        seen.changed = seen.changed || a != first;
        for (frmSNOW* f : SceneState().SnowFlakes) seen.snow = seen.snow || r.sim().window(f->hwnd())->visible;
        r.sim().advance(100);
    }
    return seen;
}

// There is no time to settle: the first sample is taken at once, so the motion must have stopped
// before this call. Timers are counted at the end, after two seconds in which something could have
// started one.
void ExpectStill(SceneRun& r, const char* when) {
    SCOPED_TRACE(when);
    const Seen seen = Watch(r);
    EXPECT_FALSE(seen.unlit) << "every light stays lit";
    EXPECT_FALSE(seen.changed);
    EXPECT_FALSE(seen.snow) << "no snow falls";
    EXPECT_EQ(r.sim().enabledTimers(), 0u) << "nothing wakes the program";
}

// A light that blinks may be lit or unlit at the samples, so only a change is required here, and
// `unlit` is left unchecked.
void ExpectLiving(SceneRun& r, const char* when) {
    SCOPED_TRACE(when);
    const Seen seen = Watch(r);
    EXPECT_TRUE(seen.changed) << "the lights blink";
    EXPECT_TRUE(seen.snow) << "the snow falls";
}

// ON and OFF in the options win over the desktop. Auto, a missing entry or an unknown word follows
// the desktop, and a desktop that gives no answer counts as one that animates.
TEST(ReduceMotion, TheDesktopsSettingOrTheUsersChoiceHoldsTheLightsAndTheSnow) {
    struct Case {
        std::optional<bool> desktop;
        const char* options;
        bool still;
    } cases[] = {
        {std::nullopt, "", false},
        {true, "", true},
        {false, "", false},
        {true, "[Options]\nReduceMotion=Auto\n", true},
        {false, "[Options]\nReduceMotion=ON\n", true},
        {true, "[Options]\nReduceMotion=OFF\n", false},
        {std::nullopt, "[Options]\nReduceMotion=ON\n", true},
        {true, "[Options]\nReduceMotion=sometimes\n", true},  // anything else follows the desktop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " desktop " +
                     (c.desktop ? (*c.desktop ? "reduces" : "animates") : "says none"));
        SceneRun r(Snowy(c.desktop), LightsFile(c.options));
        // The flakes exist in the still cases too, where they are merely hidden. Without this
        // check an empty list would let "no snow falls" pass with nothing looked at.
        ASSERT_EQ(SceneState().SnowFlakes.size(), 15u);
        if (c.still)
            ExpectStill(r, "after start-up");
        else
            ExpectLiving(r, "after start-up");
    }
}

TEST(ReduceMotion, ADesktopChangeStopsAndStartsTheMotionAtOnce) {
    SceneRun r(Snowy(false), LightsFile());
    ExpectLiving(r, "animating");
    // The clock does not move between this change and the first sample, so the lights must be lit
    // and the flakes hidden as soon as the setting arrives.
    r.sim().setDesktopReducesMotion(true);
    ExpectStill(r, "the desktop asks for less motion");
    // A press pauses and resumes the animation: it stays still.
    r.chooseOnScene({});
    ExpectStill(r, "after a menu");
    // Going from "reduces" to no answer must start the motion again, just as going back to false
    // would.
    r.sim().setDesktopReducesMotion(std::nullopt);
    ExpectLiving(r, "the desktop says nothing any more");
    EXPECT_TRUE(r.run().iniText().find("ReduceMotion") == std::string::npos) << "the desktop's setting is not saved";
}

TEST(ReduceMotion, AChangeWhileTheToolboxIsOpenWaitsForItsClose) {
    SceneRun r(Snowy(false), LightsFile());
    r.openToolbox();
    r.sim().setDesktopReducesMotion(true);
    // An open toolbox stops the timers by itself, so this zero does not show that the new setting
    // was taken in. The check after the toolbox closes does.
    EXPECT_EQ(r.sim().enabledTimers(), 0u);
    r.closeToolbox();
    ExpectStill(r, "the toolbox closed");
    r.openToolbox();
    // The setting changes back while the toolbox still holds the animation. It must not start a
    // timer now, but it has to be remembered for the close.
    r.sim().setDesktopReducesMotion(false);
    EXPECT_EQ(r.sim().enabledTimers(), 0u) << "nothing runs while the toolbox is open";
    r.closeToolbox();
    ExpectLiving(r, "the toolbox closed again");
}

TEST(ReduceMotion, TheOptionIsChosenFromTheMenuKeptAndShownChecked) {
    // Opens the scene's menu without choosing anything and reads the model last shown. Entries are
    // found by position, so a new menu item ahead of them shifts the indices. The result lists the
    // captions with a star after a checked one: "自動* オン オフ " means that the first alone is
    // checked.
    const auto checks = [](SceneRun& r) {
        r.chooseOnScene({});
        const MenuItemModel& options = r.sim().menusShown().back().items[3];
        const MenuItemModel& motion = options.children[3];
        EXPECT_EQ(motion.caption, "動きを減らす");
        std::string marks;
        for (const MenuItemModel& item : motion.children) marks += item.caption + (item.checked ? "* " : " ");
        return marks;
    };
    // Carries the saved settings from the first run to the second. The inner blocks end the first
    // SceneRun before the next one starts.
    std::string ini;
    {
        SceneRun r(Snowy(false), LightsFile());
        EXPECT_EQ(checks(r), "自動* オン オフ ");
        r.chooseOnScene({"オプション", "動きを減らす", "オン"});
        ExpectStill(r, "chosen on");
        EXPECT_EQ(r.run().setting("Options", "ReduceMotion"), "ON");
        ini = r.run().iniText();
    }
    {
        SceneRun r(Snowy(false), ini);
        EXPECT_EQ(checks(r), "自動 オン* オフ ");
        ExpectStill(r, "the next start");
        r.chooseOnScene({"オプション", "動きを減らす", "自動"});
        ExpectLiving(r, "following the desktop again");
        EXPECT_EQ(r.run().setting("Options", "ReduceMotion"), "Auto");
        // The desktop asks for less motion before "オフ" is chosen, so the lights can only blink if
        // the user's choice wins.
        r.sim().setDesktopReducesMotion(true);
        r.chooseOnScene({"オプション", "動きを減らす", "オフ"});
        ExpectLiving(r, "chosen off against the desktop");
        EXPECT_EQ(r.run().setting("Options", "ReduceMotion"), "OFF");
    }
}

TEST(ReduceMotion, TheSceneStillMovesWhenDragged) {
    sim::SimConfig config = Snowy(true);
    SceneRun r(config, LightsFile());
    const Point before = r.sceneAt();
    // The glide is over when this returns, since the position is checked without advancing the
    // clock. Less motion must not leave the scene hanging 200 pixels above its line.
    r.dragScene(-120, -200);
    EXPECT_EQ(r.sceneAt().x, before.x - 120);
    EXPECT_EQ(r.sceneAt().y, before.y) << "it glides back to its resting line";
    ExpectStill(r, "after the drag");
}

}  // namespace
}  // namespace pw::test

namespace pw::test {
namespace {

// Looks at the present moment only and leaves the clock alone, unlike Watch.
bool FlakesShown(SceneRun& r) {
    for (frmSNOW* f : SceneState().SnowFlakes)
        if (r.sim().window(f->hwnd())->visible) return true;
    return false;
}

// Left and Top of the flakes in list order, so two results are equal only if no flake has moved.
std::vector<double> FlakePlaces() {
    std::vector<double> out;
    for (frmSNOW* f : SceneState().SnowFlakes) out.insert(out.end(), {f->Left(), f->Top()});
    return out;
}

TEST(Unseen, NothingRunsWhileAFullScreenProgramOrALockedScreenHidesTheScene) {
    struct Case {
        const char* what;
        // Called with true to hide the scene and with false to show it again.
        std::function<void(SceneRun&, bool)> hide;
    } cases[] = {
        {"a full-screen program",
         [](SceneRun& r, bool on) {
             r.sim().setFullScreenAreas(on ? std::vector<Rect>{{0, 0, 1024, 768}} : std::vector<Rect>{});
         }},
        {"the locked screen", [](SceneRun& r, bool on) { r.sim().setSessionHidden(on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneRun r(Snowy(false), LightsFile());
        r.sim().advance(1000);
        const std::vector<double> before = FlakePlaces();
        c.hide(r, true);
        EXPECT_EQ(r.sim().enabledTimers(), 0u) << "nothing wakes the program";
        EXPECT_FALSE(FlakesShown(r));
        // Counting enabled timers covers one instant; comparing the tick count before and after
        // covers the whole minute, including a timer that starts and stops within it.
        const std::size_t ticks = r.sim().timerEvents();
        r.sim().advance(60 * 1000);
        EXPECT_EQ(r.sim().timerEvents(), ticks) << "a minute hidden without a tick";
        c.hide(r, false);
        // Read before the clock moves again, so the new places come from the scene's return and
        // not from flakes that have fallen since.
        EXPECT_NE(FlakePlaces(), before) << "the flakes start afresh";
        ExpectLiving(r, "back");
    }
}

TEST(Unseen, APressOrTheToolboxWhileHiddenStartsNothingAndTheLockEndingDoes) {
    SceneRun r(Snowy(false), LightsFile());
    r.openToolbox();
    // Two things now hold the animation, the toolbox and the lock. Closing the toolbox removes
    // one, and the other must still keep the timers off.
    r.sim().setSessionHidden(true);
    r.closeToolbox();
    EXPECT_EQ(r.sim().enabledTimers(), 0u) << "closed while the screen is locked";
    r.sim().setSessionHidden(false);
    ExpectLiving(r, "unlocked");
    // With less motion asked for, the lights come back lit.
    r.sim().setDesktopReducesMotion(true);
    r.sim().setSessionHidden(true);
    r.sim().setSessionHidden(false);
    ExpectStill(r, "unlocked with less motion");
}

}  // namespace
}  // namespace pw::test
