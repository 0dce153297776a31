// Windows and images: override-redirect windows named by their form, shapes by the
// Shape extension, each window's presented image kept for exposes, the stacking of
// the topmost ones, the pointer and the modal move.
#include "platform/x11/Backend.h"
#include "platform/common/BlockScale.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pw::x11 {

namespace {

const bool g_trace = Tracing();

#define PW_TRACE(...)                          \
    do {                                       \
        if (g_trace) {                         \
            std::fprintf(stderr, __VA_ARGS__); \
            std::fputc('\n', stderr);          \
        }                                      \
    } while (0)

}  // namespace

X11Platform::Impl::Win* X11Platform::Impl::find(WindowId id) {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : &it->second;
}

bool X11Platform::Impl::isOurs(Window w) const {
    return byXid.count(w) || std::find(x.popups.begin(), x.popups.end(), w) != x.popups.end() ||
           std::find(x.dialogs.begin(), x.dialogs.end(), w) != x.dialogs.end();
}

// --- stacking -------------------------------------------------------------

void X11Platform::Impl::restack() {
    // Our windows are not all siblings while one is spread; gatherAfterDrag restacks.
    if (spreadWindow) return;
    // Top to bottom: the open menus (highest first), then the topmost windows.
    std::vector<Window> order;
    for (auto it = x.popups.rbegin(); it != x.popups.rend(); ++it) order.push_back(*it);
    for (auto it = topmostOrder.rbegin(); it != topmostOrder.rend(); ++it) {
        if (const Win* w = find(*it); w && w->kind != WindowKind::Hidden) order.push_back(w->xid);
    }
    if (order.empty()) return;
    XRaiseWindow(x.dpy, order.front());
    if (order.size() > 1) XRestackWindows(x.dpy, order.data(), static_cast<int>(order.size()));
}

void X11Platform::Impl::updateMapping(Win& w) {
    const bool map = w.visible && !w.empty && !w.nothing && w.kind != WindowKind::Hidden;
    // NOTE(x11): under XWayland a window unmapped and mapped again is a new surface, and
    // the pointer of a press on the old one is lost: one that shows nothing only for a
    // moment (resized before it is reshaped, as when an ornament is lifted from it)
    // stays mapped until the requests go out.
    if (!map && w.mapped && w.nothing && w.visible && !w.empty && w.kind != WindowKind::Hidden && x.coverScreen) {
        if (!w.unmapPending) pendingUnmaps.push_back(&w);
        w.unmapPending = true;
        return;
    }
    w.unmapPending = false;
    if (map == w.mapped) return;
    w.mapped = map;
    PW_TRACE("%s 0x%lx", map ? "map" : "unmap", w.xid);
    if (map) {
        if (spreadWindow) holdInSpread(w);
        XMapWindow(x.dpy, w.xid);
        w.mapSeq = ++mapCount;
        // The first window shown (the tree) goes out at once, not with the rest of the
        // start (the snow, the hidden toolbox) at the loop's first wait.
        if (!shownAny) XFlush(x.dpy);
        shownAny = true;
        // A newly mapped window lands on top; keep the open menus above it.
        if (!x.popups.empty()) restack();
    } else {
        XUnmapWindow(x.dpy, w.xid);
    }
}

void X11Platform::Impl::sendUnmaps() {
    for (Win* w : pendingUnmaps) {
        if (!w->unmapPending) continue;
        w->unmapPending = false;
        w->mapped = false;
        PW_TRACE("unmap 0x%lx, shown nothing since its last requests", w->xid);
        XUnmapWindow(x.dpy, w->xid);
    }
    pendingUnmaps.clear();
}

bool X11Platform::Impl::anyTopmostMapped() {
    for (WindowId id : topmostOrder) {
        if (const Win* w = find(id); w && w->mapped) return true;
    }
    return false;
}

