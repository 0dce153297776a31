// The outputs (wl_output, xdg_output: logical place and size, scale, name), added and
// removed live; each output's usable area from a surface the compositor sizes to it
// (anchored to all four edges, exclusive zone 0, never drawn); the scale k and the
// program's screen; full-screen toplevels of others (wlroots' foreign toplevel
// management, or KDE's window management).
#include <algorithm>
#include <string>

#include "platform/wayland/Backend.h"
#include "platform/wayland/FullScreen.h"
#include "platform/wayland/WaylandPlatform.h"

namespace pw::wayland {

namespace {

// --- wl_output -------------------------------------------------------------------------

struct OutputBack {
    // The data of three listeners: the wl_output's, the xdg_output's and the work-area surface's.
    // The last two find it through the wl_output's user data, so it must stay set there. Both
    // pointers are borrowed.
    Impl* m;
    Output* o;
};

void Geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
              const char*, const char*, std::int32_t) {
    // Used by outputDone as the output's place as long as xdg_output has told none.
    static_cast<OutputBack*>(data)->o->position = {x, y};
}
void Mode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h, std::int32_t) {
    // A compositor may list several modes; the current one alone gives the size, in device pixels.
    if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<OutputBack*>(data)->o->mode = {w, h};
}
void Done(void* data, wl_output*) {
    auto* back = static_cast<OutputBack*>(data);
    // Done closes a batch of the events above, so the values are used together and not half
    // changed.
    back->m->outputDone(*back->o);
}
void OutputScale(void* data, wl_output*, std::int32_t factor) {
    // At least 1, since outputDone divides by it: a factor of 0 becomes 1, and 7 becomes 4.
    static_cast<OutputBack*>(data)->o->scale = std::clamp(factor, 1, 4);
}
void Name(void* data, wl_output*, const char* name) {
    // Fills an empty name only, while XdgName overwrites, so the xdg_output's name wins whichever
    // of the two comes first.
    if (static_cast<OutputBack*>(data)->o->name.empty()) static_cast<OutputBack*>(data)->o->name = name;
}
void Description(void*, wl_output*, const char*) {}
const wl_output_listener kOutput{Geometry, Mode, Done, OutputScale, Name, Description};

// Place and size come as separate events, so each handler keeps the other's half. An area of 0,0
// to 1920,1080 told the place 1920,0 becomes 1920,0 to 3840,1080. From then on `logical` stops
// outputDone from working the area out of the mode.
void XdgPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    Output* o = static_cast<OutputBack*>(data)->o;
    o->area = Rect{x, y, x + o->area.width(), y + o->area.height()};
    o->logical = true;
}
void XdgSize(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
    Output* o = static_cast<OutputBack*>(data)->o;
    o->area = Rect{o->area.left, o->area.top, o->area.left + w, o->area.top + h};
    o->logical = true;
}
void XdgDone(void* data, zxdg_output_v1*) {
    auto* back = static_cast<OutputBack*>(data);
    // Just a flag: deliverChanges recomputes once for however many outputs changed. From version 3
    // of xdg_output on, the wl_output's done takes the place of this event, and outputDone sets
    // the same flag.
    back->m->screenDirty = true;
}
void XdgName(void* data, zxdg_output_v1*, const char* name) { static_cast<OutputBack*>(data)->o->name = name; }
void XdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutput{XdgPosition, XdgSize, XdgDone, XdgName, XdgDescription};

// --- the work-area surface ---------------------------------------------------------------

void ProbeConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t w, std::uint32_t h) {
    auto* back = static_cast<OutputBack*>(data);
    // The layer-shell protocol wants each configure acknowledged by its serial, even though no
    // buffer follows here.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    Output& o = *back->o;
    // The compositor tells the usable area's size, not where it lies: what panels keep
    // is taken to be below and to the right (where the desktops put their task bars),
    // so the resting line is the bottom of what is left.
    const Rect work{0, 0, static_cast<int>(w), static_cast<int>(h)};
    // On a 1920x1080 output with a panel of 40 the compositor gives 1920x1040, kept as 0,0 to
    // 1920,1040; WorkOf moves it to the output's place. A configure that repeats the size changes
    // nothing and costs no recompute.
    if (work != o.work) {
        o.work = work;
        back->m->screenDirty = true;
    }
}
void ProbeClosed(void*, zwlr_layer_surface_v1*) {}
const zwlr_layer_surface_v1_listener kProbe{ProbeConfigure, ProbeClosed};

