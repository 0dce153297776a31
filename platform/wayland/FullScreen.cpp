/*
 * Turns a list of other programs' windows and the outputs' areas into the sorted set of areas that
 * full-screen windows fill. Each window passes Shown first, then picks outputs by the compositor's
 * indices, by coverage or by largest overlap, and the add lambda drops what is out of range, empty
 * or already there.
 */
#include "platform/wayland/FullScreen.h"

#include <algorithm>
#include <tuple>

#include "platform/common/WorkArea.h"

namespace pw::wayland {

namespace {

// A missing list on either side counts as shown, so a window is hidden only when both lists are
// known and share no entry.
bool Shown(const ForeignWindow& w, const std::vector<std::string>& shownDesktops) {
    if (w.allDesktops || w.desktops.empty() || shownDesktops.empty()) return true;
    for (const std::string& d : w.desktops)
        if (std::find(shownDesktops.begin(), shownDesktops.end(), d) != shownDesktops.end()) return true;
    return false;
}

}  // namespace

std::vector<Rect> FullScreenOutputs(const std::vector<ForeignWindow>& windows, const std::vector<Rect>& outputs,
                                    const std::vector<std::string>& shownDesktops) {
    std::vector<Rect> areas;
    const auto add = [&](int i) {
        if (i < 0 || i >= static_cast<int>(outputs.size()) || outputs[i].empty()) return;
        if (std::find(areas.begin(), areas.end(), outputs[i]) == areas.end()) areas.push_back(outputs[i]);
    };
    for (const ForeignWindow& w : windows) {
        if (!w.fullscreen || w.minimized || !Shown(w, shownDesktops)) continue;
        if (!w.outputs.empty()) {
            for (int i : w.outputs) add(i);
            continue;
        }
        if (w.geometry.empty()) continue;
        bool covers = false;
        int most = -1;
        // Starting at 0 with a strict comparison leaves most at -1 when nothing overlaps, and add
        // ignores that; on a tie the earlier output wins.
        long mostArea = 0;
        for (int i = 0; i < static_cast<int>(outputs.size()); ++i) {
            if (outputs[i].empty()) continue;
            if (common::Covers(w.geometry, outputs[i])) {
                add(i);
                covers = true;
            }
            const Rect overlap = Intersect(w.geometry, outputs[i]);
            const long area = overlap.empty() ? 0 : long(overlap.width()) * overlap.height();
            if (area > mostArea) mostArea = area, most = i;
        }
        if (!covers) add(most);
    }
    std::sort(areas.begin(), areas.end(), [](const Rect& p, const Rect& q) {
        return std::tie(p.top, p.left, p.bottom, p.right) < std::tie(q.top, q.left, q.bottom, q.right);
    });
    return areas;
}

}  // namespace pw::wayland