// A root SubstructureNotify event: did another program's window come up or move
// up the stack? Override-redirect ones (menus, tooltips) may cover us for a moment.
bool X11Platform::Impl::foreignWindowRose(const XEvent& e) {
    switch (e.type) {
        case MapNotify:
            // Heard on the root, or on the window itself (see noteForeignChange).
            return (e.xmap.event == x.root || e.xmap.event == e.xmap.window) && !e.xmap.override_redirect &&
                   !isOurs(e.xmap.window);
        case ConfigureNotify: {
            if (e.xconfigure.event != x.root || isOurs(e.xconfigure.window)) return false;
            Window& above = foreignAbove[e.xconfigure.window];
            const bool restacked = above != e.xconfigure.above;
            above = e.xconfigure.above;
            if (e.xconfigure.override_redirect) return false;
            // Raised again, a window lands on the same sibling as the last time, one of
            // ours (restack keeps them all at the top, shown or not): a change of sibling
            // alone would miss it.
            const auto ours = byXid.find(e.xconfigure.above);
            const Win* sibling = ours == byXid.end() ? nullptr : find(ours->second);
            return restacked || (sibling && sibling->kind != WindowKind::Hidden);
        }
        case CirculateNotify:
            return e.xcirculate.event == x.root && e.xcirculate.place == PlaceOnTop && !isOurs(e.xcirculate.window);
        case DestroyNotify:
            foreignAbove.erase(e.xdestroywindow.window);
            return false;
        default:
            return false;
    }
}

// --- painting -------------------------------------------------------------

namespace {

Rect Bounds(const std::vector<Rect>& rects) {
    Rect b{};
    for (const Rect& r : rects) b = BoundingUnion(b, r);
    return b;
}

void ApplyShape(Display* dpy, Window xid, bool shaped, const std::vector<Rect>& rects) {
    if (!shaped) {
        XShapeCombineMask(dpy, xid, ShapeBounding, 0, 0, None, ShapeSet);
        XShapeCombineMask(dpy, xid, ShapeInput, 0, 0, None, ShapeSet);
        return;
    }
    std::vector<XRectangle> xrects;
    xrects.reserve(rects.size());
    const auto clampShort = [](long v) { return static_cast<short>(std::clamp<long>(v, SHRT_MIN, SHRT_MAX)); };
    for (const Rect& r : rects) {
        XRectangle xr;
        xr.x = clampShort(r.left);
        xr.y = clampShort(r.top);
        xr.width = static_cast<unsigned short>(std::clamp<long>(r.width(), 0, USHRT_MAX));
        xr.height = static_cast<unsigned short>(std::clamp<long>(r.height(), 0, USHRT_MAX));
        xrects.push_back(xr);
    }
    // The region is kept y-x banded (scaling keeps it so), which lets the server skip sorting.
    // NOTE(x11): the input shape is set too: XWayland takes clicks by it, not by the bounding shape.
    for (const int kind : {ShapeBounding, ShapeInput}) {
        XShapeCombineRectangles(dpy, xid, kind, 0, 0, xrects.data(), static_cast<int>(xrects.size()), ShapeSet,
                                YXBanded);
    }
}

}  // namespace