// --- fractional scale ---------------------------------------------------------------------

void PreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    // The data is the Fraction itself, so it must not move in memory while its listener is in use.
    const Fraction& f = *static_cast<Fraction*>(data);
    // A surface that has not had its size set through setLogicalSize has no say in its output's
    // scale yet.
    if (!f.shown || !f.output) return;
    Output& o = *f.output;
    // The protocol counts in 120ths: 120 is a scale of 1, 180 is 1.5. The cap is applied while the
    // value is still unsigned, so a huge one cannot turn negative in the int.
    const int s = scale > 100000 ? 100000 : static_cast<int>(scale);
    if (s != o.preferred120) {
        o.preferred120 = s;
        // The new scale takes effect in recompute, which reads it through kOf; nothing is redrawn
        // inside this handler.
        if (o.owner) o.owner->screenDirty = true;
    }
}
const wp_fractional_scale_v1_listener kFraction{PreferredScale};

}  // namespace

// Ties a surface to an output for fractional scaling. Dropping what `f` held first makes it fit
// for use again with another surface or output. Where the compositor lacks support, `f` stays
// without a viewport, and setScaleOf falls back on the whole buffer scale.
void Impl::addFraction(Fraction& f, wl_surface* s, Output& o) {
    f.drop();
    if (!fractional()) return;
    f.output = &o;
    f.viewport = wp_viewporter_get_viewport(viewporter, s);
    f.scale = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScales, s);
    wp_fractional_scale_v1_add_listener(f.scale, &kFraction, &f);
}

void Impl::setScaleOf(wl_surface* s, const Fraction& f) {
    // With a viewport the buffer scale stays 1, as the protocol asks.
    if (!f.viewport) wl_surface_set_buffer_scale(s, bufferScale);
}

void Impl::setLogicalSize(Fraction& f, int w, int h) {
    // Set before the early return, so it counts also without a viewport or with an unchanged size.
    f.shown = true;  // a buffer goes with it
    // A size of 0 or below is left out because wp_viewport raises a protocol error for it. An
    // unchanged size is not sent again.
    if (!f.viewport || w <= 0 || h <= 0 || (w == f.width && h == f.height)) return;
    wp_viewport_set_destination(f.viewport, w, h);
    f.width = w, f.height = h;
}

// The fractional preference, once told, goes before wl_output's whole factor; 0 means that none
// has come.
int Impl::kOf(const Output& o) const {
    return o.preferred120 > 0 ? common::ScaleForFractional(o.preferred120) : o.scale;
}

// The new output is an empty record until its events come, so its area stays empty and primary()
// and monitors() pass over it. Output objects sit on the heap, which keeps the pointer in
// OutputBack good when the vector grows.
void Impl::addOutput(std::uint32_t global, std::uint32_t version) {
    auto o = std::make_unique<Output>();
    o->owner = this;
    o->global = global;
    o->wl = static_cast<wl_output*>(wl_registry_bind(registry, global, &wl_output_interface, std::min(version, 4u)));
    auto* back = new OutputBack{this, o.get()};  // lives as long as the output: freed in removeOutput
    wl_output_add_listener(o->wl, &kOutput, back);
    outputs.push_back(std::move(o));
}

