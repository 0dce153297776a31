// The living scene: the lights blink on the tree's timer, the snow falls around
// the scene, and both stop and start around the user's presses.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "engine/internal/mod_RGN_Proc.h"
#include "snow/Snow.h"
#include "tests/support/Harness.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

RunConfig OnDate(const char* mmdd) {
    RunConfig config;
    config.start.date = mmdd;
    return config;
}

// Three lights on the tree with chosen periods.
const char* kLightsFile =
    "[ItemTree]\nX=11985\nY=10050\n"
    "[Item1]\nINBOX=False\nType=19\nX=150\nY=450\n"
    "[Item2]\nINBOX=False\nType=20\nX=300\nY=600\n"
    "[Item3]\nINBOX=False\nType=25\nX=450\nY=750\n";

// A state lasts BlinkPeriod / 20 + 2 ticks of 20 ms: 400 gives 22 ticks and 580 gives 31, so
// within 100 ticks the first light changes four times and the second three times.
TEST(Blink, EachStateLastsThePeriodOverTwentyPlusTwoTicks) {
    PinewickRun run({}, kLightsFile);
    // A reference to the live table, so the periods set here are the ones the tree's timer works
    // with.
    auto& t = DecorationTable();
    t[0].BlinkPeriod = 400;
    t[1].BlinkPeriod = 580;
    t[2].BlinkPeriod = 0;  // a light that does not blink
    std::vector<int> changes[3];
    int last[3] = {0, 0, 0};
    // Time moves one tick per turn, so the number recorded is the exact tick at which a phase
    // flipped.
    for (int tick = 1; tick <= 100; ++tick) {
        run.sim().advance(20);
        for (int i = 0; i < 3; ++i)
            if (t[i].BlinkPhase != last[i]) changes[i].push_back(tick), last[i] = t[i].BlinkPhase;
    }
    EXPECT_EQ(changes[0], (std::vector<int>{22, 44, 66, 88}));
    EXPECT_EQ(changes[1], (std::vector<int>{31, 62, 93}));
    EXPECT_TRUE(changes[2].empty());
    EXPECT_EQ(t[2].BlinkElapsed, 0);
}

// The screen is read at every tick with nothing caught up for the test: a light
// whose change the program shows a tick late, or early, is seen there.
TEST(Blink, EveryChangeReachesTheScreenOnItsOwnTick) {
    const std::string file = IniText()
                                 .main("X", "11985")
                                 .main("Y", "10050")
                                 .treeSlot(0, false, 19, 150, 150)
                                 .treeSlot(1, false, 21, 300, 400)
                                 .treeSlot(2, false, 23, 450, 650)
                                 .treeSlot(3, false, 25, 150, 900)
                                 .str();
    SceneRun r({}, file);
    auto& t = DecorationTable();
    const int periods[] = {400, 460, 520, 580};
    for (int i = 0; i < 4; ++i) t[i].BlinkPeriod = periods[i];
    const std::uint64_t started = r.sim().now();
    for (int tick = 1; tick <= 130; ++tick) {
        r.sim().advance(20);
        const Surface screen = r.screen();
        for (int i = 0; i < 4; ++i) {
            const int phase = tick / (periods[i] / 20 + 2) % 2;
            const Point at = r.slotAt(i);
            EXPECT_TRUE(ScreenShows(screen, t[i].Picture + phase, at.x, at.y))
                << "light " << i << " (" << periods[i] << " ms) at tick " << tick << " should be "
                << (phase ? "lit" : "unlit");
        }
    }
    // The program asks to wake at the next change (the 400 ms light's, at tick 132), not later.
    EXPECT_EQ(r.sim().nextWake(), started + 132 * 20);
}