// Brings the server's window up to the design state at the current scale: its frame
// (the form's rectangle, or on a compositing desktop its shape's bounding box), its
// shape and, when something it shows changed, its image.
void X11Platform::Impl::layout(Win& w, bool newImage) {
    const common::ScreenMap m = mapOf(w);
    const int s = m.k;
    const bool rescaled = s != w.scale;
    w.scale = s;
    const Rect form{0, 0, w.w * s, w.h * s};
    // Form-relative, device pixels; built in a buffer kept from call to call, since a
    // flake's every step comes here with its shape unchanged.
    std::vector<Rect>& shape = layoutShape;
    shape.clear();
    if (w.shaped) {
        for (const Rect& r : w.shape) {
            const Rect d = Intersect(common::ClientToDevice(r, s), form);
            if (!d.empty()) shape.push_back(d);
        }
    }
    Rect box = form;
    bool nothing = false;
    if (compositing && w.kind == WindowKind::Canvas && w.shaped) {
        // NOTE(x11): XWayland shows a shaped window's whole rectangle (black where the shape
        // leaves it), so the window is cut to what it shows.
        nothing = shape.empty();
        box = nothing ? Rect{0, 0, 1, 1} : Bounds(shape);
    }
    const Point at = m.toDevice(Point{w.x, w.y});
    const Rect frame{at.x + box.left, at.y + box.top, at.x + box.right, at.y + box.bottom};
    const Point offset{box.left, box.top};
    for (Rect& r : shape) r = {r.left - offset.x, r.top - offset.y, r.right - offset.x, r.bottom - offset.y};

    const bool moved = frame.left != w.frame.left || frame.top != w.frame.top;
    const bool resized = frame.width() != w.frame.width() || frame.height() != w.frame.height();
    const bool shifted = offset != w.offset;
    const bool reshaped = w.shaped != w.deviceShaped || shape != w.deviceShape;
    bool newBackground = false;
    if (newImage && !w.argb) {
        const unsigned long bg = (w.deep ? argbFormat : x.format).pixel(w.background);
        if (!w.bgSet || bg != w.bgPixel) {
            w.bgPixel = bg;
            w.bgSet = newBackground = true;
            // Until the tile is made (paint follows), and for windows without an image.
            if (!w.tile) XSetWindowBackground(x.dpy, w.drawn, bg);
        }
    }

    // A flake's step only moves it: the move waits for the wake-up's flush (sendMoves).
    const bool mapping = w.visible && !w.empty && !nothing && w.kind != WindowKind::Hidden;
    const bool onlyMoved =
        moved && !resized && !rescaled && !shifted && !reshaped && !newImage && !newBackground && mapping == w.mapped;
    if (onlyMoved && watchFences) {
        if (!w.movePending) pendingMoves.push_back(&w);
        w.movePending = true;
    } else {
        // A move still waiting goes before whatever else the window is asked now.
        if (w.movePending && !moved && !resized) XMoveWindow(x.dpy, w.drawn, w.frame.left, w.frame.top);
        w.movePending = false;
        if (resized) {
            XMoveResizeWindow(x.dpy, w.drawn, frame.left, frame.top, static_cast<unsigned>(frame.width()),
                              static_cast<unsigned>(frame.height()));
        } else if (moved) {
            XMoveWindow(x.dpy, w.drawn, frame.left, frame.top);
        }
    }
    w.frame = frame;
    w.offset = offset;
    if (reshaped) w.deviceShape.swap(shape);
    // A shape that reaches past the tile would show pixels the tile does not hold.
    const Rect shown = Intersect(w.shaped ? Bounds(w.deviceShape) : Rect{0, 0, frame.width(), frame.height()},
                                 {0, 0, frame.width(), frame.height()});
    const bool outgrown = reshaped && w.tile && !shown.empty() && Intersect(shown, w.tileArea) != shown;
    if (newImage || rescaled || shifted || resized || (w.argb && reshaped) || newBackground) {
        buildImage(w);
        paint(w);
    } else if (outgrown) {
        paint(w);
    }
    // The new picture goes out before the new shape: what the new shape adds shows it
    // at once. NOTE(x11): XWayland shows the pixels outside the bounding shape too, and
    // drawing never reaches them: the new image (transparent outside the new shape) goes
    // out while the old shape still holds, so what only the old one held is cleared.
    if (reshaped) ApplyShape(x.dpy, w.drawn, w.shaped, w.deviceShape);
    w.deviceShaped = w.shaped;
    w.nothing = nothing;
    updateMapping(w);
}

// Where the device image of what the window shows lies: on a 32-bit visual the whole
// window, transparent outside the shape; otherwise the content box (the server paints
// the background around it). Its pixels are made as they go to the server (putPixels),
// a band at a time: the program keeps the design pixels only.
void X11Platform::Impl::buildImage(Win& w) {
    const Rect window{0, 0, w.frame.width(), w.frame.height()};
    const Rect r = w.argb ? window : Intersect(windowMap(w).toDevice(w.box), window);
    w.imageRect = w.hasImage ? r : Rect{};
}

// Sends `area` (X-window-relative, inside the image) of the device image to `to` in
// `target`: each design pixel a k x k block; on a 32-bit visual only inside the shape
// (the rest transparent). In bands of at most 8 KB: Xlib copies a part of an image that
// does not fit in its output buffer into a scratch buffer it keeps for good.
constexpr int kPutBandBytes = 8192;

