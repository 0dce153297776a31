// Decorating: ornaments dragged with the left button between the toolbox and the
// tree, as the user sees them on the screen and as the settings file keeps them.
#include <gtest/gtest.h>

#include "engine/mod_RGN_UserFunction.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

using Kind = PlatformEvent::Kind;

// On the default 1024 x 768 screen the tree stands at its default place and the
// toolbox opens above and to the left of it, touching its corner.
constexpr Point kSceneAt{799, 670};
constexpr Point kBoxAt{678, 579};
constexpr Point kDesktop{100, 100};

Point Minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

// The default tree layout with every ornament in a cell of its own in the toolbox,
// eight cells of 15 x 22 pixels across and four down.
Point GridCell(int slot) { return Offset(kBoxAt, (slot % 8) * 15, (slot / 8) * 22 + 1); }

IniText GridFile() {
    IniText ini;
    ini.main("X", "11985").main("Y", "10050");
    for (int i = 0; i < kSlotCount; ++i) {
        const Point offset = Minus(GridCell(i), kBoxAt);
        ini.treeSlot(i, true, TreeLayoutPicture(i), offset.x * 15, offset.y * 15);
    }
    return ini;
}

IniText& PutOnTree(IniText& ini, int slot, Point at, int picture = -1) {
    const Point offset = Minus(at, kSceneAt);
    return ini.treeSlot(slot, false, picture < 0 ? TreeLayoutPicture(slot) : picture, offset.x * 15, offset.y * 15);
}

IniText& PutInBox(IniText& ini, int slot, Point at, int picture = -1) {
    const Point offset = Minus(at, kBoxAt);
    return ini.treeSlot(slot, true, picture < 0 ? TreeLayoutPicture(slot) : picture, offset.x * 15, offset.y * 15);
}

// `count` places for the picture wholly on the tree, their bounding boxes apart.
std::vector<Point> PlacesOnTheTree(int picture, std::size_t count) {
    const Rect s = PictureShape(picture).bounds();
    std::vector<Point> chosen;
    for (const Point& p : PlacesInside(picture, PictureShape(27, kSceneAt.x, kSceneAt.y))) {
        bool apart = true;
        for (const Point& q : chosen)
            apart = apart && (std::abs(p.x - q.x) >= s.width() || std::abs(p.y - q.y) >= s.height());
        if (apart) chosen.push_back(p);
        if (chosen.size() == count) break;
    }
    if (chosen.size() < count) throw std::runtime_error("the tree has no room for the ornaments");
    return chosen;
}

// What the window system was asked after a drop, in order: canvases drawn (a new
// shape or a new image; one entry for a run of them) and windows shown or hidden.
// A canvas redrawn to the very shape and image it had is not seen.
std::vector<std::string> AfterTheDrop(const RecordingPlatform& rec, std::size_t from) {
    std::vector<std::string> out;
    for (std::size_t i = rec.find(from, Kind::DragEnd); i < rec.events.size(); ++i) {
        const PlatformEvent& e = rec.events[i];
        if (e.window != "frmTree" && e.window != "frmBOX" && e.window != "frmDummy") continue;
        std::string what;
        if (e.kind == Kind::Shape || e.kind == Kind::Image) what = "draw " + e.window;
        if (e.kind == Kind::Visible) what = (e.visible ? "show " : "hide ") + e.window;
        if (!what.empty() && (out.empty() || out.back() != what)) out.push_back(what);
    }
    return out;
}

// The shape each canvas must have for the table as it stands.
Region CanvasShape(const SceneRun& r, bool box) {
    Region shape = box ? r.boxShape() : r.sceneShape();
    for (int i = 0; i < kSlotCount; ++i)
        if (DecorationTable()[i].InBox == box) shape.unite(r.slotShape(i));
    return shape;
}

void ExpectCanvasesAtRest(SceneRun& r) {
    for (const char* name : {"frmTree", "frmBOX"}) {
        SCOPED_TRACE(name);
        const sim::SimWindow& w = r.window(name);
        EXPECT_TRUE(w.visible);
        EXPECT_EQ(w.x, 0);
        EXPECT_EQ(w.y, 0);
        EXPECT_EQ(w.width, 1024);
        ASSERT_TRUE(w.shape);
        EXPECT_EQ(*w.shape, CanvasShape(r, std::string(name) == "frmBOX"));
    }
    EXPECT_FALSE(r.window("frmDummy").visible);
}

