/*
 * Turns the raw numbers of window properties into the usable part of each monitor. WindowStruts
 * makes one window's numbers into rectangles along the screen's edges, and DesktopWorkArea picks
 * one desktop's rectangle as the fallback. MonitorWorkAreas takes both results and trims each
 * monitor by the struts, or by the fallback when there is no strut list. Incoming values are
 * clamped to the screen as long before they become int. The functions keep no state.
 */
#include "platform/common/WorkArea.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace pw::common {

namespace {

// Clamps before narrowing: a long beyond int's range would otherwise change its value in the cast.
int Within(long v, int from, int to) { return static_cast<int>(std::clamp<long>(v, from, to)); }

// a + b without overflow: a sum past the range of long stays at its edge.
long AddSaturated(long a, long b) {
    // The subtraction cannot overflow, since b is positive here and negative in the next test.
    if (b > 0 && a > LONG_MAX - b) return LONG_MAX;
    if (b < 0 && a < LONG_MIN - b) return LONG_MIN;
    return a + b;
}

}  // namespace

std::optional<std::vector<Strut>> WindowStruts(std::span<const long> partial, std::span<const long> plain, int width,
                                               int height) {
    // Four depths (left, right, top, bottom), then a first and last position for each in the same
    // order.
    std::vector<long> v;
    if (partial.size() >= 12) {
        v.assign(partial.begin(), partial.begin() + 12);
    } else if (plain.size() >= 4) {
        // The last positions are inclusive, hence the - 1: a strut without a stretch covers its
        // whole edge.
        v = {plain[0], plain[1], plain[2], plain[3], 0, height - 1, 0, height - 1, 0, width - 1, 0, width - 1};
    } else {
        return std::nullopt;
    }
    // Makes an inclusive stretch half-open: on a height of 1080, 0 to 1079 becomes 0 to 1080. A
    // negative last position clamps to -1 and ends at 0.
    const auto span = [](long from, long to, int limit) {
        return std::pair<int, int>(Within(from, 0, limit), Within(to, -1, limit - 1) + 1);
    };
    const int left = Within(v[0], 0, width), right = Within(v[1], 0, width), top = Within(v[2], 0, height),
              bottom = Within(v[3], 0, height);
    const auto [leftFrom, leftTo] = span(v[4], v[5], height);
    const auto [rightFrom, rightTo] = span(v[6], v[7], height);
    const auto [topFrom, topTo] = span(v[8], v[9], width);
    const auto [bottomFrom, bottomTo] = span(v[10], v[11], width);
    std::vector<Strut> struts;
    const auto add = [&](const Rect& r, Strut::Side side) {
        if (!r.empty()) struts.push_back({r, side});
    };
    if (left > 0) add({0, leftFrom, left, leftTo}, Strut::Left);
    if (right > 0) add({width - right, rightFrom, width, rightTo}, Strut::Right);
    if (top > 0) add({topFrom, 0, topTo, top}, Strut::Top);
    if (bottom > 0) add({bottomFrom, height - bottom, bottomTo, height}, Strut::Bottom);
    return struts;
}

Rect DesktopWorkArea(std::span<const long> workarea, std::span<const long> currentDesktop, int width, int height) {
    const std::size_t desktops = workarea.size() / 4;
    std::size_t at = 0;
    // The sign is tested before the cast, as a negative long would become a huge unsigned index.
    // Being below the number of whole groups of four keeps at + 3 inside the span.
    if (!currentDesktop.empty() && currentDesktop[0] > 0 && static_cast<unsigned long>(currentDesktop[0]) < desktops)
        at = static_cast<std::size_t>(currentDesktop[0]) * 4;
    if (desktops == 0 || workarea[at + 2] <= 0 || workarea[at + 3] <= 0) return Rect{};
    // Position and size are added before clamping: 100 + 1800 on a width of 1920 gives a right
    // edge of 1900.
    return Rect{Within(workarea[at], 0, width), Within(workarea[at + 1], 0, height),
                Within(AddSaturated(workarea[at], workarea[at + 2]), 0, width),
                Within(AddSaturated(workarea[at + 1], workarea[at + 3]), 0, height)};
}

std::vector<Monitor> MonitorWorkAreas(const std::vector<Rect>& monitors, std::size_t primary,
                                      const std::optional<std::vector<Strut>>& struts, const Rect& desktopArea) {
    std::vector<Monitor> out;
    out.reserve(monitors.size());
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Rect& m = monitors[i];
        Rect work = m;
        // An engaged but empty list still counts: monitors then stay whole and desktopArea is not
        // consulted.
        if (struts) {
            for (const Strut& s : *struts) {
                // A strut cuts only the monitors it overlaps: one along the bottom over columns 0
                // to 1920 leaves a monitor starting at column 1920 alone.
                if (Intersect(s.r, m).empty()) continue;
                switch (s.side) {
                    case Strut::Left:
                        // Docks on the same edge do not add up, the deepest wins: right edges at
                        // 30 and 50 leave the work area starting at 50.
                        work.left = std::max(work.left, s.r.right);
                        break;
                    case Strut::Right:
                        work.right = std::min(work.right, s.r.left);
                        break;
                    case Strut::Top:
                        work.top = std::max(work.top, s.r.bottom);
                        break;
                    case Strut::Bottom:
                        work.bottom = std::min(work.bottom, s.r.top);
                        break;
                }
            }
        } else if (!desktopArea.empty()) {
            work = Intersect(m, desktopArea);
        }
        if (work.empty()) work = m;
        out.push_back(Monitor{m, work, i == primary});
    }
    return out;
}

bool Covers(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

bool SameMonitors(const std::vector<Monitor>& a, const std::vector<Monitor>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].area != b[i].area || a[i].workArea != b[i].workArea || a[i].primary != b[i].primary) return false;
    return true;
}

}  // namespace pw::common