void X11Platform::Impl::putPixels(Win& w, Drawable target, const Rect& area, Point to) {
    const Rect a = Intersect(area, w.imageRect);
    if (a.empty()) return;
    const PixelFormat& f = w.wide() ? argbFormat : x.format;
    const common::DesignPixels in{w.content.data(), w.box, static_cast<std::size_t>(std::max(0, w.box.width()))};
    const int rowsPerBand = std::max(1, kPutBandBytes / (a.width() * 4));
    std::vector<Rect> parts;
    std::vector<std::uint32_t> line;
    for (int top = a.top; top < a.bottom; top += rowsPerBand) {
        const Rect band{a.left, top, a.right, std::min(a.bottom, top + rowsPerBand)};
        XImage* image = XCreateImage(x.dpy, w.wide() ? argbVisual : x.visual,
                                     static_cast<unsigned>(w.wide() ? 32 : x.depth), ZPixmap, 0, nullptr,
                                     static_cast<unsigned>(band.width()), static_cast<unsigned>(band.height()), 32, 0);
        if (!image) return;
        bandPixels.assign(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(band.height()), 0);
        image->data = bandPixels.data();
        parts.clear();
        if (w.argb && w.shaped) {
            for (const Rect& shown : w.deviceShape) {
                if (const Rect part = Intersect(shown, band); !part.empty()) parts.push_back(part);
            }
        } else {
            parts.push_back(band);
        }
        if (f.direct) {
            // The server's own layout: 32 bits per pixel in host order, 0x00RRGGBB plus alpha.
            const common::PixelBlock out{reinterpret_cast<std::uint32_t*>(image->data), image->width, image->height,
                                         static_cast<std::size_t>(image->bytes_per_line) / 4};
            const common::PixelForm form{0xFFFFFF, static_cast<std::uint32_t>(f.alpha)};
            for (const Rect& part : parts) {
                common::ScaleArea(out, Point{band.left, band.top}, part, in, w.offset, w.scale, w.background, form);
            }
        } else {
            // Other visuals: each pixel through the visual's format.
            for (const Rect& part : parts) {
                line.resize(static_cast<std::size_t>(part.width()));
                for (int py = part.top; py < part.bottom; ++py) {
                    common::ScaleRow(line.data(), in, py, part.left, part.right, w.offset, w.scale, w.background,
                                     common::PixelForm{0xFFFFFF, 0});
                    for (int px = part.left; px < part.right; ++px) {
                        XPutPixel(image, px - band.left, py - band.top,
                                  f.pixel(line[static_cast<std::size_t>(px - part.left)]));
                    }
                }
            }
        }
        XPutImage(x.dpy, target, w.wide() ? argbGc : gc, image, 0, 0, to.x + (band.left - a.left),
                  to.y + (band.top - a.top), static_cast<unsigned>(band.width()), static_cast<unsigned>(band.height()));
        image->data = nullptr;  // bandPixels stays for the next band
        XDestroyImage(image);
    }
}

// Puts the window's new picture on the server: the tile is filled with the background,
// the image goes in, and the window is repainted from it. A window without an image
// shows its background pixel alone.
void X11Platform::Impl::paint(Win& w) {
    if (w.imageRect.empty()) {
        dropTile(w);
        XClearArea(x.dpy, w.drawn, 0, 0, 0, 0, False);
        return;
    }
    const Rect window{0, 0, w.frame.width(), w.frame.height()};
    // Every pixel the window can show, once: its shape's bounds and the image (a 32-bit
    // window's image is the whole window).
    Rect area = w.imageRect;
    if (!w.argb) {
        const Rect shown = w.shaped ? Bounds(w.deviceShape) : window;
        if (!shown.empty()) {
            area = {std::min(area.left, shown.left), std::min(area.top, shown.top), std::max(area.right, shown.right),
                    std::max(area.bottom, shown.bottom)};
        }
        area = Intersect(area, window);
    }
    if (area.empty()) {
        dropTile(w);
        return;
    }
    const bool newTile = !w.tile || area.width() != w.tileArea.width() || area.height() != w.tileArea.height();
    if (newTile) {
        if (w.tile) XFreePixmap(x.dpy, w.tile);
        w.tile = XCreatePixmap(x.dpy, w.xid, static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()),
                               static_cast<unsigned>(w.wide() ? 32 : x.depth));
    }
    w.tileArea = area;
    if (!w.argb && area != w.imageRect) {
        XSetForeground(x.dpy, w.deep ? argbGc : gc, w.bgPixel);
        XFillRectangle(x.dpy, w.tile, w.deep ? argbGc : gc, 0, 0, static_cast<unsigned>(area.width()),
                       static_cast<unsigned>(area.height()));
    }
    putTile(w, w.imageRect);
    XSetWindowBackgroundPixmap(x.dpy, w.drawn, w.tile);
    XClearArea(x.dpy, w.drawn, 0, 0, 0, 0, False);
}

