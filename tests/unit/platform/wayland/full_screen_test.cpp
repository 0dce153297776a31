// Which outputs other programs' full-screen windows fill, from what wlroots' foreign
// toplevels (outputs named) or KDE's windows (geometry) tell: one decision for both.
#include <gtest/gtest.h>

#include "platform/wayland/FullScreen.h"

namespace pw::wayland {
namespace {

// Two outputs side by side, and a third below the second.
const Rect kLeft{0, 0, 1280, 720}, kRight{1280, 0, 3200, 1080}, kBelow{1280, 1080, 2560, 1800};
// Named and Both refer to outputs by their index here: 0 is left, 1 right, 2 below. Results are
// expected in this order too.
const std::vector<Rect> kOutputs{kLeft, kRight, kBelow};

// Leaves the geometry at its default, so only the outputs named can decide.
ForeignWindow Named(std::vector<int> outputs, bool fullscreen = true, bool minimized = false) {
    ForeignWindow w;
    w.fullscreen = fullscreen, w.minimized = minimized, w.outputs = std::move(outputs);
    return w;
}
// Names no outputs, so the choice has to come from the geometry.
ForeignWindow Placed(Rect geometry, bool fullscreen = true, bool minimized = false) {
    ForeignWindow w;
    w.fullscreen = fullscreen, w.minimized = minimized, w.geometry = geometry;
    return w;
}
// The window fills kLeft, so whether the result is kLeft or nothing depends on the desktops alone.
ForeignWindow On(std::vector<std::string> desktops, bool all = false) {
    ForeignWindow w = Placed(kLeft);
    w.desktops = std::move(desktops), w.allDesktops = all;
    return w;
}
// Gives both kinds of information at once, to show which one is preferred.
ForeignWindow Both(int output, Rect geometry) {
    ForeignWindow w = Named({output});
    w.geometry = geometry;
    return w;
}

TEST(WaylandFullScreen, OutputsFilledByFullScreenWindowsThatAreNotMinimized) {
    // Rectangles are left, top, right, bottom. {-10, -10, 1300, 730} covers kLeft whole but only a
    // 20 wide strip of kRight, so kLeft alone counts. {1000, 100, 1600, 500} fills neither: it has
    // 280 x 400 on kLeft and 320 x 400 on kRight, so the larger share picks kRight. Indexes
    // outside the list, such as 7 and -1, are passed over.
    struct Case {
        const char* what;
        std::vector<ForeignWindow> windows;
        std::vector<Rect> want;
    } cases[] = {
        {"no window", {}, {}},
        {"a named output", {Named({1})}, {kRight}},
        {"a window not in full-screen state", {Named({1}, false)}, {}},
        {"a minimized full-screen window", {Named({1}, true, true)}, {}},
        {"a full-screen window on no output yet", {Named({})}, {}},
        {"two on one output count once", {Named({0}), Named({0})}, {kLeft}},
        {"one window over two outputs", {Named({1, 0})}, {kLeft, kRight}},
        {"an output index out of range", {Named({7, -1})}, {}},
        {"geometry filling its output", {Placed(kRight)}, {kRight}},
        {"geometry over more than its output", {Placed({-10, -10, 1300, 730})}, {kLeft}},
        {"geometry over two outputs", {Placed({0, 0, 3200, 1080})}, {kLeft, kRight}},
        {"geometry before its full-screen size: the output it is mostly on",
         {Placed({1000, 100, 1600, 500})},
         {kRight}},
        {"a minimized window's geometry", {Placed(kLeft, true, true)}, {}},
        {"a maximized window's geometry, not in full-screen state", {Placed(kLeft, false)}, {}},
        {"geometry on no output", {Placed({5000, 5000, 5100, 5100})}, {}},
        {"no geometry yet", {Placed({})}, {}},
        {"the outputs named win over the geometry", {Both(2, kLeft)}, {kBelow}},
        {"a stable order, whatever the windows' order",
         {Named({2}), Placed(kLeft), Named({1})},
         {kLeft, kRight, kBelow}},
    };
    for (const Case& c : cases) EXPECT_EQ(FullScreenOutputs(c.windows, kOutputs), c.want) << c.what;
}

TEST(WaylandFullScreen, OnlyWindowsOnADesktopShownCount) {
    // KDE's virtual desktops: "a" and "c" are shown (one per output, or all of them at once).
    const std::vector<std::string> shown{"a", "c"};
    // A window is left out only when it names desktops, is not on all of them, and none of those
    // it names is shown. Where either side is unknown, an empty list, the window counts.
    struct Case {
        const char* what;
        ForeignWindow window;
        std::vector<std::string> shown;
        std::vector<Rect> want;
    } cases[] = {
        {"on the desktop shown", On({"a"}), shown, {kLeft}},
        {"on another desktop", On({"b"}), shown, {}},
        {"on two desktops, one shown", On({"b", "c"}), shown, {kLeft}},
        {"on all desktops", On({"b"}, true), shown, {kLeft}},
        {"no desktop told", On({}), shown, {kLeft}},
        {"the desktops shown not known", On({"b"}), {}, {kLeft}},
    };
    for (const Case& c : cases) EXPECT_EQ(FullScreenOutputs({c.window}, kOutputs, c.shown), c.want) << c.what;
}

TEST(WaylandFullScreen, AnOutputWithNoAreaYetNeverCounts) {
    // An output whose place and size have not come yet is empty: neither named nor covered.
    const std::vector<Rect> outputs{Rect{}, kLeft};
    EXPECT_EQ(FullScreenOutputs({Named({0})}, outputs), std::vector<Rect>{});
    EXPECT_EQ(FullScreenOutputs({Placed({0, 0, 1280, 720})}, outputs), std::vector<Rect>{kLeft});
    // This geometry fills neither output, so the overlap decides: it shares 10 x 10 with kLeft and
    // no area with the empty one.
    EXPECT_EQ(FullScreenOutputs({Placed({-5, -5, 10, 10})}, outputs), std::vector<Rect>{kLeft});
}

}  // namespace
}  // namespace pw::wayland
