// The scene on desktops of every kind: pixel sizes where the resting line is no whole
// number of pixels, and ornaments that hang past the picture's edges while it moves.
#include <gtest/gtest.h>

#include "runtime/Numeric.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

using Kind = PlatformEvent::Kind;

int RestingTwips(bool wreath, const sim::SimConfig& c) {
    return wreath ? 8 * c.twipsPerPixel : c.workAreaHeight * c.twipsPerPixel - 1020;
}

TEST(SavedPlace, AfterAGlideTheSavedHeightIsTheRestingLineSoTheNextStartKeepsThePlace) {
    // 1020 twips (the scene's height) is 127.5 pixels at 8 twips a pixel, 78.46 at 13,
    // 72.86 at 14: the glide ends on a pixel, not on the line itself.
    for (const int tpp : {8, 13, 14, 15, 16})
        for (const bool wreath : {false, true}) {
            SCOPED_TRACE(testing::Message() << tpp << " twips a pixel, " << (wreath ? "wreath" : "tree"));
            sim::SimConfig config;
            config.twipsPerPixel = tpp;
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
                EXPECT_EQ(r.run().setting("ItemTree", wreath ? "Y2" : "Y"), std::to_string(RestingTwips(wreath, config)));
                EXPECT_EQ(r.run().setting("ItemTree", wreath ? "X2" : "X"), std::to_string(x));
                saved = r.run().iniText();
            }
            SceneRun again(config, saved);
            const Point restarted = again.sceneAt();
            EXPECT_EQ(SceneState().SceneY, RestingTwips(wreath, config));
            // The default place is 180 pixels in from the right edge; the dragged one is kept.
            EXPECT_NE(restarted.x, config.screenWidth - 45 - 180);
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

}  // namespace
}  // namespace pw::test