// Puts `area` (X-window-relative, inside the image and the tile) of the image into
// the tile, where the window's origin-aligned repetition of the tile shows it: in up
// to four pieces when the area straddles the tile's edges.
void X11Platform::Impl::putTile(Win& w, const Rect& area) {
    const Rect a = Intersect(Intersect(area, w.imageRect), w.tileArea);
    if (!w.tile || a.empty()) return;
    const int p = w.tileArea.width(), q = w.tileArea.height();
    const auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    const int sx = wrap(a.left, p), sy = wrap(a.top, q);
    const int w1 = std::min(a.width(), p - sx), h1 = std::min(a.height(), q - sy);
    const int xs[2][3] = {{a.left, sx, w1}, {a.left + w1, 0, a.width() - w1}};
    const int ys[2][3] = {{a.top, sy, h1}, {a.top + h1, 0, a.height() - h1}};
    for (const auto& yy : ys) {
        for (const auto& xx : xs) {
            if (xx[2] <= 0 || yy[2] <= 0) continue;
            putPixels(w, w.tile, Rect{xx[0], yy[0], xx[0] + xx[2], yy[0] + yy[2]}, Point{xx[1], yy[1]});
        }
    }
}

void X11Platform::Impl::dropTile(Win& w) {
    if (!w.tile) return;
    XFreePixmap(x.dpy, w.tile);
    w.tile = 0;
    w.tileArea = {};
    if (w.argb) {
        XSetWindowBackground(x.dpy, w.drawn, 0);  // transparent
    } else {
        XSetWindowBackground(x.dpy, w.drawn, w.bgPixel);
    }
}

void X11Platform::Impl::putContent(Win& w, int ex, int ey, int ew, int eh) {
    const Rect r = Intersect({ex, ey, ex + ew, ey + eh}, w.imageRect);
    putPixels(w, w.drawn, r, Point{r.left, r.top});
}

// NOTE(x11): sway (1.7) keeps no grab for an override-redirect XWayland surface while a
// button is held: a step off the dragged window gives the pointer to the surface below
// it, and XWayland ends the press (a release of every held button) when the pointer
// enters another of its surfaces. So while a window is dragged under XWayland, that
// same window covers the screen, transparent, and its picture is a child of it that the
// drag moves: the pointer never leaves the surface it pressed. sway picks (and shows)
// the XWayland surfaces mapped last first: our windows mapped after the dragged one (the
// backdrop behind a lifted ornament) go inside it meanwhile, below the picture, so that
// the pointer does not enter them. (Another program's XWayland window mapped later still
// ends the press.)
void X11Platform::Impl::spreadForDrag(Win& w) {
    if (spreadWindow || !w.argb || !w.mapped) return;
    sendMoves();
    XSetWindowAttributes a{};
    a.background_pixel = 0;
    a.border_pixel = 0;
    a.colormap = argbColormap;
    const Window child = XCreateWindow(x.dpy, w.xid, w.frame.left, w.frame.top, static_cast<unsigned>(w.frame.width()),
                                       static_cast<unsigned>(w.frame.height()), 0, 32, InputOutput, argbVisual,
                                       CWBackPixel | CWBorderPixel | CWColormap, &a);
    if (w.tile) XSetWindowBackgroundPixmap(x.dpy, child, w.tile);
    // Clipped to the shape: the picture lies over the windows held below it.
    ApplyShape(x.dpy, child, w.deviceShaped, w.deviceShape);
    XShapeCombineMask(x.dpy, w.xid, ShapeBounding, 0, 0, None, ShapeSet);
    XShapeCombineMask(x.dpy, w.xid, ShapeInput, 0, 0, None, ShapeSet);
    XSetWindowBackground(x.dpy, w.xid, 0);
    XMoveResizeWindow(x.dpy, w.xid, 0, 0, static_cast<unsigned>(x.screenWidth()),
                      static_cast<unsigned>(x.screenHeight()));
    w.drawn = child;
    spreadWindow = byXid[w.xid];
    std::vector<Win*> later;
    for (auto& [id, o] : windows) {
        if (&o != &w && o.mapped && o.mapSeq > w.mapSeq) later.push_back(&o);
    }
    std::sort(later.begin(), later.end(), [](const Win* p, const Win* q) { return p->mapSeq < q->mapSeq; });
    for (Win* o : later) holdInSpread(*o);
    XMapRaised(x.dpy, child);
    PW_TRACE("spreadForDrag xid 0x%lx picture 0x%lx, %zu held", w.xid, child, spreadHolds.size());
    XFlush(x.dpy);
}

