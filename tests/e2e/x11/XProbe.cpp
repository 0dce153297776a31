/*
 * Looks at the screen as an outside X client: which windows stand where, their shapes, the items
 * of a menu and the pixels shown. The window searches go through ListTopWindows, which asks the
 * server anew on each call, so a result is a snapshot that may be outdated at once. Positions are
 * turned into root coordinates, so that results from different windows can be compared and
 * clicked. Windows may vanish between two requests, and IgnoreXErrors has to be in force for that
 * to show as a failed call instead of ending the process.
 */
#include "tests/e2e/x11/XProbe.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace pw::e2e {

namespace {

std::string Utf8Property(Display* dpy, Window w, const char* name) {
    // Asks for the atom without creating it. If the server has no such name, no window can carry
    // the property.
    const Atom property = XInternAtom(dpy, name, True);
    if (property == None) return {};
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::string value;
    // The length counts 32-bit units, so up to 65536 * 4 = 262144 bytes are read and anything
    // beyond is cut off.
    if (XGetWindowProperty(dpy, w, property, 0, 1 << 16, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8) {
        value.assign(reinterpret_cast<const char*>(data), count);
    }
    // Freed apart from the test above, since Xlib can hand over a buffer even when the property is
    // empty or of another format.
    if (data) XFree(data);
    return value;
}

// The number of zero bits below the mask: 0xFF00 gives 8. The check for 0 keeps an empty mask from
// looping for ever.
int Shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

int Ignore(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The handler holds for the whole process and all its connections. Xlib's default one would print
// the error and exit. A lost connection is a different kind of error and is still fatal.
void IgnoreXErrors() { XSetErrorHandler(Ignore); }

namespace {

// One window as the lists show it, its place in root coordinates (its parent at parentX,
// parentY); false when it is gone.
bool Describe(Display* dpy, Window id, int stackIndex, bool withShapes, int parentX, int parentY, TopWindow& t) {
    t.id = id;
    t.stackIndex = stackIndex;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, t.id, &a)) return false;
    // The server gives the position relative to the parent, so the parent's own place is added.
    t.x = parentX + a.x;
    t.y = parentY + a.y;
    t.width = a.width;
    t.height = a.height;
    // Viewable means that the ancestors are mapped too; a mapped window inside a hidden one does
    // not count.
    t.mapped = a.map_state == IsViewable;
    t.overrideRedirect = a.override_redirect;
    t.depth = a.depth;
    XClassHint hint{};
    if (XGetClassHint(dpy, t.id, &hint)) {
        if (hint.res_name) t.name = hint.res_name;
        if (hint.res_class) t.cls = hint.res_class;
        // XGetClassHint allocates both strings for the caller to free.
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    t.title = Utf8Property(dpy, t.id, "_NET_WM_NAME");
    // Falls back to the older property when the first is absent or empty.
    if (t.title.empty()) t.title = Utf8Property(dpy, t.id, "WM_NAME");
    if (withShapes) {
        Bool bounding = False, clip = False;
        int bx, by, cx, cy;
        unsigned int bw, bh, cw, ch;
        XShapeQueryExtents(dpy, t.id, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch);
        t.shaped = bounding;
        if (bounding) {
            int count = 0, ordering = 0;
            if (XRectangle* rects = XShapeGetRectangles(dpy, t.id, ShapeBounding, &count, &ordering)) {
                for (int k = 0; k < count; ++k) {
                    // Turns position and size into exclusive edges: x 5, width 10 becomes 5 to 15.
                    // The values stay relative to the window; ScreenShape moves them.
                    t.shape.push_back(
                        {rects[k].x, rects[k].y, rects[k].x + rects[k].width, rects[k].y + rects[k].height});
                }
                XFree(rects);
            }
        }
    }
    return true;
}

}  // namespace

// XQueryTree lists children from the bottom of the stack to the top, so the loop index serves as
// the stacking position. A window that vanished is left out and leaves a gap in the numbers, which
// does not disturb their order.
std::vector<TopWindow> ListTopWindows(Display* dpy, bool withShapes) {
    std::vector<TopWindow> out;
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &rootReturn, &parent, &children, &n)) return out;
    for (unsigned int i = 0; i < n; ++i) {
        TopWindow t;
        if (!Describe(dpy, children[i], static_cast<int>(i), withShapes, 0, 0, t)) continue;
        // A copy, because t is moved into the list while its class, place and state are still
        // needed below.
        const TopWindow top = t;
        out.push_back(std::move(t));
        // Under XWayland the program's window being dragged holds its other windows for
        // the drag: they are listed with it, at its place in the stack.
        Window* inner = nullptr;
        unsigned int m = 0;
        if (top.cls != "Pinewick" || !XQueryTree(dpy, top.id, &rootReturn, &parent, &inner, &m)) continue;
        for (unsigned int j = 0; j < m; ++j) {
            TopWindow held;
            if (Describe(dpy, inner[j], top.stackIndex, withShapes, top.x, top.y, held) && !held.name.empty()) {
                held.mapped = held.mapped && top.mapped;
                out.push_back(std::move(held));
            }
        }
        if (inner) XFree(inner);
    }
    if (children) XFree(children);
    return out;
}