TEST(Blink, TheTreeShowsEachLightAsItsPicturePlusItsPhase) {
    PinewickRun run({}, kLightsFile);
    auto& t = DecorationTable();
    t[0].BlinkPeriod = 400;
    t[1].BlinkPeriod = 400;
    // Places are in twips, 15 to the pixel, and an ornament's offset counts from the scene's
    // corner: (11985 + 150) / 15 = 809 and (10050 + 450) / 15 = 700.
    const int x0 = (11985 + 150) / 15, y0 = (10050 + 450) / 15;
    const int x1 = (11985 + 300) / 15, y1 = (10050 + 600) / 15;
    EXPECT_EQ(run.sim().screenshot().pixel(x0 + 2, y0 + 2), PicturePixel(19, 2, 2));
    EXPECT_EQ(run.sim().screenshot().pixel(x1 + 2, y1 + 2), PicturePixel(20, 2, 2));
    // 22 ticks is one whole state for a period of 400, so both lights flip on the last of them.
    run.sim().advance(22 * 20);
    ASSERT_EQ(t[0].BlinkPhase, 1);
    // The blue light lit; the lit light 20 "lit" once more is picture 21.
    EXPECT_EQ(run.sim().screenshot().pixel(x0 + 2, y0 + 2), PicturePixel(20, 2, 2));
    EXPECT_EQ(run.sim().screenshot().pixel(x1 + 2, y1 + 2), PicturePixel(21, 2, 2));
    // A second whole state brings the phase back to 0, and with it the unlit picture.
    run.sim().advance(22 * 20);
    EXPECT_EQ(run.sim().screenshot().pixel(x0 + 2, y0 + 2), PicturePixel(19, 2, 2));
}

TEST(Blink, ThePeriodRuleGivesEveryPaceFrom400To580AndNoneToOtherPictures) {
    PinewickRun run;
    std::set<int> periods;
    DecorationSlot slot;
    // The pictures run through 19 to 26, the eight that blink. There are ten possible paces and
    // the set must hold them all, so 300 draws make a missing one very unlikely.
    for (int draw = 0; draw < 300; ++draw) {
        slot.Picture = 19 + draw % 8;
        ApplyBlinkPeriodRule(slot);
        periods.insert(slot.BlinkPeriod);
    }
    std::set<int> every;
    // 400, 420 and so on up to 580: ten values. Comparing whole sets also catches a pace outside
    // the range or off the step of 20.
    for (int p = 400; p <= 580; p += 20) every.insert(p);
    EXPECT_EQ(periods, every);
    // 18 and 27 are the direct neighbours of the blinking range, so a limit that is off by one
    // shows here.
    for (int picture : {0, 18, 27, 29, 32, 33}) {
        slot.BlinkPeriod = 480;  // a pace left from a light that was here
        slot.Picture = picture;
        ApplyBlinkPeriodRule(slot);
        EXPECT_EQ(slot.BlinkPeriod, 0) << picture;
    }
}

TEST(Blink, ATickRecomposesTheTreeFromTheStateOnlyWhenALightChanges) {
    PinewickRun run;
    // With every period at 0 no phase can change, so any image or shape sent during the next two
    // seconds would be a needless one.
    for (DecorationSlot& slot : DecorationTable()) slot.BlinkPeriod = 0;
    SceneState().SceneX -= 150;  // only a recomposition can show the new place
    // Read after the state was altered, so the counters cover nothing but the ticks that follow.
    const std::uint64_t images = run.sim().imageCalls(), shapes = run.sim().shapeCalls();
    run.sim().advance(2000);  // nothing blinks: nothing is composed or sent
    EXPECT_EQ(run.sim().imageCalls(), images);
    EXPECT_EQ(run.sim().shapeCalls(), shapes);
    // The tree's outline at its old place, in pixels: 11985 / 15 = 799 and 10050 / 15 = 670. The
    // window must still have it although SceneX has already changed.
    Region before = mod_RGN_Proc::RegionFromTable(27, 0, 0);
    before.offset(799, 670);
    EXPECT_EQ(*run.window("frmTree").shape, before);

    DecorationSlot& light = DecorationTable()[19];
    light.InBox = false;
    light.BlinkPeriod = 400;
    // Elapsed time starts at 0, so the light has a full unlit state ahead and flips on the 22nd
    // tick exactly.
    light.BlinkElapsed = light.BlinkPhase = 0;
    run.sim().advance(22 * 20);  // the light changes: the tree is composed from the state
    ASSERT_EQ(light.BlinkPhase, 1);
    ASSERT_TRUE(run.window("frmTree").shape);
    Region expected = mod_RGN_Proc::RegionFromTable(27, 0, 0);
    // The 150 twips taken from SceneX are 10 pixels, so the recomposed tree stands at 789.
    expected.offset(799 - 10, 670);
    // RegionFromTable takes its place in twips, while offset() above works in pixels. The picture
    // number is one up because the light is in phase 1.
    expected.unite(mod_RGN_Proc::RegionFromTable(light.Picture + 1, SceneState().SceneX + light.OffsetX,
                                                 SceneState().SceneY + light.OffsetY));
    EXPECT_EQ(*run.window("frmTree").shape, expected);
}

