// The shaped-window engine on the simulated backend, without the scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "engine/frm_RGN_Picture.h"
#include "engine/internal/mod_RGN_Proc.h"
#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "tests/support/Harness.h"

namespace pw::test {
namespace {

using namespace mod_RGN_UserFunction;
namespace P = mod_RGN_Proc;

class Engine : public ::testing::Test {
protected:
    explicit Engine(int twipsPerPixel = 15) {
        sim::SimConfig config;
        config.twipsPerPixel = twipsPerPixel;
        config.workAreaHeight = 738;
        config.settingsFolder = dir.path();
        sim = sim::CreatePlatform(config);
        Runtime::get().install(*sim);
    }
    // The engine's windows; forms are destroyed before the platform.
    Form& form(const std::string& name) {
        forms.push_back(std::make_unique<Form>(name, WindowKind::Canvas));
        return *forms.back();
    }
    const sim::SimWindow& simWindow(const Form& f) { return *sim->window(f.hwnd()); }
    void TearDown() override { forms.clear(); }

    // Members are destroyed from last to first: the forms go before the platform, and the folder
    // goes last. The constructor also needs the folder before it creates the platform.
    TempDir dir;
    std::unique_ptr<sim::SimPlatform> sim;
    std::vector<std::unique_ptr<Form>> forms;
};

// The same desktop with 12 twips a pixel, to catch code that takes 15 for granted.
class EngineAt12 : public Engine {
protected:
    EngineAt12() : Engine(12) {}
};

// Numbers that name no picture of the set.
const double kNoPicture[] = {34,
                             35,
                             100,
                             -1,
                             -34,
                             0.5,
                             33.5,
                             -0.5,
                             1e10,
                             -1e10,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};

// Moves the region in whole pixels, so that expected shapes do not depend on the twips conversion
// under test.
Region At(int picture, int dx, int dy) {
    Region r = P::RegionFromTable(picture, 0, 0);
    r.offset(dx, dy);
    return r;
}

TEST_F(Engine, UnitConversionsAndPictureSizes) {
    EXPECT_EQ(TwipsToPixelsX(-20), -1);
    EXPECT_EQ(TwipsToPixelsX(14), 0);
    EXPECT_EQ(TwipsToPixelsX(22.5), 1);
    EXPECT_EQ(TwipsToPixelsY(30), 2);
    EXPECT_EQ(PixelsToTwipsX(30), 450);
    EXPECT_EQ(PixelsToTwipsY(2.5), 38);  // 37.5 rounds to the even 38
    EXPECT_EQ(WorkAreaHeight(), 738 * 15);
    struct Case {
        double picture;
        int width, height;
    } cases[] = {{0, 150, 120},   {3, 195, 105},  {8, 225, 330},    {19, 90, 90}, {26, 90, 90}, {27, 675, 1020},
                 {31, 675, 1020}, {32, 330, 300}, {33, 1815, 1365}, {34, 0, 0},   {-1, 0, 0},   {3.5, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PictureWidth(c.picture), c.width) << c.picture;
        EXPECT_EQ(PictureHeight(c.picture), c.height) << c.picture;
    }
}

TEST_F(EngineAt12, ConversionsReadTheCurrentPixelSize) {
    EXPECT_EQ(PixelsToTwipsX(30), 360);
    // 150 / 12 is 12.5, and the remainder is dropped.
    EXPECT_EQ(TwipsToPixelsX(150), 12);
    EXPECT_EQ(PictureWidth(33), 1815);  // the table is in 15ths whatever the display
    EXPECT_EQ(WorkAreaHeight(), 738 * 12);
}

TEST_F(Engine, ConversionsRoundHalvesToTheEvenNeighbour) {
    // Only a half that lies between an odd and an even number tells the rules apart.
    struct Case {
        double pixels;
        int twips;
    } const toTwips[] = {{1.5, 22}, {-1.5, -22}, {3.5, 52}, {-3.5, -52}, {0.5, 8}, {2, 30}};
    // 1.5 pixels make 22.5 twips and go down to 22, while 0.5 makes 7.5 and goes up to 8: the even
    // neighbour wins in either direction.
    for (const Case& c : toTwips) {
        EXPECT_EQ(PixelsToTwipsX(c.pixels), c.twips) << c.pixels;
        EXPECT_EQ(PixelsToTwipsY(c.pixels), c.twips) << c.pixels;
    }
    struct Back {
        double twips;
        int pixels;
    } const toPixels[] = {{29.5, 2}, {-29.5, -2}, {44.5, 2}, {-44.5, -2}, {30.5, 2}, {14.5, 0}, {15.5, 1}};
    // The twips are rounded to a whole number first and divided after. 29.5 becomes 30 and gives
    // 2, 44.5 becomes 44 and also gives 2, and 14.5 becomes 14 and gives 0.
    for (const Back& c : toPixels) {
        EXPECT_EQ(TwipsToPixelsX(c.twips), c.pixels) << c.twips;
        EXPECT_EQ(TwipsToPixelsY(c.twips), c.pixels) << c.twips;
    }
}

TEST_F(Engine, EveryPictureHasItsPixelSizeInFifteenthsAndNoOtherNumberHasASize) {
    for (int picture = 0; picture < rgn_data::kPictureCount; ++picture) {
        EXPECT_EQ(PictureWidth(picture), frm_RGN_Picture::pPicture(picture).width * 15) << picture;
        EXPECT_EQ(PictureHeight(picture), frm_RGN_Picture::pPicture(picture).height * 15) << picture;
    }
    Form& w = form("frmTest");
    for (double n : kNoPicture) {
        EXPECT_EQ(PictureWidth(n), 0) << n;
        EXPECT_EQ(PictureHeight(n), 0) << n;
        // Shaping to it ends the program, and the window keeps the size it had.
        w.Move(3000, 1500, 600, 450);
        // The simulation ends the program by throwing, so the loop can go on to the next number.
        EXPECT_THROW(ShapeWindowToPicture(n, w), sim::ProgramEnded) << n;
        EXPECT_EQ(w.Width(), 600) << n;
        EXPECT_EQ(w.Height(), 450) << n;
        EXPECT_EQ(sim->messagesShown().back().text, "It failed in reading of region data.");
    }
}

TEST_F(Engine, RegionFromTablePlacesByWholePixels) {
    P::LoadRegionTable();
    const Region bell = P::RegionFromTable(0, 0, 0);
    EXPECT_EQ(bell.bounds(), (Rect{1, 1, 9, 7}));
    EXPECT_FALSE(bell.contains(0, 0));
    EXPECT_FALSE(bell.contains(9, 7));
    EXPECT_EQ(P::RegionFromTable(33, 150, 300).rects(), (std::vector<Rect>{{11, 21, 130, 110}}));
    struct Case {
        double x;
        int dx;
    } cases[] = {{14, 0}, {-20, -1}, {22.5, 1}, {15, 1}, {-15, -1}, {37.5, 2}};
    for (const Case& c : cases) EXPECT_EQ(P::RegionFromTable(0, c.x, 0).bounds().left, 1 + c.dx) << c.x;

    const auto before = P::State().RegionTable[30].header.nCount;
    P::LoadRegionTable();
    EXPECT_EQ(P::State().RegionTable[30].header.nCount, before);
    EXPECT_EQ(P::State().RegionTable[30].header.nRgnSize, 16 * before);
}

TEST_F(Engine, RegionsMovedFarStayOnTheirSideOfThePlane) {
    P::LoadRegionTable();
    constexpr int kMax = INT32_MAX, kMin = INT32_MIN;
    // The bell's box is (1, 1)-(9, 7) pixels; moves clamp to 32 bits of pixels first.
    struct Case {
        double x, y;
        Rect box;
    } const cases[] = {
        {1e12, 0, {}},  // wholly past the right edge: nothing is left, nothing wraps round
        {0, 1e12, {}},
        {1e12, -1e12, {}},
        {(kMax - 5) * 15.0, 0, {kMax - 4, 1, kMax, 7}},  // cut at the edge
        {0, (kMax - 3) * 15.0, {3, kMax - 2, 7, kMax}},  // only the bell's two narrow top rows
        {-1e12, 0, {kMin + 1, 1, kMin + 9, 7}},
        {0, -1e12, {1, kMin + 1, 9, kMin + 7}},
    };
    for (const Case& c : cases) {
        const Region r = P::RegionFromTable(0, c.x, c.y);
        EXPECT_EQ(r.bounds(), c.box) << c.x << "," << c.y;
        EXPECT_EQ(r.empty(), c.box.empty()) << c.x << "," << c.y;
    }

    // A canvas keeps what it can of pictures drawn that far away.
    Form& w = form("frmTest");
    BeginCanvas(w, 1);
    w.MakeTopmost();
    DrawPicture(27, w, 0, 0);
    for (const Case& c : cases) DrawPicture(0, w, c.x, c.y);
    PresentCanvas(w);
    Region expected = At(27, 0, 0);
    for (const Case& c : cases) expected.unite(P::RegionFromTable(0, c.x, c.y));
    ASSERT_TRUE(simWindow(w).shape);
    EXPECT_EQ(*simWindow(w).shape, expected);
    EXPECT_EQ(simWindow(w).shape->bounds(), (Rect{kMin + 1, kMin + 1, kMax, kMax}));
    const Surface screen = sim->screenshot();
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 60; ++x)
            EXPECT_EQ(screen.pixel(x, y),
                      At(27, 0, 0).contains(x, y) ? PicturePixel(27, x, y) : sim->config().desktopColour)
                << x << "," << y;
}

// The engine's state is the run's: a backend installed anew starts from nothing.
TEST_F(Engine, ANewRunHasNeitherTheRegionTableNorTheCanvasesOfTheRunBefore) {
    Form& w = form("frmTest");
    BeginCanvas(w, 1);
    DrawPicture(0, w, 0, 0);
    ASSERT_TRUE(P::State().RegionTableLoaded);
    ASSERT_NE(P::CanvasRegionOf(w), nullptr);
    Runtime::get().install(*sim);
    EXPECT_FALSE(P::State().RegionTableLoaded);
    EXPECT_EQ(P::CanvasRegionOf(w), nullptr);
    EXPECT_EQ(P::State().RegionTable[0].header.nCount, 0u);
}

TEST_F(Engine, BeginCanvasMakesAScreenWideCanvasWithOneBuffer) {
    Form& w = form("frmTest");
    w.Move(3000, 3000, 600, 600);
    BeginCanvas(w, 1);
    EXPECT_TRUE(P::State().RegionTableLoaded);
    EXPECT_EQ(w.Left(), 0);
    EXPECT_EQ(w.Top(), 0);
    EXPECT_EQ(w.Width(), 1024 * 15);
    EXPECT_EQ(w.Height(), 738 * 15);
    EXPECT_EQ(w.Tag, "0,1");
    PictureBox* buffer = w.FindControl("WorkPicture");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Left, -1024 * 15);
    EXPECT_EQ(buffer->Width, 1024 * 15);
    EXPECT_EQ(buffer->image().width(), 1024);
    EXPECT_EQ(buffer->image().height(), 738);
    EXPECT_TRUE(buffer->image().content().empty());