// With several windows of that name the topmost counts, as later entries overwrite earlier ones.
// If either side is missing the answer is false, and two windows listed at the same place in the
// stack do not stand above each other.
bool StandsAbove(Display* dpy, const std::string& name, Window other) {
    int ours = -1, theirs = -1;
    for (const TopWindow& w : ListTopWindows(dpy, false)) {
        if (w.id == other) theirs = w.stackIndex;
        if (w.name == name) ours = w.stackIndex;
    }
    return ours > theirs && theirs >= 0;
}

// Compares the instance name from the class hint, not the title, and keeps the order from bottom
// to top.
std::vector<TopWindow> WindowsNamed(Display* dpy, const std::string& name, bool withShapes) {
    std::vector<TopWindow> out;
    for (TopWindow& t : ListTopWindows(dpy, withShapes)) {
        if (t.name == name) out.push_back(std::move(t));
    }
    return out;
}

std::optional<TopWindow> WindowNamed(Display* dpy, const std::string& name, bool withShapes) {
    std::vector<TopWindow> all = WindowsNamed(dpy, name, withShapes);
    if (all.empty()) return std::nullopt;
    // The lowest in the stack when several share the name.
    return all.front();
}

Region ScreenShape(const TopWindow& w) {
    // A window without a shape covers its full rectangle. Clipping comes before the offset, while
    // both regions are still relative to the window.
    Region r = w.shaped ? Region::fromRects(w.shape) : Region::fromRect({0, 0, w.width, w.height});
    // The window's own rectangle clips its shape.
    r.intersect(Region::fromRect({0, 0, w.width, w.height}));
    r.offset(w.x, w.y);
    return r;
}

// The part that takes the pointer, which can differ from the visible shape. It is asked from the
// server now, not taken from the snapshot; no rectangles give an empty region.
Region ScreenInputShape(Display* dpy, const TopWindow& w) {
    std::vector<Rect> rects;
    int count = 0, ordering = 0;
    if (XRectangle* r = XShapeGetRectangles(dpy, w.id, ShapeInput, &count, &ordering)) {
        for (int k = 0; k < count; ++k) rects.push_back({r[k].x, r[k].y, r[k].x + r[k].width, r[k].y + r[k].height});
        XFree(r);
    }
    Region region = Region::fromRects(rects);
    region.intersect(Region::fromRect({0, 0, w.width, w.height}));
    region.offset(w.x, w.y);
    return region;
}

// Each line of the property holds seven numbers and then the caption. With the menu at (300, 400),
// "0 20 150 18 7 1 0 Exit" becomes an unchecked item 7 at (300, 420), 150 by 18, with the caption
// "Exit".
std::vector<MenuItemInfo> MenuItems(Display* dpy, const TopWindow& menu) {
    std::vector<MenuItemInfo> items;
    std::istringstream in(Utf8Property(dpy, menu.id, "_PINEWICK_MENU_ITEMS"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        MenuItemInfo item;
        int checked = 0;
        fields >> item.x >> item.y >> item.width >> item.height >> item.id >> item.kind >> checked;
        item.checked = checked != 0;
        std::getline(fields, item.caption);
        // Drops just the one space that parts the numbers from the caption, so a caption's own
        // leading spaces survive.
        if (!item.caption.empty() && item.caption.front() == ' ') item.caption.erase(0, 1);
        item.x += menu.x;
        item.y += menu.y;
        items.push_back(item);
    }
    return items;
}

// The rectangle must lie wholly on the screen, otherwise XGetImage fails and the surface comes
// back with its initial fill of 0.
Surface GrabScreen(Display* dpy, int x, int y, int width, int height) {
    Surface s(width, height, 0);
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return s;
    const int rs = Shift(image->red_mask), gs = Shift(image->green_mask), bs = Shift(image->blue_mask);
    // A colormapped display (PseudoColor): every pixel value is a cell of the colormap.
    const Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    const bool colormapped = visual->c_class != TrueColor && visual->c_class != DirectColor;
    std::map<unsigned long, std::uint32_t> cells;
    // XQueryColor is a round trip to the server, so each distinct pixel value is asked for once
    // per grab and then taken from the map.
    const auto cell = [&](unsigned long p) {
        auto it = cells.find(p);
        if (it != cells.end()) return it->second;
        XColor c{};
        c.pixel = p;
        XQueryColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c);
        // Colour cells have 16 bits per channel; the high byte is kept, so 0xFFFF becomes 0xFF.
        const std::uint32_t rgb = static_cast<std::uint32_t>((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8));
        return cells[p] = rgb;
    };
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int yy = 0; yy < height; ++yy) {
        for (int xx = 0; xx < width; ++xx) {
            const unsigned long p = XGetPixel(image, xx, yy);
            // With a red mask of 0xFF0000 the shift is 16, and the pixel 0x336699 gives red 0x33.
            const std::uint32_t rgb = colormapped
                                          ? cell(p)
                                          : static_cast<std::uint32_t>((((p & image->red_mask) >> rs) & 0xFF) << 16 |
                                                                       (((p & image->green_mask) >> gs) & 0xFF) << 8 |
                                                                       (((p & image->blue_mask) >> bs) & 0xFF));
            pixels[static_cast<std::size_t>(yy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(xx)] = rgb;
        }
    }
    XDestroyImage(image);
    s.paint(pixels.data(), width, height, 0, 0, nullptr);
    return s;
}

// Asks the window to close as a window manager would. The program decides what to do with it, so
// the window may still be there on return.
void SendDeleteWindow(Display* dpy, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &e);
    // No reply is awaited here, so without the flush the event could stay in Xlib's output buffer.
    XFlush(dpy);
}

}  // namespace pw::e2e