TEST(Blink, LightsInTheToolboxAdvanceButOnlyTheTreeIsRedrawn) {
    PinewickRun run;
    DecorationSlot& light = DecorationTable()[19];
    ASSERT_TRUE(light.InBox);
    light.BlinkPeriod = 400;
    const auto boxImage = run.window("frmBOX").image;
    run.sim().advance(22 * 20);
    run.catchUp();  // a light in the toolbox shows nowhere: nothing wakes the program for it
    EXPECT_EQ(light.BlinkPhase, 1);
    EXPECT_TRUE(run.window("frmBOX").image.sameImage(boxImage));
}

// --- snow -----------------------------------------------------------------------

bool InsideSeedArea(const frmSNOW& f, const SnowArea& a) {
    // The right and bottom limits are themselves excluded, and on the right a seeded flake keeps a
    // further 90 twips (6 pixels) away from the edge of the area.
    return f.Left() >= a.L && f.Left() < a.R - 90 && f.Top() >= a.T && f.Top() < a.B;
}

TEST(Snow, FlakesAreSmallLightGreyWindowsAroundTheScene) {
    PinewickRun run(OnDate("1225"));
    ASSERT_EQ(SceneState().SnowFlakes.size(), 20u);
    int big = 0, seen = 0;
    // Every round looks at 20 flakes and then has them seeded again, which gives 300 samples for
    // the ranges and for the share of large flakes.
    for (int round = 0; round < 15; ++round) {
        const SnowArea area = CurrentSnowArea();
        for (frmSNOW* f : SceneState().SnowFlakes) {
            ++seen;
            const sim::SimWindow& w = *run.sim().window(f->hwnd());
            EXPECT_TRUE(w.visible);
            EXPECT_TRUE(w.topmost);
            EXPECT_TRUE(w.width == 1 || w.width == 2);
            EXPECT_EQ(w.width, w.height);
            // Adds 1 for a flake two pixels wide and 0 otherwise.
            big += w.width == 2;
            const std::uint32_t c = w.image.background();
            // Takes the lowest byte as the grey level; multiplying by 0x010101 repeats it in all
            // three channels, so 200 must appear as 0xC8C8C8. A tinted colour fails the
            // comparison.
            const int grey = int(c & 0xFF);
            EXPECT_EQ(c, std::uint32_t(grey * 0x010101));
            EXPECT_GE(grey, 200);
            EXPECT_LE(grey, 254);
            EXPECT_TRUE(InsideSeedArea(*f, area)) << f->Left() << "," << f->Top();
            EXPECT_EQ(f->xPos, f->Left());
            // xi is the step by which xis moves on, and xie is the end of the current sway run. A
            // seeded run starts at its end or up to 17 before it.
            EXPECT_GE(f->xi, 0.f);
            EXPECT_LE(f->xi, 0.0995f);
            EXPECT_GE(f->xie, 18.f);
            EXPECT_LE(f->xie, 53.f);
            EXPECT_LE(f->xis, f->xie);
            EXPECT_GE(f->xis, f->xie - 17);
        }
        // Resuming seeds the flakes anew, so the next round sees fresh sizes, greys and places.
        PauseAnimation();
        ResumeAnimation();
    }
    // About one in five is two pixels square.
    EXPECT_GT(big, seen / 10);
    // Of 300 samples about 60 should be large; anything from 31 to 89 passes.
    EXPECT_LT(big, seen * 3 / 10);
}

