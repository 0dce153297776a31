// The scene on desktops of every kind: pixel sizes where the resting line is no whole
// number of pixels, and ornaments that hang past the picture's edges while it moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/frm_RGN_Picture.h"
#include "runtime/Numeric.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

using Kind = PlatformEvent::Kind;

int RestingTwips(bool wreath, const sim::SimConfig& c) {
    const int scale = std::max(1, c.autoScale);
    return wreath ? 8 * c.twipsPerPixel : c.workAreaHeight / scale * c.twipsPerPixel - 1020;
}

TEST(SavedPlace, AfterAGlideTheSavedHeightIsTheRestingLineSoTheNextStartKeepsThePlace) {
    // 1020 twips (the scene's height) is 127.5 pixels at 8 twips a pixel, 78.46 at 13,
    // 72.86 at 14: the glide ends on a pixel, not on the line itself.
    struct Case {
        int tpp, scale;
    } cases[] = {{8, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {15, 2}, {15, 3}, {8, 2}, {13, 3}};
    for (const Case& c : cases)
        for (const bool wreath : {false, true}) {
            const int tpp = c.tpp;
            SCOPED_TRACE(testing::Message()
                         << tpp << " twips a pixel, scale " << c.scale << ", " << (wreath ? "wreath" : "tree"));
            sim::SimConfig config;
            config.twipsPerPixel = tpp;
            config.autoScale = c.scale;
            // The program's screen at this scale, as the helpers below count it.
            config.screenWidth *= c.scale;
            config.screenHeight *= c.scale;
            config.workAreaHeight *= c.scale;
            IniText ini;
            if (wreath) ini.main("TYPE", "Lease");
            std::string saved;
            {
                SceneRun r(config, ini.str());
                ASSERT_EQ(SceneState().SceneY, RestingTwips(wreath, config));
                r.dragScene(-120, wreath ? 200 : -200);
                ASSERT_EQ(SceneState().SceneY, RestingTwips(wreath, config));
                const int x = SceneState().SceneX;
                EXPECT_TRUE(r.chooseOnScene({"終了"}));
                EXPECT_EQ(r.run().setting("ItemTree", wreath ? "Y2" : "Y"),
                          std::to_string(RestingTwips(wreath, config)));
                EXPECT_EQ(r.run().setting("ItemTree", wreath ? "X2" : "X"), std::to_string(x));
                saved = r.run().iniText();
            }
            SceneRun again(config, saved);
            const Point restarted = again.sceneAt();
            EXPECT_EQ(SceneState().SceneY, RestingTwips(wreath, config));
            // The default place is 180 pixels in from the right edge; the dragged one is kept.
            EXPECT_NE(restarted.x, config.screenWidth / c.scale - 45 - 180);
            EXPECT_EQ(again.run().setting("ItemTree", wreath ? "X2" : "X"), std::to_string(SceneState().SceneX));
        }
}

TEST(LiftedScene, OrnamentsHangingPastTheLeftOrTopEdgeStayWholeWhileTheSceneMoves) {
    const int tpp = 15;
    // Slot 0 hangs 9 pixels left of the picture and 7 above it, slot 1 inside.
    const std::string ini = IniText()
                                .main("X", std::to_string(400 * tpp))
                                .main("Y", std::to_string(738 * tpp - 1020))
                                .treeSlot(0, false, 0, -9 * tpp, -7 * tpp)
                                .treeSlot(1, false, 2, 12 * tpp, 30 * tpp)
                                .str();
    SceneRun r({}, ini);
    const Point before = r.slotAt(0);
    ASSERT_TRUE(ScreenShows(r.screen(), 0, before.x, before.y));

    int framesLookedAt = 0;
    // Every frame: each ornament whole at its place beside the scene picture.
    auto expectWhole = [&] {
        const sim::SimWindow& w = r.window("frmTree");
        ++framesLookedAt;
        const Surface screen = r.screen();
        const Point scene{w.x + 9, w.y + 7};  // the scene stands inside the window
        EXPECT_TRUE(screen.pixel(scene.x + 22, scene.y + 60) == PicturePixel(SceneState().ScenePicture, 22, 60));
        EXPECT_TRUE(ScreenShows(screen, 0, scene.x - 9, scene.y - 7)) << framesLookedAt;
        EXPECT_TRUE(ScreenShows(screen, 2, scene.x + 12, scene.y + 30)) << framesLookedAt;
    };
    r.rec().whileDragging = [&](const std::string&) { expectWhole(); };
    bool settling = false;
    r.rec().afterEach = [&](const PlatformEvent& e) {
        if (e.kind == Kind::DragEnd) settling = true;
        if (e.kind == Kind::Visible && e.window == "frmTree") settling = false;
        if (settling && e.kind == Kind::Rect && e.window == "frmTree") expectWhole();
    };
    r.dragScene(-40, -300);
    r.rec().afterEach = nullptr;
    EXPECT_GT(framesLookedAt, 5);  // the drag and the glide were both looked at

    // At rest: the scene moved 40 pixels left and is back on its line, the ornament whole.
    EXPECT_EQ(SceneState().SceneX, 360 * tpp);
    EXPECT_EQ(SceneState().SceneY, 738 * tpp - 1020);
    const Point after = r.slotAt(0);
    EXPECT_EQ(after.x, before.x - 40);
    EXPECT_EQ(after.y, before.y);
    EXPECT_TRUE(ScreenShows(r.screen(), 0, after.x, after.y));
}

// --- the size ------------------------------------------------------------------------

// The scene and the toolbox at a scale: the program's screen is the device's divided by
// it, so the tree stands on the bottom of the work area and every ornament lies inside
// the toolbox picture.
TEST(Scale, AtEveryScaleTheTreeStandsOnTheWorkAreaAndTheOrnamentsLieInTheToolbox) {
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        sim::SimConfig config;
        config.screenWidth = 1920, config.screenHeight = 1080, config.workAreaHeight = 1050;
        config.autoScale = scale;
        SceneRun r(config);
        EXPECT_EQ(r.sim().scale(), scale);
        EXPECT_EQ(r.sceneShape().bounds().bottom, 1050 / scale);
        EXPECT_EQ(r.sceneAt().x, 1920 / scale - 45 - 180);
        r.openToolbox();
        const Region box = r.boxShape();
        for (int slot = 0; slot < kSlotCount; ++slot) {
            Region ornament = r.slotShape(slot);
            ornament.intersect(box);
            EXPECT_EQ(ornament, r.slotShape(slot)) << "slot " << slot;
        }
        // On the device every pixel of the program is a scale x scale block.
        const Surface device = r.sim().deviceScreenshot();
        const Surface design = r.screen();
        EXPECT_EQ(device.width(), design.width() * scale);
        const Point at = r.slotAt(0);
        EXPECT_EQ(device.pixel(at.x * scale + scale - 1, at.y * scale + scale - 1), design.pixel(at.x, at.y));
        r.run().saveScreenshot("scale-" + std::to_string(scale));
    }
}

