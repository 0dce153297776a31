// The flakes: each a small subsurface of one overlay layer surface per output (anchored
// to all four edges, no input, no exclusive zone, transparent), its picture in a buffer
// of its own attached when it changes; a step moves the subsurface, and the moves of a
// tick go out in one commit of the overlay, none while the output is not shown.
#include <algorithm>
#include <cstring>

#include "platform/common/BlockScale.h"
#include "platform/wayland/Backend.h"

namespace pw::wayland {

namespace {

struct SnowBack {
    Impl* m;
    Output* o;
};

// The clear picture the flakes stand on, at the configured size.
void Clear(Impl& m, Output& o) {
    SnowLayer& snow = *o.snow;
    const bool viewport = snow.fraction.viewport != nullptr;
    const int w = viewport ? 1 : snow.width, h = viewport ? 1 : snow.height;
    if (!snow.clear.buffer || snow.clear.width != w || snow.clear.height != h) {
        if (!snow.clear.make(m.shm, w, h)) return;
        std::memset(snow.clear.pixels, 0, snow.clear.bytes);
        wl_surface_attach(snow.surface, snow.clear.buffer, 0, 0);
        wl_surface_damage_buffer(snow.surface, 0, 0, w, h);
    }
    if (viewport) m.setLogicalSize(snow.fraction, snow.width, snow.height);
    snow.moved = true;
}

void SnowConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w, std::uint32_t h) {
    auto* back = static_cast<SnowBack*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    SnowLayer& snow = *back->o->snow;
    snow.configured = true;
    snow.width = static_cast<int>(w), snow.height = static_cast<int>(h);
    Clear(*back->m, *back->o);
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

void NoInput(Impl& m, wl_surface* s) {
    wl_region* none = wl_compositor_create_region(m.compositor);
    wl_surface_set_input_region(s, none);
    wl_region_destroy(none);
}

// Its subsurface and picture go (the subsurface is unmapped at once).
void DropFlake(Impl::Win& w) {
    if (w.flakeViewport) wp_viewport_destroy(w.flakeViewport);
    w.flakeViewport = nullptr;
    if (w.flakeSub) wl_subsurface_destroy(w.flakeSub);
    if (w.flakeSurface) wl_surface_destroy(w.flakeSurface);
    w.flakePicture.drop();
    w.flakeSub = nullptr, w.flakeSurface = nullptr, w.flakeOn = nullptr;
}

}  // namespace

SnowLayer& Impl::snowOf(Output& o) {
    if (!o.snow) {
        auto snow = std::make_unique<SnowLayer>();
        snow->surface = wl_compositor_create_surface(compositor);
        NoInput(*this, snow->surface);
        snow->layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, snow->surface, o.wl,
                                                            ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "pinewick-snow");
        zwlr_layer_surface_v1_add_listener(snow->layer, &kSnow, BackFor(this, &o));
        zwlr_layer_surface_v1_set_anchor(snow->layer,
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(snow->layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(snow->layer, 0);
        addFraction(snow->fraction, snow->surface, o);
        // Without the fractional add-ons, a viewport of its own shows the one clear pixel.
        if (!snow->fraction.viewport && viewporter)
            snow->fraction.viewport = wp_viewporter_get_viewport(viewporter, snow->surface);
        wl_surface_commit(snow->surface);
        o.snow = std::move(snow);
    }
    return *o.snow;
}

void Impl::flakeUpdate(Win& w) {
    const bool want = w.visible && w.w > 0 && w.h > 0 && w.hasImage && !outputs.empty() && subcompositor;
    if (!want) {
        flakeGone(w);
        return;
    }
    const Point at = toLogical({w.x, w.y});
    Output* o = outputFor(Rect{at.x, at.y, at.x + w.w * unit, at.y + w.h * unit});
    if (w.flakeOn != o) flakeGone(w);
    SnowLayer& snow = snowOf(*o);
    const Point rel{at.x - o->area.left, at.y - o->area.top};
    bool commit = false;
    if (!w.flakeSurface) {
        w.flakeSurface = wl_compositor_create_surface(compositor);
        NoInput(*this, w.flakeSurface);
        w.flakeSub = wl_subcompositor_get_subsurface(subcompositor, w.flakeSurface, snow.surface);
        if (viewporter) w.flakeViewport = wp_viewporter_get_viewport(viewporter, w.flakeSurface);
        w.flakeOn = o;
        wl_subsurface_set_position(w.flakeSub, rel.x, rel.y);
        w.flakeAt = rel;
        w.flakeSize = {};
        w.flakeColour = 0;
    }
    // A flake of one colour (as they are) is one pixel of it, shown at the flake's size by
    // the viewport: a new size at a reseed is the viewport's, and no buffer is made.
    const std::uint32_t colour = w.image.pixel(0, 0) | 0xFF000000u;
    bool uniform = w.flakeViewport != nullptr;
    for (int y = 0; y < w.h && uniform; ++y)
        for (int x = 0; x < w.w && uniform; ++x) uniform = (w.image.pixel(x, y) | 0xFF000000u) == colour;
    const int dw = uniform ? 1 : w.w * k, dh = uniform ? 1 : w.h * k;
    const bool newLook = uniform ? colour != w.flakeColour : !w.damage.empty();
    if (newLook || w.flakePicture.width != dw || w.flakePicture.height != dh) {
        // A new picture in a new buffer: the one shown goes (never drawn into again, so the
        // compositor may keep showing it until the new one is committed).
        if (w.flakePicture.make(shm, dw, dh)) {
            const common::PixelBlock out{w.flakePicture.pixels, dw, dh, static_cast<std::size_t>(dw)};
            if (uniform)
                out.row(0)[0] = colour;
            else
                common::ScaleArea(out, {0, 0}, Rect{0, 0, dw, dh}, common::ContentOf(w.image), {0, 0}, k,
                                  w.image.background(), common::PixelForm{0x00FFFFFFu, 0xFF000000u});
            wl_surface_set_buffer_scale(w.flakeSurface, uniform ? 1 : bufferScale);
            wl_surface_attach(w.flakeSurface, w.flakePicture.buffer, 0, 0);
            wl_surface_damage_buffer(w.flakeSurface, 0, 0, dw, dh);
            w.flakeColour = uniform ? colour : 0;
            commit = true;
        }
    }
    w.damage = {};
    const Point size = uniform ? Point{w.w * unit, w.h * unit} : Point{-1, -1};  // -1: no viewport size
    if (w.flakeViewport && size != w.flakeSize) {
        wp_viewport_set_destination(w.flakeViewport, size.x, size.y);
        w.flakeSize = size;
        commit = true;
    }
    if (rel != w.flakeAt) {
        wl_subsurface_set_position(w.flakeSub, rel.x, rel.y);
        w.flakeAt = rel;
        snow.moved = true;
    }
    // A move is the overlay's state, taken with its commit (drawSnow); a new picture is
    // the flake's, and its commit, synchronized, waits for the overlay's as well.
    if (commit) {
        wl_surface_commit(w.flakeSurface);
        snow.moved = true;
    }
}

void Impl::flakeGone(Win& w) {
    if (!w.flakeSurface) return;
    if (w.flakeOn && w.flakeOn->snow) w.flakeOn->snow->moved = true;
    DropFlake(w);
}

void Impl::drawSnow(Output& o) {
    if (!o.snow) return;
    SnowLayer& snow = *o.snow;
    if (!snow.configured || !snow.moved || firingTimers) return;
    if (o.shown.hidden(nowMs())) return;  // not shown: the moves go out when it is
    snow.moved = false;
    commitOn(o, snow.surface);
}

void Impl::dropSnow(Output& o) {
    if (!o.snow) return;
    for (auto& [id, w] : windows) {
        if (w.flakeOn == &o) DropFlake(w);
    }
    o.shown.forget(o.snow->surface);
    o.snow->fraction.drop();
    zwlr_layer_surface_v1_destroy(o.snow->layer);
    wl_surface_destroy(o.snow->surface);
    o.snow.reset();
}

}  // namespace pw::wayland