TEST(Snow, FlakesSeededInOneClockTickStillScatter) {
    PinewickRun run(OnDate("1223"));
    std::set<std::pair<double, double>> places;
    // The clock stands still while the flakes are made. If each one restarted the random sequence
    // from it, they would share one place and the set would hold a single entry.
    for (frmSNOW* f : SceneState().SnowFlakes) places.insert({f->Left(), f->Top()});
    EXPECT_GT(places.size(), 15u);
}

// The places of the flakes and of the first four ornaments right after a start with the
// clock `laterMs` on.
std::vector<double> PlacesAtAStart(int laterMs) {
    PinewickRun run(OnDate("1224"), "", false);
    run.sim().advance(laterMs);
    run.start();
    std::vector<double> out;
    for (frmSNOW* f : SceneState().SnowFlakes) out.insert(out.end(), {f->Left(), f->Top()});
    for (int i = 0; i < 4; ++i)
        out.insert(out.end(), {double(DecorationTable()[i].OffsetX), double(DecorationTable()[i].OffsetY)});
    return out;
}

TEST(Snow, FlakesTakeTheirPlacesFromTheClockAtEveryStart) {
    const std::vector<double> first = PlacesAtAStart(0), again = PlacesAtAStart(0), later = PlacesAtAStart(1500);
    // Stops here on a wrong size, since the iterators below step back eight places from the end.
    ASSERT_EQ(first.size(), 20u * 2 + 8);
    EXPECT_EQ(first, again);  // the same clock reading
    // Drops the ornaments' eight numbers, because the flakes must differ between the two clocks
    // while the ornaments must not.
    const std::vector<double> flakesFirst(first.begin(), first.end() - 8), flakesLater(later.begin(), later.end() - 8);
    EXPECT_NE(flakesFirst, flakesLater);
    // The ornaments' scatter of a first start comes before any reseeding: the same.
    EXPECT_TRUE(std::equal(first.end() - 8, first.end(), later.end() - 8));
}

TEST(Snow, FlakesFallOnePixelATickAndSway) {
    PinewickRun run(OnDate("1224"));
    frmSNOW& f = *SceneState().SnowFlakes[0];
    const SnowArea a = CurrentSnowArea();
    f.xPos = (a.L + a.R) / 2;  // far enough from both sides not to wrap in six steps
    f.yPos = a.T;
    // The flake keeps its own xPos and yPos beside the window's Left and Top, so the window has to
    // be moved along with them.
    f.Move(f.xPos, f.yPos);
    const double y = f.yPos;
    // A flake's timer fires every 100 ms, so this is one step: 15 twips, or one pixel, down.
    run.sim().advance(100);
    EXPECT_EQ(f.yPos, y + 15);
    EXPECT_EQ(f.Top(), y + 15);
    const double x = f.xPos;
    run.sim().advance(500);
    EXPECT_EQ(f.yPos, y + 6 * 15);
    // x was read after the first step, which leaves five steps of at most 49 twips of sway each.
    EXPECT_LE(std::abs(f.xPos - x), 5 * 49.0);
}

// A flake set up so that its sway is (almost exactly) nothing this step.
void StillFlake(frmSNOW& f, double x, double y) {
    // With a step of 0, xis stays at pi/2, far below the run's end of 40, so the next step neither
    // ends the run nor draws new sway values.
    f.xi = 0;
    f.xie = 40;
    f.xis = std::numbers::pi / 2;
    f.xPos = x;
    f.yPos = y;
}

TEST(Snow, BottomRestartsAtTheTopOnlyPastTheSceneBottom) {
    PinewickRun run(OnDate("1224"));
    frmSNOW& f = *SceneState().SnowFlakes[0];
    const SnowArea a = CurrentSnowArea();
    // The height may change when a flake restarts, but the first step below does not restart it,
    // so h still holds for the second.
    const double mid = (a.L + a.R) / 2, h = f.Height();

    // The step adds 15, which puts the lower edge at exactly B. Touching the limit is not passing
    // it.
    StillFlake(f, mid, a.B - h - 15);  // after the fall it exactly touches B
    StepFlake(f);
    EXPECT_EQ(f.yPos, a.B - h);

    // Here the lower edge comes to B + 1, and the flake goes back to the top.
    StillFlake(f, mid, a.B - h - 14);  // one twip further: past B
    StepFlake(f);
    EXPECT_EQ(f.yPos, a.T);
    // A restart draws a new size of one or two pixels, which is 15 or 30 twips, and the flake
    // stays square.
    EXPECT_TRUE(f.Width() == 15 || f.Width() == 30);
    EXPECT_EQ(f.Width(), f.Height());
    EXPECT_EQ(f.xPos, std::floor(f.xPos));  // a whole twip
    EXPECT_GE(f.xPos, a.L);
    EXPECT_LE(f.xPos, a.R);
}