    BeginCanvas(w, 1);
    EXPECT_EQ(w.FindControl("WorkPicture"), buffer);
    EXPECT_EQ(w.AddPictureBox("WorkPicture"), nullptr);  // still exactly one
}

TEST_F(Engine, CompositionShapesTheWindowToTheUnionOfItsPictures) {
    Form& w = form("frmTest");
    BeginCanvas(w, 1);
    w.MakeTopmost();
    DrawPicture(27, w, 0, 0);
    // 300 and 600 twips put the bell's corner at pixel (20, 40), within the tree's 45 by 68
    // pixels.
    DrawPicture(0, w, 300, 600);
    PresentCanvas(w);

    Region expected = At(27, 0, 0);
    expected.unite(At(0, 20, 40));
    ASSERT_TRUE(simWindow(w).shape);
    EXPECT_EQ(*simWindow(w).shape, expected);
    EXPECT_EQ(P::CanvasRegionOf(w), nullptr);  // the window owns it now

    const Surface screen = sim->screenshot();
    const Region bell = At(0, 20, 40), tree = At(27, 0, 0);
    int bellPixels = 0, treePixels = 0;
    for (int y = 0; y < 68; ++y)
        for (int x = 0; x < 45; ++x) {
            // The bell was drawn last, so it is tested first: where both shapes hold a pixel, the
            // bell's colour must win.
            if (bell.contains(x, y)) {
                EXPECT_EQ(screen.pixel(x, y), PicturePixel(0, x - 20, y - 40)) << x << "," << y;
                ++bellPixels;
            } else if (tree.contains(x, y)) {
                EXPECT_EQ(screen.pixel(x, y), PicturePixel(27, x, y)) << x << "," << y;
                ++treePixels;
            } else {
                EXPECT_EQ(screen.pixel(x, y), sim->config().desktopColour) << x << "," << y;
            }
        }
    // The counts make sure that the loop really met both pictures and did not pass on empty
    // shapes.
    EXPECT_GT(bellPixels, 20);
    EXPECT_GT(treePixels, 500);
    // The bell's background pixel (20, 40) is not the window's unless the tree covers it.
    EXPECT_EQ(sim->windowAt(20, 40) == "frmTest", tree.contains(20, 40));
}