// Takes an output apart in order of dependence: what is shown on it, the objects made from it, the
// wl_output, the windows, and last the record. A number that no output has, as for other kinds of
// global, returns early.
void Impl::removeOutput(std::uint32_t global) {
    auto it = std::find_if(outputs.begin(), outputs.end(), [&](const auto& o) { return o->global == global; });
    if (it == outputs.end()) return;
    Output* gone = it->get();
    // Read while the wl_output still exists, since its user data is the one place that holds this
    // pointer.
    auto* back = static_cast<OutputBack*>(wl_proxy_get_user_data(reinterpret_cast<wl_proxy*>(gone->wl)));
    dropSnow(*gone);
    // A frame callback still on its way would otherwise arrive for an output that is gone.
    if (gone->shown.frame) wl_callback_destroy(gone->shown.frame);
    gone->shown.frame = nullptr;
    // The layer role goes before the surface that carries it.
    if (gone->probeLayer) zwlr_layer_surface_v1_destroy(gone->probeLayer);
    if (gone->probe) wl_surface_destroy(gone->probe);
    if (gone->xdg) zxdg_output_v1_destroy(gone->xdg);
    // The toplevels keep bare wl_output pointers. They are taken out before the release, so that
    // none is left to match a later output given the same address.
    for (auto& t : foreign) t->on.erase(std::remove(t->on.begin(), t->on.end(), gone->wl), t->on.end());
    wl_output_release(gone->wl);
    // Windows on it go to another output.
    std::vector<WindowId> moved;
    for (auto& [id, w] : windows) {
        // Visible Flake windows are listed whichever output they have, others when this is theirs.
        // An id can be listed twice and is then updated twice. Ids and not pointers are kept, and
        // find is asked again after the recompute.
        if (w.kind == WindowKind::Flake && w.visible) moved.push_back(id);
        if (w.output == gone) {
            unmap(w);
            moved.push_back(id);
        }
    }
    // Frees the Output, so `gone` may not be used below this line. The windows had to be unmapped
    // before it, and the listeners that use `back` went with their objects above.
    outputs.erase(it);
    delete back;
    screenDirty = true;
    // Done at once, because the updates below need the new scale and map. The flag stays set, so
    // deliverChanges still tells the program.
    recompute();
    for (WindowId id : moved) {
        if (Win* w = find(id)) update(*w);
    }
}

// Runs after each batch of wl_output events, and once from CreatePlatform for outputs announced
// before the xdg_output manager. It may run again at any time: the xdg_output and the work-area
// surface are made only when absent.
void Impl::outputDone(Output& o) {
    auto* back = static_cast<OutputBack*>(wl_proxy_get_user_data(reinterpret_cast<wl_proxy*>(o.wl)));
    if (xdgOutputs && !o.xdg) {
        o.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs, o.wl);
        zxdg_output_v1_add_listener(o.xdg, &kXdgOutput, back);
    }
    // Without a logical size the area comes from the mode: 3840x2160 at scale 2 and place 0,0
    // gives 1920x1080. A mode of 0 means that none has come yet, and the area is left alone.
    if (!o.logical && o.mode.x > 0) {
        o.area = Rect{o.position.x, o.position.y, o.position.x + o.mode.x / o.scale, o.position.y + o.mode.y / o.scale};
    }
    if (!o.probe) makeProbe(o);
    o.seen = true;
    screenDirty = true;
}