// Moves one of our windows inside the spread window, where it keeps its place (the
// spread window stands at the root's origin), below the picture.
void X11Platform::Impl::holdInSpread(Win& o) {
    Win* s = find(spreadWindow);
    if (!s || &o == s || std::find(spreadHolds.begin(), spreadHolds.end(), byXid[o.xid]) != spreadHolds.end()) return;
    XReparentWindow(x.dpy, o.xid, s->xid, o.frame.left, o.frame.top);
    if (s->drawn != s->xid) XRaiseWindow(x.dpy, s->drawn);
    spreadHolds.push_back(byXid[o.xid]);
}

void X11Platform::Impl::gatherAfterDrag(Win& w) {
    if (w.drawn == w.xid) return;
    sendMoves();
    XMoveResizeWindow(x.dpy, w.xid, w.frame.left, w.frame.top, static_cast<unsigned>(w.frame.width()),
                      static_cast<unsigned>(w.frame.height()));
    ApplyShape(x.dpy, w.xid, w.deviceShaped, w.deviceShape);
    if (w.tile) {
        XSetWindowBackgroundPixmap(x.dpy, w.xid, w.tile);
    } else {
        XSetWindowBackground(x.dpy, w.xid, 0);
    }
    XClearArea(x.dpy, w.xid, 0, 0, 0, 0, False);
    XDestroyWindow(x.dpy, w.drawn);
    w.drawn = w.xid;
    // The held windows are top-level again, mapped after the dragged one as before.
    for (WindowId id : spreadHolds) {
        if (Win* o = find(id)) {
            XReparentWindow(x.dpy, o->xid, x.root, o->frame.left, o->frame.top);
            if (o->mapped) o->mapSeq = ++mapCount;
        }
    }
    PW_TRACE("gatherAfterDrag xid 0x%lx at %d,%d, %zu held", w.xid, w.frame.left, w.frame.top, spreadHolds.size());
    spreadHolds.clear();
    spreadWindow = 0;
    restack();
}

// --- windows --------------------------------------------------------------------