TEST(Snow, EveryRestartAtTheTopDrawsAFreshSize) {
    PinewickRun run(OnDate("1224"));
    frmSNOW& f = *SceneState().SnowFlakes[0];
    const SnowArea a = CurrentSnowArea();
    // Indexed by the width itself, so entry 0 stays unused.
    int restarts[3] = {0, 0, 0};  // by size in pixels
    for (int round = 0; round < 60; ++round) {
        f.Move(f.Left(), f.Top(), 45, 45);  // three pixels: a size no restart gives
        // Starting with its top at B, the flake is past the bottom after the fall whatever its
        // height, so every round forces a restart.
        StillFlake(f, (a.L + a.R) / 2, a.B);
        StepFlake(f);
        ASSERT_EQ(f.yPos, a.T);
        const sim::SimWindow& w = *run.sim().window(f.hwnd());
        // Must stop the test, because the width is used as an index below and 3 would lie outside
        // the array.
        ASSERT_TRUE(w.width == 1 || w.width == 2) << w.width;
        EXPECT_EQ(w.height, w.width);
        ++restarts[w.width];
    }
    // About one restart in five comes out two pixels square.
    EXPECT_GT(restarts[2], 3);
    // Sixty restarts should give about 48 small flakes and 12 large ones; the limits are wide to
    // allow for chance.
    EXPECT_GT(restarts[1], 30);
}

TEST(Snow, SidewaysWrapAtTheAreaLimits) {
    PinewickRun run(OnDate("1224"));
    frmSNOW& f = *SceneState().SnowFlakes[0];
    const SnowArea a = CurrentSnowArea();
    // At the top of the area a single step down stays clear of the bottom, so only the sideways
    // rule can act.
    const double w = f.Width(), y = a.T;
    // Two starts just inside and just outside each limit. On the right the flake's right edge
    // counts, hence a.R - w; on the left, a flake that leaves is put with its left edge at a.R,
    // not at a.R - w.
    struct Case {
        double x, expected;
    } cases[] = {{a.R - w - 1e-6, a.R - w}, {a.R - w + 1e-6, a.L}, {a.L + 1e-6, a.L}, {a.L - 1e-6, a.R}};
    for (const Case& c : cases) {
        StillFlake(f, c.x, y);
        StepFlake(f);
        // The tolerance covers the offset of 1e-6 and the tiny remaining sway, yet is far too
        // small to confuse the two sides.
        EXPECT_NEAR(f.xPos, c.expected, 1e-5) << c.x;
    }
}

TEST(Snow, ASwayRunWithoutAStepNeverEnds) {
    PinewickRun run(OnDate("1224"));
    frmSNOW& f = *SceneState().SnowFlakes[0];
    // With a step of 0, xis can never reach xie, so fifty steps must leave all three values as
    // they are.
    f.xi = 0;
    f.xie = 30;
    f.xis = 20;
    for (int i = 0; i < 50; ++i) StepFlake(f);
    EXPECT_EQ(f.xi, 0.f);
    EXPECT_EQ(f.xie, 30.f);
    EXPECT_EQ(f.xis, 20);
    // A run that ends draws the smaller steps of later runs.
    f.xi = 0.01f;
    // One step takes xis from 29.995 to 30.005, past the end at 30. The run ends and a new step is
    // drawn, from a narrower range than the one used at seeding, which goes up to 0.0995.
    f.xis = 29.995;
    StepFlake(f);
    EXPECT_GE(f.xi, 0.003f);
    EXPECT_LE(f.xi, 0.0130f);
}

