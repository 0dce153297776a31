/*
 * These tests check how the space that docks and panels reserve on an X11 screen becomes a work
 * area for each monitor. WindowStruts turns one window's published numbers into rectangles at the
 * screen's edges, and DesktopWorkArea reads the desktop-wide rectangle used when no window
 * publishes struts. MonitorWorkAreas then applies whichever source there is to every monitor, and
 * Covers and SameMonitors are checked on their own at the end.
 */
#include "platform/common/WorkArea.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

using pw::Monitor;
using pw::Rect;
using namespace pw::common;

std::string Show(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Two monitors side by side on a 3840 x 1080 screen.
const std::vector<Rect> kTwo = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
const std::vector<Rect> kOne = {{0, 0, 1920, 1080}};

TEST(CommonWorkArea, EachMonitorKeepsWhatTheDocksLeaveOfIt) {
    const struct {
        const char* name;
        std::vector<Rect> monitors;
        // Entry i of both lists belongs to the same window, and a list that is too short means
        // that window lacks the property. The partial form holds four thicknesses (left, right,
        // top, bottom) and then a start and an end along each edge, the end included: 1920 to 3839
        // is the right monitor's full width.
        std::vector<std::vector<long>> partial, plain;  // one entry a window
        // Four values a desktop, as x, y, width and height, so {0, 20, 3840, 1000} ends at row
        // 1020. The index in current must be checked before it is multiplied: LONG_MAX / 2 + 2
        // times four wraps around to 4, which would pass for the second desktop.
        std::vector<long> workarea, current;
        // One rectangle a monitor, in the order of monitors. A strut that would leave nothing of a
        // monitor is dropped for it, so a thickness of 5000 on 1080 rows gives the whole monitor
        // back.
        std::vector<Rect> work;
    } cases[] = {
        {"no struts, no work area", kTwo, {}, {}, {}, {}, {kTwo[0], kTwo[1]}},
        {"a bottom panel on the right monitor",
         kTwo,
         {{0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 1920, 3839}},
         {},
         {},
         {},
         {kTwo[0], {1920, 0, 3840, 1040}}},
        {"a left dock over the whole edge (_NET_WM_STRUT)",
         kTwo,
         {},
         {{64, 0, 0, 0}},
         {},
         {},
         {{64, 0, 1920, 1080}, kTwo[1]}},
        {"a top bar on both and a right dock, two windows",
         kTwo,
         {{0, 0, 30, 0, 0, 0, 0, 0, 0, 3839, 0, 0}, {0, 100, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0}},
         {},
         {},
         {},
         {{0, 30, 1920, 1080}, {1920, 30, 3740, 1080}}},
        {"struts win over _NET_WORKAREA", kOne, {}, {{0, 0, 0, 30}}, {0, 0, 1920, 1000}, {}, {{0, 0, 1920, 1050}}},
        {"zero struts still mean the struts are the truth",
         kOne,
         {},
         {{0, 0, 0, 0}},
         {0, 0, 1920, 1000},
         {},
         {kOne[0]}},
        {"_NET_WORKAREA of the current desktop",
         kTwo,
         {},
         {},
         {0, 0, 3840, 1050, 0, 20, 3840, 1000},
         {1},
         {{0, 20, 1920, 1020}, {1920, 20, 3840, 1020}}},
        {"a current desktop out of range is the first",
         kOne,
         {},
         {},
         {0, 0, 1920, 1050, 0, 20, 1920, 1000},
         {7},
         {{0, 0, 1920, 1050}}},
        {"a negative current desktop is the first",
         kOne,
         {},
         {},
         {0, 0, 1920, 1050, 0, 20, 1920, 1000},
         {-1},
         {{0, 0, 1920, 1050}}},
        {"a current desktop whose times four wraps around is the first",
         kOne,
         {},
         {},
         {0, 0, 1920, 1050, 0, 20, 1920, 1000},
         {LONG_MAX / 2 + 2},
         {{0, 0, 1920, 1050}}},
        {"a work area of no size is none", kOne, {}, {}, {0, 0, 0, 1050}, {}, {kOne[0]}},
        {"a short _NET_WORKAREA is none", kOne, {}, {}, {0, 0, 1920}, {}, {kOne[0]}},
        {"a dock that takes the whole monitor leaves it whole", kOne, {}, {{0, 0, 0, 5000}}, {}, {}, {kOne[0]}},
        {"hostile numbers stay within the screen",
         kTwo,
         {{-5, LONG_MIN, LONG_MAX, LONG_MAX, LONG_MIN, LONG_MAX, 0, -7, 9, 2, LONG_MAX, LONG_MIN}},
         {},
         {},
         {},
         {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}},
        {"a huge bottom strut over one column",
         kTwo,
         {{0, 0, 0, LONG_MAX, 0, 0, 0, 0, 0, 0, 3000, 3000}},
         {},
         {},
         {},
         {kTwo[0], kTwo[1]}},
        {"a work area whose sum overflows", kOne, {}, {}, {LONG_MAX, LONG_MAX, LONG_MAX, LONG_MAX}, {}, {kOne[0]}},
        {"a work area as wide as can be", kOne, {}, {}, {100, 0, LONG_MAX, 1000}, {}, {{100, 0, 1920, 1000}}},
        {"a work area from far left and above, huge",
         kOne,
         {},
         {},
         {-5000, -100, LONG_MAX, 1100},
         {},
         {{0, 0, 1920, 1000}}},
    };
    for (const auto& c : cases) {
        // The screen's size is taken from the last monitor, so a case has to list the one at the
        // bottom right last.
        const int sw = c.monitors.back().right, sh = c.monitors.back().bottom;
        // nullopt means that no window published struts, while an empty list means that some did
        // and reserved nothing. The difference decides whether _NET_WORKAREA is consulted.
        std::optional<std::vector<Strut>> struts;
        const std::size_t windows = std::max(c.partial.size(), c.plain.size());
        for (std::size_t i = 0; i < windows; ++i) {
            const std::vector<long> none;
            const auto s = WindowStruts(i < c.partial.size() ? c.partial[i] : none,
                                        i < c.plain.size() ? c.plain[i] : none, sw, sh);
            if (!s) continue;
            // Done even when *s is empty, so that a window with all-zero struts still rules out
            // the desktop's work area.
            if (!struts) struts.emplace();
            for (const Strut& one : *s) {
                // Whatever the numbers were, a strut that comes out has some area and lies wholly
                // on the screen; zero or negative thicknesses yield none.
                EXPECT_FALSE(one.r.empty()) << c.name;
                EXPECT_EQ(Intersect(one.r, Rect{0, 0, sw, sh}), one.r) << c.name << ": " << Show(one.r);
                struts->push_back(one);
            }
        }
        const Rect desktop = struts ? Rect{} : DesktopWorkArea(c.workarea, c.current, sw, sh);
        // The 0 is the index of the primary monitor, checked again below.
        const std::vector<Monitor> got = MonitorWorkAreas(c.monitors, 0, struts, desktop);
        ASSERT_EQ(got.size(), c.monitors.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].area, c.monitors[i]) << c.name;
            EXPECT_EQ(got[i].workArea, c.work[i]) << c.name << ": monitor " << i << " " << Show(got[i].workArea);
            EXPECT_EQ(got[i].primary, i == 0) << c.name;
        }
    }
}

