// The program's windows as layer surfaces on the overlay layer: no keyboard, no
// exclusive zone, anchored top-left on their output with margins for their place, the
// input region exactly their shape; pictures in wl_shm buffers k times the program's
// pixels (buffer scale k / unit), redrawn and damaged only where they changed; nothing
// drawn for an output that is not shown. The pointer, and the modal move.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/common/BlockScale.h"
#include "platform/wayland/Backend.h"
#include "platform/wayland/Libraries.h"
#include "runtime/Numeric.h"

namespace pw::wayland {

// --- buffers ------------------------------------------------------------------------

namespace {

// A draw held up by two busy buffers is made before the loop next waits.
void BufferRelease(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }
const wl_buffer_listener kBuffer{BufferRelease};

}  // namespace

// Makes a shared memory buffer of w by h pixels, four bytes each, after dropping the one held
// before. On failure it returns false with no buffer set, so take can try again later.
bool ShmBuffer::make(wl_shm* shm, int w, int h) {
    drop();
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    const int fd = memfd_create("pinewick", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return false;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive on the compositor's side, and the mapping stays
    // valid without the descriptor, so both can go at once.
    wl_shm_pool_destroy(pool);
    close(fd);
    // The release event writes through this pointer, so the ShmBuffer must stay at its address as
    // long as the buffer exists.
    wl_buffer_add_listener(buffer, &kBuffer, this);
    pixels = static_cast<std::uint32_t*>(data);
    width = w, height = h, bytes = size;
    busy = false;
    // A new buffer holds no picture yet, so its first draw has to paint all of it.
    stale = Rect{0, 0, w, h};
    return true;
}

void ShmBuffer::drop() {
    if (buffer) wl_buffer_destroy(buffer);  // the compositor keeps what it shows until the next commit
    if (pixels) munmap(pixels, bytes);
    buffer = nullptr, pixels = nullptr, width = height = 0, bytes = 0, busy = false;
}

// Prefers a free buffer that already has the size, as it needs only its stale part painted.
// Otherwise it makes one in an empty slot or in place of a free one of another size. A busy buffer
// is never touched, since the compositor may still be reading it; with both busy the answer is
// nullptr.
ShmBuffer* BufferPair::take(wl_shm* shm, int w, int h) {
    for (ShmBuffer& one : b) {
        if (one.buffer && !one.busy && one.width == w && one.height == h) return &one;
    }
    for (ShmBuffer& one : b) {
        if (!one.buffer || (!one.busy && (one.width != w || one.height != h)))
            return one.make(shm, w, h) ? &one : nullptr;
    }
    return nullptr;
}

// --- windows ------------------------------------------------------------------------

namespace {

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t, std::uint32_t);
void LayerClosed(void* data, zwlr_layer_surface_v1*);
const zwlr_layer_surface_v1_listener kLayer{LayerConfigure, LayerClosed};

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t, std::uint32_t) {
    auto* w = static_cast<Impl::Win*>(data);  // the listener goes with the layer surface
    // The layer shell wants the configure acknowledged before a buffer is committed, so this comes
    // before draw. The size offered is ignored: place asks for the size the window needs.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    w->configured = true;
    w->owner->draw(*w);
}

void LayerClosed(void* data, zwlr_layer_surface_v1* layer) {
    // Its output went: the window goes to another one when the outputs are known again.
    auto* w = static_cast<Impl::Win*>(data);
    Impl& m = *w->owner;
    // An event for a layer surface the window has since replaced must not take down the new one.
    if (w->layer != layer) return;
    m.unmap(*w);
    // Looked up by id when it runs, because the window may have been destroyed by then.
    m.posted.push_back([&m, id = w->id] {
        if (Impl::Win* again = m.find(id)) m.update(*again);
    });
}

void OutputFrame(void* data, wl_callback* callback, std::uint32_t) {
    auto* o = static_cast<Output*>(data);  // the output's watch destroys a callback still out
    wl_callback_destroy(callback);
    // Clearing the callback first matters: the redraws started below go through commitOn, which
    // may ask for a new one.
    o->shown.frame = nullptr, o->shown.on = nullptr;
    o->shown.answeredAt = Impl::nowMs();
    if (o->owner) o->owner->outputAnswered(*o);
}
const wl_callback_listener kOutputFrame{OutputFrame};

// The place the compositor has once it has handled a move: a round trip after it.
struct Moved {
    Impl* m;
    WindowId id;
    // Compared when the answer comes: if the window was unmapped and mapped again meanwhile, the
    // old surface's place must not be written to the new one.
    zwlr_layer_surface_v1* layer;
    Point at;
};
void MoveDone(void* data, wl_callback* callback, std::uint32_t) {
    auto* moved = static_cast<Moved*>(data);
    wl_callback_destroy(callback);
    if (Impl::Win* w = moved->m->find(moved->id); w && w->layer == moved->layer) {
        w->shownAt = moved->at;
        if (w->kind == WindowKind::Canvas && Tracing())
            Trace("place %s %d %d %d %d", w->name.c_str(), w->shownAt.x, w->shownAt.y, w->sizeAsked.x, w->sizeAsked.y);
    }
    delete moved;
}
const wl_callback_listener kMoveDone{MoveDone};

}  // namespace