// Each composition's pieces and their union are kept for the next one: whatever
// changes from one composition to the next (a picture, a place, the number of
// pictures, the region table itself), the shape is the union of what was drawn.
TEST_F(Engine, EveryCompositionIsShapedByItsOwnPicturesWhateverTheLastOneWas) {
    Form& w = form("frmTest");
    w.MakeTopmost();
    struct Drawn {
        int picture, x, y;
    };  // x, y in pixels
    const auto compose = [&](const std::vector<Drawn>& pictures) {
        BeginCanvas(w, 1);
        Region expected;
        for (const Drawn& d : pictures) {
            DrawPicture(d.picture, w, d.x * 15.0, d.y * 15.0);
            expected.unite(At(d.picture, d.x, d.y));
        }
        PresentCanvas(w);
        return expected;
    };
    const std::vector<std::vector<Drawn>> steps{
        {{27, 0, 0}, {20, 8, 28}, {22, 15, 28}},                // a tree with two lights
        {{27, 0, 0}, {21, 8, 28}, {22, 15, 28}},                // the first light blinks
        {{27, 0, 0}, {21, 8, 28}, {22, 15, 28}},                // nothing changed
        {{27, 0, 0}, {21, 8, 28}},                              // one picture fewer
        {{27, 0, 0}, {21, 8, 28}, {22, 15, 28}, {0, 20, 40}},   // and two more
        {{27, 4, 0}, {21, 12, 28}, {22, 19, 28}, {0, 24, 40}},  // moved
        {{27, 0, 0}, {20, 8, 28}, {22, 15, 28}},                // back to the first
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Region expected = compose(steps[i]);
        ASSERT_TRUE(simWindow(w).shape) << "step " << i;
        EXPECT_EQ(*simWindow(w).shape, expected) << "step " << i;
    }

    // The same picture at the same place after the table changed: the new rectangles count.
    const std::vector<Drawn> alone{{22, 100, 100}};
    const Region before = compose(alone);
    auto& entry = P::State().RegionTable[22];
    const auto saved = entry.rects[0];
    entry.rects[0].right += 3;
    const Region grown = compose(alone);
    EXPECT_NE(grown, before) << "the table's change showed nothing";
    EXPECT_EQ(*simWindow(w).shape, grown);
    entry.rects[0] = saved;
    compose(alone);
    EXPECT_EQ(*simWindow(w).shape, before);
}