TEST(Scale, ChoosingASizeAppliesAtOnceIsSavedAndHoldsAtTheNextStart) {
    sim::SimConfig config;
    config.screenWidth = 1920, config.screenHeight = 1080, config.workAreaHeight = 1050;
    std::string saved;
    {
        SceneRun r(config);
        ASSERT_EQ(r.sim().scale(), 1);
        EXPECT_FALSE(r.chooseOnScene({"オプション", "大きさ", "2倍"}));
        EXPECT_EQ(r.sim().scale(), 2);
        EXPECT_EQ(r.run().setting("Options", "Scale"), "2");
        // On the new screen at once: on its resting line, inside the screen.
        EXPECT_EQ(r.sceneShape().bounds().bottom, 525);
        EXPECT_LE(r.sceneShape().bounds().right, 960);
        r.chooseOnScene({});
        const MenuModel menu = r.sim().menusShown().back();
        const auto& options = menu.items[3];
        ASSERT_EQ(options.caption, "オプション");
        ASSERT_EQ(options.children.size(), 5u);
        const auto& size = options.children[0];
        EXPECT_EQ(size.caption, "大きさ");
        std::vector<std::string> captions, checked;
        for (const auto& item : size.children) {
            captions.push_back(item.caption);
            if (item.checked) checked.push_back(item.caption);
        }
        EXPECT_EQ(captions, (std::vector<std::string>{"自動", "1倍", "2倍", "3倍", "4倍"}));
        EXPECT_EQ(checked, (std::vector<std::string>{"2倍"}));
        EXPECT_EQ(options.children[1].caption, "全画面表示中は隠す");
        EXPECT_TRUE(options.children[1].checked);
        EXPECT_EQ(options.children[2].caption, "ログイン時に起動");
        EXPECT_TRUE(r.chooseOnScene({"終了"}));
        saved = r.run().iniText();
    }
    config.autoScale = 3;  // what automatic would give; the choice wins
    SceneRun again(config, saved);
    EXPECT_EQ(again.sim().scaleAsked(), 2);
    EXPECT_EQ(again.sim().scale(), 2);
    EXPECT_EQ(SceneState().SceneY, 525 * 15 - 1020);  // the place saved at this size holds
    again.chooseOnScene({"オプション", "大きさ", "自動"});
    EXPECT_EQ(again.sim().scale(), 3);
    EXPECT_EQ(again.run().setting("Options", "Scale"), "Auto");
}

