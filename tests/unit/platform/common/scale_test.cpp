#include "platform/common/Scale.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using pw::Monitor;
using pw::Point;
using pw::Rect;
using namespace pw::common;

std::string Show(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST(CommonScale, FollowsTheDpiInWholeStepsHalvesUp) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double dpi;
        int k;
    } cases[] = {
        {0, 1},
        {72, 1},
        {96, 1},
        {120, 1},
        {143, 1},
        {143.99, 1},
        {144, 2},
        {168, 2},
        {192, 2},
        {239, 2},
        {239.9, 2},
        {240, 3},
        {288, 3},
        {335, 3},
        {336, 4},
        {384, 4},
        {480, 4},
        {960, 4},
        {-96, 1},
        {-1e300, 1},
        {1e300, 4},
        {inf, 4},
        {-inf, 1},
        // A display that says nothing sensible is the usual one.
        {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ScaleForDpi(c.dpi), c.k) << c.dpi << " dpi";
    // The integer rule of the system's DPI, (dpi + 48) / 96 within 1..4, at every DPI.
    for (int dpi = 0; dpi <= 1000; ++dpi) {
        const int k = (dpi + 48) / 96;
        ASSERT_EQ(ScaleForDpi(dpi), k < 1 ? 1 : k > 4 ? 4 : k) << dpi << " dpi";
    }
}