Impl::Win* Impl::find(WindowId id) {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : &it->second;
}

Impl::Win* Impl::bySurface(wl_surface* s) {
    // Unmapped windows have a null surface, so without this check a null argument would match one
    // of them.
    if (!s) return nullptr;
    for (auto& [id, w] : windows) {
        if (w.surface == s) return &w;
    }
    return nullptr;
}

// The frame request takes effect with the surface's next commit, so it has to be made before the
// commit. One callback serves the whole output, whichever window's surface happens to carry it.
void Impl::commitOn(Output& o, wl_surface* s) {
    const std::int64_t now = nowMs();
    if (o.shown.due(now)) {
        o.shown.frame = wl_surface_frame(s);
        o.shown.on = s;
        o.shown.askedAt = now;
        wl_callback_add_listener(o.shown.frame, &kOutputFrame, &o);
    }
    wl_surface_commit(s);
}

// Gives each window of the output a chance to draw what was held back while the output counted as
// hidden; draw returns early where nothing is waiting.
void Impl::outputAnswered(Output& o) {
    for (auto& [id, w] : windows) {
        if (w.output == &o) draw(w);
    }
    drawSnow(o);
}

void Impl::drawAll() {
    for (auto& [id, w] : windows) draw(w);
    for (auto& o : outputs) drawSnow(*o);
}

// Takes the window off the screen but keeps its entry, place, shape and image, so that update can
// map it again. Calling it on an unmapped window does no harm.
void Impl::unmap(Win& w) {
    if (w.output) w.output->shown.forget(w.surface);
    w.patches.clear();
    w.fraction.drop();
    // The layer surface is the wl_surface's role object and has to be destroyed before it; the
    // fraction and patches attached to the surface go earlier still.
    if (w.layer) zwlr_layer_surface_v1_destroy(w.layer);
    if (w.surface) {
        if (pointerSurface == w.surface) pointerSurface = nullptr;
        wl_surface_destroy(w.surface);
    }
    if (w.layer && w.kind == WindowKind::Canvas) Trace("hidden %s", w.name.c_str());
    w.layer = nullptr, w.surface = nullptr, w.output = nullptr, w.configured = false;
    w.buffers.clear();
}

// The part of the window its surface covers, in design pixels: a 200 by 100 window whose only
// shape rectangle is {10, 20, 60, 70} needs a surface of 50 by 50. A shape with no rectangles
// gives an empty box, and update then unmaps the window.
Rect Impl::boxOf(const Win& w) {
    const Rect all{0, 0, w.w, w.h};
    if (!w.shaped) return all;
    Rect box{};
    for (const Rect& r : w.shape) box = BoundingUnion(box, Intersect(r, all));
    return box;
}

// From window coordinates to buffer pixels, whose origin is the box's corner. With the box at 10,
// 20 and k = 2, {15, 30, 25, 40} becomes {10, 20, 30, 40}. The result is not clipped to the
// buffer.
Rect Impl::toBuffer(const Win& w, const Rect& r) const {
    const Rect box = boxOf(w);
    return common::ClientToDevice(Rect{r.left - box.left, r.top - box.top, r.right - box.left, r.bottom - box.top}, k);
}