WindowId X11Platform::createWindow(const std::string& formName, WindowKind kind) {
    Impl& m = *impl_;
    const bool argb = kind == WindowKind::Canvas && m.argbVisual;
    // A flake has no picture, only its background pixel: on the 32-bit visual that is all
    // that changes (its pixel has the alpha bits set).
    const bool deep = kind == WindowKind::Flake && m.argbVisual;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0;  // on the 32-bit visual: transparent
    attributes.border_pixel = 0;
    attributes.colormap = argb || deep ? m.argbColormap : m.x.colormap;
    // No exposures: the server repaints every window from its background (pixel or tile).
    attributes.event_mask = kind == WindowKind::Hidden ? NoEventMask : ButtonPressMask;
    const Window xid =
        XCreateWindow(m.x.dpy, m.x.root, 0, 0, 1, 1, 0, argb || deep ? 32 : m.x.depth, InputOutput,
                      argb || deep ? m.argbVisual : m.x.visual,
                      CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    m.x.setClass(xid, formName);
    // A human title for tools and task lists; the form name stays the WM_CLASS instance.
    m.x.setTitle(xid, formName == "frmBOX" ? "Pinewick \u2014 toolbox" : "Pinewick");
    // A close request (WM_DELETE_WINDOW) from the desktop ends the session as a signal does.
    const long protocols[] = {static_cast<long>(m.x.atoms.wmDeleteWindow)};
    XChangeProperty(m.x.dpy, xid, m.x.atoms.wmProtocols, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(protocols), 1);
    const WindowId id = m.nextWindow++;
    Impl::Win& w = m.windows[id];
    w.xid = w.drawn = xid;
    w.name = formName;
    w.kind = kind;
    w.argb = argb;
    w.deep = deep;
    w.scale = m.scaleOf(w);
    m.byXid[xid] = id;
    PW_TRACE("createWindow %u %s kind %d xid 0x%lx%s", id, formName.c_str(), static_cast<int>(kind), xid,
             argb ? " argb" : (deep ? " deep" : ""));
    return id;
}

void X11Platform::destroyWindow(WindowId window) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    // Its children are the windows it holds while it is spread.
    if (window == m.spreadWindow) m.gatherAfterDrag(*w);
    std::erase(m.spreadHolds, window);
    XDestroyWindow(m.x.dpy, w->xid);
    if (w->tile) XFreePixmap(m.x.dpy, w->tile);
    m.byXid.erase(w->xid);
    std::erase(m.topmostOrder, window);
    std::erase(m.pendingMoves, w);
    std::erase(m.pendingUnmaps, w);
    m.windows.erase(window);
}

void X11Platform::setWindowRect(WindowId window, int x, int y, int width, int height) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    PW_TRACE("setWindowRect %u %d,%d %dx%d", window, x, y, width, height);
    // NOTE(x11): a window cannot be 0 pixels wide; such a one is kept unmapped instead.
    w->empty = width <= 0 || height <= 0;
    w->x = x;
    w->y = y;
    w->w = std::max(1, width);
    w->h = std::max(1, height);
    m.layout(*w, false);
}

void X11Platform::setWindowVisible(WindowId window, bool visible) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    PW_TRACE("setWindowVisible %u %d", window, visible);
    w->visible = visible;
    m.updateMapping(*w);
}

void X11Platform::makeTopmost(WindowId window) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    PW_TRACE("makeTopmost %u", window);
    w->topmost = true;
    std::erase(m.topmostOrder, window);
    m.topmostOrder.push_back(window);
    setWindowVisible(window, true);
    m.restack();
}

bool X11Platform::setWindowShape(WindowId window, const Region* shape) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w || !m.hasShape) return false;
    if (g_trace) {
        const Rect b = shape ? shape->bounds() : Rect{};
        PW_TRACE("setWindowShape %u %s %zu rects, bounds %d,%d-%d,%d", window, shape ? "region" : "none",
                 shape ? shape->rects().size() : 0, b.left, b.top, b.right, b.bottom);
    }
    if (!shape) {
        if (!w->shaped) return true;
        w->shaped = false;
        w->shape.clear();
    } else {
        if (w->shaped && w->shape == shape->rects()) return true;
        w->shaped = true;
        w->shape = shape->rects();
    }
    m.layout(*w, false);
    return true;
}

void X11Platform::presentImage(WindowId window, const Surface& image) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    const Rect box = image.content();
    PW_TRACE("presentImage %u %dx%d bg %06x content %d,%d-%d,%d", window, image.width(), image.height(),
             image.background(), box.left, box.top, box.right, box.bottom);
    w->box = box;
    w->background = image.background();
    w->hasImage = true;
    w->content.resize(static_cast<std::size_t>(std::max(0, box.width())) *
                      static_cast<std::size_t>(std::max(0, box.height())));
    for (int y = 0; y < box.height(); ++y) {
        std::memcpy(w->content.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(box.width()),
                    image.contentRow(box.top + y), static_cast<std::size_t>(box.width()) * sizeof(std::uint32_t));
    }
    m.layout(*w, true);
}