void Impl::makeProbe(Output& o) {
    auto* back = static_cast<OutputBack*>(wl_proxy_get_user_data(reinterpret_cast<wl_proxy*>(o.wl)));
    o.probe = wl_compositor_create_surface(compositor);
    wl_region* none = wl_compositor_create_region(compositor);
    // An empty input region lets presses through to what lies beneath.
    wl_surface_set_input_region(o.probe, none);
    wl_region_destroy(none);
    o.probeLayer = zwlr_layer_shell_v1_get_layer_surface(layerShell, o.probe, o.wl,
                                                         ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "pinewick-workarea");
    zwlr_layer_surface_v1_add_listener(o.probeLayer, &kProbe, back);
    // A size of 0,0 leaves both sides to the compositor, which layer-shell allows only when
    // opposite edges are anchored. Taking an anchor away without giving a size would be a protocol
    // error.
    zwlr_layer_surface_v1_set_anchor(o.probeLayer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Zero asks to be kept clear of the zones that panels reserve, which makes the configured size
    // the usable one. With -1 the surface would stretch under the panels and measure the whole
    // output.
    zwlr_layer_surface_v1_set_exclusive_zone(o.probeLayer, 0);
    zwlr_layer_surface_v1_set_size(o.probeLayer, 0, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(o.probeLayer, 0);
    // A commit without a buffer is what asks for the first configure; ProbeConfigure takes the
    // answer.
    wl_surface_commit(o.probe);
}

// The output that holds the point 0,0, else the first with an area, else null. Right and bottom
// edges are exclusive: an output from -1920,0 to 0,1080 does not hold the point, its neighbour
// from 0,0 does.
Output* Impl::primary() {
    Output* first = nullptr;
    for (auto& o : outputs) {
        if (o->area.empty()) continue;
        if (o->area.left <= 0 && o->area.top <= 0 && o->area.right > 0 && o->area.bottom > 0) return o.get();
        if (!first) first = o.get();
    }
    return first;
}

// The output that shares the largest area with `r`; on a tie the earlier one stays. Null only when
// there are no outputs.
Output* Impl::outputFor(const Rect& r) {
    Output* best = nullptr;
    // Starts below zero so that even an output with no overlap is taken; a bestArea of 0
    // afterwards means that `r` touches none of them.
    long bestArea = -1;
    for (auto& o : outputs) {
        const Rect both = Intersect(o->area, r);
        const long area = both.empty() ? 0 : long(both.width()) * both.height();
        if (area > bestArea) best = o.get(), bestArea = area;
    }
    if (bestArea > 0 || !best) return best;
    // Off every output: the nearest one, by its centre.
    long bestDistance = -1;
    for (auto& o : outputs) {
        const long dx = (o->area.left + o->area.right) / 2 - (r.left + r.right) / 2;
        const long dy = (o->area.top + o->area.bottom) / 2 - (r.top + r.bottom) / 2;
        // Squared distances order the outputs as the distances would, so no root is needed. The
        // negative start lets the first output in.
        if (bestDistance < 0 || dx * dx + dy * dy < bestDistance) best = o.get(), bestDistance = dx * dx + dy * dy;
    }
    return best;
}

// The work area of an output in compositor coordinates.
static Rect WorkOf(const Output& o) {
    // Until the first configure the whole output counts as usable. After it, the size is laid at
    // the output's corner: 1280x984 on an output at 1920,0 gives 1920,0 to 3200,984. The minimum
    // keeps a size told for an earlier, larger mode from reaching past the output.
    if (o.work.empty()) return o.area;
    return Rect{o.area.left, o.area.top, o.area.left + std::min(o.work.width(), o.area.width()),
                o.area.top + std::min(o.work.height(), o.area.height())};
}

// Works out scale, unit, buffer scale and map from the outputs and the scale asked for, and
// redraws the windows if one of the first three changed. The primary output's scale holds for the
// whole screen. Run it after a change to either input, before anything is placed.
void Impl::recompute() {
    Output* p = primary();
    const int outputScale = p ? kOf(*p) : 1;
    // A requestedScale of 0 means to follow the output.
    const int newK = requestedScale > 0 ? requestedScale : outputScale;
    // Program pixels are whole logical units, and buffers k device pixels a program
    // pixel: k below the output's scale is shown soft, as the user asked for it.
    const int newUnit = std::max(1, newK / outputScale);
    // Asked for 4 on an output of 2: unit 2, buffer scale 2. Asked for 3 on 2: unit 1, buffer
    // scale 3. Asked for 1 on 2: the division gives 0, the maximum makes the unit 1, and the
    // buffer scale is 1.
    const int newBufferScale = std::max(1, newK / newUnit);
    Rect all{};
    for (auto& o : outputs) all = BoundingUnion(all, o->area);
    virtualScreen = all;
    // The program's grid is laid out from the bottom of the primary output's work area; with no
    // primary, from the bottom of the union.
    const int workBottom = p ? WorkOf(*p).bottom : all.bottom;
    const common::ScreenMap newMap{common::GridOrigin(all, workBottom, newUnit), newUnit};
    // Compared before the next line overwrites the old values.
    const bool rescaled = newK != k || newUnit != unit || newBufferScale != bufferScale;
    k = newK, unit = newUnit, bufferScale = newBufferScale, map = newMap;
    if (Tracing()) Trace("scale %d %d %d %d", k, unit, bufferScale, p ? p->preferred120 : 0);
    if (rescaled) {
        for (auto& o : outputs) dropSnow(*o);
        for (auto& [id, w] : windows) {
            if (w.kind == WindowKind::Flake) {
                flakeUpdate(w);
                continue;
            }
            // A window without a layer is passed over here. For the rest the order matters: mark
            // the whole content as changed, bring the window to the new scale, then draw.
            if (!w.layer) continue;
            allChanged(w);
            update(w);
            draw(w);
        }
    }
}

// Gathers what the listeners flagged, so a burst of events leads to one recompute and one message.
// The program's handlers are put in `posted` and not called from here; they look at `client` when
// they run, as it may be gone by then. Each flag is cleared before its work, so news raised
// meanwhile is kept for the next turn.
void Impl::deliverChanges() {
    if (screenDirty) {
        screenDirty = false;
        recompute();
        posted.push_back([this] {
            if (client) client->screenChanged();
        });
    }
    if (fullScreenDirty) {
        fullScreenDirty = false;
        // Many toplevel events leave the covered areas as they were; comparing with the old list
        // keeps those from the program.
        const std::vector<Rect> before = fullScreen;
        refreshFullScreen();
        if (fullScreen != before)
            posted.push_back([this] {
                if (client) client->fullScreenChanged();
                // After the program's answer (it may have stepped aside), so a test that
                // reads this has seen what the answer did.
                if (Tracing()) {
                    std::string areas;
                    for (const Rect& r : fullScreen)
                        areas += " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                 std::to_string(r.width()) + "," + std::to_string(r.height());
                    Trace("fullscreen %zu%s", fullScreen.size(), areas.c_str());
                }
            });
    }
}

// --- full-screen toplevels of others ------------------------------------------------------

namespace {

struct ToplevelBack {
    // One for each foreign window, made with its listener and deleted by the handler that reports
    // the window's end.
    Impl* m;
    Impl::Toplevel* t;
};

void TTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void TAppId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void TOutputEnter(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* o) {
    auto* t = static_cast<ToplevelBack*>(data)->t;
    // Kept free of duplicates. The change is acted on at the following done, which raises the
    // flag.
    if (std::find(t->on.begin(), t->on.end(), o) == t->on.end()) t->on.push_back(o);
}
void TOutputLeave(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* o) {
    auto* t = static_cast<ToplevelBack*>(data)->t;
    t->on.erase(std::remove(t->on.begin(), t->on.end(), o), t->on.end());
}
void TState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
    auto* t = static_cast<ToplevelBack*>(data)->t;
    // The event carries the full set of states, so one that is missing has ended: both start at
    // false. They wait as pending until TDone, which takes them over together.
    t->pendingFullscreen = t->pendingMinimized = false;
    const auto* values = static_cast<const std::uint32_t*>(state->data);
    // The array's size is in bytes: 8 bytes hold two states.
    for (std::size_t i = 0; i < state->size / sizeof(std::uint32_t); ++i) {
        if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) t->pendingFullscreen = true;
        if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) t->pendingMinimized = true;
    }
}
void TDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* back = static_cast<ToplevelBack*>(data);
    back->t->fullscreen = back->t->pendingFullscreen;
    back->t->minimized = back->t->pendingMinimized;
    back->m->fullScreenDirty = true;
}
void TClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* back = static_cast<ToplevelBack*>(data);
    // This frees the toplevel, so back->t dangles afterwards and only the record itself is left to
    // delete.
    back->m->dropToplevel(back->t);
    delete back;
}
void TParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
const zwlr_foreign_toplevel_handle_v1_listener kToplevel{TTitle, TAppId, TOutputEnter, TOutputLeave,
                                                         TState, TDone,  TClosed,      TParent};