// Marks the whole picture as new for the compositor and stale in both buffers. It uses the present
// box and k, so it has to come after a change to the size or shape.
void Impl::allChanged(Win& w) {
    w.patches.clear();
    const Rect box = boxOf(w);
    w.damage = Rect{0, 0, box.width() * k, box.height() * k};
    w.buffers.changed(w.damage);
}

// Called before a rect or shape change. If the left button is down on this window, the change goes
// to a ghost, and the surface under the pointer stays as it was pressed. A ghost has noInput set
// and so never gets a ghost itself.
void Impl::holdIfHeld(Win& w) {
    if ((buttonsDown & kLeftButton) && w.layer && w.surface == pointerSurface && !w.ghost && !w.noInput) startGhost(w);
}

// Maps a copy of the window under an id of its own and blanks the original. The original stays
// mapped because the compositor sends the held pointer's motions to it.
void Impl::startGhost(Win& w) {
    const WindowId id = nextWindow++;
    Win& g = windows[id];
    g.id = id;
    g.owner = this;
    g.name = w.name + ":drag";
    g.kind = w.kind;
    g.x = w.x, g.y = w.y, g.w = w.w, g.h = w.h;
    g.shaped = w.shaped, g.shape = w.shape, g.image = w.image, g.hasImage = w.hasImage;
    // With noInput the copy's input region is empty, so the pointer stays on the held surface.
    // With dragging set, update keeps the copy on its output, since a change of output would mean
    // a new surface in mid-drag.
    g.noInput = true, g.dragging = true, g.visible = true;
    update(g);
    // The held surface shows nothing from now on; it keeps its place, size and input.
    w.patches.clear();
    const Rect box = boxOf(w);
    if (ShmBuffer* clear = w.buffers.take(shm, box.width() * k, box.height() * k)) {
        // All zero is fully transparent in ARGB8888.
        std::memset(clear->pixels, 0, clear->bytes);
        setLogicalSize(w.fraction, box.width() * unit, box.height() * unit);
        wl_surface_attach(w.surface, clear->buffer, 0, 0);
        wl_surface_damage_buffer(w.surface, 0, 0, clear->width, clear->height);
        clear->busy = true;
        wl_surface_commit(w.surface);
    }
    w.ghost = id;
}

void Impl::endGhost(Win& w) {
    const WindowId ghost = w.ghost;
    if (!ghost) return;
    // Cleared before anything else, because while it is set update and setInputRegion return early
    // and draw goes to the ghost instead.
    w.ghost = 0;
    w.dragging = false;
    // The held surface was blanked, so its buffers no longer match the image and both need
    // painting in full.
    allChanged(w);
    if (w.layer) setInputRegion(w);
    update(w);
    draw(w);
    // The ghost goes only after the window has had its own update and draw, so the picture is not
    // taken away first.
    if (Win* g = find(ghost)) {
        unmap(*g);
        windows.erase(ghost);
    }
}

// Sets the region as pending state; it counts from the next commit, which is left to the caller.
void Impl::setInputRegion(Win& w) {
    if (w.ghost) return;  // held: kept as it was pressed
    wl_region* region = wl_compositor_create_region(compositor);
    const Rect box = boxOf(w);
    for (const Rect& one : w.shaped ? w.shape : std::vector<Rect>{Rect{0, 0, w.w, w.h}}) {
        const Rect r = Intersect(one, box);
        // Leaves the region empty, which lets all input through. That differs from setting no
        // region, which would take input on the whole surface.
        if (w.noInput) break;
        if (!r.empty())
            wl_region_add(region, (r.left - box.left) * unit, (r.top - box.top) * unit, r.width() * unit,
                          r.height() * unit);
    }
    wl_surface_set_input_region(w.surface, region);
    wl_region_destroy(region);
    if (w.kind == WindowKind::Canvas && Tracing()) {
        std::string rects;
        const std::vector<Rect> all = w.shaped ? w.shape : std::vector<Rect>{Rect{0, 0, w.w, w.h}};
        for (const Rect& r : all)
            rects += " " + std::to_string((r.left - box.left) * unit) + "," + std::to_string((r.top - box.top) * unit) +
                     "," + std::to_string((r.right - box.left) * unit) + "," +
                     std::to_string((r.bottom - box.top) * unit);
        Trace("shape %s%s", w.name.c_str(), rects.c_str());
    }
}