// What the window system shows of the tree's window, in screen pixels.
Region ShownShape(const SceneRun& r) {
    const sim::SimWindow& w = r.window("frmTree");
    const Rect whole{0, 0, w.width, w.height};
    Region shape = w.shape ? *w.shape : Region::fromRects(std::span<const Rect>(&whole, 1));
    shape.offset(w.x, w.y);
    return shape;
}

TEST(Scale, TryingASizeAndGoingBackLeavesTheSceneWhereTheUserPutIt) {
    struct Case {
        const char* name;
        IniText ini;
        bool free, wreath;
        int x, y;  // where the user left it at 1x, pixels
    } cases[] = {
        {"the first place", IniText(), false, false, 1920 - 45 - 180, 1050 - 68},
        {"near the right edge", IniText().main("X", "28050").main("Y", "14730"), false, false, 1870, 1050 - 68},
        {"at the left edge", IniText().main("X", "0").main("Y", "14730"), false, false, 0, 1050 - 68},
        {"free placement", IniText().main("FREE", "ON").main("X", "9000").main("Y", "4500"), true, false, 600, 300},
        {"free, in the bottom corner",
         IniText().main("FREE", "ON").main("X", "28050").main("Y", std::to_string((1050 - 68) * 15)), true, false, 1870,
         1050 - 68},
        {"the wreath", IniText().main("TYPE", "Lease").main("X2", "1500").main("Y2", "120"), false, true, 100, 8},
    };
    sim::SimConfig config;
    config.screenWidth = 1920, config.screenHeight = 1080, config.workAreaHeight = 1050;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRun r(config, c.ini.str());
        ASSERT_EQ(r.sceneAt(), (Point{c.x, c.y}));
        for (const char* size : {"2倍", "自動", "4倍", "3倍", "2倍", "1倍"}) {
            SCOPED_TRACE(size);
            r.chooseOnScene({"オプション", "大きさ", size});
            const int k = r.sim().scale();
            // The scene's middle stays on the same device pixel, as near as the monitor allows.
            const auto near = [k](int at, int size, int limit) {
                const int place = int(std::floor((2.0 * at + size) / (2.0 * k) - size / 2.0 + 0.5));
                return std::clamp(place, 0, limit / k - size);
            };
            const Point expected{near(c.x, 45, 1920), c.free ? near(c.y, 68, 1050) : c.wreath ? 8 : 1050 / k - 68};
            EXPECT_EQ(r.sceneAt(), expected);
            EXPECT_EQ(ShownShape(r), PictureShape(SceneState().ScenePicture, expected.x, expected.y));
            if (k == 1) EXPECT_EQ(r.sceneAt(), (Point{c.x, c.y}));  // back where it was
        }
        EXPECT_TRUE(r.chooseOnScene({"終了"}));
        EXPECT_EQ(r.run().setting("ItemTree", c.wreath ? "X2" : "X"), std::to_string(c.x * 15));
    }
}

// On a monitor right of the primary one the middle keeps its device column too.
TEST(Scale, OnTheSecondMonitorTheSceneKeepsItsSpotThere) {
    sim::SimConfig config;
    config.screenWidth = 3200, config.screenHeight = 1080, config.workAreaHeight = 770;
    config.monitors = {{{0, 0, 1280, 800}, {0, 0, 1280, 770}, true},
                       {{1280, 0, 3200, 1080}, {1280, 0, 3200, 1080}, false}};
    SceneRun r(config);
    r.dragScene(2000 - 22 - r.sceneAt().x, -100);  // its middle on device column 2000
    ASSERT_EQ(r.sceneAt(), (Point{1978, 1080 - 68}));
    const struct {
        const char* size;
        Point at;
    } sizes[] = {{"2倍", {978, 540 - 68}}, {"4倍", {478, 270 - 68}}, {"自動", {1978, 1080 - 68}}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.size);
        r.chooseOnScene({"オプション", "大きさ", c.size});
        EXPECT_EQ(r.sceneAt(), c.at);
        EXPECT_EQ(r.sceneShape(), PictureShape(SceneState().ScenePicture, c.at.x, c.at.y));
    }
}

// A new screen between two sizes: the next size starts from where the scene stands on
// it, its middle kept on its device column.
TEST(Scale, AfterAScreenChangeTheNextSizeStartsFromTheScenesNewPlace) {
    sim::SimConfig config;
    config.screenWidth = 1920, config.screenHeight = 1080, config.workAreaHeight = 1050;
    SceneRun r(config);
    r.chooseOnScene({"オプション", "大きさ", "2倍"});
    ASSERT_EQ(r.sceneAt().x, 836);
    r.sim().changeScreen(1280, 800, 800);
    ASSERT_EQ(r.sceneAt(), (Point{640 - 45, 400 - 68}));  // device columns 1190 to 1280
    r.chooseOnScene({"オプション", "大きさ", "1倍"});
    EXPECT_EQ(r.sceneAt(), (Point{1213, 800 - 68}));  // the middle on device column 1235
    EXPECT_EQ(r.sceneShape(), PictureShape(SceneState().ScenePicture, 1213, 800 - 68));
}