// Compositions one after another, most of them the last one with a picture changed,
// moved, added or dropped (a blink, a drop), some after someone else drew on the
// window or the buffer, some without BeginCanvas, some after one never presented: each
// time the window holds what a
// composition on a clean buffer would give, pixel for pixel, inside its box and out.
TEST_F(Engine, ACompositionAfterAnyOtherLooksAsOneOnACleanBuffer) {
    Form& w = form("frmTest");
    w.MakeTopmost();
    struct Drawn {
        int picture, x, y;
    };
    const int kinds[] = {0, 5, 19, 20, 21, 24, 25, 27};
    std::mt19937 random(20261220);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto any = [&] { return Drawn{kinds[pick(8)], pick(50) - 5, pick(50) - 5}; };
    std::vector<Drawn> scene{{27, 0, 0}, {20, 8, 28}, {22, 15, 28}};
    BeginCanvas(w, 1);
    for (int step = 0; step < 400; ++step) {
        switch (pick(8)) {
            case 0:
                scene.push_back(any());
                break;
            case 1:
                if (scene.size() > 1) scene.erase(scene.begin() + pick(int(scene.size())));
                break;
            case 2:
                scene[std::size_t(pick(int(scene.size())))].x += pick(7) - 3;
                break;
            case 3:
                scene[std::size_t(pick(int(scene.size())))] = any();
                break;
            default: {  // a blink: a light turns to its other phase
                Drawn& d = scene[std::size_t(pick(int(scene.size())))];
                if (pictures::IsLight(d.picture)) d.picture += d.picture % 2 ? 1 : -1;  // unlit odd, lit next
            }
        }
        const int meddle = pick(12);
        if (meddle == 0) P::PaintOntoWindow(19, w);  // the window drawn on
        if (meddle == 1) w.FindControl("WorkPicture")->image().setPixel(pick(40), pick(40), 0xFFFFFF);
        if (meddle == 2) w.SetBackColor(0x102030);  // and cleared to a colour
        if (meddle == 4) {                          // a composition never presented
            BeginCanvas(w, 1);
            for (int k = pick(4); k >= 0; --k) {
                const Drawn d = any();
                DrawPicture(d.picture, w, d.x * 15.0, d.y * 15.0);
            }
        }
        if (meddle != 3) BeginCanvas(w, 1);  // or no BeginCanvas at all
        Surface fresh(w.image().width(), w.image().height(), 0);
        Region shape;
        for (const Drawn& d : scene) {
            DrawPicture(d.picture, w, d.x * 15.0, d.y * 15.0);
            const Region placed = At(d.picture, d.x, d.y);
            const auto& bits = frm_RGN_Picture::pPicture(d.picture);
            fresh.paint(bits.pixels, bits.width, bits.height, d.x, d.y, &placed);
            shape.unite(placed);
        }
        PresentCanvas(w);
        Surface expected(w.image().width(), w.image().height(), w.BackColor());
        expected.copyRect(fresh, shape.bounds());
        ASSERT_EQ(w.image().differingBox(expected), Rect{}) << "step " << step;
        ASSERT_TRUE(simWindow(w).shape) << "step " << step;
        ASSERT_EQ(*simWindow(w).shape, shape) << "step " << step;
        ASSERT_EQ(simWindow(w).image.differingBox(expected), Rect{}) << "step " << step;
    }
}

// A composition that only swaps pictures for others of the same shape at the same places
// (a blink) is done in place: what the window shows is what the whole composition
// shows. Anything more (a picture moved, added, dropped or of another shape, the
// window or its buffer drawn on or moved, the screen resized) is refused with nothing
// done, and the whole composition then gives the same.
TEST_F(Engine, AnInPlaceRecompositionLooksAsTheWholeOneAndIsRefusedForAnyOtherChange) {
    Form& inPlace = form("frmInPlace");
    Form& whole = form("frmWhole");
    inPlace.MakeTopmost();
    whole.MakeTopmost();
    struct Drawn {
        int picture, x, y;
    };
    // The kinds of change a step makes, and whether the in-place way may take it.
    enum Change { kBlink, kTwoBlinks, kNothing, kMove, kAdd, kDrop, kOtherShape, kMeddle, kScreen, kCount };
    const int kinds[] = {0, 1, 5, 8, 19, 20, 21, 24, 25, 27};
    std::mt19937 random(20261224);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto any = [&] { return Drawn{kinds[pick(10)], pick(50) - 5, pick(50) - 5}; };
    // The tree, lights on it, a Santa over two of them, a bow, a stocking, a light far away.
    std::vector<Drawn> scene{{27, 0, 0},   {20, 8, 28}, {22, 15, 28}, {8, 12, 26},
                             {24, 20, 40}, {5, 30, 10}, {1, 2, 50},   {19, 90, 60}};
    auto compose = [&](Form& w) {
        BeginCanvas(w, 1);
        for (const Drawn& d : scene) DrawPicture(d.picture, w, d.x * 15.0, d.y * 15.0);
        PresentCanvas(w);
    };
    auto placed = [&] {
        std::vector<PlacedPicture> v;
        for (const Drawn& d : scene) v.push_back({double(d.picture), d.x * 15.0, d.y * 15.0});
        return v;
    };
    auto blink = [&] {
        std::vector<std::size_t> lights;
        for (std::size_t i = 0; i < scene.size(); ++i)
            if (pictures::IsLight(scene[i].picture)) lights.push_back(i);
        if (lights.empty()) return false;
        Drawn& d = scene[lights[std::size_t(pick(int(lights.size())))]];
        d.picture += d.picture % 2 ? 1 : -1;  // unlit odd, lit next
        return true;
    };
    compose(inPlace);
    int taken = 0, refused = 0;
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const Change change = Change(pick(kCount));
        bool mayTake = true;
        switch (change) {
            case kBlink:  // or nothing, when no light is left
                blink();
                break;
            case kTwoBlinks:
                blink();
                blink();
                break;
            case kNothing:
                break;
            case kMove: {
                Drawn& d = scene[std::size_t(pick(int(scene.size())))];
                d.x += 1 + pick(3);
                mayTake = false;
                break;
            }
            case kAdd:
                scene.push_back(any());
                mayTake = false;
                break;
            case kDrop:
                mayTake = scene.size() == 1;  // the last one stays
                if (!mayTake) scene.erase(scene.begin() + pick(int(scene.size())));
                break;
            case kOtherShape: {
                Drawn& d = scene[std::size_t(pick(int(scene.size())))];
                // The stocking and the small bow have as many rectangles: only their
                // places tell them apart. Else a Santa where there was none, or a star for it.
                d.picture = d.picture == 1 ? 5 : d.picture == 5 ? 1 : d.picture == 8 ? 10 : 8;
                mayTake = false;
                break;
            }
            case kMeddle:
                switch (pick(4)) {
                    case 0:
                        P::PaintOntoWindow(19, inPlace);
                        break;  // the window drawn on
                    case 1:
                        inPlace.FindControl("WorkPicture")->image().setPixel(pick(40), pick(40), 0xFFFFFF);
                        break;
                    case 2:
                        inPlace.Move(15, 0);
                        break;  // moved off the canvas's place
                    default:
                        inPlace.Tag = "moved on";
                        break;
                }
                mayTake = false;
                break;
            case kScreen:
                sim->changeScreen(1024 + 8 * (step % 3), 768, 738);
                mayTake = sim->screenWidth() * 15 == int(inPlace.Width());
                break;
            case kCount:
                break;
        }
        const std::uint64_t shapes = sim->shapeCalls();
        const bool took = RecomposeInPlace(inPlace, 1, placed());
        EXPECT_EQ(took, mayTake) << "change " << int(change);
        if (took) {
            ++taken;
            EXPECT_EQ(sim->shapeCalls(), shapes);  // the same shape: none is sent
        } else {
            ++refused;
            compose(inPlace);
        }
        compose(whole);
        ASSERT_EQ(inPlace.image().differingBox(whole.image()), Rect{});
        ASSERT_TRUE(simWindow(inPlace).shape);
        ASSERT_EQ(*simWindow(inPlace).shape, *simWindow(whole).shape);
        ASSERT_EQ(simWindow(inPlace).image.differingBox(simWindow(whole).image), Rect{});
        ASSERT_EQ(inPlace.Tag, "0,1");
        ASSERT_EQ(inPlace.pixelRect(), whole.pixelRect());
    }
    EXPECT_GT(taken, 100);
    EXPECT_GT(refused, 100);
}