TEST(Snow, PauseHidesAndStopsEverythingAndResumeSeedsAroundTheSceneNow) {
    PinewickRun run(OnDate("1220"));
    ASSERT_EQ(SceneState().SnowFlakes.size(), 15u);
    PauseAnimation();
    EXPECT_FALSE(frmTree().Timer1.Enabled());
    EXPECT_EQ(run.sim().enabledTimers(), 0u);
    std::vector<std::pair<double, double>> before;
    for (frmSNOW* f : SceneState().SnowFlakes) {
        EXPECT_FALSE(run.sim().window(f->hwnd())->visible);
        before.push_back({f->Left(), f->Top()});
    }
    run.sim().advance(2000);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(SceneState().SnowFlakes[i]->Top(), before[i].second);

    SceneState().SceneX = 3000;  // the scene has moved meanwhile
    SceneState().SceneY = 4500;
    ResumeAnimation();
    EXPECT_TRUE(frmTree().Timer1.Enabled());
    const SnowArea a = CurrentSnowArea();
    for (frmSNOW* f : SceneState().SnowFlakes) {
        EXPECT_TRUE(run.sim().window(f->hwnd())->visible);
        EXPECT_TRUE(f->Timer1.Enabled());
        EXPECT_TRUE(InsideSeedArea(*f, a));
    }
}

TEST(Snow, AfterTheSceneIsMovedTheFlakesFallAroundItsNewPlace) {
    SceneRun r(OnDate("1224"), IniText().main("FREE", "ON").main("X", "6000").main("Y", "3000").str());
    r.sim().advance(3000);  // the flakes have been falling around the scene's first place
    const SnowArea before = CurrentSnowArea();
    // The drag is in pixels and the state in twips: -300 becomes -4500 and 200 becomes 3000, so
    // the scene ends at 1500, 6000.
    r.dragScene(-300, 200);
    ASSERT_EQ(SceneState().SceneX, 6000 - 300 * 15);
    ASSERT_EQ(SceneState().SceneY, 3000 + 200 * 15);
    const SnowArea a = CurrentSnowArea();
    ASSERT_LT(a.R, before.L);  // the two areas lie apart
    // Looks once a second for twelve seconds, or 120 steps per flake, so that falling and wrapping
    // at the new place are covered as well as the first seeding.
    for (int second = 0; second < 12; ++second) {
        r.sim().advance(1000);
        for (frmSNOW* f : SceneState().SnowFlakes) {
            const sim::SimWindow& w = *r.sim().window(f->hwnd());
            ASSERT_TRUE(w.visible);
            EXPECT_GE(f->Left(), a.L - 15) << second;
            // The left edge may reach a.R itself, because a flake that leaves on the left is put
            // there.
            EXPECT_LE(f->Left(), a.R) << second;
            EXPECT_GE(f->Top(), a.T) << second;
            EXPECT_LE(f->Top() + f->Height(), a.B + 15) << second;
        }
    }
}

// The area is the scene's own at every question: after every move, back at an earlier
// place, and in a run whose pixels are another size at a place an earlier run had.
TEST(Snow, TheAreaIsTheScenesNowWhereverItIsAndWhateverThePixelSize) {
    const struct {
        int tpp;
        std::int32_t x, y;
    } places[] = {
        {15, 6000, 3000}, {15, 6000, 3000}, {15, 6015, 3000}, {15, 6015, 2985}, {15, 0, 0},
        {15, 6000, 3000}, {12, 6000, 3000}, {12, -1200, 480}, {12, 6000, 3000}, {15, 6000, 3000},
    };
    int lastTpp = 0;
    std::unique_ptr<SceneRun> r;
    for (const auto& p : places) {
        if (p.tpp != lastTpp) {
            r.reset();
            RunConfig config = OnDate("1224");
            config.twipsPerPixel = p.tpp;
            // Started where the earlier run's scene was: its own first area is asked there.
            r = std::make_unique<SceneRun>(
                config,
                IniText().main("FREE", "ON").main("X", std::to_string(p.x)).main("Y", std::to_string(p.y)).str());
            lastTpp = p.tpp;
        }
        SceneState().SceneX = p.x;
        SceneState().SceneY = p.y;
        const SnowArea a = CurrentSnowArea();
        SCOPED_TRACE(std::to_string(p.tpp) + " twips a pixel, at " + std::to_string(p.x) + "," + std::to_string(p.y));
        // Six pixels round the scene picture (45 x 68 design pixels of 15 twips), not below it.
        EXPECT_EQ(a.L, p.x - 6 * p.tpp);
        EXPECT_EQ(a.R, p.x + 45 * 15 + 6 * p.tpp);
        EXPECT_EQ(a.T, p.y - 6 * p.tpp);
        EXPECT_EQ(a.B, p.y + 68 * 15);
    }
}