TEST(Scale, ASceneMovedAtASizeStaysWhereItWasMovedTo) {
    sim::SimConfig config;
    config.screenWidth = 1920, config.screenHeight = 1080, config.workAreaHeight = 1050;
    SceneRun r(config);
    r.chooseOnScene({"オプション", "大きさ", "4倍"});
    r.dragScene(-100, -50);  // 400 device pixels left
    const Point moved = r.sceneAt();
    r.chooseOnScene({"オプション", "大きさ", "1倍"});
    // Its middle, 90 device pixels in, stays: 22.5 pixels of the small tree left of it.
    EXPECT_EQ(r.sceneAt().x, moved.x * 4 + 90 - 22);
    EXPECT_EQ(r.sceneShape().bounds().bottom, 1050);
    r.chooseOnScene({"オプション", "大きさ", "4倍"});
    EXPECT_EQ(r.sceneAt(), moved);
}

TEST(Scale, OptionsSectionReadsAsTheUserLeftIt) {
    struct Case {
        const char* ini;
        int asked;
        bool hide;
    } cases[] = {
        {"", 0, true},
        {"[Options]\nScale=3\nHideInFullScreen=OFF\n", 3, false},
        {"[options]\nscale=4\n", 4, true},
        {"[Options]\nScale=5\n", 0, true},
        {"[Options]\nScale=2x\nHideInFullScreen=off\n", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        SceneRun r({}, c.ini);
        EXPECT_EQ(r.sim().scaleAsked(), c.asked);
        EXPECT_EQ(frmMenu().mFullScreen.Checked, c.hide);
    }
}

TEST(StartWithDesktop, TheCheckMarkShowsWhatTheDesktopHoldsAndTheItemChangesIt) {
    SceneRun r;
    auto autostartItem = [&] { return r.sim().menusShown().back().items[3].children[2]; };
    r.chooseOnScene({});
    EXPECT_FALSE(autostartItem().checked);
    r.chooseOnScene({"オプション", "ログイン時に起動"});
    EXPECT_TRUE(r.sim().startsWithDesktop());
    r.chooseOnScene({});
    EXPECT_TRUE(autostartItem().checked);
    // Removed by another tool meanwhile: the menu says so the next time it opens.
    r.sim().setAutostartEntry(false);
    r.chooseOnScene({});
    EXPECT_FALSE(autostartItem().checked);
    // A desktop that refuses: the mark stays as it really is.
    r.sim().refuseAutostart(true);
    const std::size_t shown = r.sim().messagesShown().size();
    r.chooseOnScene({"オプション", "ログイン時に起動"});
    ASSERT_EQ(r.sim().messagesShown().size(), shown + 1) << "the user is told that nothing changed";
    EXPECT_NE(r.sim().messagesShown().back().text.find("ログイン時に起動するようにできませんでした。"),
              std::string::npos);
    EXPECT_NE(r.sim().messagesShown().back().text.find("the simulated desktop refuses"), std::string::npos);
    r.chooseOnScene({});
    EXPECT_FALSE(autostartItem().checked);
    EXPECT_TRUE(r.run().iniText().find("utostart") == std::string::npos);  // kept by the desktop, not in the file
}

// --- monitors and screen changes -------------------------------------------------------

const int kBoxWidth = frm_RGN_Picture::pPicture(33).width, kBoxHeight = frm_RGN_Picture::pPicture(33).height;

// A laptop panel (primary, a 30-pixel task bar) and a taller monitor to its right: below
// the panel lies a dead strip on no monitor.
std::vector<Monitor> TwoMonitors() {
    return {{{0, 0, 1280, 800}, {0, 0, 1280, 770}, true}, {{1280, 0, 3200, 1080}, {1280, 0, 3200, 1080}, false}};
}

sim::SimConfig TwoMonitorConfig() {
    sim::SimConfig config;
    config.screenWidth = 3200, config.screenHeight = 1080, config.workAreaHeight = 770;
    config.monitors = TwoMonitors();
    return config;
}

TEST(Monitors, TheSceneRestsOnTheWorkAreaOfTheMonitorItStandsOn) {
    std::string saved;
    {
        SceneRun r(TwoMonitorConfig());
        // First start: on the primary monitor, above its task bar.
        EXPECT_EQ(r.sceneAt().x, 1280 - 45 - 180);
        EXPECT_EQ(r.sceneShape().bounds().bottom, 770);
        // Carried onto the second monitor, it glides down to that monitor's bottom.
        r.dragScene(600, -300);
        EXPECT_EQ(r.sceneAt().x, 1280 - 45 - 180 + 600);
        EXPECT_EQ(r.sceneShape().bounds().bottom, 1080);
        // The toolbox opens beside it, towards the middle of that monitor.
        r.openToolbox();
        // Left of that monitor's middle (1280 + 960) and low on it: right of the scene and above.
        EXPECT_EQ(r.boxAt().x, r.sceneAt().x + 45);
        EXPECT_EQ(r.boxAt().y + kBoxHeight, r.sceneAt().y);
        EXPECT_EQ(r.boxShape(), PictureShape(33, r.sceneAt().x + 45, r.sceneAt().y - kBoxHeight));
        r.closeToolbox();
        EXPECT_TRUE(r.chooseOnScene({"終了"}));
        saved = r.run().iniText();
    }
    {
        SceneRun again(TwoMonitorConfig(), saved);
        EXPECT_EQ(again.sceneAt().x, 1280 - 45 - 180 + 600);
        EXPECT_EQ(again.sceneShape().bounds().bottom, 1080);
    }
    // The second monitor has gone: the scene comes back onto the primary one.
    sim::SimConfig one;
    one.screenWidth = 1280, one.screenHeight = 800, one.workAreaHeight = 770;
    SceneRun alone(one, saved);
    EXPECT_EQ(alone.sceneAt().x, 1280 - 45 - 180);
    EXPECT_EQ(alone.sceneShape().bounds().bottom, 770);
}

// The toolbox opens beside the scene towards the middle of the scene's monitor, each
// way, wherever that monitor starts.
TEST(Monitors, TheToolboxOpensTowardsTheMiddleOfTheScenesMonitor) {
    // The primary monitor right of another one, lower down.
    const std::vector<Monitor> right{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, false},
                                     {{1920, 280, 3200, 1080}, {1920, 280, 3200, 1050}, true}};
    const std::vector<Monitor> below{{{0, 0, 1280, 800}, {0, 0, 1280, 770}, true},
                                     {{300, 800, 1900, 1700}, {300, 800, 1900, 1700}, false}};
    // One right under the other: row 800 is the lower one's first.
    const std::vector<Monitor> stacked{{{0, 0, 1280, 800}, {0, 0, 1280, 800}, true},
                                       {{0, 800, 1280, 1600}, {0, 800, 1280, 1600}, false}};
    const struct {
        const char* name;
        std::vector<Monitor> monitors;
        int x, y;           // the scene, pixels (free placement)
        bool right, below;  // where the toolbox goes
    } cases[] = {
        {"second monitor, left part, high", TwoMonitors(), 1400, 100, true, true},
        {"second monitor, right part, low", TwoMonitors(), 3000, 900, false, false},
        // 1280 + 960 is the middle: a scene whose corner is left of it goes right.
        {"second monitor, just left of the middle", TwoMonitors(), 2239, 539, true, true},
        {"second monitor, at the middle", TwoMonitors(), 2240, 540, false, false},
        {"the primary right of another, left part", right, 2000, 300, true, true},
        {"the primary right of another, right part", right, 3100, 900, false, false},
        // Its middle is (2560, 680).
        {"the primary right of another, just short of its middle", right, 2559, 679, true, true},
        {"the primary right of another, at its middle", right, 2560, 680, false, false},
        {"a monitor below, top part", below, 1800, 900, false, true},
        {"a monitor below, bottom part", below, 350, 1500, true, false},
        // The scene's middle row, 34 below its top, decides the monitor.
        {"stacked, the middle on the upper one's last row", stacked, 100, 799 - 34, true, false},
        {"stacked, the middle on the lower one's first row", stacked, 100, 800 - 34, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimConfig config;
        config.screenWidth = 3200, config.screenHeight = 1700, config.workAreaHeight = 770;
        config.monitors = c.monitors;
        SceneRun r(
            config,
            IniText().main("FREE", "ON").main("X", std::to_string(c.x * 15)).main("Y", std::to_string(c.y * 15)).str());
        ASSERT_EQ(r.sceneAt(), (Point{c.x, c.y}));
        r.openToolbox();
        const Point box{c.right ? c.x + 45 : c.x - kBoxWidth, c.below ? c.y + 68 : c.y - kBoxHeight};
        EXPECT_EQ(r.boxAt(), box);
        EXPECT_EQ(r.boxShape(), PictureShape(33, box.x, box.y));
    }
}

// The monitor under the scene's middle column gives the resting line, also when the
// scene reaches over onto the other one.
TEST(Monitors, AStraddlingSceneRestsOnTheMonitorUnderItsMiddle) {
    struct Case {
        int x;  // where it is let go, pixels
        int bottom;
    };
    const Case cases[] = {
        {1257, 770},   // middle column 1279: the panel's, 10 pixels of it on the other monitor
        {1258, 1080},  // middle column 1280: the other monitor's first column
        {1240, 770},
        {1270, 1080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        SceneRun r(TwoMonitorConfig());
        r.dragScene(c.x - r.sceneAt().x, -200);
        EXPECT_EQ(r.sceneAt().x, c.x);
        EXPECT_EQ(r.sceneShape().bounds().bottom, c.bottom);
        EXPECT_TRUE(r.sceneShows());
    }
    // Let go below the shorter monitor, over none: the one whose columns hold its middle,
    // whichever is primary.
    sim::SimConfig shortRight;
    shortRight.screenWidth = 3200, shortRight.screenHeight = 1080, shortRight.workAreaHeight = 1080;
    shortRight.monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true},
                           {{1920, 0, 3200, 800}, {1920, 0, 3200, 770}, false}};
    for (const auto& [config, c] :
         {std::pair{TwoMonitorConfig(), Case{1000, 770}}, std::pair{TwoMonitorConfig(), Case{1600, 1080}},
          std::pair{shortRight, Case{2400, 770}}, std::pair{shortRight, Case{1800, 1080}}}) {
        SCOPED_TRACE(testing::Message() << "below, at " << c.x);
        SceneRun r(config);
        r.dragScene(c.x - r.sceneAt().x, 250);
        EXPECT_EQ(r.sceneAt().x, c.x);
        EXPECT_EQ(r.sceneShape().bounds().bottom, c.bottom);
        EXPECT_TRUE(r.sceneShows());
    }
}