// Only the lights that changed are painted and sent, however far apart they are.
TEST_F(Engine, AnInPlaceRecompositionSendsOnlyThePicturesThatChanged) {
    Form& w = form("frmTest");
    w.MakeTopmost();
    std::vector<PlacedPicture> drawn{{27, 300, 300}, {20, 450, 600}, {22, 900, 1050}, {19, 3000, 1500}};
    BeginCanvas(w, 1);
    for (const PlacedPicture& d : drawn) DrawPicture(d.picture, w, d.x, d.y);
    PresentCanvas(w);
    const std::size_t sent = sim->changedRects().size();
    drawn[1].picture = 19;  // on the tree
    drawn[3].picture = 20;  // far off it
    ASSERT_TRUE(RecomposeInPlace(w, 1, drawn));
    const std::vector<Rect>& rects = sim->changedRects();
    ASSERT_EQ(rects.size(), sent + 2);
    const Rect near = At(19, 30, 40).bounds(), far = At(20, 200, 100).bounds();
    for (std::size_t i = sent; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        EXPECT_TRUE(Intersect(r, near) == r || Intersect(r, far) == r) << r.left << "," << r.top;
    }
    // Nothing changed: nothing is sent, and it is still done in place.
    ASSERT_TRUE(RecomposeInPlace(w, 1, drawn));
    EXPECT_EQ(sim->changedRects().size(), sent + 2);
    // Another mode than the canvas's is another composition.
    EXPECT_FALSE(RecomposeInPlace(w, 2, drawn));
}

// A composition begun and dropped before it was presented draws over what the next
// one compares with: the tree moved after it must leave no pixel at its old place.
TEST_F(Engine, ACompositionNeverPresentedLeavesNothingOfTheOneBeforeIt) {
    Form& w = form("frmTest");
    w.MakeTopmost();
    // With lights at 0 and 100 pixels the bounding box stays the same while the tree moves. The
    // tree's old place therefore remains inside the box, where leftover pixels would be copied to
    // the window.
    const auto compose = [&](int treeX) {
        DrawPicture(20, w, 0, 0);  // two lights hold the box's edges
        DrawPicture(27, w, treeX * 15.0, 0);
        DrawPicture(20, w, 100 * 15.0, 0);
        PresentCanvas(w);
    };
    BeginCanvas(w, 1);
    compose(4);
    BeginCanvas(w, 1);
    DrawPicture(20, w, 0, 0);
    DrawPicture(22, w, 40 * 15.0, 10 * 15.0);  // dropped, where the tree will be
    BeginCanvas(w, 1);
    compose(10);
    Region shape = At(20, 0, 0);
    shape.unite(At(27, 10, 0));
    shape.unite(At(20, 100, 0));
    EXPECT_EQ(*simWindow(w).shape, shape);
    const Region before = At(27, 4, 0);
    // Uncovered pixels of the old tree must be 0, the value of a clean buffer, because inside the
    // box the buffer is copied and not the background colour.
    for (const Rect& r : before.rects())
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (!shape.contains(x, y)) ASSERT_EQ(w.image().pixel(x, y), 0u) << x << "," << y;
}

TEST_F(Engine, NextCompositionStartsFromACleanBufferWithoutBeginCanvas) {
    Form& w = form("frmTest");
    BeginCanvas(w, 1);
    w.MakeTopmost();
    DrawPicture(33, w, 0, 0);
    PresentCanvas(w);
    DrawPicture(19, w, 3000, 3000);
    PresentCanvas(w);
    EXPECT_EQ(*simWindow(w).shape, At(19, 200, 200));
    // Pixel (60, 45) lay within the 121 by 91 picture of the first composition and far from the
    // light at (200, 200).
    EXPECT_EQ(simWindow(w).image.pixel(60, 45), w.BackColor());  // no toolbox pixel is left
    EXPECT_EQ(simWindow(w).image.pixel(202, 201), PicturePixel(19, 2, 1));
    EXPECT_EQ(w.Tag, "0,1");
}

TEST_F(Engine, PresentingNothingLeavesTheWholeRectangleCleared) {
    Form& w = form("frmTest");
    BeginCanvas(w, 1);
    DrawPicture(0, w, 0, 0);
    PresentCanvas(w);
    // The second composition draws nothing, so presenting it must take away the bell's shape as
    // well as its pixels.
    BeginCanvas(w, 1);
    PresentCanvas(w);
    EXPECT_FALSE(simWindow(w).shape);
    EXPECT_TRUE(simWindow(w).image.content().empty());
    EXPECT_EQ(simWindow(w).image.background(), w.BackColor());
}