TEST(CommonWorkArea, WhatAWindowPublishes) {
    // _NET_WM_STRUT_PARTIAL wins; fewer than 12 values fall back to _NET_WM_STRUT.
    EXPECT_EQ(WindowStruts(std::vector<long>{}, std::vector<long>{}, 800, 600), std::nullopt);
    // Eleven values are too few for the partial form and three too few for the plain one, so the
    // window counts as publishing nothing.
    EXPECT_EQ(WindowStruts(std::vector<long>(11, 5), std::vector<long>{1, 2, 3}, 800, 600), std::nullopt);
    // All twelve values are there, so the answer is an empty list and not nullopt.
    EXPECT_EQ(WindowStruts(std::vector<long>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::vector<long>{}, 800, 600),
              std::vector<Strut>{});
    const auto plain = WindowStruts(std::vector<long>(11, 5), std::vector<long>{10, 20, 30, 40}, 800, 600);
    // Thicknesses 10, 20, 30, 40 on 800 x 600: the right strut starts at 800 - 20 = 780 and the
    // bottom one at 600 - 40 = 560. Plain struts run along the whole edge, so they overlap in the
    // corners.
    const std::vector<Strut> edges = {{{0, 0, 10, 600}, Strut::Left},
                                      {{780, 0, 800, 600}, Strut::Right},
                                      {{0, 0, 800, 30}, Strut::Top},
                                      {{0, 560, 800, 600}, Strut::Bottom}};
    EXPECT_EQ(plain, edges);
    const auto partial = WindowStruts(std::vector<long>{0, 0, 0, 25, 0, 0, 0, 0, 0, 0, 100, 299},
                                      std::vector<long>{9, 9, 9, 9}, 800, 600);
    // The end 299 is included, so the rectangle's exclusive right edge is 300. The nines of the
    // plain form leave no trace, and the three edges of zero thickness give no strut.
    EXPECT_EQ(partial, (std::vector<Strut>{{{100, 575, 300, 600}, Strut::Bottom}}));
    // The current desktop's rectangle, within the screen.
    EXPECT_EQ(DesktopWorkArea(std::vector<long>{-10, -10, 900, 700}, std::vector<long>{}, 800, 600),
              (Rect{0, 0, 800, 600}));
    // Index 1 picks the second group of four: x 50 plus width 750 gives the right edge 800.
    EXPECT_EQ(DesktopWorkArea(std::vector<long>{0, 0, 800, 570, 50, 0, 750, 600}, std::vector<long>{1}, 800, 600),
              (Rect{50, 0, 800, 600}));
}

TEST(CommonWorkArea, CoversAndSameMonitors) {
    // The right-hand monitor, so that a check against sizes or the origin alone would not pass.
    // Equal edges count as covered, and falling one pixel short on any single side does not.
    const Rect m{1920, 0, 3840, 1080};
    const struct {
        Rect outer;
        bool covers;
    } cases[] = {
        {m, true},
        {{1900, -20, 3860, 1100}, true},
        {{1921, 0, 3840, 1080}, false},
        {{1920, 1, 3840, 1080}, false},
        {{1920, 0, 3839, 1080}, false},
        {{1920, 0, 3840, 1079}, false},
        {{0, 0, 1920, 1080}, false},
        {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Covers(c.outer, m), c.covers) << Show(c.outer);
    const std::vector<Monitor> a = {{kTwo[0], {0, 0, 1920, 1040}, true}, {kTwo[1], kTwo[1], false}};
    EXPECT_TRUE(SameMonitors(a, a));
    // Each copy differs from a in a single field, so every comparison shows that this one field is
    // looked at.
    auto b = a;
    b[1].primary = true;
    EXPECT_FALSE(SameMonitors(a, b));
    b = a;
    b[0].workArea.bottom = 1041;
    EXPECT_FALSE(SameMonitors(a, b));
    b = a;
    b[1].area.left = 1921;
    EXPECT_FALSE(SameMonitors(a, b));
    EXPECT_FALSE(SameMonitors(a, {a[0]}));
    // The same monitors in another order count as different.
    EXPECT_FALSE(SameMonitors(a, {a[1], a[0]}));
}

}  // namespace