// Sends the size and margins where they differ from what was last asked, then commits in either
// case, so pending state such as the input region goes out too.
void Impl::place(Win& w) {
    const Rect box = boxOf(w);
    const Point at = toLogical({w.x + box.left, w.y + box.top});
    const Point size{box.width() * unit, box.height() * unit};
    if (size != w.sizeAsked) {
        zwlr_layer_surface_v1_set_size(w.layer, static_cast<std::uint32_t>(size.x), static_cast<std::uint32_t>(size.y));
        w.sizeAsked = size;
    }
    // A new surface starts with placed at 0, 0, which may be its real place, so until the first
    // configure the margins are always sent. That first commit, without a buffer, is also what
    // makes the compositor send the configure.
    if (at != w.placed || !w.configured) {
        // Margins count from the output's corner: at.x 2000 on an output whose area starts at 1920
        // gives a left margin of 80. The order is top, right, bottom, left.
        zwlr_layer_surface_v1_set_margin(w.layer, at.y - w.output->area.top, 0, 0, at.x - w.output->area.left);
        w.placed = at;
        wl_surface_commit(w.surface);
        // Where the compositor has it matters for the pointer on it; a flake's own pixels
        // are not worth a round trip at every step.
        if (w.kind == WindowKind::Flake)
            w.shownAt = at;
        else
            wl_callback_add_listener(wl_display_sync(display), &kMoveDone, new Moved{this, w.id, w.layer, at});
    } else {
        wl_surface_commit(w.surface);
    }
}