void X11Platform::presentChanged(WindowId window, const Surface& image, const Rect& changed) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    const Rect box = image.content();
    // The kept image is patched where it changed; anything else is a new image.
    if (w->imageRect.empty() || !w->hasImage || box != w->box || image.background() != w->background) {
        presentImage(window, image);
        return;
    }
    const Rect r = Intersect(changed, box);
    PW_TRACE("presentChanged %u %d,%d-%d,%d", window, r.left, r.top, r.right, r.bottom);
    if (r.empty()) return;  // outside the box both images are the background
    for (int y = r.top; y < r.bottom; ++y) {
        std::memcpy(w->content.data() + static_cast<std::size_t>(y - box.top) * static_cast<std::size_t>(box.width()) +
                        static_cast<std::size_t>(r.left - box.left),
                    image.contentRow(y) + (r.left - box.left),
                    static_cast<std::size_t>(r.width()) * sizeof(std::uint32_t));
    }
    const Rect device = Intersect(Impl::windowMap(*w).toDevice(r), w->imageRect);
    if (w->tile) {
        m.putTile(*w, device);
        XClearArea(m.x.dpy, w->drawn, device.left, device.top, static_cast<unsigned>(device.width()),
                   static_cast<unsigned>(device.height()), False);
    } else if (w->mapped) {
        m.putContent(*w, device.left, device.top, device.width(), device.height());
    }
}

// --- input ----------------------------------------------------------------------

Point X11Platform::cursorPos() {
    Impl& m = *impl_;
    Window rootReturn, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned int mask;
    if (!XQueryPointer(m.x.dpy, m.x.root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) return {};
    return m.map.toDesign(Point{rx, ry});
}

Point X11Platform::dragWindow(WindowId window) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return {};
    Window rootReturn, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned int mask = 0;
    XQueryPointer(m.x.dpy, m.x.root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
    if (!(mask & Button1Mask)) return {w->x, w->y};

    // In design pixels: the window keeps its place under the pointer to the pixel.
    const common::ScreenMap map = m.mapOf(*w);
    const auto design = [map](int deviceX, int deviceY) { return map.toDesign(Point{deviceX, deviceY}); };
    const int dx = design(rx, ry).x - w->x, dy = design(rx, ry).y - w->y;
    const Window xid = w->xid;
    // Before the grab's round trip: the pointer may move on at once.
    if (m.x.coverScreen) m.spreadForDrag(*w);
    // Our own grab replaces the implicit one of the press, so motion reaches us too.
    const bool grabbed = GrabPointerRetrying(m.x.dpy, xid, ButtonReleaseMask | PointerMotionMask, False);
    ++m.modalDepth;
    bool released = false, moved = false;
    Point target{w->x, w->y};
    const std::function<bool(XEvent&)> filter = [&](XEvent& e) {
        switch (e.type) {
            case MotionNotify:
                target = design(e.xmotion.x_root, e.xmotion.y_root);
                target = {target.x - dx, target.y - dy};
                moved = true;
                return true;
            case ButtonRelease:
                if (e.xbutton.button == Button1) {
                    target = design(e.xbutton.x_root, e.xbutton.y_root);
                    target = {target.x - dx, target.y - dy};
                    moved = released = true;
                }
                return true;
            case ButtonPress:
                return true;
            default:
                return false;
        }
    };
    while (!released) {
        moved = false;
        m.pumpOnce(filter, grabbed ? 100 : 15);
        if (!released && !moved) {
            // No motion came (the grab failed, or the release went astray): ask the pointer.
            XQueryPointer(m.x.dpy, m.x.root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
            target = design(rx, ry);
            target = {target.x - dx, target.y - dy};
            moved = true;
            released = !(mask & Button1Mask);
        }
        w = m.find(window);
        if (!w) break;
        if (moved && (target.x != w->x || target.y != w->y)) setWindowRect(window, target.x, target.y, w->w, w->h);
    }
    if (grabbed) XUngrabPointer(m.x.dpy, CurrentTime);
    m.sendMoves();
    if (w) m.gatherAfterDrag(*w);
    XFlush(m.x.dpy);
    m.modalEnded();
    w = m.find(window);
    return w ? Point{w->x, w->y} : target;
}

}  // namespace pw::x11
