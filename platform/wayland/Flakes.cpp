// The flakes: not surfaces of their own but rectangles drawn into one overlay layer
// surface per output (anchored to all four edges, no input, no exclusive zone), each
// tick redrawing and damaging only the rectangles flakes left and entered, in one
// commit once the tick's steps have all run; nothing while the output is not shown.
#include <algorithm>

#include "platform/common/BlockScale.h"
#include "platform/wayland/Backend.h"

namespace pw::wayland {

namespace {

constexpr std::size_t kMostRects = 64;  // more rectangles than this: their bounding box

void Collapse(std::vector<Rect>& rects) {
    if (rects.size() <= kMostRects) return;
    Rect all{};
    for (const Rect& r : rects) all = BoundingUnion(all, r);
    rects.assign(1, all);
}

struct SnowBack {
    Impl* m;
    Output* o;
};

void SnowConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w, std::uint32_t h) {
    auto* back = static_cast<SnowBack*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    SnowLayer& snow = *back->o->snow;
    snow.configured = true;
    const int dw = static_cast<int>(w) * snow.scale, dh = static_cast<int>(h) * snow.scale;
    if (dw != snow.width || dh != snow.height) {
        snow.width = dw, snow.height = dh;
        const Rect all{0, 0, dw, dh};
        snow.stale[0].assign(1, all), snow.stale[1].assign(1, all), snow.damage.assign(1, all);
    }
    back->m->drawSnow(*back->o);
}
void SnowClosed(void*, zwlr_layer_surface_v1*) {}
const zwlr_layer_surface_v1_listener kSnow{SnowConfigure, SnowClosed};

// The listeners' data, one per output that ever had snow (outputs do not move in memory).
std::vector<std::unique_ptr<SnowBack>> g_backs;

SnowBack* BackFor(Impl* m, Output* o) {
    for (auto& b : g_backs) {
        if (b->m == m && b->o == o) return b.get();
    }
    g_backs.push_back(std::make_unique<SnowBack>(SnowBack{m, o}));
    return g_backs.back().get();
}

}  // namespace

void Impl::snowDamage(Output& o, const Rect& r) {
    if (r.empty()) return;
    if (!o.snow) {
        auto snow = std::make_unique<SnowLayer>();
        snow->scale = bufferScale;
        snow->surface = wl_compositor_create_surface(compositor);
        wl_region* none = wl_compositor_create_region(compositor);
        wl_surface_set_input_region(snow->surface, none);
        wl_region_destroy(none);
        snow->layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, snow->surface, o.wl,
                                                            ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "pinewick-snow");
        addFraction(snow->fraction, snow->surface, o);
        setScaleOf(snow->surface, snow->fraction);
        zwlr_layer_surface_v1_add_listener(snow->layer, &kSnow, BackFor(this, &o));
        zwlr_layer_surface_v1_set_anchor(snow->layer,
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(snow->layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(snow->layer, 0);
        wl_surface_commit(snow->surface);
        o.snow = std::move(snow);
    }
    SnowLayer& snow = *o.snow;
    for (auto& list : snow.stale) {
        list.push_back(r);
        Collapse(list);
    }
    snow.damage.push_back(r);
    Collapse(snow.damage);
}

void Impl::flakeUpdate(Win& w) {
    const bool want = w.visible && w.w > 0 && w.h > 0 && w.hasImage && !outputs.empty();
    Output* o = nullptr;
    Rect r{};
    if (want) {
        const Point at = toLogical({w.x, w.y});
        o = outputFor(Rect{at.x, at.y, at.x + w.w * unit, at.y + w.h * unit});
        const int s = bufferScale;
        r = Rect{(at.x - o->area.left) * s, (at.y - o->area.top) * s, (at.x - o->area.left) * s + w.w * k,
                 (at.y - o->area.top) * s + w.h * k};
    }
    Output* before = w.flakeOn;
    if (before) snowDamage(*before, w.flakeRect);
    w.flakeOn = o, w.flakeRect = r;
    if (o) snowDamage(*o, r);
    // Drawn before the loop waits: all the flakes' steps of a tick in one commit.
}

void Impl::flakeGone(Win& w) {
    Output* before = w.flakeOn;
    if (!before) return;
    snowDamage(*before, w.flakeRect);
    w.flakeOn = nullptr, w.flakeRect = {};
    // Drawn without it: the window is still in the books until the caller erases it.
    w.visible = false;
}

void Impl::drawSnow(Output& o) {
    if (!o.snow) return;
    SnowLayer& snow = *o.snow;
    if (!snow.configured || snow.damage.empty() || snow.width <= 0 || firingTimers) return;
    if (o.shown.hidden(nowMs())) return;  // not shown: drawn when it is
    ShmBuffer* buf = snow.buffers.take(shm, snow.width, snow.height);
    if (!buf) return;
    const int index = buf == &snow.buffers.b[0] ? 0 : 1;
    std::vector<Rect>& stale = snow.stale[index];
    if (!buf->stale.empty()) stale.assign(1, Rect{0, 0, snow.width, snow.height});  // a new buffer
    const common::PixelBlock out{buf->pixels, snow.width, snow.height, static_cast<std::size_t>(snow.width)};
    const common::PixelForm opaque{0x00FFFFFFu, 0xFF000000u};
    const Rect all{0, 0, snow.width, snow.height};
    for (const Rect& one : stale) {
        const Rect r = Intersect(one, all);
        if (r.empty()) continue;
        for (int y = r.top; y < r.bottom; ++y) std::fill(out.row(y) + r.left, out.row(y) + r.right, 0u);
        for (auto& [id, w] : windows) {
            if (w.flakeOn != &o || !w.visible) continue;
            const Rect part = Intersect(w.flakeRect, r);
            if (part.empty()) continue;
            common::ScaleArea(out, {0, 0}, part, common::ContentOf(w.image), {-w.flakeRect.left, -w.flakeRect.top}, k,
                              w.image.background(), opaque);
        }
    }
    stale.clear();
    buf->stale = {};
    setLogicalSize(snow.fraction, snow.width / snow.scale, snow.height / snow.scale);
    wl_surface_attach(snow.surface, buf->buffer, 0, 0);
    for (const Rect& one : snow.damage) {
        const Rect r = Intersect(one, all);
        if (!r.empty()) wl_surface_damage_buffer(snow.surface, r.left, r.top, r.width(), r.height());
    }
    snow.damage.clear();
    buf->busy = true;
    commitOn(o, snow.surface);
}

void Impl::dropSnow(Output& o) {
    if (!o.snow) return;
    o.shown.forget(o.snow->surface);
    o.snow->fraction.drop();
    zwlr_layer_surface_v1_destroy(o.snow->layer);
    wl_surface_destroy(o.snow->surface);
    o.snow.reset();
    for (auto& [id, w] : windows) {
        if (w.flakeOn == &o) w.flakeOn = nullptr, w.flakeRect = {};
    }
}

}  // namespace pw::wayland