// Brings the surface in line with the window's state: unmaps it, maps it, moves it to another
// output or just places it. It paints nothing; a newly mapped window can draw only after its
// configure.
void Impl::update(Win& w) {
    if (w.kind == WindowKind::Flake) {
        flakeUpdate(w);
        return;
    }
    if (w.ghost && w.layer) return;  // held: the ghost shows the changes
    const Rect box = boxOf(w);
    const bool want = w.visible && !box.empty() && w.kind != WindowKind::Hidden && w.hasImage && !outputs.empty();
    if (!want) {
        unmap(w);
        return;
    }
    const Point at = toLogical({w.x + box.left, w.y + box.top});
    Output* o = w.dragging && w.output
                    ? w.output
                    : outputFor(Rect{at.x, at.y, at.x + box.width() * unit, at.y + box.height() * unit});
    // A layer surface is tied to its output when it is made, so another output needs a new one.
    if (w.layer && w.output != o) unmap(w);
    if (!w.layer) {
        w.surface = wl_compositor_create_surface(compositor);
        w.output = o;
        w.layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, w.surface, o->wl, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                        "pinewick");
        // The listener holds the window's address, so the Win must not move in memory while the
        // layer surface exists.
        zwlr_layer_surface_v1_add_listener(w.layer, &kLayer, &w);
        zwlr_layer_surface_v1_set_anchor(w.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        // With -1 the surface ignores the space panels reserve, so the margins count from the
        // output's true edge.
        zwlr_layer_surface_v1_set_exclusive_zone(w.layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(w.layer, 0);
        addFraction(w.fraction, w.surface, *o);
        setScaleOf(w.surface, w.fraction);
        // Forgets what the previous surface was told, so that place sends the size again.
        w.sizeAsked = {};
        w.placed = {};
        w.shownAt = at;
        w.mapK = k;
        setInputRegion(w);
    }
    // The scale changed while the window was mapped: the surface's scale and its input region,
    // which is in logical units, have to follow.
    if (w.mapK != k) {
        setScaleOf(w.surface, w.fraction);
        setInputRegion(w);
        w.mapK = k;
    }
    place(w);
}

// Paints and commits what has changed. Each early return leaves the damage in place for a later
// call to pick up, except where the ghost is drawn instead.
void Impl::draw(Win& w) {
    if (w.kind == WindowKind::Flake) return;  // drawn with its output's snow
    // While timers fire nothing is drawn, so changes made by several of them add up in the damage.
    if (!w.layer || !w.configured || !w.hasImage || firingTimers) return;
    if (w.ghost) {
        if (Win* g = find(w.ghost)) draw(*g);
        return;
    }
    if ((w.damage.empty() && !w.recommit) || w.output->shown.hidden(nowMs())) return;  // nothing new, or not shown
    if (w.damage.empty()) {
        // Only its patches changed: their state goes out with this commit, no buffer.
        w.recommit = false;
        commitOn(*w.output, w.surface);
        return;
    }
    const Rect box = boxOf(w);
    const int dw = box.width() * k, dh = box.height() * k;
    ShmBuffer* buf = w.buffers.take(shm, dw, dh);
    if (!buf) return;  // both held: drawn when one comes back
    // The two buffers take turns, so this one may have missed earlier changes. If A was drawn into
    // the other buffer and now B changed, stale covers both here, and both are painted.
    const Rect area = Intersect(buf->stale, Rect{0, 0, dw, dh});
    paint(w, common::PixelBlock{buf->pixels, dw, dh, static_cast<std::size_t>(dw)}, {0, 0}, area);
    // The compositor is told of the repainted area as well as the new damage, kept inside the
    // buffer.
    const Rect damage = Intersect(BoundingUnion(w.damage, area), Rect{0, 0, dw, dh});
    setLogicalSize(w.fraction, box.width() * unit, box.height() * unit);
    wl_surface_attach(w.surface, buf->buffer, 0, 0);
    wl_surface_damage_buffer(w.surface, damage.left, damage.top, damage.width(), damage.height());
    buf->busy = true;
    buf->stale = {};
    w.damage = {};
    w.recommit = false;
    commitOn(*w.output, w.surface);
}

// area is in buffer pixels, and at is the buffer place that out's first pixel stands for, so out
// can be a block smaller than the buffer. Nothing outside area is written.
void Impl::paint(const Win& w, const common::PixelBlock& out, Point at, const Rect& area) const {
    // Outside the shape transparent, inside opaque: each shape rectangle's part of the area.
    for (int y = area.top; y < area.bottom; ++y)
        std::fill(out.row(y - at.y) + (area.left - at.x), out.row(y - at.y) + (area.right - at.x), 0u);
    const Rect box = boxOf(w);
    const common::DesignPixels in = common::ContentOf(w.image);
    const common::PixelForm opaque{0x00FFFFFFu, 0xFF000000u};
    auto one = [&](const Rect& designRect) {
        // Shape rectangles may reach beyond the window or the area; this cut keeps the scaling
        // inside out.
        const Rect part = Intersect(toBuffer(w, designRect), area);
        if (!part.empty())
            common::ScaleArea(out, at, part, in, {box.left * k, box.top * k}, k, w.image.background(), opaque);
    };
    if (w.shaped) {
        for (const Rect& r : w.shape) one(r);
    } else {
        one(Rect{0, 0, w.w, w.h});
    }
}

// --- the seam -------------------------------------------------------------------------

WindowId WaylandPlatform::createWindow(const std::string& formName, WindowKind kind) {
    Impl& m = *impl_;
    // Ghosts draw from the same counter, so their ids and the windows' never collide.
    const WindowId id = m.nextWindow++;
    Impl::Win& w = m.windows[id];
    w.id = id;
    w.owner = &m;
    w.name = formName;
    w.kind = kind;
    return id;
}

void WaylandPlatform::destroyWindow(WindowId window) {
    Impl& m = *impl_;
    if (Impl::Win* w = m.find(window)) {
        // Surfaces go first, then the flake's share, and the entry last, as both calls still need
        // it.
        m.unmap(*w);
        m.flakeGone(*w);
        m.windows.erase(window);
    }
}

// Records the new rect, with negative sizes taken as 0. A window that is neither mapped nor
// visible only remembers it.
void WaylandPlatform::setWindowRect(WindowId window, int x, int y, int width, int height) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    m.holdIfHeld(*w);
    // The ghost has no ghost of its own, so this goes one level deep.
    if (w->ghost) setWindowRect(w->ghost, x, y, width, height);
    const bool resized = w->w != width || w->h != height;
    w->x = x, w->y = y, w->w = std::max(0, width), w->h = std::max(0, height);
    if (resized) m.allChanged(*w);
    if (w->layer || w->visible) m.update(*w);
    // A move alone needs no drawing, as new margins shift the picture already shown.
    if (resized) m.draw(*w);
}

void WaylandPlatform::setWindowVisible(WindowId window, bool visible) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w || w->visible == visible) return;
    w->visible = visible;
    m.update(*w);
}