TEST_F(Engine, UnchangedShapeAndImageAreNotSentAgain) {
    Form& w = form("frmTest");
    BeginCanvas(w, 1);
    w.MakeTopmost();
    auto compose = [&] {
        DrawPicture(27, w, 300, 300);
        DrawPicture(20, w, 600, 600);
        PresentCanvas(w);
    };
    compose();
    // The first composition had to be sent; the counts are taken after it, so every later call
    // shows up as an increase.
    const auto shapes = sim->shapeCalls(), images = sim->imageCalls();
    for (int i = 0; i < 5; ++i) compose();
    EXPECT_EQ(sim->shapeCalls(), shapes);
    EXPECT_EQ(sim->imageCalls(), images);
    DrawPicture(27, w, 300, 300);
    DrawPicture(19, w, 600, 600);  // the light goes out: same shape, new image
    PresentCanvas(w);
    EXPECT_EQ(sim->shapeCalls(), shapes);
    EXPECT_EQ(sim->imageCalls(), images + 1);
}

TEST_F(Engine, RefusedShapeKeepsTheOldOneAndStillCopiesThePixels) {
    Form& w = form("frmTest");
    BeginCanvas(w, 1);
    w.MakeTopmost();
    DrawPicture(33, w, 0, 0);
    PresentCanvas(w);
    sim->refuseShapes(true);
    DrawPicture(0, w, 0, 0);
    PresentCanvas(w);
    // Shape and pixels are sent separately. The refused bell shape leaves the old outline in
    // place, while the bell's pixels arrive and the rest of the old picture is cleared. Here a
    // refusal does not end the program.
    EXPECT_EQ(*simWindow(w).shape, At(33, 0, 0));
    EXPECT_EQ(simWindow(w).image.pixel(4, 1), PicturePixel(0, 4, 1));
    EXPECT_EQ(simWindow(w).image.pixel(60, 45), w.BackColor());
    EXPECT_FALSE(sim->ended());
}

TEST_F(Engine, MakeTopmostShowsAHiddenWindowInPlace) {
    Form& w = form("frmTest");
    Form& other = form("frmOther");
    // Both windows cover the same 20 by 20 pixels at (100, 100), so windowAt tells which one is on
    // top.
    w.Move(1500, 1500, 300, 300);
    other.Move(1500, 1500, 300, 300);
    other.Show();
    MakeTopmost(w);
    EXPECT_TRUE(simWindow(w).visible);
    EXPECT_EQ(simWindow(w).x, 100);
    EXPECT_EQ(simWindow(w).width, 20);
    EXPECT_EQ(sim->windowAt(105, 105), "frmTest");
    other.Hide();
    other.Show();  // a non-topmost window never rises above a topmost one
    EXPECT_EQ(sim->windowAt(105, 105), "frmTest");
}

TEST_F(Engine, HitTestFollowsThePictureShape) {
    Form& w = form("frmTest");
    BeginCanvas(w, 1);
    struct Case {
        double x, y;
        Point pointer;
        bool hit;
    } cases[] = {{0, 0, {4, 1}, true},        {0, 0, {0, 0}, false},      {0, 0, {6, 1}, false},
                 {0, 0, {5, 1}, true},        {300, 600, {24, 41}, true}, {300, 600, {20, 40}, false},
                 {300, 600, {26, 41}, false}, {300, 600, {21, 46}, true}};
    for (const Case& c : cases) {
        sim->movePointer(c.pointer.x, c.pointer.y);
        EXPECT_EQ(HitTestPicture(0, w, c.x, c.y), c.hit)
            << c.x << "," << c.y << " at " << c.pointer.x << "," << c.pointer.y;
    }
    sim->movePointer(7, 9);
    EXPECT_EQ(CursorX(), 105);
    EXPECT_EQ(CursorY(), 135);
}

// The hit test of a window that does not stand at the screen's corner: the bell
// (box (1, 1)-(9, 7) pixels) drawn at two places on a window at (100, 50) pixels.
void ExpectHitsMeasuredFromTheWindow(sim::SimPlatform& sim, Form& w, int tpp) {
    w.Move(100 * tpp, 50 * tpp, 300 * tpp, 300 * tpp);
    struct Case {
        Point at;  // where the bell is drawn on the window, pixels
        Point pointer;
        bool hit;
    } const cases[] = {
        {{0, 0}, {104, 51}, true},   {{0, 0}, {4, 1}, false},     {{0, 0}, {100, 50}, false},
        {{0, 0}, {105, 51}, true},   {{0, 0}, {106, 51}, false},  {{20, 40}, {124, 91}, true},
        {{20, 40}, {24, 41}, false}, {{20, 40}, {121, 96}, true}, {{20, 40}, {104, 51}, false},
    };
    for (const Case& c : cases) {
        sim.movePointer(c.pointer.x, c.pointer.y);
        EXPECT_EQ(HitTestPicture(0, w, c.at.x * tpp, c.at.y * tpp), c.hit)
            << "bell at " << c.at.x << "," << c.at.y << ", pointer at " << c.pointer.x << "," << c.pointer.y << ", "
            << tpp << " twips a pixel";
    }
    // A window left of and above the screen's corner.
    w.Move(-100 * tpp, -50 * tpp);
    sim.movePointer(-96, -49);
    EXPECT_TRUE(HitTestPicture(0, w, 0, 0));
    sim.movePointer(4, 1);
    EXPECT_FALSE(HitTestPicture(0, w, 0, 0));
}

