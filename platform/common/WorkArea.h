#pragma once
// Work areas from what the desktop publishes: docks' struts (_NET_WM_STRUT_PARTIAL,
// _NET_WM_STRUT), else the desktop's _NET_WORKAREA, cut from each monitor. Any client
// may publish any numbers: each is kept within the screen before it is used.
#include <optional>
#include <span>
#include <vector>

#include "runtime/Platform.h"

namespace pw::common {

// How much of one screen edge a dock keeps, over which stretch of it.
struct Strut {
    enum Side { Left, Right, Top, Bottom };
    Rect r;  // the kept stretch, in the screen
    Side side = Left;
    friend bool operator==(const Strut&, const Strut&) = default;
};

// One window's struts on a screen of width x height: from the 12 values of
// _NET_WM_STRUT_PARTIAL, else (fewer than 12) the 4 of _NET_WM_STRUT, each over its
// whole edge; nullopt when it publishes neither. Edges it keeps nothing of (or over no stretch) give no strut.
std::optional<std::vector<Strut>> WindowStruts(std::span<const long> partial, std::span<const long> plain, int width,
                                               int height);

// The current desktop's rectangle of _NET_WORKAREA (4 values a desktop), within the
// screen; the first desktop's when the current one (_NET_CURRENT_DESKTOP) is missing
// or out of range; empty when there is none or it has no size.
Rect DesktopWorkArea(std::span<const long> workarea, std::span<const long> currentDesktop, int width, int height);

// Each monitor with its work area: what the struts touching it leave of it when any
// window publishes struts (struts not nullopt), else its part of the desktop's work
// area (when not empty); the monitor itself when nothing is left. Monitor `primary` is
// the primary one.
std::vector<Monitor> MonitorWorkAreas(const std::vector<Rect>& monitors, std::size_t primary,
                                      const std::optional<std::vector<Strut>>& struts, const Rect& desktopArea);

// True when `outer` covers every pixel of `inner` (a window filling its monitor).
bool Covers(const Rect& outer, const Rect& inner);
// The same monitors, work areas and primary, in the same order.
bool SameMonitors(const std::vector<Monitor>& a, const std::vector<Monitor>& b);

}  // namespace pw::common