void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    Impl& m = *static_cast<Impl*>(data);
    auto t = std::make_unique<Impl::Toplevel>();
    t->handle = handle;
    // The listener is added before control returns to the dispatch, so the handle's first events
    // find it. The pointer stays good after the move into `foreign`, which moves the owner and not
    // the object.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevel, new ToplevelBack{&m, t.get()});
    m.foreign.push_back(std::move(t));
}
void ManagerFinished(void*, zwlr_foreign_toplevel_manager_v1*) {}
const zwlr_foreign_toplevel_manager_v1_listener kManager{NewToplevel, ManagerFinished};

#if PW_WL_PLASMA
// KDE's windows: states come one event at a time (no done), the place as geometry.
void PState(void* data, org_kde_plasma_window*, std::uint32_t flags) {
    auto* back = static_cast<ToplevelBack*>(data);
    // The flags are the full state, so each value is simply overwritten, also when a bit has gone.
    back->t->fullscreen = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN;
    back->t->minimized = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
    back->t->allDesktops = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ON_ALL_DESKTOPS;
    back->m->fullScreenDirty = true;
}
void PGeometry(void* data, org_kde_plasma_window*, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
    auto* back = static_cast<ToplevelBack*>(data);
    // Kept as edges in compositor coordinates, as the outputs' areas are. It stands in for the
    // list of outputs that wlroots sends and KDE does not.
    back->t->geometry = Rect{x, y, x + static_cast<std::int32_t>(w), y + static_cast<std::int32_t>(h)};
    back->m->fullScreenDirty = true;
}
void PUnmapped(void* data, org_kde_plasma_window*) {
    auto* back = static_cast<ToplevelBack*>(data);
    back->m->dropToplevel(back->t);
    delete back;
}
void PDesktopEntered(void* data, org_kde_plasma_window*, const char* id) {
    auto* back = static_cast<ToplevelBack*>(data);
    auto& on = back->t->desktops;
    // A window can be on several desktops at once, so the ids are collected, each one once.
    if (std::find(on.begin(), on.end(), id) == on.end()) on.push_back(id);
    back->m->fullScreenDirty = true;
}
void PDesktopLeft(void* data, org_kde_plasma_window*, const char* id) {
    auto* back = static_cast<ToplevelBack*>(data);
    auto& on = back->t->desktops;
    on.erase(std::remove(on.begin(), on.end(), id), on.end());
    back->m->fullScreenDirty = true;
}
// Handlers for events that do not matter here. They cannot be left out: libwayland aborts the
// program when an event arrives whose listener entry is null.
void PString(void*, org_kde_plasma_window*, const char*) {}
void PInt(void*, org_kde_plasma_window*, std::int32_t) {}
void PUint(void*, org_kde_plasma_window*, std::uint32_t) {}
void PNone(void*, org_kde_plasma_window*) {}
void PParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
void PMenu(void*, org_kde_plasma_window*, const char*, const char*) {}
const org_kde_plasma_window_listener kPlasmaWindow{
    .title_changed = PString,
    .app_id_changed = PString,
    .state_changed = PState,
    .virtual_desktop_changed = PInt,
    .themed_icon_name_changed = PString,
    .unmapped = PUnmapped,
    .initial_state = PNone,
    .parent_window = PParent,
    .geometry = PGeometry,
    .icon_changed = PNone,
    .pid_changed = PUint,
    .virtual_desktop_entered = PDesktopEntered,
    .virtual_desktop_left = PDesktopLeft,
    .application_menu = PMenu,
    .activity_entered = PString,
    .activity_left = PString,
    .resource_name_changed = PString,
};