TEST_F(Engine, HitTestMeasuresThePointerFromTheWindowsCorner) {
    P::LoadRegionTable();
    ExpectHitsMeasuredFromTheWindow(*sim, form("frmTest"), 15);
}

TEST_F(EngineAt12, HitTestMeasuresThePointerFromTheWindowsCorner) {
    P::LoadRegionTable();
    ExpectHitsMeasuredFromTheWindow(*sim, form("frmTest"), 12);
}

TEST_F(EngineAt12, CursorIsInTwipsOfTheCurrentPixelSize) {
    struct Case {
        Point pointer;
        int x, y;
    } const cases[] = {{{7, 9}, 84, 108}, {{0, 0}, 0, 0}, {{-3, 1000}, -36, 12000}};
    // A pointer left of the screen's corner keeps its sign: -3 pixels at 12 twips are -36.
    for (const Case& c : cases) {
        sim->movePointer(c.pointer.x, c.pointer.y);
        EXPECT_EQ(CursorX(), c.x);
        EXPECT_EQ(CursorY(), c.y);
    }
}

TEST_F(Engine, ShapesOverlapOnlyWhenTheIntersectionIsComplex) {
    P::LoadRegionTable();
    Form& a = form("frmA");
    Form& b = form("frmB");
    a.Move(0, 0, 3000, 3000);
    b.Move(0, 0, 3000, 3000);
    // A plain rectangle, so whether a common part is complex depends on the other window's shape
    // alone.
    a.SetWindowRgn(Region::fromRect({0, 0, 121, 91}));

    b.SetWindowRgn(At(19, 0, 0));
    b.Move(30 * 15, 30 * 15);  // the light lies wholly inside the box
    EXPECT_TRUE(ShapesOverlap(a, b));
    EXPECT_TRUE(ShapesOverlap(b, a));

    b.Move(200 * 15, 200 * 15);  // apart
    EXPECT_FALSE(ShapesOverlap(a, b));

    b.SetWindowRgn(Region::fromRects(std::vector<Rect>{{0, 0, 10, 10}, {20, 0, 30, 10}}));
    // The squares now span x -25 to -15 and -5 to 5, so the common part is the one rectangle from
    // 0 to 5.
    b.Move(-25 * 15, 0);  // only the right square meets the box: one rectangle
    EXPECT_FALSE(ShapesOverlap(a, b));
    // The squares span x -5 to 5 and 15 to 25, which leaves two separate rectangles inside the
    // box.
    b.Move(-5 * 15, 0);  // both meet it, at different places: complex
    EXPECT_TRUE(ShapesOverlap(a, b));

    Form& bare = form("frmBare");
    bare.Move(0, 0, 3000, 3000);
    // This window never had a shape set, and that counts as no overlap although it covers the same
    // area.
    EXPECT_FALSE(ShapesOverlap(a, bare));
    EXPECT_FALSE(ShapesOverlap(bare, a));
}

TEST_F(Engine, ShapeWindowToPictureMakesTheWindowOnePicture) {
    Form& w = form("frmTest");
    w.Move(3000, 1500, 6000, 6000);
    w.Show();
    ShapeWindowToPicture(0, w);
    // The size comes from the picture, while the window keeps its place.
    EXPECT_EQ(w.Width(), 150);
    EXPECT_EQ(w.Height(), 120);
    EXPECT_EQ(w.Left(), 3000);
    EXPECT_EQ(w.Top(), 1500);
    ASSERT_TRUE(simWindow(w).shape);
    EXPECT_EQ(simWindow(w).shape->bounds(), (Rect{1, 1, 9, 7}));
    DoEvents();
    EXPECT_EQ(sim->screenshot().pixel(200 + 4, 100 + 1), PicturePixel(0, 4, 1));
    EXPECT_EQ(sim->windowAt(200, 100), "");  // the bell's background is not the window's

    BeginCanvas(w, 1);  // a canvas again, with its one buffer
    EXPECT_EQ(w.Left(), 0);
    EXPECT_EQ(w.Width(), 1024 * 15);
    EXPECT_NE(w.FindControl("WorkPicture"), nullptr);
}

TEST_F(EngineAt12, ShapedWindowTakesItsSizeFromTheTable) {
    Form& w = form("frmTest");
    ShapeWindowToPicture(0, w);
    EXPECT_EQ(simWindow(w).width, 12);  // 150 twips at 12 per pixel
    EXPECT_EQ(simWindow(w).height, 10);
    // The region is stored in pixels, so it is the same here as at 15 twips a pixel; only the
    // window's size changes with the display.
    EXPECT_EQ(simWindow(w).shape->bounds(), (Rect{1, 1, 9, 7}));
}

TEST_F(Engine, PictureNumbersOutsideTheSetEndTheProgram) {
    Form& w = form("frmTest");
    BeginCanvas(w, 1);
    // 2.5 must be refused like a number out of range, not rounded to a picture that exists.
    for (double picture : {34.0, -1.0, 2.5}) {
        EXPECT_THROW(DrawPicture(picture, w, 0, 0), sim::ProgramEnded) << picture;
        ASSERT_FALSE(sim->messagesShown().empty());
        EXPECT_EQ(sim->messagesShown().back().text, "It failed in reading of region data.");
        EXPECT_EQ(sim->messagesShown().back().buttons, MessageButtons::Ok);
    }
    EXPECT_THROW(HitTestPicture(34, w, 0, 0), sim::ProgramEnded);
}

TEST_F(Engine, RefusedSingleShapeEndsTheProgramBeforePainting) {
    Form& w = form("frmTest");
    sim->refuseShapes(true);
    EXPECT_THROW(ShapeWindowToPicture(0, w), sim::ProgramEnded);
    ASSERT_EQ(sim->messagesShown().size(), 1u);
    EXPECT_EQ(sim->messagesShown()[0].text, "It failed in plastic surgery of a window.");
    // Pixel (4, 1) lies inside the bell, so it would have changed had the picture been painted
    // before the shape was refused.
    EXPECT_EQ(w.image().pixel(4, 1), w.BackColor());
}

