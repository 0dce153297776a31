// Moving the scene: a left drag with the toolbox closed carries the whole scene,
// which then glides back to its resting height unless free placement is on.
#include <gtest/gtest.h>

#include "runtime/Numeric.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

using Kind = PlatformEvent::Kind;

// A window position in pixels and the simulated time in milliseconds. Equality includes the time,
// so a glide along the right path at the wrong pace fails.
struct Step {
    int x, y;
    std::uint64_t at;
    friend bool operator==(const Step&, const Step&) = default;
};

// Lets a failed comparison of two glides print its steps in readable form.
std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << "(" << s.x << "," << s.y << " @" << s.at << ")";
}

// The places the scene window takes while it settles: from `fromPx`, each step a
// tenth of what remains to `target` (twips) but at least 2 pixels, one step per
// 50 ms from `start`, and at the end the target itself, overshoot or not.
std::vector<Step> Glide(int x, int fromPx, int tpp, int target, bool downwards, std::uint64_t start) {
    std::vector<Step> out;
    int top = fromPx * tpp;
    std::uint64_t at = start;
    while (downwards ? top < target : top > target) {
        // From 4500 twips to 10050 at 15 a pixel, the first step is 5550 / 10 = 555, giving 5055
        // or pixel 337. With 150 twips left a tenth would be 15, so the minimum of 30 applies and
        // the glide cannot stall.
        const int step = std::max(std::abs(target - top) / 10, 2 * tpp);
        const int px = (downwards ? top + step : top - step) / tpp;  // whole pixels, toward zero
        out.push_back({x, px, at});
        // The next step starts from the whole pixel where the window really stands. The second
        // step above is 499, reaching 5554, which becomes pixel 370 and so 5550; carrying 5554 on
        // would drift from the real path.
        top = px * tpp;
        at += 50;
    }
    // Also covers a scene already past its line in the direction of travel: the loop does not run,
    // and the target is the single step, at `start`. After an overshoot the correction comes 50 ms
    // after the last step.
    if (out.empty() || out.back().y != target / tpp) out.push_back({x, target / tpp, at});
    return out;
}

// Where the tree window went from event `from` on, until Finish hides it.
std::vector<Step> Seen(const RecordingPlatform& rec, std::size_t from) {
    std::vector<Step> out;
    for (std::size_t i = from; i < rec.events.size(); ++i) {
        const PlatformEvent& e = rec.events[i];
        if (e.window != "frmTree") continue;
        // The end of the settling: the moves that follow put the window back to its resting form
        // and are not part of the glide.
        if (e.kind == Kind::Visible && !e.visible) break;
        if (e.kind == Kind::Rect) out.push_back({e.rect.left, e.rect.top, e.at});
    }
    return out;
}

int RestingTwips(bool wreath, const sim::SimConfig& c) {
    // The wreath hangs 8 pixels from the top. The tree's top lies 1020 twips above the work area's
    // bottom: 738 * 15 - 1020 = 10050, pixel 670.
    return wreath ? 8 * c.twipsPerPixel : c.workAreaHeight * c.twipsPerPixel - 1020;
}

// A scene with a light (slot 0) and two overlapping garland bows (slots 1 under 2).
std::string DecoratedScene(bool wreath, bool free, int tpp) {
    // The wreath is placed through X2 and Y2, the tree through X and Y. Both start at column 400
    // on their resting line, and offsets are scaled by `tpp` so that the layout in pixels is the
    // same at 12 and 15.
    IniText ini;
    const std::string x = std::to_string(400 * tpp);
    if (wreath)
        ini.main("TYPE", "Lease").main("X2", x).main("Y2", std::to_string(8 * tpp));
    else
        ini.main("X", x).main("Y", std::to_string(738 * tpp - 1020));
    if (free) ini.main("FREE", "ON");
    const int slots[][4] = {{0, 19, 20, 30}, {1, 3, 12, 40}, {2, 4, 17, 42}};  // slot, picture, offset in pixels
    for (const auto& s : slots)
        if (wreath)
            ini.wreathSlot(s[0], false, s[1], s[2] * tpp, s[3] * tpp);
        else
            ini.treeSlot(s[0], false, s[1], s[2] * tpp, s[3] * tpp);
    return ini.str();
}