// Shared by both announcements, by number and by uuid. From here on a KDE window is an entry in
// `foreign` like wlroots', with `plasma` set in place of `handle`.
void Plasma(Impl& m, org_kde_plasma_window* window) {
    auto t = std::make_unique<Impl::Toplevel>();
    t->plasma = window;
    org_kde_plasma_window_add_listener(window, &kPlasmaWindow, new ToplevelBack{&m, t.get()});
    m.foreign.push_back(std::move(t));
}
void PlasmaShowDesktop(void*, org_kde_plasma_window_management*, std::uint32_t) {}
void PlasmaNewWindow(void* data, org_kde_plasma_window_management* manager, std::uint32_t id) {
    Plasma(*static_cast<Impl*>(data), org_kde_plasma_window_management_get_window(manager, id));
}
void PlasmaStacking(void*, org_kde_plasma_window_management*, wl_array*) {}
void PlasmaStackingUuids(void*, org_kde_plasma_window_management*, const char*) {}
void PlasmaNewWindowUuid(void* data, org_kde_plasma_window_management* manager, std::uint32_t, const char* uuid) {
    Plasma(*static_cast<Impl*>(data), org_kde_plasma_window_management_get_window_by_uuid(manager, uuid));
}
const org_kde_plasma_window_management_listener kPlasmaManager{
    .show_desktop_changed = PlasmaShowDesktop,
    .window = PlasmaNewWindow,
    .stacking_order_changed = PlasmaStacking,
    .stacking_order_uuid_changed = PlasmaStackingUuids,
    .window_with_uuid = PlasmaNewWindowUuid,
};
// The interface's version this backend's listeners are made for.
constexpr std::uint32_t kPlasmaVersion = 16;

