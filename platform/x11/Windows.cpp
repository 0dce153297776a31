// Windows and images: override-redirect windows named by their form, shapes by the
// Shape extension, each window's presented image kept for exposes, the stacking of
// the topmost ones, the pointer and the modal move.
#include "platform/x11/Backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pw::x11 {

namespace {

// The parts of `a` not covered by `b`, as up to four rectangles.
std::vector<Rect> Subtract(const Rect& a, const Rect& b) {
    if (a.empty()) return {};
    const Rect i{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (b.empty() || i.empty()) return {a};
    std::vector<Rect> out;
    if (a.top < i.top) out.push_back({a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back({a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back({a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back({i.right, i.top, a.right, i.bottom});
    return out;
}

// PINEWICK_X11_TRACE=1 logs every window call on stderr, to see what the program asks for.
const bool g_trace = [] {
    const char* v = std::getenv("PINEWICK_X11_TRACE");
    return v && *v && *v != '0';
}();

#define PW_TRACE(...)                          \
    do {                                       \
        if (g_trace) {                         \
            std::fprintf(stderr, __VA_ARGS__); \
            std::fputc('\n', stderr);          \
        }                                      \
    } while (0)

}  // namespace

unsigned long PixelFormat::pixel(std::uint32_t rgb) const {
    const unsigned long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return ((r >> (8 - rBits)) << rShift) | ((g >> (8 - gBits)) << gShift) | ((b >> (8 - bBits)) << bShift);
}

XImage* XContext::makeImage(std::vector<char>& data, const std::uint32_t* const* rows, int w, int h) const {
    XImage* image = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!image) return nullptr;
    data.assign(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(h), 0);
    image->data = data.data();
    for (int y = 0; y < h; ++y) {
        if (format.direct) {
            std::memcpy(image->data + static_cast<std::size_t>(y) * image->bytes_per_line, rows[y],
                        static_cast<std::size_t>(w) * 4);
        } else {
            for (int x = 0; x < w; ++x) XPutPixel(image, x, y, format.pixel(rows[y][x]));
        }
    }
    return image;
}

void XContext::DestroyImage(XImage* image) {
    if (!image) return;
    image->data = nullptr;  // the caller owns the pixels
    XDestroyImage(image);
}

void XContext::setUtf8Property(Window w, Atom property, const std::string& value) const {
    XChangeProperty(dpy, w, property, atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

void XContext::setTitle(Window w, const std::string& title) const {
    setUtf8Property(w, atoms.netWmName, title);
    // NOTE(x11): WM_NAME is Latin-1 or compound text by the book; UTF-8 here is what old
    // window managers without _NET_WM_NAME show best in practice.
    setUtf8Property(w, XA_WM_NAME, title);
}

void XContext::setClass(Window w, const std::string& formName) const {
    XClassHint hint;
    std::string resName = formName, resClass = "Pinewick";
    hint.res_name = resName.data();
    hint.res_class = resClass.data();
    XSetClassHint(dpy, w, &hint);
}

bool GrabPointerRetrying(Display* dpy, Window w, unsigned int mask, Bool ownerEvents) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (XGrabPointer(dpy, w, ownerEvents, mask, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime) == GrabSuccess) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
}

bool GrabKeyboardRetrying(Display* dpy, Window w) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (XGrabKeyboard(dpy, w, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
}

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
    const bool map = w.visible && !w.empty && w.kind != WindowKind::Hidden;
    if (map == w.mapped) return;
    w.mapped = map;
    if (map) {
        XMapWindow(x.dpy, w.xid);
        // A newly mapped window lands on top; keep the open menus above it.
        if (!x.popups.empty()) restack();
    } else {
        XUnmapWindow(x.dpy, w.xid);
    }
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
            return e.xmap.event == x.root && !e.xmap.override_redirect && !isOurs(e.xmap.window);
        case ConfigureNotify: {
            if (e.xconfigure.event != x.root || isOurs(e.xconfigure.window)) return false;
            Window& above = foreignAbove[e.xconfigure.window];
            const bool restacked = above != e.xconfigure.above;
            above = e.xconfigure.above;
            return restacked && !e.xconfigure.override_redirect;
        }
        case CirculateNotify:
            return e.xcirculate.event == x.root && e.xcirculate.place == PlaceOnTop &&
                   !isOurs(e.xcirculate.window);
        case DestroyNotify:
            foreignAbove.erase(e.xdestroywindow.window);
            return false;
        default:
            return false;
    }
}

// --- painting -------------------------------------------------------------

void X11Platform::Impl::putContent(Win& w, int ex, int ey, int ew, int eh) {
    if (!w.image) return;
    const int left = std::max(ex, w.box.left), top = std::max(ey, w.box.top);
    const int right = std::min(ex + ew, w.box.right), bottom = std::min(ey + eh, w.box.bottom);
    if (right <= left || bottom <= top) return;
    XPutImage(x.dpy, w.xid, gc, w.image, left - w.box.left, top - w.box.top, left, top,
              static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
}

// --- windows --------------------------------------------------------------------

WindowId X11Platform::createWindow(const std::string& formName, WindowKind kind) {
    Impl& m = *impl_;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.colormap = m.x.colormap;
    attributes.event_mask = kind == WindowKind::Hidden ? NoEventMask : (ExposureMask | ButtonPressMask);
    const Window xid = XCreateWindow(m.x.dpy, m.x.root, 0, 0, 1, 1, 0, m.x.depth, InputOutput, m.x.visual,
                                     CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap | CWEventMask,
                                     &attributes);
    m.x.setClass(xid, formName);
    m.x.setTitle(xid, formName);
    const WindowId id = m.nextWindow++;
    Impl::Win& w = m.windows[id];
    w.xid = xid;
    w.name = formName;
    w.kind = kind;
    m.byXid[xid] = id;
    PW_TRACE("createWindow %u %s kind %d xid 0x%lx", id, formName.c_str(), static_cast<int>(kind), xid);
    return id;
}

void X11Platform::destroyWindow(WindowId window) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    XDestroyWindow(m.x.dpy, w->xid);
    XContext::DestroyImage(w->image);
    m.byXid.erase(w->xid);
    std::erase(m.topmostOrder, window);
    m.windows.erase(window);
}

void X11Platform::setWindowRect(WindowId window, int x, int y, int width, int height) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    PW_TRACE("setWindowRect %u %d,%d %dx%d", window, x, y, width, height);
    // NOTE(x11): a window cannot be 0 pixels wide; such a one is kept unmapped instead.
    const bool empty = width <= 0 || height <= 0;
    width = std::max(1, width);
    height = std::max(1, height);
    if (w->w == width && w->h == height) {
        if (w->x != x || w->y != y) XMoveWindow(m.x.dpy, w->xid, x, y);
    } else {
        XMoveResizeWindow(m.x.dpy, w->xid, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    if (empty != w->empty) {
        w->empty = empty;
        m.updateMapping(*w);
    }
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
        if (w->shaped) XShapeCombineMask(m.x.dpy, w->xid, ShapeBounding, 0, 0, None, ShapeSet);
        w->shaped = false;
        w->shape.clear();
        return true;
    }
    if (w->shaped && w->shape == shape->rects()) return true;
    std::vector<XRectangle> rects;
    rects.reserve(shape->rects().size());
    const auto clampShort = [](long v) { return static_cast<short>(std::clamp<long>(v, SHRT_MIN, SHRT_MAX)); };
    for (const Rect& r : shape->rects()) {
        XRectangle xr;
        xr.x = clampShort(r.left);
        xr.y = clampShort(r.top);
        xr.width = static_cast<unsigned short>(std::clamp<long>(r.width(), 0, USHRT_MAX));
        xr.height = static_cast<unsigned short>(std::clamp<long>(r.height(), 0, USHRT_MAX));
        rects.push_back(xr);
    }
    // The region is kept y-x banded, which lets the server skip sorting.
    XShapeCombineRectangles(m.x.dpy, w->xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            ShapeSet, YXBanded);
    w->shaped = true;
    w->shape = shape->rects();
    return true;
}

void X11Platform::presentImage(WindowId window, const Surface& image) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    const Rect oldBox = w->image ? w->box : Rect{};
    const Rect box = image.content();
    PW_TRACE("presentImage %u %dx%d bg %06x content %d,%d-%d,%d", window, image.width(), image.height(),
             image.background(), box.left, box.top, box.right, box.bottom);
    XContext::DestroyImage(w->image);
    w->image = nullptr;
    w->box = box;
    if (!box.empty()) {
        std::vector<const std::uint32_t*> rows(static_cast<std::size_t>(box.height()));
        for (int y = 0; y < box.height(); ++y) rows[static_cast<std::size_t>(y)] = image.contentRow(box.top + y);
        w->image = m.x.makeImage(w->pixels, rows.data(), box.width(), box.height());
    } else {
        w->pixels.clear();
    }
    const unsigned long bg = m.x.format.pixel(image.background());
    const bool newBackground = !w->hasImage || bg != w->bg;
    w->hasImage = true;
    w->bg = bg;
    // The server paints the background itself on expose; we paint only the content box.
    if (newBackground) XSetWindowBackground(m.x.dpy, w->xid, bg);
    if (!w->mapped) return;
    if (newBackground) {
        XClearArea(m.x.dpy, w->xid, 0, 0, 0, 0, False);
    } else {
        const std::vector<Rect> stale = Subtract(oldBox, box);
        if (!stale.empty()) {
            XSetForeground(m.x.dpy, m.gc, bg);
            for (const Rect& r : stale) {
                XFillRectangle(m.x.dpy, w->xid, m.gc, r.left, r.top, static_cast<unsigned>(r.width()),
                               static_cast<unsigned>(r.height()));
            }
        }
    }
    m.putContent(*w, box.left, box.top, box.width(), box.height());
}

// --- input ----------------------------------------------------------------------

Point X11Platform::cursorPos() {
    Impl& m = *impl_;
    Window rootReturn, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned int mask;
    if (!XQueryPointer(m.x.dpy, m.x.root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) return {};
    return {rx, ry};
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

    const int dx = rx - w->x, dy = ry - w->y;
    const Window xid = w->xid;
    // Our own grab replaces the implicit one of the press, so motion reaches us too.
    const bool grabbed = GrabPointerRetrying(m.x.dpy, xid, ButtonReleaseMask | PointerMotionMask, False);
    ++m.modalDepth;
    bool released = false, moved = false;
    Point target{w->x, w->y};
    const std::function<bool(XEvent&)> filter = [&](XEvent& e) {
        switch (e.type) {
            case MotionNotify:
                target = {e.xmotion.x_root - dx, e.xmotion.y_root - dy};
                moved = true;
                return true;
            case ButtonRelease:
                if (e.xbutton.button == Button1) {
                    target = {e.xbutton.x_root - dx, e.xbutton.y_root - dy};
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
            target = {rx - dx, ry - dy};
            moved = true;
            released = !(mask & Button1Mask);
        }
        w = m.find(window);
        if (!w) break;
        if (moved && (target.x != w->x || target.y != w->y)) setWindowRect(window, target.x, target.y, w->w, w->h);
    }
    if (grabbed) XUngrabPointer(m.x.dpy, CurrentTime);
    XFlush(m.x.dpy);
    m.modalEnded();
    w = m.find(window);
    return w ? Point{w->x, w->y} : target;
}

}  // namespace pw::x11
