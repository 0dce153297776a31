// Only what changes reaches the window system, and the screen stays what a full
// composition of the scene would show, tick by tick.
#include <gtest/gtest.h>

#include "runtime/Numeric.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

// The tree canvas as composed whole from the state: the scene picture, then every
// ornament on the tree in slot order, lights in their present phase.
struct Composed {
    Region shape;
    Surface image;
};

// With the scene picture's corner at `scene` (pixels of a window of that size); a
// lifted scene shows every light unlit.
Composed ComposeTree(int tpp, int width, int height, Point scene, bool lifted) {
    const SceneStateRecord& s = SceneState();
    Composed c{Region{}, Surface(width, height, 0)};
    auto draw = [&](int picture, double x, double y) {
        const int px = IntDiv(x, tpp), py = IntDiv(y, tpp);
        const Region shape = PictureShape(picture, px, py);
        for (const Rect& r : shape.rects())
            for (int yy = r.top; yy < r.bottom; ++yy)
                for (int xx = r.left; xx < r.right; ++xx)
                    c.image.setPixel(xx, yy, PicturePixel(picture, xx - px, yy - py));
        c.shape.unite(shape);
    };
    const double x = double(scene.x) * tpp, y = double(scene.y) * tpp;
    draw(s.ScenePicture, x, y);
    for (const DecorationSlot& slot : DecorationTable())
        if (!slot.InBox) draw(slot.Picture + (lifted ? 0 : slot.BlinkPhase), x + slot.OffsetX, y + slot.OffsetY);
    return c;
}

// The tree window shows exactly the full composition, wherever it is: at rest the
// scene stands where the state says; lifted and moving, wherever the window is, its
// corner where the window's shape puts it. Returns 1 for a window looked at whole.
int ExpectTheComposedTree(SceneRun& r, const std::string& when) {
    const sim::SimWindow& tree = r.window("frmTree");
    EXPECT_TRUE(tree.visible) << when;
    if (!tree.shape) {
        ADD_FAILURE() << "no shape " << when;
        return 0;
    }
    const bool lifted = tree.x != 0 || tree.y != 0;
    const Rect reach = ComposeTree(r.tpp(), tree.width, tree.height, {0, 0}, lifted).shape.bounds();
    const Point scene{tree.shape->bounds().left - reach.left, tree.shape->bounds().top - reach.top};
    if (!lifted) {
        const SceneStateRecord& s = SceneState();
        EXPECT_EQ(scene, (Point{IntDiv(s.SceneX, r.tpp()), IntDiv(s.SceneY, r.tpp())})) << when;
    }
    const Composed c = ComposeTree(r.tpp(), tree.width, tree.height, scene, lifted);
    if (*tree.shape != c.shape) {
        ADD_FAILURE() << "the shape differs " << when;
        return 0;
    }
    for (const Rect& rect : c.shape.rects())
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                if (tree.image.pixel(x, y) != c.image.pixel(x, y)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " differs " << when;
                    return 0;
                }
    return 1;
}

std::string LitTree() {
    IniText ini;
    ini.main("X", std::to_string(600 * 15)).main("Y", std::to_string(738 * 15 - 1020));
    const int lights[][3] = {{3, 19, 10}, {7, 21, 30}, {11, 23, 50}, {15, 25, 20}, {20, 21, 40}, {24, 19, 55}};
    for (const auto& l : lights) ini.treeSlot(l[0], false, l[1], l[2] * 15, (l[2] / 2 + 5) * 15);
    ini.treeSlot(2, false, 8, 12 * 15, 30 * 15);  // a Santa under two of them
    return ini.str();
}

TEST(OnlyChanges, AMinuteOfLightsSnowADragAndATidyLooksAsAFullCompositionAtEveryTick) {
    sim::SimConfig config;
    config.today = "1222";  // 18 flakes
    SceneRun r(config, LitTree());
    int looked = 0, compared = 0, moving = 0;
    auto look = [&](const std::string& when) {
        ++looked;
        compared += ExpectTheComposedTree(r, when + " at " + std::to_string(r.sim().now()) + " ms");
    };
    auto run = [&](int ms) {
        for (int t = 0; t < ms && !testing::Test::HasFailure(); t += 20) {
            r.sim().advance(20);
            look("at rest");
        }
    };
    // The lifted scene, and every step of its glide back.
    r.rec().whileDragging = [&](const std::string&) { ++moving, look("lifted"); };
    bool settling = false;
    r.rec().afterEach = [&](const PlatformEvent& e) {
        if (e.kind == PlatformEvent::Kind::DragEnd) settling = true;
        if (e.kind == PlatformEvent::Kind::Visible && e.window == "frmTree") settling = false;
        if (settling && e.kind == PlatformEvent::Kind::Rect && e.window == "frmTree") ++moving, look("gliding");
    };
    run(15000);
    r.dragScene(-200, -150);  // glides back to the line
    run(15000);
    r.openToolbox();
    r.sim().queueMessageAnswer(MessageAnswer::Yes);
    r.chooseOnBox({frmMenu().mnainai.Caption});
    r.closeToolbox();
    run(15000);
    r.dragScene(100, 0);
    run(15000);
    r.rec().afterEach = nullptr;
    EXPECT_EQ(compared, looked);
    EXPECT_GT(looked, 3000);
    EXPECT_GT(moving, 10);  // both lifts and the glide were looked at
}