// A scene that no monitor holds any more goes to the nearest one; of two as near, to
// the primary one.
TEST(ScreenChanges, ASceneBetweenTwoMonitorsGoesToTheNearerOrElseThePrimary) {
    const struct {
        const char* name;
        int x;  // free placement, pixels: the middle column is x + 22
        bool firstPrimary;
        bool toFirst;
    } cases[] = {
        {"as near to both, the first primary", 1028, true, true},
        {"as near to both, the second primary", 1028, false, false},
        {"nearer the first", 1027, false, true},
        {"nearer the second", 1029, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimConfig config;
        config.screenWidth = 2101, config.screenHeight = 800, config.workAreaHeight = 800;
        SceneRun r(config, IniText().main("FREE", "ON").main("X", std::to_string(c.x * 15)).main("Y", "4500").str());
        ASSERT_EQ(r.sceneAt().x, c.x);
        // A gap from 1000 to 1101: columns 999 and 1101 are 51 from the middle column 1050.
        // The second monitor narrower: only the near edges count.
        r.sim().changeScreen(1601, 800, 800,
                             {{{0, 0, 1000, 800}, {0, 0, 1000, 800}, c.firstPrimary},
                              {{1101, 0, 1601, 800}, {1101, 0, 1601, 800}, !c.firstPrimary}});
        EXPECT_EQ(r.sceneAt(), (Point{c.toFirst ? 1000 - 45 : 1101, 300}));
        EXPECT_TRUE(r.sceneShows());
    }
    // The same one above the other: rows 399 and 451 are 26 from the middle row 425.
    const struct {
        const char* name;
        int y;  // the middle row is y + 34
        bool upperPrimary, toUpper;
    } rows[] = {
        {"as near to both, the upper primary", 391, true, true},
        {"as near to both, the lower primary", 391, false, false},
        {"nearer the upper", 390, false, true},
        {"nearer the lower", 392, true, false},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        sim::SimConfig config;
        config.screenWidth = 1000, config.screenHeight = 851, config.workAreaHeight = 851;
        SceneRun r(config, IniText().main("FREE", "ON").main("X", "4500").main("Y", std::to_string(c.y * 15)).str());
        ASSERT_EQ(r.sceneAt().y, c.y);
        r.sim().changeScreen(1000, 651, 651,
                             {{{0, 0, 1000, 400}, {0, 0, 1000, 400}, c.upperPrimary},
                              {{0, 451, 1000, 651}, {0, 451, 1000, 651}, !c.upperPrimary}});
        EXPECT_EQ(r.sceneAt(), (Point{300, c.toUpper ? 400 - 68 : 451}));
        EXPECT_TRUE(r.sceneShows());
    }
}

// Only the height changes (the task bar grows, shrinks, moves away): the window is
// shaped anew at the new resting line, and nothing is left at the old one.
TEST(ScreenChanges, AWorkAreaOfAnotherHeightMovesTheSceneUpOrDownOnly) {
    SceneRun r;
    const Point before = r.sceneAt();
    for (const int workArea : {700, 768, 738}) {
        SCOPED_TRACE(workArea);
        r.sim().changeScreen(1024, 768, workArea);
        EXPECT_EQ(r.sceneAt(), (Point{before.x, workArea - 68}));
        EXPECT_EQ(r.sceneShape(), PictureShape(SceneState().ScenePicture, before.x, workArea - 68));
        EXPECT_TRUE(r.sceneShows());
        Region shown = *r.window("frmTree").shape;
        shown.offset(r.window("frmTree").x, r.window("frmTree").y);
        EXPECT_EQ(shown, PictureShape(SceneState().ScenePicture, before.x, workArea - 68));
    }
}

TEST(ScreenChanges, TheSceneTheToolboxAndTheFlakesStayReachable) {
    struct Case {
        const char* name;
        bool free;
        bool toolbox;
    } cases[] = {{"resting", false, false}, {"free placement", true, false}, {"toolbox open", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimConfig config;
        config.screenWidth = 1280, config.screenHeight = 800, config.workAreaHeight = 770;
        config.today = "1220";  // snow
        IniText ini;
        ini.main("X", std::to_string(1150 * 15)).main("Y", std::to_string(770 * 15 - 1020));
        if (c.free) ini.main("FREE", "ON").main("Y", std::to_string(500 * 15));
        SceneRun r(config, ini.str());
        if (c.toolbox) r.openToolbox();
        r.sim().changeScreen(800, 600, 570);
        const Region scene = r.sceneShape();
        EXPECT_LE(scene.bounds().right, 800);
        EXPECT_GE(scene.bounds().left, 0);
        if (c.free)
            EXPECT_EQ(r.sceneAt().y, 500);  // still inside: it keeps its height
        else
            EXPECT_EQ(scene.bounds().bottom, 570);
        EXPECT_TRUE(r.sceneShows());
        if (c.toolbox) {
            // Shown beside the scene's new place, inside the new screen.
            const Rect box = r.boxShape().bounds();
            EXPECT_EQ(box, PictureShape(33, r.boxAt().x, r.boxAt().y).bounds());
            EXPECT_TRUE(box.right <= 800 && box.bottom <= 600 && box.left >= 0 && box.top >= 0);
            EXPECT_EQ(r.boxAt(), (Point{r.sceneAt().x - kBoxWidth, r.sceneAt().y - kBoxHeight}));
            EXPECT_TRUE(r.window("frmBOX").visible);
            r.closeToolbox();
        }
        // The menu is reachable on the scene, and the flakes fall over it again.
        r.chooseOnScene({});
        EXPECT_EQ(r.sim().menusShown().back().name, "mpop");
        r.sim().advance(3000);
        const Point at = r.sceneAt();
        for (const sim::SimWindow* flake : r.sim().windowsNamed("frmSNOW"))
            if (flake->visible) {  // within the snow's area about the scene
                EXPECT_GE(flake->x, at.x - 6);
                EXPECT_LE(flake->x, at.x + 45 + 6);
                EXPECT_GE(flake->y, at.y - 6);
                EXPECT_LE(flake->y, at.y + 68);
            }
    }
}

// Over the next seconds every flake falls inside the snow area about the scene, at
// heights of their own: flakes left behind by a move would all start again together.
void ExpectTheSnowFallsAboutTheScene(SceneRun& r) {
    for (int step = 0; step <= 30; ++step) {
        SCOPED_TRACE(testing::Message() << step * 100 << " ms on");
        const Point at = r.sceneAt();
        std::set<int> heights;
        int shown = 0;
        for (const sim::SimWindow* flake : r.sim().windowsNamed("frmSNOW")) {
            if (!flake->visible) continue;
            ++shown;
            heights.insert(flake->y);
            EXPECT_GE(flake->x, at.x - 6);
            EXPECT_LE(flake->x, at.x + 45 + 6);
            EXPECT_GE(flake->y, at.y - 6);
            EXPECT_LT(flake->y, at.y + 68);  // a seed's top is short of the bottom; a big one may reach past it
        }
        ASSERT_EQ(shown, int(r.sim().windowsNamed("frmSNOW").size()));
        // Fifteen flakes over 74 rows: a few may share one; a row is all of them.
        EXPECT_GE(heights.size(), 6u);
        if (testing::Test::HasFailure()) return;
        r.sim().advance(100);
    }
}

TEST(ScreenChanges, TheSnowIsSeededAboutTheScenesNewPlace) {
    sim::SimConfig config;
    config.screenWidth = 1920, config.screenHeight = 1080, config.workAreaHeight = 1050;
    config.today = "1220";
    SceneRun r(config);
    ASSERT_GE(r.sim().windowsNamed("frmSNOW").size(), 15u);
    r.sim().advance(2000);
    ExpectTheSnowFallsAboutTheScene(r);
    const struct {
        const char* what;
        int width, height, workArea;
    } screens[] = {{"a narrower screen: a move sideways only", 1280, 1080, 1050},
                   {"a smaller screen", 1280, 800, 770},
                   {"the screen grown back", 1920, 1080, 1050}};
    for (const auto& c : screens) {
        SCOPED_TRACE(c.what);
        r.sim().changeScreen(c.width, c.height, c.workArea);
        ASSERT_EQ(r.sceneShape().bounds().bottom, c.workArea);
        ExpectTheSnowFallsAboutTheScene(r);
    }
}

TEST(Scale, AChosenSizeSeedsTheSnowAboutTheScene) {
    sim::SimConfig config;
    config.screenWidth = 1920, config.screenHeight = 1080, config.workAreaHeight = 1050;
    config.today = "1220";
    SceneRun r(config);
    r.sim().advance(2000);
    for (const char* size : {"2倍", "自動", "4倍"}) {
        SCOPED_TRACE(size);
        r.chooseOnScene({"オプション", "大きさ", size});
        ASSERT_EQ(r.sceneShape().bounds().bottom, 1050 / r.sim().scale());
        ExpectTheSnowFallsAboutTheScene(r);
    }
}

TEST(ScreenChanges, AMonitorThatGoesTakesNoSceneWithIt) {
    SceneRun r(TwoMonitorConfig());
    r.dragScene(900, 0);
    ASSERT_GE(r.sceneAt().x, 1280);
    r.sim().changeScreen(1280, 800, 770);
    EXPECT_LE(r.sceneShape().bounds().right, 1280);
    EXPECT_EQ(r.sceneShape().bounds().bottom, 770);
}

// --- full-screen programs ---------------------------------------------------------------

TEST(FullScreen, TheSceneStepsAsideWhileAnotherProgramFillsItsMonitorAndComesBackUnchanged) {
    sim::SimConfig config;
    config.today = "1224";  // snowy, with flakes
    SceneRun r(config);
    r.sim().advance(500);
    const Surface before = r.screen();
    const std::size_t flakes = r.sim().windowsNamed("frmSNOW").size();
    ASSERT_GT(flakes, 0u);

    r.sim().setFullScreenAreas({{0, 0, 1024, 768}});
    for (const char* name : {"frmTree", "frmSNOW"})
        for (const sim::SimWindow* w : r.sim().windowsNamed(name)) EXPECT_FALSE(w->visible) << name;
    EXPECT_TRUE(frmTree().Visible());  // the program's own state is kept
    r.sim().advance(1000);             // the lights and flakes go on meanwhile, unseen
    for (const sim::SimWindow* w : r.sim().windowsNamed("frmSNOW")) EXPECT_FALSE(w->visible);

    r.sim().setFullScreenAreas({});
    EXPECT_TRUE(r.window("frmTree").visible);
    EXPECT_TRUE(r.window("frmTree").topmost);
    EXPECT_EQ(r.sim().windowsNamed("frmSNOW").size(), flakes);
    EXPECT_TRUE(ScreenShows(r.screen(), SceneState().ScenePicture, r.sceneAt().x, r.sceneAt().y) ||
                r.screen().pixel(r.sceneAt().x + 22, r.sceneAt().y + 60) ==
                    before.pixel(r.sceneAt().x + 22, r.sceneAt().y + 60));
    EXPECT_FALSE(r.window("frmBOX").visible);  // the hidden toolbox stays hidden
}

TEST(FullScreen, TheChoiceKeepsTheSceneOnTopAndAFullScreenWindowElsewhereDoesNotCount) {
    {
        SceneRun r(TwoMonitorConfig());
        r.sim().setFullScreenAreas({{1280, 0, 3200, 1080}});  // the other monitor
        EXPECT_TRUE(r.window("frmTree").visible);
        r.sim().setFullScreenAreas({{0, 0, 1280, 800}});
        EXPECT_FALSE(r.window("frmTree").visible);
        r.sim().setFullScreenAreas({});
    }
    SceneRun r;
    r.chooseOnScene({"オプション", "全画面表示中は隠す"});
    EXPECT_FALSE(frmMenu().mFullScreen.Checked);
    EXPECT_EQ(r.run().setting("Options", "HideInFullScreen"), "OFF");
    r.sim().setFullScreenAreas({{0, 0, 1024, 768}});
    EXPECT_TRUE(r.window("frmTree").visible);
    // Turned on again while the full-screen window is there: aside at once.
    r.chooseOnScene({"オプション", "全画面表示中は隠す"});
    EXPECT_FALSE(r.window("frmTree").visible);
}

}  // namespace
}  // namespace pw::test