TEST(Snow, ATickShowsAFlakeThatIsHidden) {
    PinewickRun run(OnDate("1220"));
    frmSNOW& f = *SceneState().SnowFlakes[4];
    // Hides the window alone; the flake's timer keeps running, and its next tick has to bring the
    // window back.
    f.Hide();
    const double top = f.yPos;
    ASSERT_FALSE(run.sim().window(f.hwnd())->visible);
    run.sim().advance(100);
    EXPECT_TRUE(run.sim().window(f.hwnd())->visible);
    EXPECT_NE(f.yPos, top);  // and it took its step
}

TEST(Snow, NoSnowMeansPauseAndResumeOnlyTouchTheTreeTimer) {
    PinewickRun run(OnDate("1209"));
    EXPECT_EQ(run.sim().windowsNamed("frmSNOW").size(), 0u);
    PauseAnimation();
    EXPECT_EQ(run.sim().enabledTimers(), 0u);
    ResumeAnimation();
    // The one timer left is the tree's; without flakes there is nothing else to start.
    EXPECT_EQ(run.sim().enabledTimers(), 1u);
}

TEST(Snow, AMenuPausesTheSnowAndItsCloseGivesEveryFlakeAFreshStart) {
    PinewickRun run(OnDate("1224"));
    const int x = run.sceneLeftPx() + 22, y = run.sceneTopPx() + 50;
    // The tree's window has an irregular shape, so this confirms that the point lies on the tree
    // and the press will reach it.
    ASSERT_EQ(run.sim().windowAt(x, y), "frmTree");
    run.sim().advance(3000);
    std::vector<double> tops;
    for (frmSNOW* f : SceneState().SnowFlakes) tops.push_back(f->Top());
    // Has to be queued before the press, because the menu opens, stays up for its second and
    // closes within the press.
    run.sim().queueMenuChoice(sim::MenuChoice{{}, 1000});  // looked at for a second, dismissed
    run.press(x, y, kRightButton);
    int moved = 0;
    // The flakes stand still while the menu is open, so a changed height comes from the seeding at
    // its close. A flake may draw its old height again, hence 10 of 20 rather than all.
    for (std::size_t i = 0; i < tops.size(); ++i) moved += SceneState().SnowFlakes[i]->Top() != tops[i];
    EXPECT_GT(moved, 10);
    for (frmSNOW* f : SceneState().SnowFlakes) EXPECT_TRUE(run.sim().window(f->hwnd())->visible);
}

// --- the whole start-up, and a long run -------------------------------------------