void WaylandPlatform::makeTopmost(WindowId window) {
    // Every window of ours is on the overlay layer, above every normal window.
    setWindowVisible(window, true);
}

// A null shape means the whole rectangle; a shape without rectangles leaves nothing to show, and
// the window is unmapped. False is returned only for an unknown id.
bool WaylandPlatform::setWindowShape(WindowId window, const Region* shape) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return false;
    m.holdIfHeld(*w);
    if (w->ghost) setWindowShape(w->ghost, shape);
    const Rect before = Impl::boxOf(*w);
    w->shaped = shape != nullptr;
    w->shape = shape ? shape->rects() : std::vector<Rect>{};
    m.allChanged(*w);
    // With the box unchanged the surface keeps its place and size, so a new input region and
    // picture are enough. The commit is needed because draw may hold back its own.
    if (w->layer && Impl::boxOf(*w) == before) {
        m.setInputRegion(*w);
        wl_surface_commit(w->surface);
        m.draw(*w);
    } else {
        // A new box is a new place and size: as a move.
        if (w->layer) m.setInputRegion(*w);
        m.update(*w);
        m.draw(*w);
    }
    return true;
}

void WaylandPlatform::presentImage(WindowId window, const Surface& image) {
    presentChanged(window, image, Rect{0, 0, image.width(), image.height()});
}

void WaylandPlatform::presentChanged(WindowId window, const Surface& image, const Rect& changed) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    if (w->ghost) presentChanged(w->ghost, image, changed);
    // Another size or background makes the old picture useless as a base, as does having none: the
    // image is taken whole.
    const bool whole = !w->hasImage || w->image.width() != image.width() || w->image.height() != image.height() ||
                       w->image.background() != image.background();
    Rect device;
    if (whole) {
        w->image = image;
        m.allChanged(*w);
    } else {
        std::vector<Rect> groups;
        // Where the change can be shown by patches, the buffers are left alone and draw only
        // commits the surface.
        if (m.patchable(*w, image, changed, groups)) {
            w->image.takeChanges(image, changed);
            m.showPatches(*w, groups);
            m.draw(*w);
            return;
        }
        w->image.takeChanges(image, changed);
        m.dropPatches(*w, changed);
        const Rect box = Impl::boxOf(*w);
        // The change may lie partly outside the box. For a box of 50 by 50 and k = 2 it is cut to
        // {0, 0, 100, 100}.
        device = Intersect(m.toBuffer(*w, changed), Rect{0, 0, box.width() * m.k, box.height() * m.k});
        w->damage = BoundingUnion(w->damage, device);
        w->buffers.changed(device);
    }
    if (w->kind == WindowKind::Flake) {
        w->hasImage = true;
        m.update(*w);
        return;
    }
    // update refuses to map a window without an image, so the first one may be what puts it on
    // screen.
    if (!w->hasImage) {
        w->hasImage = true;
        m.update(*w);
    }
    m.draw(*w);
}

// --- the pointer ----------------------------------------------------------------------

namespace {

// The results are used as bits of buttonsDown; 0 makes PointerButton ignore any other button.
int Button(std::uint32_t code) {
    switch (code) {
        case BTN_LEFT:
            return kLeftButton;
        case BTN_RIGHT:
            return kRightButton;
        case BTN_MIDDLE:
            return kMiddleButton;
        default:
            return 0;
    }
}

// Drops the fraction: wl_fixed_t counts 256ths, so 300 becomes 1.
Point Local(wl_fixed_t x, wl_fixed_t y) { return {wl_fixed_to_int(x), wl_fixed_to_int(y)}; }

void PointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* s, wl_fixed_t x, wl_fixed_t y) {
    Impl& m = *static_cast<Impl*>(data);
    m.pointerSurface = s;
    m.pointerLocal = Local(x, y);
    // Wayland gives only places on a surface, so the global one is built from where the compositor
    // last had the window. On a surface that belongs to no window pointerGlobal stays as it was.
    if (Impl::Win* w = m.bySurface(s)) m.pointerGlobal = Add(w->shownAt, m.pointerLocal);
    if (m.onMotion) m.onMotion(s, m.pointerLocal);
}

void PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* s) {
    Impl& m = *static_cast<Impl*>(data);
    // Compared first, so that a leave for another surface does not clear the present one.
    if (m.pointerSurface == s) m.pointerSurface = nullptr;
    if (m.onLeave) m.onLeave(s);
}

void PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    Impl& m = *static_cast<Impl*>(data);
    m.pointerLocal = Local(x, y);
    if (Impl::Win* w = m.bySurface(m.pointerSurface)) m.pointerGlobal = Add(w->shownAt, m.pointerLocal);
    if (m.onMotion) m.onMotion(m.pointerSurface, m.pointerLocal);
}

void PointerButton(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t code,
                   std::uint32_t state) {
    Impl& m = *static_cast<Impl*>(data);
    const int button = Button(code);
    if (!button) return;
    const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
    if (down) {
        m.pressSerial = serial;
        m.buttonsDown |= static_cast<std::uint32_t>(button);
    } else {
        m.buttonsDown &= ~static_cast<std::uint32_t>(button);
    }
    // While a handler is set, as in dragWindow, it gets each press and release and the normal
    // handling below is skipped; the drag therefore ends its own ghost.
    if (m.onButton) {
        m.onButton(m.pointerSurface, button, down);
        return;
    }
    if (button == kLeftButton && !down) {
        // A hold that was no drag ends with the button.
        for (auto& [id, held] : m.windows) {
            if (held.ghost) m.endGhost(held);
        }
    }
    Impl::Win* w = m.bySurface(m.pointerSurface);
    if (!down || !w || m.modalDepth > 0) return;
    m.lastPressed = w->id;
    // dragWindow measures from these, so motion between the press and its call is not lost.
    if (button == kLeftButton) m.pressGlobal = m.pointerGlobal, m.pressPlace = {w->x, w->y};
    const Point at = m.toDesign(Add(w->shownAt, m.pointerLocal));
    Trace("press %s %d %d %d", w->name.c_str(), button, m.pointerGlobal.x, m.pointerGlobal.y);
    // Run later, outside the event handler, because the client may answer with dragWindow, which
    // dispatches events itself. The id is checked again, as the window may be gone by then.
    m.posted.push_back([&m, id = w->id, button, at] {
        if (m.client && m.find(id)) m.client->mouseDown(id, button, at);
    });
}

// The empty handlers are needed: libwayland aborts when an event arrives for a listener entry that
// is null.
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
const wl_pointer_listener kPointer{PointerEnter,        PointerLeave,       PointerMotion,     PointerButton,
                                   PointerAxis,         PointerFrame,       PointerAxisSource, PointerAxisStop,
                                   PointerAxisDiscrete, PointerAxisDiscrete};

// Replaces the keymap and its state only once the new one has compiled, so a bad keymap leaves the
// old one working.
void KeyMap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
    Impl& m = *static_cast<Impl*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && m.xkb) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            xkb_keymap* keymap = Xkb().xkb_keymap_new_from_string(
                m.xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            if (keymap) {
                if (m.keyState) Xkb().xkb_state_unref(m.keyState);
                if (m.keymap) Xkb().xkb_keymap_unref(m.keymap);
                m.keymap = keymap;
                m.keyState = Xkb().xkb_state_new(keymap);
            }
        }
    }
    // The descriptor belongs to the receiver of the event, so it is closed whatever the format.
    close(fd);
}
void KeyEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void KeyLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void Key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    Impl& m = *static_cast<Impl*>(data);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !m.keyState || !m.onKey) return;
    // Wayland sends evdev codes, and XKB's are 8 higher: Escape, 1, is looked up as 9.
    m.onKey(Xkb().xkb_state_key_get_one_sym(m.keyState, key + 8));
}
void KeyModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                  std::uint32_t locked, std::uint32_t group) {
    Impl& m = *static_cast<Impl*>(data);
    // Keeps Shift and the layout in the state, so that Key finds the right symbol. The group goes
    // in as the locked layout.
    if (m.keyState) Xkb().xkb_state_update_mask(m.keyState, depressed, latched, locked, 0, 0, group);
}
void KeyRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboard{KeyMap, KeyEnter, KeyLeave, Key, KeyModifiers, KeyRepeat};

}  // namespace

