// Small changes that come back (the lights: lit, unlit, lit again) as patches: each
// look a group of changed pixels has had is a subsurface of the window's surface, its
// buffer attached once; the look wanted is stacked above the window's surface, the rest
// below it, so a look seen before costs a change of order and no buffer: the compositor
// has nothing to release and sends nothing back. What a patch cannot show (a large
// change, a group across patches, a fifth look) goes to the window's own buffer, and the
// patches it touches go.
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

Look::~Look() {
    if (sub) wl_subsurface_destroy(sub);  // unmapped at once
    if (surface) wl_surface_destroy(surface);
}

bool Impl::patchable(Win& w, const Surface& now, const Rect& changed, std::vector<Rect>& groups) {
    groups.clear();
    if (!subcompositor || !w.layer || !w.configured || w.ghost || w.noInput || w.dragging ||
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
    const Rect all{0, 0, box.width() * k, box.height() * k};
    for (const Rect& g : groups) {
        Patch* p = nullptr;
        for (const auto& one : w.patches)
            if (Inside(g, one->rect)) p = one.get();
        if (!p) {
            // Two groups of this change may share a new patch: the first made it.
            w.patches.push_back(std::make_unique<Patch>());
            p = w.patches.back().get();
            p->rect = g;
        }
        // The patch's look now, as the window's buffer would have it.
        const Rect device = toBuffer(w, p->rect);
        const int dw = device.width(), dh = device.height();
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
        paint(w, common::PixelBlock{pixels.data(), dw, dh, static_cast<std::size_t>(dw)}, {device.left, device.top},
              device);
        int index = 0;
        while (index < static_cast<int>(p->looks.size()) && p->looks[static_cast<std::size_t>(index)]->pixels != pixels)
            ++index;
        if (index == static_cast<int>(p->looks.size())) {
            auto look = std::make_unique<Look>();
            if (p->looks.size() == kMostLooks || !look->buffer.make(shm, dw, dh)) {
                dropPatches(w, p->rect);  // the window's buffer shows it from now on
                continue;
            }
            std::copy(pixels.begin(), pixels.end(), look->buffer.pixels);
            look->pixels = std::move(pixels);
            look->surface = wl_compositor_create_surface(compositor);
            wl_region* none = wl_compositor_create_region(compositor);
            wl_surface_set_input_region(look->surface, none);  // presses go to the window under it
            wl_region_destroy(none);
            wl_surface_set_buffer_scale(look->surface, bufferScale);
            look->sub = wl_subcompositor_get_subsurface(subcompositor, look->surface, w.surface);
            wl_subsurface_set_position(look->sub, (p->rect.left - box.left) * unit, (p->rect.top - box.top) * unit);
            wl_surface_attach(look->surface, look->buffer.buffer, 0, 0);
            wl_surface_damage_buffer(look->surface, 0, 0, dw, dh);
            look->buffer.busy = true;
            wl_surface_commit(look->surface);  // synchronized: shown with the window's commit
            p->looks.push_back(std::move(look));
            p->shown = -1;  // a new subsurface is above the window: it is the one shown
        } else if (index != p->shown) {
            if (p->shown >= 0) wl_subsurface_place_below(p->looks[static_cast<std::size_t>(p->shown)]->sub, w.surface);
            wl_subsurface_place_above(p->looks[static_cast<std::size_t>(index)]->sub, w.surface);
        } else {
            continue;
        }
        // The order is the window's state: its commit takes it, and its damage has sway
        // repaint the place.
        const Rect d = Intersect(device, all);
        wl_surface_damage_buffer(w.surface, d.left, d.top, d.width(), d.height());
        p->shown = index;
        w.recommit = true;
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
        it = w.patches.erase(it);  // their subsurfaces go at once
    }
}

}  // namespace pw::wayland