TEST_F(Engine, WaitRunsPendingEventsThenSleeps) {
    Form& w = form("frmTest");
    Timer timer(w);
    w.registerTimer(&timer);
    int ticks = 0;
    timer.Tick = [&] { ++ticks; };
    timer.SetInterval(20);
    timer.SetEnabled(true);
    w.Load();
    // 25 ms pass the 20 ms interval, but sleeping alone does not deliver the tick; it waits for
    // someone to run events.
    sim->sleep(25);  // the timer is due now
    const auto before = sim->now();
    P::Wait(50);
    // The timer falls due again during the 50 ms sleep. One tick in all shows that events are run
    // before the sleep and not after it.
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(sim->now(), before + 50);
    // The timer is local and the form lives until TearDown, so the form must let go of it here.
    w.unregisterTimer(&timer);
}

TEST_F(Engine, WaitSleepsTheWholeMillisecondsNearestToWhatItIsGiven) {
    struct Case {
        double ms;
        std::uint64_t slept;
    } const cases[] = {{50, 50}, {2.5, 2}, {3.5, 4}, {10.6, 11}, {10.4, 10}, {0.4, 0}, {49.5, 50}, {48.5, 48}};
    // The halves go to the even neighbour: 2.5 sleeps 2 ms and 3.5 sleeps 4. At 0.4 the clock does
    // not move.
    for (const Case& c : cases) {
        const auto before = sim->now();
        P::Wait(c.ms);
        EXPECT_EQ(sim->now() - before, c.slept) << c.ms;
    }
}

TEST_F(Engine, UnloadAllKeepsOnlyTheFormOfExactlyThatName) {
    Form& keep = form("frmKeep");
    std::vector<Form*> others;
    // These names differ from the kept one in case, in length or altogether, which catches a
    // comparison that ignores case or looks only at the beginning.
    for (const char* name : {"frmkeep", "FRMKEEP", "frmKeep2", "frmKee", "frmA"}) others.push_back(&form(name));
    keep.Load();
    for (Form* f : others) f->Load();
    UnloadAll("frmKeep");
    EXPECT_TRUE(keep.IsLoaded());
    for (Form* f : others) EXPECT_FALSE(f->IsLoaded()) << f->Name();
    // The count is the desktop's own, so unloading has to destroy the windows and not merely mark
    // the forms.
    EXPECT_EQ(sim->liveWindows(), 1u);
}

TEST_F(Engine, UnloadAllLeavesOnlyTheNamedForm) {
    Form& a = form("frmA");
    Form& b = form("frmKeep");
    Form& c = form("frmC");
    a.Load(), b.Load(), c.Load();
    UnloadAll("frmKeep");
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_TRUE(b.IsLoaded());
    EXPECT_FALSE(c.IsLoaded());
    EXPECT_EQ(sim->liveWindows(), 1u);
}

TEST_F(Engine, DragWindowLeavesTheWindowWhereThePointerLetGo) {
    Form& w = form("frmTest");
    w.Move(1500, 1500, 300, 300);
    w.Show();
    sim->movePointer(105, 105);
    sim->queueDrag({{120, 110}, {300, 50}});
    DragWindow(w);
    // Only the last point of the path decides. The pointer went from (105, 105) to (300, 50),
    // which is 195 pixels right and 55 up, and the window's corner at (100, 100) moves by as much.
    EXPECT_EQ(w.Left(), (100 + 195) * 15);
    EXPECT_EQ(w.Top(), (100 - 55) * 15);
}

TEST_F(Engine, SettingsLiveBesideTheProgramUnderItsName) {
    ASSERT_EQ(Runtime::get().settings().open(*sim), SettingsStore::Opened::kReady);
    EXPECT_EQ(Runtime::get().settings().path(), dir.path() + "/pinewick.ini");
    EXPECT_EQ(ReadSetting("ItemTree", "X"), "");  // no file yet
    // The blanks around the value do not come back when it is read.
    WriteSetting("ItemTree", "X", "  12  ");
    WriteSetting("ItemTree", "Words", "two words");
    WriteSetting("ItemTree", "Long", std::string(600, 'a'));
    EXPECT_EQ(ReadSetting("ItemTree", "X"), "12");
    EXPECT_EQ(ReadSetting("itemtree", "words"), "two words");
    // At most 510 characters are read back from the 600 that were written.
    EXPECT_EQ(ReadSetting("ItemTree", "Long"), std::string(510, 'a'));
    // A missing key and a missing section both read as empty text, so a caller cannot tell them
    // from an empty value.
    EXPECT_EQ(ReadSetting("ItemTree", "Missing"), "");
    EXPECT_EQ(ReadSetting("Nowhere", "X"), "");
}

TEST(EngineSettingsPath, RootFolderGetsOneSeparator) {
    sim::SimConfig config;
    config.settingsFolder = "/";
    const auto sim = sim::CreatePlatform(config);
    Runtime::get().install(*sim);
    Runtime::get().settings().open(*sim);
    // A folder that already ends in a separator, be it the root or a longer path, must not get a
    // second one before the file name.
    EXPECT_EQ(Runtime::get().settings().path(), "/pinewick.ini");
    config.settingsFolder = "/tmp/a/";
    const auto other = sim::CreatePlatform(config);
    // The first platform is still alive at this point, so the runtime passes from one live
    // platform to the next.
    Runtime::get().install(*other);
    Runtime::get().settings().open(*other);
    EXPECT_EQ(Runtime::get().settings().path(), "/tmp/a/pinewick.ini");
}

}  // namespace
}  // namespace pw::test