// Capabilities may change at any time and be sent again, so each device is fetched only when it is
// new and released only when it was held.
void Impl::seatCapabilities(std::uint32_t caps) {
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
        pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer, &kPointer, this);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && pointer) {
        wl_pointer_release(pointer);
        pointer = nullptr;
        pointerSurface = nullptr;
    }
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &kKeyboard, this);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard) {
        wl_keyboard_release(keyboard);
        keyboard = nullptr;
    }
}

// The place as of the last pointer event on a window; Wayland offers no way to ask for it.
Point WaylandPlatform::cursorPos() { return impl_->toDesign(impl_->pointerGlobal); }

// Moves the window with the pointer in an event loop of its own and returns its place once the
// left button is up. An unknown window gives 0, 0; with no button held the window stays where it
// is.
Point WaylandPlatform::dragWindow(WindowId window) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return {};
    // The surface that holds the pointer (the one pressed: the compositor keeps the pointer
    // on it while the button is down), and where the pointer was on it.
    Impl::Win* held = m.bySurface(m.pointerSurface);
    if (!held || !(m.buttonsDown & kLeftButton)) return {w->x, w->y};
    const WindowId heldId = held->id;
    const bool itself = heldId == window;
    // The window keeps its place to the pointer. Dragging the pressed window itself counts
    // from the press, so motions that came before this call count too.
    const bool unmoved = m.lastPressed == window && Point{w->x, w->y} == m.pressPlace;
    // If the press was at 100 and the pointer is at 104 by now, an unmoved window counts from 100
    // and moves by 4 at once.
    const Point startPointer = unmoved ? m.pressGlobal : m.pointerGlobal;
    const Point startPlace{w->x, w->y};
    bool done = false;
    // The held surface stays where it is, so each motion is its place plus the motion's
    // coordinates, whatever the compositor does with a surface moved under a held pointer;
    // when it is the dragged window, its picture moves on a surface of its own meanwhile.
    WindowId moving = window;
    if (itself) {
        if (!w->ghost) m.startGhost(*w);
        // startGhost adds an entry to windows, so the pointer is fetched again.
        w = m.find(window);
        moving = w->ghost;
        w->dragging = true;
    }
    Point at = startPlace;
    ++m.modalDepth;
    m.onMotion = [&](wl_surface* s, Point local) {
        Impl::Win* h = m.find(heldId);
        // Only motions on the held surface can be added to its place.
        if (!h || s != h->surface) return;
        const Point pointer = Add(h->shownAt, local);
        m.pointerGlobal = pointer;
        // Rounds down, so steps stay even in both directions: with unit 2 a pointer 3 to the left
        // moves the window by -2, where plain division would give -1.
        const Point to{startPlace.x + FloorDiv(pointer.x - startPointer.x, m.unit),
                       startPlace.y + FloorDiv(pointer.y - startPointer.y, m.unit)};
        if (to != at) {
            at = to;
            if (Impl::Win* g = m.find(moving)) {
                g->x = to.x, g->y = to.y;
                m.update(*g);
            }
        }
    };
    m.onButton = [&](wl_surface*, int button, bool down) {
        if (button == kLeftButton && !down) done = true;
    };
    m.onLeave = [&](wl_surface* s) {
        Impl::Win* h = m.find(heldId);
        if (!h || s == h->surface) done = true;  // the compositor ended the grab
    };
    // Without this call the window would lag behind until the next motion.
    m.onMotion(m.pointerSurface, m.pointerLocal);  // where the pointer is by now
    // Timers and events run in here and may destroy or unmap either window, so both are looked up
    // on every pass.
    while (!done && m.find(window) && m.find(heldId) && m.find(heldId)->layer) {
        if (m.client) m.client->flush();
        m.dispatchOnce(m.msUntilTimer());
        m.fireTimers();
    }
    // The handlers refer to locals of this call and must not outlive it.
    m.onMotion = nullptr, m.onButton = nullptr, m.onLeave = nullptr;
    --m.modalDepth;
    w = m.find(window);
    if (itself && w) {
        // The window where it was let go (on the output it was dropped on), then no ghost.
        w->x = at.x, w->y = at.y;
        // Sets the window's own surface to the final place, clears dragging so that it may change
        // output, and removes the ghost.
        m.endGhost(*w);
    }
    return w ? Point{w->x, w->y} : startPlace;
}

}  // namespace pw::wayland