// --- the drop cases -----------------------------------------------------------------

TEST(Drag, WhereTheOrnamentIsLetGoDecidesWhereItGoes) {
    // Three of one star: slot 10 in the toolbox, slot 11 on the tree, and slot 12
    // in the toolbox but hanging over the tree, so that one drop there touches both
    // canvases.
    const std::vector<Point> onTree = PlacesOnTheTree(10, 3);
    const Point bridge = onTree[0], treeStar = onTree[1], treeSpot = onTree[2];
    const Point boxSpot = Offset(kBoxAt, 40, 30);
    IniText ini = GridFile();
    PutOnTree(ini, 11, treeStar, 10);
    PutInBox(ini, 12, bridge, 10);

    enum class Ends { OnTree, InBox };
    struct Case {
        const char* name;
        int slot;
        Point corner;
        Ends ends;
        Point expectedAt;  // where the ornament lies afterwards
        std::vector<std::string> afterTheDrop;
    } cases[] = {
        {"toolbox to tree",
         10,
         treeSpot,
         Ends::OnTree,
         treeSpot,
         {"hide frmBOX", "draw frmTree", "draw frmBOX", "show frmBOX", "hide frmDummy"}},
        {"about in the toolbox",
         10,
         boxSpot,
         Ends::InBox,
         boxSpot,
         {"hide frmBOX", "draw frmBOX", "show frmBOX", "hide frmDummy"}},
        {"toolbox onto both: the tree wins",
         10,
         bridge,
         Ends::OnTree,
         bridge,
         {"hide frmBOX", "draw frmTree", "draw frmBOX", "show frmBOX", "hide frmDummy"}},
        {"toolbox to the bare desktop",
         10,
         kDesktop,
         Ends::InBox,
         GridCell(10),
         {"hide frmBOX", "draw frmBOX", "show frmBOX", "hide frmDummy"}},
        {"about on the tree",
         11,
         treeSpot,
         Ends::OnTree,
         treeSpot,
         {"hide frmTree", "draw frmTree", "show frmTree", "hide frmDummy"}},
        {"tree to toolbox",
         11,
         boxSpot,
         Ends::InBox,
         boxSpot,
         {"hide frmTree", "draw frmBOX", "draw frmTree", "show frmTree", "hide frmDummy"}},
        {"tree onto both: the toolbox wins, bound inside it",
         11,
         bridge,
         Ends::InBox,
         Offset(kBoxAt, 121 - 30, 91 - 30),
         {"hide frmTree", "draw frmBOX", "draw frmTree", "show frmTree", "hide frmDummy"}},
        {"tree to the bare desktop",
         11,
         kDesktop,
         Ends::OnTree,
         treeStar,
         {"hide frmTree", "draw frmTree", "show frmTree", "hide frmDummy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRun r({}, ini.str());
        r.openToolbox();
        ASSERT_EQ(r.boxAt(), kBoxAt);
        ASSERT_EQ(r.sceneAt(), kSceneAt);
        const bool fromBox = DecorationTable()[c.slot].InBox;
        const char* home = fromBox ? "frmBOX" : "frmTree";
        const char* far = fromBox ? "frmTree" : "frmBOX";
        const Point was = r.slotAt(c.slot);
        const int picture = DecorationTable()[c.slot].Picture;
        const Region farShape = *r.window(far).shape;

        // The backdrop: the home canvas's picture and its other ornaments.
        Region backdrop = fromBox ? r.boxShape() : r.sceneShape();
        for (int i = 0; i < kSlotCount; ++i)
            if (i != c.slot && DecorationTable()[i].InBox == fromBox) backdrop.unite(r.slotShape(i));
        bool lifted = false;
        r.rec().whileDragging = [&](const std::string& window) {
            lifted = true;
            EXPECT_EQ(window, home);
            const sim::SimWindow& carried = r.window(home);
            EXPECT_EQ(carried.x, was.x);
            EXPECT_EQ(carried.y, was.y);
            EXPECT_EQ(carried.width, mod_RGN_UserFunction::PictureWidth(picture) / 15);
            EXPECT_EQ(carried.height, mod_RGN_UserFunction::PictureHeight(picture) / 15);
            ASSERT_TRUE(carried.shape);
            EXPECT_EQ(*carried.shape, PictureShape(picture));
            EXPECT_TRUE(ScreenShows(r.screen(), picture, was.x, was.y));
            const sim::SimWindow& dummy = r.window("frmDummy");
            EXPECT_TRUE(dummy.visible);
            ASSERT_TRUE(dummy.shape);
            EXPECT_EQ(*dummy.shape, backdrop);
            // It shows the rest of the home scene, not the ornament being carried.
            EXPECT_FALSE(ScreenShows(dummy.image, picture, was.x, was.y));
            int top = kSlotCount - 1;
            while (top >= 0 && (top == c.slot || DecorationTable()[top].InBox != fromBox)) --top;
            if (top >= 0) {
                EXPECT_TRUE(ScreenShows(dummy.image, DecorationTable()[top].Picture, r.slotAt(top).x, r.slotAt(top).y));
            } else {
                EXPECT_TRUE(ScreenShows(dummy.image, SceneState().ScenePicture, kSceneAt.x, kSceneAt.y));
            }
            EXPECT_EQ(*r.window(far).shape, farShape);
        };
        const std::size_t mark = r.rec().mark();
        EXPECT_EQ(r.dragSlot(c.slot, c.corner), home);
        EXPECT_TRUE(lifted);
        EXPECT_FALSE(r.sim().scriptsLeft());

        const DecorationSlot& moved = DecorationTable()[31];
        EXPECT_EQ(moved.Picture, picture);
        EXPECT_EQ(moved.InBox, c.ends == Ends::InBox);
        const Point base = c.ends == Ends::InBox ? kBoxAt : kSceneAt;
        EXPECT_EQ(moved.OffsetX, (c.expectedAt.x - base.x) * 15);
        EXPECT_EQ(moved.OffsetY, (c.expectedAt.y - base.y) * 15);
        EXPECT_EQ(r.slotAt(31), c.expectedAt);
        ExpectCanvasesAtRest(r);
        EXPECT_EQ(AfterTheDrop(r.rec(), mark), c.afterTheDrop);
        // The dropped ornament is on view where it lies, unless the toolbox covers it.
        if (c.ends == Ends::InBox || c.corner != bridge) {
            EXPECT_TRUE(ScreenShows(r.screen(), picture, c.expectedAt.x, c.expectedAt.y));
        }
    }
}

TEST(Drag, IntoTheToolboxTheCornerStaysThirtyPixelsInsideTheRightAndBottomEdges) {
    const Point treeStar = PlacesOnTheTree(10, 1)[0];
    IniText ini = GridFile();
    PutOnTree(ini, 11, treeStar, 10);
    struct Case {
        Point corner;    // relative to the toolbox picture, pixels
        Point expected;  // where the corner ends
    } cases[] = {
        {{91, 30}, {91, 30}}, {{92, 30}, {91, 30}}, {{100, 40}, {91, 40}}, {{112, 40}, {91, 40}},
        {{30, 61}, {30, 61}}, {{30, 62}, {30, 61}}, {{40, 82}, {40, 61}},  {{100, 75}, {91, 61}},
        {{-4, 30}, {-4, 30}}, {{30, -4}, {30, -4}}, {{-4, -4}, {-4, -4}},
    };
    for (int slot : {10, 11}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((slot == 10 ? "from the toolbox, corner " : "from the tree, corner ") +
                         std::to_string(c.corner.x) + "," + std::to_string(c.corner.y));
            SceneRun r({}, ini.str());
            r.openToolbox();
            const Point corner = Offset(kBoxAt, c.corner.x, c.corner.y);
            ASSERT_TRUE(CountsAsOverlap(PictureShape(10, corner.x, corner.y), *r.window("frmBOX").shape))
                << "the drop does not reach the toolbox";
            ASSERT_FALSE(CountsAsOverlap(PictureShape(10, corner.x, corner.y), r.sceneShape()));
            r.dragSlot(slot, corner);
            const DecorationSlot& moved = DecorationTable()[31];
            EXPECT_EQ(moved.Picture, 10);
            EXPECT_TRUE(moved.InBox);
            EXPECT_EQ(moved.OffsetX, c.expected.x * 15);
            EXPECT_EQ(moved.OffsetY, c.expected.y * 15);
            ExpectCanvasesAtRest(r);
            const Point at = Offset(kBoxAt, c.expected.x, c.expected.y);
            EXPECT_TRUE(ScreenShows(r.screen(), 10, at.x, at.y));
        }
    }
}

TEST(Drag, OntoTheTreePartlyOutsideItsOutlineTheOrnamentKeepsTheDropPlace) {
    SceneRun r({}, GridFile().str());
    r.openToolbox();
    // The star's left half over the tree picture's left column of shape, the rest beyond.
    const Region tree = r.sceneShape();
    std::optional<Point> corner;
    for (int y = tree.bounds().top; y < tree.bounds().bottom && !corner; ++y) {
        const Point p{tree.bounds().left - 6, y};
        const Region star = PictureShape(10, p.x, p.y);
        Region common = star;
        common.intersect(tree);
        if (CountsAsOverlap(star, tree) && common != star) corner = p;
    }
    ASSERT_TRUE(corner);
    r.dragSlot(10, *corner);
    EXPECT_FALSE(DecorationTable()[31].InBox);
    EXPECT_EQ(r.slotAt(31), *corner);
    EXPECT_TRUE(ScreenShows(r.screen(), 10, corner->x, corner->y));
    ExpectCanvasesAtRest(r);
}

// --- which ornament a press picks ---------------------------------------------------

TEST(Pick, TheHigherSlotWinsAndTheShapeNotTheBoundingBoxDecides) {
    for (bool onTree : {false, true}) {
        SCOPED_TRACE(onTree ? "on the tree" : "in the toolbox");
        // The star (slot 10) above the Santa (slot 8); the Santa reaches into a corner
        // of the star's bounding box that the star's shape leaves out.
        const Point star = onTree ? PlacesOnTheTree(10, 1)[0] : Offset(kBoxAt, 50, 30);
        const Region starShape = PictureShape(10, star.x, star.y);
        const Rect box = starShape.bounds();
        const Region santa0 = PictureShape(8);
        const Point santaMiddle = *DeepestPixel(santa0.bounds(), [&](int x, int y) { return santa0.contains(x, y); });
        std::optional<Point> santa, inBoth, besideTheStar, underNeither;
        for (int y = box.top; y < box.bottom && !santa; ++y)
            for (int x = box.left; x < box.right && !santa; ++x)
                if (!starShape.contains(x, y)) {
                    const Point at = Minus({x, y}, santaMiddle);
                    Region both = PictureShape(8, at.x, at.y);
                    if (both.intersect(starShape) == RegionKind::Null) continue;
                    santa = at, besideTheStar = Point{x, y};
                    inBoth = DeepestPixel(both.bounds(), [&](int px, int py) { return both.contains(px, py); });
                }
        ASSERT_TRUE(santa);
        const Region santaShape = PictureShape(8, santa->x, santa->y);
        for (int y = box.top; y < box.bottom && !underNeither; ++y)
            for (int x = box.left; x < box.right && !underNeither; ++x)
                if (!starShape.contains(x, y) && !santaShape.contains(x, y)) underNeither = Point{x, y};

        // Every other ornament lies on the other canvas, out of the way.
        IniText ini;
        ini.main("X", "11985").main("Y", "10050");
        const Point elsewhere = onTree ? Offset(kBoxAt, 10, 10) : PlacesOnTheTree(13, 1)[0];
        for (int i = 0; i < kSlotCount; ++i)
            if (onTree)
                PutInBox(ini, i, elsewhere);
            else
                PutOnTree(ini, i, elsewhere);
        if (onTree) {
            PutOnTree(ini, 8, *santa);
            PutOnTree(ini, 10, star);
        } else {
            PutInBox(ini, 8, *santa);
            PutInBox(ini, 10, star);
        }

        struct Press {
            const char* name;
            Point at;
            int picked;  // the picture lifted, -1 for none
        };
        std::vector<Press> presses = {{"on both shapes", *inBoth, 10},
                                      {"beside the star, on the Santa", *besideTheStar, 8}};
        if (underNeither) presses.push_back({"beside the star, on neither", *underNeither, -1});
        for (const Press& p : presses) {
            SCOPED_TRACE(p.name);
            SceneRun r({}, ini.str());
            r.openToolbox();
            const auto before = DecorationTable();
            const int slot = p.picked == 10 ? 10 : 8;
            const Point was = r.slotAt(slot);
            bool lifted = false;
            r.rec().whileDragging = [&](const std::string&) {
                lifted = true;
                if (p.picked < 0) return;
                const sim::SimWindow& w = r.window(onTree ? "frmTree" : "frmBOX");
                EXPECT_EQ(w.width * 15, mod_RGN_UserFunction::PictureWidth(p.picked));
                EXPECT_EQ(w.height * 15, mod_RGN_UserFunction::PictureHeight(p.picked));
            };
            const std::size_t mark = r.rec().mark();
            r.sim().queueDrag({kDesktop});
            EXPECT_EQ(r.sim().press(p.at.x, p.at.y), onTree ? "frmTree" : "frmBOX");
            EXPECT_EQ(lifted, p.picked >= 0);
            if (p.picked < 0) {
                EXPECT_TRUE(r.sim().scriptsLeft());  // nothing was lifted, so nothing moved
                EXPECT_TRUE(r.rec().since(mark, Kind::Visible, "frmDummy").empty());
                for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(DecorationTable()[i].Picture, before[i].Picture);
                continue;
            }
            // Dropped on the bare desktop, it went back to its place as slot 31.
            EXPECT_EQ(DecorationTable()[31].Picture, p.picked);
            EXPECT_EQ(r.slotAt(31), was);
            EXPECT_EQ(DecorationTable()[31].InBox, !onTree);
        }
    }
}

TEST(Pick, TheLowestSlotCanBePickedFromEitherCanvas) {
    for (bool onTree : {true, false}) {
        SCOPED_TRACE(onTree ? "from the tree" : "from the toolbox");
        IniText ini = GridFile();
        if (onTree) PutOnTree(ini, 0, PlacesOnTheTree(0, 1)[0]);
        SceneRun r({}, ini.str());
        r.openToolbox();
        const Point target = onTree ? Offset(kBoxAt, 60, 40) : PlacesOnTheTree(0, 1)[0];
        EXPECT_EQ(r.dragSlot(0, target), onTree ? "frmTree" : "frmBOX");
        const DecorationSlot& moved = DecorationTable()[31];
        EXPECT_EQ(moved.Picture, 0);
        EXPECT_EQ(moved.InBox, onTree);
        EXPECT_EQ(r.slotAt(31), target);
        EXPECT_TRUE(ScreenShows(r.screen(), 0, target.x, target.y));
    }
}

TEST(Pick, APressOnOneCanvasNeverPicksAnOrnamentOfTheOther) {
    // Two bells at the same offset, one from the tree's corner, one from the toolbox's:
    // the one of the canvas pressed is lifted, whichever of them is the higher slot.
    const Point offset{20, 30};
    for (bool pressTree : {true, false}) {
        SCOPED_TRACE(pressTree ? "pressed on the tree" : "pressed on the toolbox");
        const int lower = 5, higher = 20;
        IniText ini = GridFile();
        PutOnTree(ini, pressTree ? lower : higher, Offset(kSceneAt, offset.x, offset.y), 0);
        PutInBox(ini, pressTree ? higher : lower, Offset(kBoxAt, offset.x, offset.y), 0);
        SceneRun r({}, ini.str());
        r.openToolbox();
        EXPECT_EQ(r.dragSlot(lower, kDesktop), pressTree ? "frmTree" : "frmBOX");
        const auto& t = DecorationTable();
        EXPECT_EQ(t[31].Picture, 0);
        EXPECT_EQ(t[31].InBox, !pressTree);  // back where it was, on the canvas pressed
        EXPECT_EQ(r.slotAt(31), Offset(pressTree ? kSceneAt : kBoxAt, offset.x, offset.y));
        // The other bell did not move: it is one slot lower now.
        EXPECT_EQ(t[higher - 1].Picture, 0);
        EXPECT_EQ(t[higher - 1].InBox, pressTree);
        EXPECT_EQ(r.slotAt(higher - 1), Offset(pressTree ? kBoxAt : kSceneAt, offset.x, offset.y));
    }
}

TEST(Drag, ALightCarriesItsPaceAndBlinksOnTheTreeOnceTheToolboxCloses) {
    SceneRun r({}, GridFile().str());
    r.openToolbox();
    const auto& t = DecorationTable();
    ASSERT_EQ(t[19].Picture, 19);
    const int period = t[19].BlinkPeriod;
    ASSERT_GT(period, 0);
    const Point place = PlacesOnTheTree(19, 1)[0];
    r.dragSlot(19, place);
    ASSERT_FALSE(t[31].InBox);
    EXPECT_EQ(t[31].Picture, 19);
    EXPECT_EQ(t[31].BlinkPeriod, period);
    r.closeToolbox();
    EXPECT_TRUE(ScreenShows(r.screen(), 19, place.x, place.y));
    // It lights up after period / 20 + 2 ticks of the tree's 20 ms timer, and goes out as long after.
    r.sim().advance((period / 20 + 2) * 20);
    EXPECT_TRUE(ScreenShows(r.screen(), 20, place.x, place.y));
    r.sim().advance((period / 20 + 2) * 20);
    EXPECT_TRUE(ScreenShows(r.screen(), 19, place.x, place.y));
}

TEST(Drag, DroppedOnTheBareDesktopItReturnsAndIsDrawnOnTop) {
    // Slot 3 (a garland bow) beneath slot 4 (another), half covered.
    IniText ini = GridFile();
    const Point lower = Offset(kBoxAt, 40, 40), upper = Offset(kBoxAt, 45, 42);
    PutInBox(ini, 3, lower);
    PutInBox(ini, 4, upper);
    SceneRun r({}, ini.str());
    r.openToolbox();
    const int lowerPicture = DecorationTable()[3].Picture, upperPicture = DecorationTable()[4].Picture;
    const auto apart = PixelTellingApart(lowerPicture, lower, upperPicture, upper);
    ASSERT_TRUE(apart) << "the two ornaments look the same where they overlap";
    EXPECT_EQ(r.screen().pixel(apart->x, apart->y), PicturePixel(upperPicture, apart->x - upper.x, apart->y - upper.y));

    r.dragSlot(3, kDesktop);
    EXPECT_EQ(DecorationTable()[31].Picture, lowerPicture);
    EXPECT_EQ(r.slotAt(31), lower);
    EXPECT_EQ(r.screen().pixel(apart->x, apart->y), PicturePixel(lowerPicture, apart->x - lower.x, apart->y - lower.y));
    EXPECT_TRUE(ScreenShows(r.screen(), lowerPicture, lower.x, lower.y));
    // It is also the first one a press there picks now.
    r.sim().queueDrag({kDesktop});
    r.sim().press(apart->x, apart->y);
    EXPECT_EQ(DecorationTable()[31].Picture, lowerPicture);
}

TEST(Drag, AfterSlotFiveIsDraggedTheSlotsAboveItMoveDownOne) {
    for (bool toTree : {true, false}) {
        SCOPED_TRACE(toTree ? "onto the tree" : "onto the bare desktop");
        SceneRun r({}, GridFile().str());
        r.openToolbox();
        const auto before = DecorationTable();
        const Point target = toTree ? PlacesOnTheTree(before[5].Picture, 1)[0] : kDesktop;
        r.dragSlot(5, target);
        const auto& t = DecorationTable();
        for (int i = 0; i < kSlotCount; ++i) {
            SCOPED_TRACE(i);
            const DecorationSlot& was = i < 5 ? before[i] : i < 31 ? before[i + 1] : before[5];
            EXPECT_EQ(t[i].Picture, was.Picture);
            EXPECT_EQ(t[i].BlinkPeriod, was.BlinkPeriod);
            if (i == 31 && toTree) continue;
            EXPECT_EQ(t[i].InBox, was.InBox);
            EXPECT_EQ(t[i].OffsetX, was.OffsetX);
            EXPECT_EQ(t[i].OffsetY, was.OffsetY);
        }
        EXPECT_EQ(t[31].InBox, !toTree);
        r.closeToolbox();
        // The file keeps the new order.
        for (int i = 0; i < kSlotCount; ++i) {
            const std::string section = "Item" + std::to_string(i + 1);
            const DecorationSlot& was = i < 5 ? before[i] : i < 31 ? before[i + 1] : before[5];
            EXPECT_EQ(r.run().setting(section, "Type"), std::to_string(was.Picture)) << section;
            if (i < 31) {
                EXPECT_EQ(r.run().setting(section, "X"), std::to_string(was.OffsetX)) << section;
            }
        }
        EXPECT_EQ(r.run().setting("Item32", "INBOX"), toTree ? "False" : "True");
    }
}

TEST(Drag, APressWhereNoOrnamentLiesDoesNothing) {
    for (bool onTree : {true, false}) {
        SCOPED_TRACE(onTree ? "the bare tree" : "the bare toolbox");
        SceneRun r({}, GridFile().str());
        r.openToolbox();
        const auto before = DecorationTable();
        const Surface screen = r.screen();
        const std::int32_t x = SceneState().SceneX, y = SceneState().SceneY;
        const Point p = onTree ? r.bareScenePoint() : r.bareBoxPoint();
        const std::size_t mark = r.rec().mark();
        r.sim().queueDrag({Offset(p, -200, -200)});
        EXPECT_EQ(r.sim().press(p.x, p.y), onTree ? "frmTree" : "frmBOX");
        // Neither the tree nor the toolbox can be dragged while it is open.
        EXPECT_TRUE(r.sim().scriptsLeft());
        EXPECT_EQ(r.rec().find(mark, Kind::DragStart), r.rec().events.size());
        EXPECT_TRUE(r.screen().sameImage(screen));
        EXPECT_EQ(SceneState().SceneX, x);
        EXPECT_EQ(SceneState().SceneY, y);
        for (int i = 0; i < kSlotCount; ++i) {
            EXPECT_EQ(DecorationTable()[i].Picture, before[i].Picture);
            EXPECT_EQ(DecorationTable()[i].OffsetX, before[i].OffsetX);
        }
        EXPECT_TRUE(r.window("frmBOX").visible);
    }
}

// --- decorated, saved and started again -----------------------------------------------

TEST(Decorating, FiveOrnamentsOnTheTreeComeBackPixelForPixelAtTheNextStart) {
    std::string file;
    Surface bare, decorated;
    Region decoratedShape;
    std::vector<int> pictures;
    {
        SceneRun r;  // the first start: a bare tree, every ornament in the toolbox
        ASSERT_EQ(r.window("frmTree").shape, r.sceneShape());
        bare = r.screen();
        r.openToolbox();
        for (int n = 0; n < 5; ++n) {
            // The top ornament of the toolbox, to a place of its own on the tree.
            int slot = kSlotCount - 1;
            while (slot >= 0 && !DecorationTable()[slot].InBox) --slot;
            ASSERT_GE(slot, 0);
            const int picture = DecorationTable()[slot].Picture;
            const std::vector<Point> places = PlacesInside(picture, r.sceneShape());
            ASSERT_FALSE(places.empty());
            // Spread out: the first place clear of the ornaments already hung.
            Point place = places.front();
            for (const Point& p : places) {
                const Region here = PictureShape(picture, p.x, p.y);
                bool clear = true;
                for (int i = 0; i < kSlotCount; ++i) {
                    Region common = here;
                    if (!DecorationTable()[i].InBox && common.intersect(r.slotShape(i)) != RegionKind::Null)
                        clear = false;
                }
                if (clear) {
                    place = p;
                    break;
                }
            }
            ASSERT_EQ(r.dragSlot(slot, place), "frmBOX");
            ASSERT_FALSE(DecorationTable()[31].InBox);
            pictures.push_back(picture);
        }
        r.closeToolbox();
        ASSERT_FALSE(r.window("frmBOX").visible);
        decorated = r.screen();
        decoratedShape = *r.window("frmTree").shape;
        r.run().saveScreenshot("decorated-first-run");
        ASSERT_TRUE(r.chooseOnScene({"終了"}));
        file = r.run().iniText();
    }
    EXPECT_EQ(pictures.size(), 5u);
    SceneRun again({}, file);
    again.run().saveScreenshot("decorated-second-run");
    EXPECT_EQ(*again.window("frmTree").shape, decoratedShape);
    EXPECT_TRUE(again.screen().sameImage(decorated));
    int onTree = 0;
    for (const DecorationSlot& slot : DecorationTable()) onTree += !slot.InBox;
    EXPECT_EQ(onTree, 5);
    EXPECT_FALSE(decorated.sameImage(bare));
    EXPECT_TRUE(ScreenShows(again.screen(), DecorationTable()[31].Picture, again.slotAt(31).x, again.slotAt(31).y));
}

}  // namespace
}  // namespace pw::test