TEST(LivingScene, ExampleFileOnChristmasEve) {
    // Section numbers are one above the table's indexes: Item1 and Item2 are slots 0 and 1, Item20
    // to Item22 are slots 19 to 21. Item8 and Item32 lie in the toolbox and must not show on the
    // tree.
    const std::string ini =
        "[ItemTree]\nINBOX=False\nTYPE=Tree\nX=11985\nY=10050\nFREE=OFF\nX2=11985\nY2=120\n"
        "[Item1]\nINBOX=False\nType=0\nX=285\nY=480\n"
        "[Item2]\nINBOX=False\nType=1\nX=405\nY=675\n"
        "[Item20]\nINBOX=False\nType=19\nX=120\nY=600\n"
        "[Item21]\nINBOX=False\nType=23\nX=390\nY=420\n"
        "[Item22]\nINBOX=False\nType=25\nX=240\nY=840\n"
        "[Item8]\nINBOX=True\nType=7\nX=1200\nY=810\n"
        "[Item32]\nINBOX=True\nType=29\nX=1245\nY=855\n";
    PinewickRun run(OnDate("1224"), ini);
    // Long enough for each light to have flipped at least twice, as the slowest state lasts 31
    // ticks or 620 ms, and for the flakes to take 15 steps.
    run.sim().advance(1500);
    EXPECT_TRUE(run.saveScreenshot("christmas-eve"));
    const Surface screen = run.sim().screenshot();
    // On this date the tree is picture 28; the runs without a date use 27.
    EXPECT_EQ(SceneState().ScenePicture, 28);
    const sim::SimWindow& tree = run.window("frmTree");
    ASSERT_TRUE(tree.shape);
    // The expected outline is the bare tree joined with whatever hangs on it, each part moved to
    // its place on the screen in pixels.
    Region expected = mod_RGN_Proc::RegionFromTable(28, 0, 0);
    expected.offset(799, 670);
    for (int i : {0, 1}) {
        const DecorationSlot& s = DecorationTable()[i];
        expected.unite([&] {
            Region r = mod_RGN_Proc::RegionFromTable(s.Picture, 0, 0);
            r.offset((11985 + s.OffsetX) / 15, (10050 + s.OffsetY) / 15);
            return r;
        }());
    }
    for (int i : {19, 20, 21}) {
        Region r = mod_RGN_Proc::RegionFromTable(19, 0, 0);  // every light has the same shape
        r.offset((11985 + DecorationTable()[i].OffsetX) / 15, (10050 + DecorationTable()[i].OffsetY) / 15);
        expected.unite(r);
    }
    EXPECT_EQ(*tree.shape, expected);
    // The first pixel belongs to the bare tree, the second to the ornament of slot 0, at (11985 +
    // 285) / 15 = 818 and (10050 + 480) / 15 = 702 plus 4 and 2.
    EXPECT_EQ(screen.pixel(799 + 22, 670 + 21), PicturePixel(28, 22, 21));
    EXPECT_EQ(screen.pixel((11985 + 285) / 15 + 4, (10050 + 480) / 15 + 2), PicturePixel(0, 4, 2));
    int flakesNear = 0;
    for (const sim::SimWindow* f : run.sim().windowsNamed("frmSNOW"))
        flakesNear += f->visible && f->x >= 799 - 6 && f->x <= 799 + 51 && f->y >= 670 - 6 && f->y <= 738;
    // All 20 must be close by: no flake more than 6 pixels left of or above the scene, or below
    // its last row.
    EXPECT_EQ(flakesNear, 20);
    EXPECT_FALSE(run.window("frmBOX").visible);
    EXPECT_TRUE(frmTree().Timer1.Enabled());
}

TEST(LivingScene, AnHourOfSnowAndLightsLeavesNothingBehind) {
    PinewickRun run(OnDate("1224"), kLightsFile);
    // Counted once the program is running, so the flakes are part of the baseline.
    const std::size_t windows = run.sim().liveWindows(), timers = run.sim().liveTimers();
    EXPECT_EQ(windows, 4u + 20u);  // tree, toolbox, backdrop, menu owner and the flakes
    const int x = run.sceneLeftPx() + 22, y = run.sceneTopPx() + 50;
    for (int minute = 0; minute < 60; ++minute) {
        run.sim().advance(60 * 1000);
        // Opens the menu six times in the hour, at minutes 0, 10 and so on to 50, so pausing and
        // resuming are part of the long run.
        if (minute % 10 == 0) {
            run.sim().queueMenuChoice(sim::MenuChoice{{}, 500});
            run.press(x, y, kRightButton);
        }
        // Checked every minute. A restart or a resume that created a window or timer without
        // removing the old one would raise the count.
        ASSERT_EQ(run.sim().liveWindows(), windows);
        ASSERT_EQ(run.sim().liveTimers(), timers);
    }
    const SnowArea a = CurrentSnowArea();
    for (frmSNOW* f : SceneState().SnowFlakes) {
        EXPECT_GE(f->Left(), a.L - 15);
        EXPECT_LE(f->Left(), a.R);
        EXPECT_GE(f->Top(), a.T);
        EXPECT_LE(f->Top() + f->Height(), a.B + 15);
    }
    EXPECT_FALSE(run.ended());
}

}  // namespace
}  // namespace pw::test
