/*
 * Turns monitor rectangles, which are in pixels, into places for the scene and its ornaments,
 * which are in twips. To find the monitor a scene belongs to, SceneMiddle converts the middle of
 * its picture to pixels, and that point is looked up in a list fetched anew from Screen::Monitors.
 * The resting lines and the default place are worked out from a monitor, while InsideMonitor and
 * SameSpotOn adjust a place they are given. The scene's own position is read from SceneState but
 * not changed here.
 */
#include "settings/Placement.h"

#include "engine/mod_RGN_UserFunction.h"
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/Pictures.h"
#include "model/Program.h"
#include "runtime/Numeric.h"
#include "runtime/Random.h"

namespace pw {

using namespace mod_RGN_UserFunction;

namespace {

// The right and bottom edges are outside, so a point on the border of two adjoining monitors
// belongs to one of them: with areas 0 to 1920 and 1920 to 3840, x = 1920 is on the second.
bool Contains(const Rect& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The middle of the scene picture, in pixels, for a scene at (x, y) twips.
Point SceneMiddle(double x, double y) {
    return {TwipsToPixelsX(x + PictureWidth(pictures::kScene) / 2.0),
            TwipsToPixelsY(y + PictureHeight(pictures::kScene) / 2.0)};
}

Monitor PrimaryOf(const std::vector<Monitor>& monitors) {
    for (const Monitor& m : monitors)
        if (m.primary) return m;
    return monitors.empty() ? Monitor{} : monitors.front();
}

// The result points into the caller's vector, so it is valid only while that vector lives.
const Monitor* MonitorAt(const std::vector<Monitor>& monitors, Point p) {
    for (const Monitor& m : monitors)
        if (Contains(m.area, p.x, p.y)) return &m;
    return nullptr;
}

// The monitor under p, else the one whose columns hold p (a scene let go above or
// below every monitor), else none.
const Monitor* MonitorBelowOrAt(const std::vector<Monitor>& monitors, Point p) {
    if (const Monitor* m = MonitorAt(monitors, p)) return m;
    for (const Monitor& m : monitors)
        if (p.x >= m.area.left && p.x < m.area.right) return &m;
    return nullptr;
}

}  // namespace

Monitor PrimaryMonitor() { return PrimaryOf(Screen::Monitors()); }

bool OnAMonitor(double x, double y) { return MonitorAt(Screen::Monitors(), SceneMiddle(x, y)) != nullptr; }

Monitor MonitorOf(double x, double y) {
    // Kept in a local because m points into it; the Monitor is returned as a copy for the same
    // reason.
    const std::vector<Monitor> monitors = Screen::Monitors();
    const Monitor* m = MonitorBelowOrAt(monitors, SceneMiddle(x, y));
    return m ? *m : PrimaryOf(monitors);
}

Monitor SceneMonitor() { return MonitorOf(SceneState().SceneX, SceneState().SceneY); }

std::int32_t RestingLine(bool wreath) { return RestingLineOn(SceneMonitor(), wreath); }

// LoadScene compares a saved SceneY with this value for equality, so a changed formula would send
// scenes saved without free placement back to the default place.
std::int32_t RestingLineOn(const Monitor& m, bool wreath) {
    return wreath ? PixelsToTwipsY(m.workArea.top + 8)
                  : PixelsToTwipsY(m.workArea.bottom) - PictureHeight(pictures::kScene);
}

std::int32_t DefaultSceneX() {
    const Monitor m = PrimaryMonitor();
    return ToInt32(double(PixelsToTwipsX(m.area.right)) - PictureWidth(pictures::kScene) - PixelsToTwipsX(180));
}

Point InsideMonitor(double x, double y) {
    const std::vector<Monitor> monitors = Screen::Monitors();
    const Point middle = SceneMiddle(x, y);
    // The monitor nearest the scene's middle, the primary one when they tie.
    const Monitor* best = nullptr;
    long long bestDistance = 0;
    for (const Monitor& m : monitors) {
        // Each distance is 0 while the middle lies within the work area's span. Since right is
        // exclusive, the last column is right - 1: with a work area from 0 to 1920, a middle at
        // 2000 is 81 pixels away.
        const long long dx = std::max({0, m.workArea.left - middle.x, middle.x - (m.workArea.right - 1)});
        const long long dy = std::max({0, m.workArea.top - middle.y, middle.y - (m.workArea.bottom - 1)});
        const long long d = dx * dx + dy * dy;
        if (!best || d < bestDistance || (d == bestDistance && m.primary)) best = &m, bestDistance = d;
    }
    const Rect area = best ? best->workArea : Rect{};
    const double w = PictureWidth(pictures::kScene), h = PictureHeight(pictures::kScene);
    // std::clamp needs an upper bound no lower than its lower one. The std::max ensures that when
    // the picture is wider than the work area, and the scene then sits at the left edge.
    const double left = std::clamp(x, double(PixelsToTwipsX(area.left)),
                                   std::max(double(PixelsToTwipsX(area.left)), PixelsToTwipsX(area.right) - w));
    const double top = std::clamp(y, double(PixelsToTwipsY(area.top)),
                                  std::max(double(PixelsToTwipsY(area.top)), PixelsToTwipsY(area.bottom) - h));
    return {ToInt32(left), ToInt32(top)};
}

Point SameSpotOn(double x, double y, const Monitor& from, const Monitor& to) {
    // An unchanged area returns the place without the rounding below, and an empty one would cause
    // a division by zero.
    if (from.area == to.area || from.area.width() <= 0 || from.area.height() <= 0) return {ToInt32(x), ToInt32(y)};
    const double w = PictureWidth(pictures::kScene), h = PictureHeight(pictures::kScene);
    const auto along = [](double v, double size, int fromStart, int fromLength, int toStart, int toLength, int tpp) {
        // With 15 twips a pixel, a picture 3000 twips wide at x = 12900 has its middle at 14400,
        // half of a 1920-pixel monitor. On a 1280-pixel one, half is 9600, less 1500 gives 8100,
        // or pixel 540.
        const double fraction = (v + size / 2 - double(fromStart) * tpp) / (double(fromLength) * tpp);
        const double pixels = (double(toStart) * tpp + fraction * double(toLength) * tpp - size / 2) / tpp;
        return std::floor(pixels + 0.5) * tpp;
    };
    const int tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    return {ToInt32(along(x, w, from.area.left, from.area.width(), to.area.left, to.area.width(), tx)),
            ToInt32(along(y, h, from.area.top, from.area.height(), to.area.top, to.area.height(), ty))};
}

std::int32_t ToolboxScatterX() {
    return PixelsToTwipsX(10) +
           PixelsToTwipsX(TwipsToPixelsX(Rnd() * (PictureWidth(pictures::kToolbox) - PixelsToTwipsX(30))));
}

std::int32_t ToolboxScatterY() {
    return PixelsToTwipsY(10) +
           PixelsToTwipsY(TwipsToPixelsY(Rnd() * (PictureHeight(pictures::kToolbox) - PixelsToTwipsY(30))));
}

}  // namespace pw