// KDE's virtual desktops: which are shown (one, or one per output).
struct DesktopBack {
    Impl* m;
    Impl::Desktop* d;
};
void DId(void*, org_kde_plasma_virtual_desktop*, const char*) {}
void DName(void*, org_kde_plasma_virtual_desktop*, const char*) {}
void DActivated(void* data, org_kde_plasma_virtual_desktop*) {
    auto* back = static_cast<DesktopBack*>(data);
    // Kept per desktop and not as one current id, since several can be shown at once;
    // refreshFullScreen collects the active ones.
    back->d->active = true;
    back->m->fullScreenDirty = true;
}
void DDeactivated(void* data, org_kde_plasma_virtual_desktop*) {
    auto* back = static_cast<DesktopBack*>(data);
    back->d->active = false;
    back->m->fullScreenDirty = true;
}
void DDone(void*, org_kde_plasma_virtual_desktop*) {}
void DRemoved(void* data, org_kde_plasma_virtual_desktop* desktop) {
    auto* back = static_cast<DesktopBack*>(data);
    Impl& m = *back->m;
    // The proxy goes first, so no further event can reach the record. The search below still reads
    // back->d, so the record is deleted last.
    org_kde_plasma_virtual_desktop_destroy(desktop);
    m.desktops.erase(
        std::remove_if(m.desktops.begin(), m.desktops.end(), [&](const auto& d) { return d.get() == back->d; }),
        m.desktops.end());
    m.fullScreenDirty = true;
    delete back;
}
const org_kde_plasma_virtual_desktop_listener kDesktop{
    .desktop_id = DId,
    .name = DName,
    .activated = DActivated,
    .deactivated = DDeactivated,
    .done = DDone,
    .removed = DRemoved,
};
void DesktopCreated(void* data, org_kde_plasma_virtual_desktop_management* manager, const char* id, std::uint32_t) {
    Impl& m = *static_cast<Impl*>(data);
    auto d = std::make_unique<Impl::Desktop>();
    d->id = id;
    // The event brings just the id. Whether the desktop is shown comes later as events of this
    // object, one reason for the extra roundtrip in CreatePlatform.
    d->desktop = org_kde_plasma_virtual_desktop_management_get_virtual_desktop(manager, id);
    org_kde_plasma_virtual_desktop_add_listener(d->desktop, &kDesktop, new DesktopBack{&m, d.get()});
    m.desktops.push_back(std::move(d));
}
void DesktopGone(void*, org_kde_plasma_virtual_desktop_management*, const char*) {}  // its own removed comes
void DesktopsDone(void*, org_kde_plasma_virtual_desktop_management*) {}
void DesktopRows(void*, org_kde_plasma_virtual_desktop_management*, std::uint32_t) {}
const org_kde_plasma_virtual_desktop_management_listener kDesktops{
    .desktop_created = DesktopCreated,
    .desktop_removed = DesktopGone,
    .done = DesktopsDone,
    .rows = DesktopRows,
};
#endif

}  // namespace

// Called once, after the globals are known. Only one source is bound, so a window is not listed
// twice. With neither offered `foreign` stays empty. A name of 0 means that the global was not
// announced.
void Impl::watchToplevels() {
    // wlroots' where offered (it names the outputs), else KDE's.
    if (toplevelsGlobal.name) {
        toplevels = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry, toplevelsGlobal.name, &zwlr_foreign_toplevel_manager_v1_interface,
                             std::min(toplevelsGlobal.version, 3u)));
        zwlr_foreign_toplevel_manager_v1_add_listener(toplevels, &kManager, this);
        return;
    }
#if PW_WL_PLASMA
    // A window management older than its geometry could not tell which output a window fills.
    if (plasmaGlobal.name && plasmaGlobal.version >= ORG_KDE_PLASMA_WINDOW_GEOMETRY_SINCE_VERSION) {
        plasmaWindows = static_cast<org_kde_plasma_window_management*>(
            wl_registry_bind(registry, plasmaGlobal.name, &org_kde_plasma_window_management_interface,
                             std::min(plasmaGlobal.version, kPlasmaVersion)));
        org_kde_plasma_window_management_add_listener(plasmaWindows, &kPlasmaManager, this);
        // Desktops are watched only beside KDE's windows. Where they are not offered,
        // refreshFullScreen passes an empty list of shown desktops.
        if (plasmaDesktopsGlobal.name) {
            plasmaDesktops = static_cast<org_kde_plasma_virtual_desktop_management*>(wl_registry_bind(
                registry, plasmaDesktopsGlobal.name, &org_kde_plasma_virtual_desktop_management_interface,
                std::min(plasmaDesktopsGlobal.version, 2u)));
            org_kde_plasma_virtual_desktop_management_add_listener(plasmaDesktops, &kDesktops, this);
        }
    }
