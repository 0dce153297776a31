#pragma once
// The program's pixels and the window system's. Every window is shown k times larger
// than the program sees it, each program pixel a k x k block of device pixels. The
// program's screen starts at (0,0), the top-left of the virtual screen (the box
// around every monitor), so no monitor it sees has negative coordinates; the system's
// (0,0) may lie elsewhere (Windows: the primary monitor's top-left). Screen
// coordinates are scaled and shifted; window-relative (client) ones are only scaled.
#include <vector>

#include "runtime/Numeric.h"
#include "runtime/Platform.h"

namespace pw::common {

// The k for a display of `dpi` dots per inch: one step each 96, halves up (144 dpi is
// 2, 240 dpi 3), within 1..4. No number the system reports makes it anything else.
int ScaleForDpi(double dpi);

// The k for a compositor's preferred fractional scale, in 120ths (Wayland's
// wp_fractional_scale_v1): the same rule as for a DPI, halves up within 1..4, so that
// a desktop at 1.5 gets k = 2 on every backend (X11 at 144 dpi too). The compositor
// shows the buffer at the scale itself; at k at or above the scale it only shrinks,
// which keeps more of its samples inside one program pixel where it filters.
int ScaleForFractional(int scale120);

// Between the program's screen coordinates and the system's: program point p is
// device point p * k + origin; a device point is in the program pixel it falls in.
struct ScreenMap {
    Point origin{};  // the device point of the program's (0,0)
    int k = 1;       // device pixels per program pixel, each way

    Point toDevice(Point p) const { return Point{p.x * k + origin.x, p.y * k + origin.y}; }
    Point toDesign(Point d) const { return Point{FloorDiv(d.x - origin.x, k), FloorDiv(d.y - origin.y, k)}; }
    Rect toDevice(const Rect& r) const {
        return Rect{r.left * k + origin.x, r.top * k + origin.y, r.right * k + origin.x, r.bottom * k + origin.y};
    }
    // Columns: offset rounded down, size rounded down. Rows: those wholly within the
    // device rectangle, so that what rests on a work area's program edge rests on its
    // device edge where the origin was chosen for it (GridOrigin), and stays on it.
    Rect toDesign(const Rect& d) const {
        const int left = FloorDiv(d.left - origin.x, k);
        const int top = -FloorDiv(origin.y - d.top, k), bottom = FloorDiv(d.bottom - origin.y, k);
        return Rect{left, top, left + d.width() / k, bottom > top ? bottom : top};
    }
    // A device length in whole program pixels.
    int designLength(int deviceLength) const { return FloorDiv(deviceLength, k); }
};

// The device point of the program's (0,0): the virtual screen's top-left, moved down
// by the rows k leaves over below the primary work area, so that the scene's resting
// line is that work area's device edge exactly at every k (not up to k - 1 rows above).
inline Point GridOrigin(const Rect& virtualScreen, int workBottom, int k) {
    const int rest = workBottom - virtualScreen.top - FloorDiv(workBottom - virtualScreen.top, k) * k;
    return Point{virtualScreen.left, virtualScreen.top + rest};
}

// Window-relative rectangles and points: never shifted.
inline Rect ClientToDevice(const Rect& r, int k) { return Rect{r.left * k, r.top * k, r.right * k, r.bottom * k}; }
inline Point ClientToDesign(Point d, int k) { return Point{FloorDiv(d.x, k), FloorDiv(d.y, k)}; }

// The system's monitors (device pixels) as the program sees them.
std::vector<Monitor> DesignMonitors(const std::vector<Monitor>& device, const ScreenMap& map);

}  // namespace pw::common