// While the scene is lifted, every ornament on it shows at its place on the moving
// window, in its stacking order, each light unlit.
void ExpectTheLiftedScene(SceneRun& r, Point window) {
    const int tpp = r.tpp();
    const Surface screen = r.screen();
    const auto& t = DecorationTable();
    // A slot's offsets are twips from the scene's corner. That corner is the window's own while
    // the scene is lifted, so `window` plus the offset in pixels is the place on the screen.
    auto at = [&](int slot) { return Offset(window, IntDiv(t[slot].OffsetX, tpp), IntDiv(t[slot].OffsetY, tpp)); };
    EXPECT_TRUE(ScreenShows(screen, 19, at(0).x, at(0).y));
    EXPECT_TRUE(ScreenShows(screen, t[2].Picture, at(2).x, at(2).y));
    // Where the bows overlap, some pixels could look the same whichever is on top. This finds one
    // where the two pictures differ, and the check below requires the colour of slot 2.
    const auto apart = PixelTellingApart(t[1].Picture, at(1), t[2].Picture, at(2));
    ASSERT_TRUE(apart);
    EXPECT_EQ(screen.pixel(apart->x, apart->y), PicturePixel(t[2].Picture, apart->x - at(2).x, apart->y - at(2).y));
}

TEST(Glide, TheSceneSettlesOnItsRestingLineATenthOfTheWayEveryFiftyMilliseconds) {
    struct Case {
        const char* name;
        bool wreath;
        int tpp;
        int dx, dy;
    } cases[] = {
        {"tree dragged up and to the left", false, 15, -200, -370},
        {"tree dragged up, partly above the screen", false, 15, 100, -700},
        {"tree let go lower than its line", false, 15, -20, 40},
        {"tree moved along its line", false, 15, -50, 0},
        {"wreath dragged down", true, 15, 30, 400},
        {"wreath let go higher than its line", true, 15, 0, -30},
        {"wreath moved along its line", true, 15, 50, 0},
        {"tree at 12 twips a pixel", false, 12, -10, -300},
        {"wreath at 12 twips a pixel", true, 12, 10, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimConfig config;
        config.twipsPerPixel = c.tpp;
        SceneRun r(config, DecoratedScene(c.wreath, false, c.tpp));
        ASSERT_EQ(SceneState().SceneX, 400 * c.tpp);
        const int target = RestingTwips(c.wreath, config);
        ASSERT_EQ(SceneState().SceneY, target);
        // Runs just past one blink period, in ticks of 20 ms: a period of 500 would give 27 ticks,
        // 540 ms. The light has to be lit here, or finding it unlit during the lift would prove
        // nothing.
        r.sim().advance((DecorationTable()[0].BlinkPeriod / 20 + 2) * 20);
        ASSERT_EQ(DecorationTable()[0].BlinkPhase, 1);  // lit before the move
        const Point from = r.sceneAt();

        bool lifted = false;
        // Runs while the scene is held, before the window has moved, so the window is still
        // expected at `from`.
        r.rec().whileDragging = [&](const std::string& window) {
            lifted = true;
            EXPECT_EQ(window, "frmTree");
            const sim::SimWindow& w = r.window("frmTree");
            EXPECT_EQ(w.x, from.x);
            EXPECT_EQ(w.y, from.y);
            ASSERT_TRUE(w.shape);
            // Built from the offsets alone, without the scene's place on the screen, since the
            // lifted window itself stands at that place.
            Region scene = PictureShape(SceneState().ScenePicture);
            for (const DecorationSlot& s : DecorationTable())
                if (!s.InBox) scene.unite(PictureShape(s.Picture, IntDiv(s.OffsetX, c.tpp), IntDiv(s.OffsetY, c.tpp)));
            EXPECT_EQ(*w.shape, scene);  // the scene at the window's own corner
            ExpectTheLiftedScene(r, from);
        };
        int framesLookedAt = 0;
        bool settling = false;
        // Looks at the window from the release until its visibility changes, at the moment of each
        // move. A check after the drag could see the final picture only.
        r.rec().afterEach = [&](const PlatformEvent& e) {
            if (e.kind == Kind::DragEnd) settling = true;
            if (e.kind == Kind::Visible && e.window == "frmTree") settling = false;
            if (!settling || e.kind != Kind::Rect || e.window != "frmTree") return;
            ++framesLookedAt;
            ExpectTheLiftedScene(r, {e.rect.left, e.rect.top});
        };
        // Taken before the drag so that the search for its end starts with this drag's events.
        const std::size_t mark = r.rec().mark();
        EXPECT_EQ(r.dragScene(c.dx, c.dy), "frmTree");
        // The callback holds references to locals declared after `r`, which are gone before `r` is
        // destroyed.
        r.rec().afterEach = nullptr;
        EXPECT_TRUE(lifted);

        const std::size_t released = r.rec().find(mark, Kind::DragEnd);
        ASSERT_LT(released, r.rec().events.size());
        const Point dropped{from.x + c.dx, from.y + c.dy};
        // The tree is expected to settle downwards and the wreath upwards. One let go beyond its
        // line gets the single step straight to the target.
        const std::vector<Step> expected =
            Glide(dropped.x, dropped.y, c.tpp, target, !c.wreath, r.rec().events[released].at);
        const std::vector<Step> seen = Seen(r.rec(), released);
        // Glide returns one step even when there is no way to go, so a purely sideways drag is
        // checked on its own: no move at all.
        if (c.dy == 0)
            EXPECT_TRUE(seen.empty()) << "the scene moved though it lay on its line";
        else
            EXPECT_EQ(seen, expected);
        EXPECT_EQ(framesLookedAt, int(seen.size()));

        // At rest again: the scene kept its new horizontal place and sits on its line.
        EXPECT_EQ(SceneState().SceneX, dropped.x * c.tpp);
        EXPECT_EQ(SceneState().SceneY, target);
        const sim::SimWindow& tree = r.window("frmTree");
        EXPECT_TRUE(tree.visible);
        // At rest the window is back at the screen's corner, and its shape carries the scene's
        // place instead.
        EXPECT_EQ(tree.x, 0);
        EXPECT_EQ(tree.y, 0);
        Region canvas = r.sceneShape();
        for (int i = 0; i < 3; ++i) canvas.unite(r.slotShape(i));
        ASSERT_TRUE(tree.shape);
        EXPECT_EQ(*tree.shape, canvas);
        // The picture ends on the edge at 15 twips a pixel only: 1020 / 15 = 68 pixels, its
        // height. At 12 the same 1020 twips are 85 pixels, so it ends 17 pixels higher.
        if (!c.wreath && c.tpp == 15) {
            EXPECT_EQ(r.sceneShape().bounds().bottom, config.workAreaHeight);  // on the work area's edge
        } else if (c.wreath) {
            EXPECT_EQ(r.sceneAt().y, 8);
        }
        // The light is lit again as it was, and the animation runs.
        EXPECT_TRUE(ScreenShows(r.screen(), 20, r.slotAt(0).x, r.slotAt(0).y));
        EXPECT_TRUE(frmTree().Timer1.Enabled());
        EXPECT_EQ(r.run().setting("ItemTree", c.wreath ? "X2" : "X"), std::to_string(400 * c.tpp));  // not written
    }
}

TEST(Glide, WithFreePlacementTheSceneStaysWhereItIsLetGo) {
    struct Case {
        const char* name;
        bool wreath;
        int dx, dy;
    } cases[] = {
        {"tree up and to the left", false, -200, -370},
        {"tree partly off the left and top", false, -420, -700},
        {"tree partly off the right and bottom", false, 600, 50},
        {"wreath down", true, 30, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRun r({}, DecoratedScene(c.wreath, true, 15));
        const Point from = r.sceneAt();
        const std::size_t mark = r.rec().mark();
        r.dragScene(c.dx, c.dy);
        // The release must cause no move of the tree window before it is hidden, not even one to
        // the place where it already stands.
        EXPECT_TRUE(Seen(r.rec(), r.rec().find(mark, Kind::DragEnd)).empty());
        const Point dropped{from.x + c.dx, from.y + c.dy};
        EXPECT_EQ(SceneState().SceneX, dropped.x * 15);
        EXPECT_EQ(SceneState().SceneY, dropped.y * 15);
        EXPECT_EQ(r.sceneAt(), dropped);
        const Point star = r.slotAt(2);
        // The bow is 13 by 7 pixels and is looked for only when wholly on the screen. Dragged by
        // -420 it begins at 400 - 420 + 17 = -3 and is skipped; dragged by 600 it would end at
        // 1030, past 1024.
        if (star.x >= 0 && star.y >= 0 && star.x + 13 <= 1024 && star.y + 7 <= 768) {
            EXPECT_TRUE(ScreenShows(r.screen(), DecorationTable()[2].Picture, star.x, star.y));
        }
        ASSERT_TRUE(r.window("frmTree").shape);
        Region canvas = r.sceneShape();
        for (int i = 0; i < 3; ++i) canvas.unite(r.slotShape(i));
        EXPECT_EQ(*r.window("frmTree").shape, canvas);
    }
}

TEST(FreePlacement, OnWritesOnAndMovesNothingOffWritesOffAndTheSceneGlidesHome) {
    for (bool wreath : {false, true}) {
        SCOPED_TRACE(wreath ? "wreath" : "tree");
        SceneRun r({}, DecoratedScene(wreath, false, 15));
        const Point home = r.sceneAt();
        const Surface screen = r.screen();
        std::size_t mark = r.rec().mark();
        r.chooseOnScene({"配置Ｆｒｅｅ"});
        EXPECT_EQ(r.run().setting("ItemTree", "FREE"), "ON");
        EXPECT_TRUE(frmMenu().mFree.Checked);
        EXPECT_TRUE(r.rec().since(mark, Kind::Rect, "frmTree").empty());
        EXPECT_EQ(r.sceneAt(), home);
        EXPECT_TRUE(r.screen().sameImage(screen));
        // Opens the menu again to read the check mark as the user sees it, besides the flag on the
        // menu object.
        r.chooseOnScene({});
        EXPECT_TRUE(r.sim().menusShown().back().items[1].checked);

        // Away from the resting line in both cases, down for the wreath and up for the tree, so
        // that turning free placement off leaves a way to glide.
        const int dy = wreath ? 300 : -300;
        r.dragScene(-100, dy);
        const Point standing = r.sceneAt();
        ASSERT_EQ(standing, Offset(home, -100, dy));  // free: it stays

        mark = r.rec().mark();
        r.chooseOnScene({"配置Ｆｒｅｅ"});
        EXPECT_EQ(r.run().setting("ItemTree", "FREE"), "OFF");
        EXPECT_FALSE(frmMenu().mFree.Checked);
        // Lifted where it stands, then down (or up) to its line, keeping its horizontal place.
        const std::size_t closed = r.rec().find(mark, Kind::MenuClosed);
        const std::vector<Step> moves = Seen(r.rec(), closed);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.front().x, standing.x);
        EXPECT_EQ(moves.front().y, standing.y);
        // The first move only lifts the window to where the scene stands, so it is left out. The
        // glide's first step comes at that same time, hence `moves.front().at` as its start.
        const std::vector<Step> glide(moves.begin() + 1, moves.end());
        EXPECT_EQ(glide,
                  Glide(standing.x, standing.y, 15, RestingTwips(wreath, r.sim().config()), !wreath, moves.front().at));
        EXPECT_EQ(SceneState().SceneX, standing.x * 15);
        EXPECT_EQ(SceneState().SceneY, RestingTwips(wreath, r.sim().config()));
        EXPECT_TRUE(frmTree().Timer1.Enabled());
        r.chooseOnScene({});
        EXPECT_FALSE(r.sim().menusShown().back().items[1].checked);

        // Now a drag glides back again.
        r.dragScene(0, dy);
        EXPECT_EQ(SceneState().SceneY, RestingTwips(wreath, r.sim().config()));
    }
}

}  // namespace
}  // namespace pw::test