#endif
}

// Destroys the protocol object and frees `t`. The caller must not touch `t` afterwards and still
// has its own listener record to delete. The flag is raised because the window may have been
// covering an output.
void Impl::dropToplevel(Toplevel* t) {
    if (t->handle) zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
#if PW_WL_PLASMA
    if (t->plasma) org_kde_plasma_window_destroy(t->plasma);
#endif
    foreign.erase(std::remove_if(foreign.begin(), foreign.end(), [&](const auto& u) { return u.get() == t; }),
                  foreign.end());
    fullScreenDirty = true;
}

// Turns the listeners' records into plain values, without protocol objects, and has
// FullScreenOutputs decide which outputs are covered.
void Impl::refreshFullScreen() {
    std::vector<Rect> areas;
    // Outputs without an area are put in too: the indices stored in w.outputs count through
    // `outputs` and must fit this list.
    for (const auto& o : outputs) areas.push_back(o->area);
    std::vector<ForeignWindow> windows;
    for (const auto& t : foreign) {
        ForeignWindow w;
        w.fullscreen = t->fullscreen, w.minimized = t->minimized, w.geometry = t->geometry;
        w.desktops = t->desktops, w.allDesktops = t->allDesktops;
        // Pointers become indices here; one that matches no current output is dropped.
        for (wl_output* on : t->on) {
            for (std::size_t i = 0; i < outputs.size(); ++i)
                if (outputs[i]->wl == on) w.outputs.push_back(static_cast<int>(i));
        }
        windows.push_back(std::move(w));
    }
    std::vector<std::string> shown;
#if PW_WL_PLASMA
    for (const auto& d : desktops)
        if (d->active) shown.push_back(d->id);
#endif
    fullScreen = FullScreenOutputs(windows, areas, shown);
}

// --- the seam ------------------------------------------------------------------------------

int WaylandPlatform::screenWidth() { return impl_->map.toDesign(impl_->virtualScreen).width(); }
// Measured over the union of the outputs, so gaps between outputs of different sizes count as
// screen.
int WaylandPlatform::screenHeight() { return impl_->map.toDesign(impl_->virtualScreen).height(); }

// The bottom edge of the primary output's work area in program coordinates, not the distance
// between its top and bottom.
int WaylandPlatform::workAreaHeight() {
    for (const Monitor& m : monitors()) {
        if (m.primary) return m.workArea.bottom;
    }
    return screenHeight();
}

// The outputs in program coordinates. Those without an area are left out; primary() passes over
// the same ones, so whenever the list has entries, one of them is marked primary.
std::vector<Monitor> WaylandPlatform::monitors() {
    Impl& m = *impl_;
    std::vector<Monitor> out;
    const Output* p = m.primary();
    for (const auto& o : m.outputs) {
        if (o->area.empty()) continue;
        out.push_back({m.map.toDesign(o->area), m.map.toDesign(WorkOf(*o)), o.get() == p});
    }
    // With no usable output the base class answers.
    if (out.empty()) return Platform::monitors();
    return out;
}

void WaylandPlatform::setScale(int scale) {
    // 0 follows the output, 1 to 4 fix the scale; -2 becomes 0 and 9 becomes 4. The windows are
    // redrawn within this call if the scale changed.
    impl_->requestedScale = std::clamp(scale, 0, 4);
    impl_->recompute();
}

std::vector<Rect> WaylandPlatform::fullScreenAreas() {
    Impl& m = *impl_;
    // Refreshed here so that the answer includes events already dispatched, without waiting for
    // deliverChanges.
    m.refreshFullScreen();
    std::vector<Rect> out;
    for (const Rect& r : m.fullScreen) out.push_back(m.map.toDesign(r));
    return out;
}

}  // namespace pw::wayland