// A compositor's fractional scale (120ths): halves up within 1..4, as the DPI rule does
// for the same desktop scale.
TEST(CommonScale, FractionalScaleGivesTheKOfTheSameDesktopScaleByDpi) {
    const struct {
        int scale120;
        int k;
    } cases[] = {
        {120, 1},  // 1
        {150, 1},  // 1.25: shown a little larger than drawn
        {179, 1},
        {180, 2},  // 1.5
        {210, 2},  // 1.75
        {240, 2},  // 2
        {270, 2},  // 2.25
        {299, 2},
        {300, 3},  // 2.5
        {360, 3},
        {420, 4},  // 3.5
        {480, 4},
        {600, 4},  // 5: no k above 4
        {std::numeric_limits<int>::max(), 4},
        {90, 1},  // 0.75: never below 1
        {1, 1},
        {0, 1},  // says nothing: the usual display
        {-120, 1},
        {std::numeric_limits<int>::min(), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ScaleForFractional(c.scale120), c.k) << c.scale120 << "/120";
    for (int s = 1; s <= 1000; ++s)
        ASSERT_EQ(ScaleForFractional(s), ScaleForDpi(s * 96 / 120.0)) << s << "/120 and " << s * 96 / 120.0 << " dpi";
}

// Virtual screens whose top-left is the primary monitor's, or left of it, above it, or
// both; and X11's screen, whose origin is only moved down for the grid.
constexpr Point kOrigins[] = {{0, 0}, {-1920, 0}, {0, -1080}, {-1280, -200}, {0, 1}, {0, 2}};

TEST(CommonScreenMap, EveryProgramPointComesBackAndEveryDevicePointFallsInItsBlock) {
    for (const Point origin : kOrigins)
        for (const int k : {1, 2, 3, 4}) {
            const ScreenMap map{origin, k};
            int wrong = 0;
            for (int y = -20; y < 400; y += 7)
                for (int x = -30; x < 2100; x += 3) {
                    const Point d = map.toDevice(Point{x, y});
                    wrong += d != Point{x * k + origin.x, y * k + origin.y};
                    for (int i = 0; i < k; ++i)
                        for (int j = 0; j < k; ++j) wrong += map.toDesign(Point{d.x + i, d.y + j}) != Point{x, y};
                }
            EXPECT_EQ(wrong, 0) << origin.x << "," << origin.y << " k " << k;
        }
}

TEST(CommonScreenMap, RectanglesKeepWholeRowsAndRoundColumnsDown) {
    const struct {
        Point origin;
        int k;
        Rect device, design;
    } cases[] = {
        {{0, 0}, 2, {0, 0, 1920, 1080}, {0, 0, 960, 540}},
        {{-1920, 0}, 1, {-1920, 0, 0, 1080}, {0, 0, 1920, 1080}},
        {{-1920, 0}, 2, {0, 0, 2560, 1440}, {960, 0, 2240, 720}},
        {{0, -1080}, 3, {0, 0, 1920, 1040}, {0, 360, 640, 706}},
        // Rows wholly inside: row 66 starts at device row -2, above this monitor's top.
        {{-1280, -200}, 3, {-1280, -200, 0, 824}, {0, 0, 426, 341}},
        {{-1280, -200}, 3, {0, 0, 1920, 1080}, {426, 67, 1066, 426}},
        {{-1280, -200}, 2, {-1281, -200, -1, 824}, {-1, 0, 639, 512}},
        // A 768-row screen with a 738-row work area at k = 4: origin 2, the work area's
        // bottom a grid line; the monitor's 766 rows below the origin give 191 rows.
        {{0, 2}, 4, {0, 0, 1366, 738}, {0, 0, 341, 184}},
        {{0, 2}, 4, {0, 0, 1366, 768}, {0, 0, 341, 191}},
        // A second monitor below, its top inside a program row: that row is not its own.
        {{0, 2}, 4, {0, 769, 1366, 1537}, {0, 192, 341, 383}},
        // Less than a row: empty, never upside down.
        {{0, 0}, 3, {0, 1, 5, 2}, {0, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        const ScreenMap map{c.origin, c.k};
        const Rect d = map.toDesign(c.device);
        EXPECT_EQ(d, c.design) << Show(c.device) << " k " << c.k << " got " << Show(d);
        // Never more than the device rectangle.
        const Rect back = map.toDevice(d);
        if (!d.empty()) {
            EXPECT_LE(back.width(), c.device.width()) << Show(c.device);
            EXPECT_GE(back.top, c.device.top) << Show(c.device);
            EXPECT_LE(back.bottom, c.device.bottom) << Show(c.device);
        }
    }
    // What the program puts anywhere is where it put it, at every origin and scale.
    for (const Point origin : kOrigins)
        for (const int k : {1, 2, 3, 4})
            for (const Rect& r : {Rect{0, 0, 43, 46}, Rect{959, 539, 1002, 585}, Rect{-3, -5, 1, 1}}) {
                const ScreenMap map{origin, k};
                EXPECT_EQ(map.toDesign(map.toDevice(r)), r) << Show(r) << " k " << k;
            }
}

// The resting line is the primary work area's device edge at every k; on X11 (the
// screen at 0,0) the origin is the rows k leaves over below the work area.
TEST(CommonScreenMap, TheWorkAreasBottomIsAGridLineAtEveryScale) {
    const struct {
        Rect virtualScreen;
        int workBottom;
    } cases[] = {
        {{0, 0, 1280, 800}, 800},          {{0, 0, 2560, 1600}, 1600},        {{0, 0, 1024, 768}, 738},
        {{-1280, -200, 1920, 1080}, 1080}, {{-1280, -200, 1920, 1080}, 1039}, {{0, -1081, 1920, 1080}, 1040},
        {{0, 0, 1366, 768}, 741},
    };
    for (const auto& c : cases)
        for (const int k : {1, 2, 3, 4}) {
            const Point origin = GridOrigin(c.virtualScreen, c.workBottom, k);
            const ScreenMap map{origin, k};
            const std::string where = std::to_string(c.workBottom) + " k " + std::to_string(k);
            const Rect work =
                map.toDesign(Rect{c.virtualScreen.left, c.virtualScreen.top, c.virtualScreen.right, c.workBottom});
            EXPECT_EQ(map.toDevice(Point{0, work.bottom}).y, c.workBottom) << where;
            EXPECT_EQ(work.top, 0) << where;
            EXPECT_EQ(origin.x, c.virtualScreen.left) << where;
            EXPECT_GE(origin.y, c.virtualScreen.top) << where;
            EXPECT_LT(origin.y, c.virtualScreen.top + k) << where;
            if (c.virtualScreen.top == 0) {
                EXPECT_EQ(origin.y, c.workBottom - c.workBottom / k * k) << where;
            }
        }
}

TEST(CommonScreenMap, WindowRelativePointsAndMonitors) {
    for (const int k : {1, 2, 3})
        for (int c = -7; c < 20; ++c) {
            EXPECT_EQ(ClientToDesign(Point{c, 2 * c}, k), (Point{pw::FloorDiv(c, k), pw::FloorDiv(2 * c, k)}));
            EXPECT_EQ(ClientToDevice(Rect{c, 1, c + 2, 5}, k), (Rect{c * k, k, (c + 2) * k, 5 * k}));
        }
    const std::vector<Monitor> device = {{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true},
                                         {{-1920, 0, 0, 1080}, {-1920, 0, 0, 1040}, false}};
    const std::vector<Monitor> two = DesignMonitors(device, ScreenMap{{-1920, 0}, 2});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].area, (Rect{960, 0, 2240, 720}));
    EXPECT_EQ(two[0].workArea, (Rect{960, 0, 2240, 700}));
    EXPECT_TRUE(two[0].primary);
    EXPECT_EQ(two[1].area, (Rect{0, 0, 960, 540}));
    EXPECT_EQ(two[1].workArea, (Rect{0, 0, 960, 520}));
    EXPECT_FALSE(two[1].primary);
    const ScreenMap map{{-1920, 0}, 3};
    EXPECT_EQ(map.designLength(4480), 1493);
    EXPECT_EQ(map.designLength(1), 0);
}

}  // namespace