// Two lights far enough apart to be sent as two patches (the box of both would send
// more than the two by more than a patch costs).
bool Apart(const Rect& a, const Rect& b) { return !DirtyRects::Joined(a, b); }

TEST(OnlyChanges, ATickWithoutALightChangeSendsNothingAndAChangeSendsOnlyItsLights) {
    SceneRun r({}, LitTree());
    // Settle into the steady state, then count what some seconds of lights cost.
    r.sim().advance(1000);
    const std::uint64_t shapes = r.sim().shapeCalls();
    std::size_t seen = r.sim().changedRects().size();
    int changes = 0, apartTogether = 0;
    for (int tick = 0; tick < 1000; ++tick) {
        std::vector<int> phases;
        for (const DecorationSlot& s : DecorationTable()) phases.push_back(s.BlinkPhase);
        r.sim().advance(20);
        std::vector<Rect> lightsChanged;
        for (int i = 0; i < kSlotCount; ++i) {
            const DecorationSlot& s = DecorationTable()[i];
            if (!s.InBox && s.BlinkPhase != phases[std::size_t(i)]) lightsChanged.push_back(r.slotShape(i).bounds());
        }
        const std::vector<Rect>& sent = r.sim().changedRects();
        if (lightsChanged.empty()) {
            EXPECT_EQ(sent.size(), seen) << "tick " << tick << " sent an image though no light changed";
            seen = sent.size();
            continue;
        }
        ++changes;
        ASSERT_GT(sent.size(), seen) << "tick " << tick;
        EXPECT_LE(sent.size() - seen, lightsChanged.size()) << "tick " << tick;
        // Each rectangle no more than the lights it meets (a lit and an unlit light
        // differ somewhere inside), not the box between lights far apart.
        for (std::size_t n = seen; n < sent.size(); ++n) {
            const Rect& rect = sent[n];
            Rect around{};
            for (const Rect& l : lightsChanged)
                if (!Intersect(l, rect).empty()) around = BoundingUnion(around, l);
            EXPECT_FALSE(rect.empty()) << "tick " << tick;
            EXPECT_FALSE(around.empty()) << "tick " << tick << ": a rectangle where no light changed";
            EXPECT_EQ(Intersect(rect, around), rect) << "tick " << tick << ": more than its lights";
        }
        // Lights apart that change together are sent apart, one rectangle each (as many
        // as a form keeps apart).
        bool apart = lightsChanged.size() > 1 && lightsChanged.size() <= DirtyRects::kMax;
        for (std::size_t a = 0; a < lightsChanged.size(); ++a)
            for (std::size_t b = a + 1; b < lightsChanged.size(); ++b)
                apart = apart && Apart(lightsChanged[a], lightsChanged[b]);
        if (apart) {
            ++apartTogether;
            EXPECT_EQ(sent.size() - seen, lightsChanged.size()) << "tick " << tick;
        }
        seen = sent.size();
    }
    EXPECT_GT(changes, 40);
    EXPECT_GT(apartTogether, 0);              // the case was met
    EXPECT_EQ(r.sim().shapeCalls(), shapes);  // the lights keep their shape: no new shape is sent
}

TEST(OnlyChanges, TheLightsWakeTheProgramOnlyWhenOneChanges) {
    SceneRun r({}, LitTree());
    r.sim().advance(1000);
    const std::uint64_t events = r.sim().timerEvents();
    int flips = 0;
    std::vector<int> phases;
    for (const DecorationSlot& s : DecorationTable()) phases.push_back(s.BlinkPhase);
    for (int t = 0; t < 500; ++t) {  // ten seconds, looked at every tick
        r.sim().advance(20);
        for (int i = 0; i < kSlotCount; ++i)
            if (DecorationTable()[i].BlinkPhase != phases[std::size_t(i)])
                ++flips, phases[std::size_t(i)] = DecorationTable()[i].BlinkPhase;
    }
    const std::uint64_t woken = r.sim().timerEvents() - events;
    // Eighteen lights (six on the tree, twelve in the toolbox) change about every 25
    // ticks each; only the six on the tree need a wake-up.
    EXPECT_GT(flips, 200);
    EXPECT_LT(woken, 140u);
}

}  // namespace
}  // namespace pw::test
