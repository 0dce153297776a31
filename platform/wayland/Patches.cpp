// Small changes that come back (the lights: lit, unlit, lit again) as patches: a
// subsurface of the window's surface per group of changed pixels, holding every look
// the group has had; a look seen before is shown by the patch's viewport alone, with
// no buffer attached, so the compositor has nothing to release and sends nothing back.
// What a patch cannot show (a large change, a group across patches, a fifth look) goes
// to the window's own buffer, and the patches it touches go.
#include <algorithm>

#include "platform/wayland/Backend.h"

namespace pw::wayland {

namespace {

constexpr std::size_t kMostLooks = 4;
constexpr std::size_t kMostPatches = 32;
constexpr int kMostSide = 8;           // program pixels: a patch is for small things (a light is 6)
constexpr int kMostChanged = 64 * 64;  // a change larger than this is the window's buffer's

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool Touch(const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The boxes of the 4-connected groups of set cells of a w x h mask, boxes that touch
// merged (two lights side by side make one patch only if their pixels meet).
std::vector<Rect> Groups(std::vector<char>& mask, int w, int h, Point origin) {
    std::vector<Rect> boxes;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (!mask[static_cast<std::size_t>(start)]) continue;
        Rect box{start % w, start / w, start % w + 1, start / w + 1};
        stack.assign(1, start);
        mask[static_cast<std::size_t>(start)] = 0;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            box = BoundingUnion(box, Rect{x, y, x + 1, y + 1});
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
                const std::size_t i = static_cast<std::size_t>(n[1] * w + n[0]);
                if (mask[i]) mask[i] = 0, stack.push_back(n[1] * w + n[0]);
            }
        }
        boxes.push_back(Rect{box.left + origin.x, box.top + origin.y, box.right + origin.x, box.bottom + origin.y});
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < boxes.size() && !merged; ++j)
                if (Touch(boxes[i], boxes[j])) {
                    boxes[i] = BoundingUnion(boxes[i], boxes[j]);
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
    }
    return boxes;
}

}  // namespace

void Patch::drop() {
    if (viewport) wp_viewport_destroy(viewport);
    if (sub) wl_subsurface_destroy(sub);  // unmapped at once
    if (surface) wl_surface_destroy(surface);
    looks.drop();
    viewport = nullptr, sub = nullptr, surface = nullptr;
    seen.clear();
    shown = -1;
}

bool Impl::patchable(Win& w, const Surface& now, const Rect& changed, std::vector<Rect>& groups) {
    groups.clear();
    if (!viewporter || !subcompositor || !w.layer || !w.configured || w.ghost || w.noInput || w.dragging ||
        w.kind != WindowKind::Canvas)
        return false;
    const Rect r = Intersect(changed, boxOf(w));
    if (r.empty() || r.width() * r.height() > kMostChanged) return false;
    std::vector<char> mask(static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height()));
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            mask[static_cast<std::size_t>((y - r.top) * r.width() + (x - r.left))] =
                now.pixel(x, y) != w.image.pixel(x, y);
    std::size_t room = kMostPatches - std::min(kMostPatches, w.patches.size());
    for (const Rect& g : Groups(mask, r.width(), r.height(), {r.left, r.top})) {
        bool within = false, across = false;
        for (const auto& p : w.patches) {
            within = within || Inside(g, p->rect);
            across = across || (!Inside(g, p->rect) && !Intersect(g, p->rect).empty());
        }
        if (across) return false;
        if (!within) {
            if (g.width() > kMostSide || g.height() > kMostSide || room == 0) return false;
            --room;
        }
        groups.push_back(g);
    }
    return true;
}

void Impl::showPatches(Win& w, const std::vector<Rect>& groups) {
    const Rect box = boxOf(w);
    for (const Rect& g : groups) {
        Patch* p = nullptr;
        for (const auto& one : w.patches)
            if (Inside(g, one->rect)) p = one.get();
        if (!p) {
            // Two groups of this change may share a new patch: the first made it.
            w.patches.push_back(std::make_unique<Patch>());
            p = w.patches.back().get();
            p->rect = g;
            p->surface = wl_compositor_create_surface(compositor);
            wl_region* none = wl_compositor_create_region(compositor);
            wl_surface_set_input_region(p->surface, none);  // presses go to the window below it
            wl_region_destroy(none);
            p->sub = wl_subcompositor_get_subsurface(subcompositor, p->surface, w.surface);
            wl_subsurface_set_position(p->sub, (g.left - box.left) * unit, (g.top - box.top) * unit);
            p->viewport = wp_viewporter_get_viewport(viewporter, p->surface);
            wp_viewport_set_destination(p->viewport, g.width() * unit, g.height() * unit);
        }
        // The patch's look now, as the window's buffer would have it.
        const Rect device = toBuffer(w, p->rect);
        const int dw = device.width(), dh = device.height();
        std::vector<std::uint32_t> look(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
        paint(w, common::PixelBlock{look.data(), dw, dh, static_cast<std::size_t>(dw)}, {device.left, device.top},
              device);
        std::size_t index = std::find(p->seen.begin(), p->seen.end(), look) - p->seen.begin();
        if (index == p->seen.size()) {
            if (p->seen.size() == kMostLooks || !p->looks.make(shm, dw, dh * static_cast<int>(kMostLooks))) {
                dropPatches(w, p->rect);  // the window's buffer shows it from now on
                continue;
            }
            // A new buffer with every look (the one shown goes, never drawn into again).
            p->seen.push_back(std::move(look));
            for (std::size_t i = 0; i < p->seen.size(); ++i)
                std::copy(p->seen[i].begin(), p->seen[i].end(),
                          p->looks.pixels + i * static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
            wl_surface_attach(p->surface, p->looks.buffer, 0, 0);
            wl_surface_damage_buffer(p->surface, 0, 0, dw, dh * static_cast<int>(kMostLooks));
            p->looks.busy = true;
            p->shown = -1;
        }
        if (static_cast<int>(index) != p->shown) {
            wp_viewport_set_source(p->viewport, wl_fixed_from_int(0), wl_fixed_from_int(static_cast<int>(index) * dh),
                                   wl_fixed_from_int(dw), wl_fixed_from_int(dh));
            p->shown = static_cast<int>(index);
            wl_surface_commit(p->surface);  // synchronized: shown with the window's commit
            w.recommit = true;
        }
    }
}

void Impl::dropPatches(Win& w, const Rect& where) {
    const Rect box = boxOf(w);
    const Rect all{0, 0, box.width() * k, box.height() * k};
    for (auto it = w.patches.begin(); it != w.patches.end();) {
        if (!where.empty() && Intersect((*it)->rect, where).empty()) {
            ++it;
            continue;
        }
        const Rect device = Intersect(toBuffer(w, (*it)->rect), all);
        w.damage = BoundingUnion(w.damage, device);
        w.buffers.changed(device);
        it = w.patches.erase(it);
    }
}

}  // namespace pw::wayland
