// The helpers every file of the backend shares (Context.h): the atoms, pixel
// conversion, images, the properties that name a window, and the grabs.
#include "platform/x11/Context.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace pw::x11 {

// One request batch interns every atom. The PW_X11_ATOMS list becomes a table pairing each member
// pointer with its name, and the values come back in table order to be stored through those
// pointers. An atom the server does not know yet is created, as only-if-exists is False.
Atoms Atoms::Intern(Display* dpy, int screen) {
    struct Entry {
        Atom Atoms::*member;
        std::string name;
    };
    const std::string perScreen = std::to_string(screen);
    std::vector<Entry> entries{
#define PW_X11_ATOM_ENTRY(member, name) {&Atoms::member, name},
        PW_X11_ATOMS(PW_X11_ATOM_ENTRY)
#undef PW_X11_ATOM_ENTRY
    };
    std::vector<char*> names;
    for (Entry& e : entries) {
        // These two names belong to one screen and end in its number, so on screen 1 a "1" is
        // appended. This must happen before data() is taken, because growing the string can move
        // its characters.
        if (e.member == &Atoms::compositingManager || e.member == &Atoms::xsettingsSelection) e.name += perScreen;
        names.push_back(e.name.data());
    }
    std::vector<Atom> values(entries.size(), None);
    XInternAtoms(dpy, names.data(), static_cast<int>(names.size()), False, values.data());
    Atoms atoms;
    for (std::size_t i = 0; i < entries.size(); ++i) atoms.*entries[i].member = values[i];
    return atoms;
}

void PixelFormat::setUp(Display* display, Visual* visual, int depth, Colormap map) {
    dpy = display;
    colormap = map;
    cells.clear();
    // Turns a channel mask into the position of its lowest bit and its width: 0xF800 gives shift
    // 11 and 5 bits. An empty mask gives 0 and 0, and must return early or the first loop would
    // never end.
    const auto fromMask = [](unsigned long mask, int& shift, int& bits) {
        shift = 0;
        bits = 0;
        if (!mask) return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
        // Only the top 8 bits of a wider channel are used: 0x3FF00000 goes from shift 20 and 10
        // bits to shift 22 and 8. This keeps the `8 - bits` shifts in pixel() from going negative.
        if (bits > 8) {
            shift += bits - 8;
            bits = 8;
        }
    };
    const int visualClass = visual->c_class;
    allocate = visualClass != TrueColor && visualClass != DirectColor;
    fromMask(visual->red_mask, rShift, rBits);
    fromMask(visual->green_mask, gShift, gBits);
    fromMask(visual->blue_mask, bShift, bBits);
    const unsigned long colourBits = visual->red_mask | visual->green_mask | visual->blue_mask;
    // On a 32-bit visual the bits no colour uses, 0xFF000000 for the usual masks, are set in every
    // pixel that pixel() composes, which makes it opaque.
    alpha = depth == 32 ? 0xFFFFFFFFul & ~colourBits : 0;
    int bitsPerPixel = 0, count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count)) {
        for (int i = 0; i < count; ++i) {
            if (formats[i].depth == depth) bitsPerPixel = formats[i].bits_per_pixel;
        }
        XFree(formats);
    }
    const int one = 1;
    const bool hostLsb = *reinterpret_cast<const char*>(&one) == 1;
    // True only if a row of 0xRRGGBB values already has the image's memory layout, byte order
    // included; makeImage then copies whole rows instead of converting each pixel.
    direct = !allocate && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
             bitsPerPixel == 32 && (ImageByteOrder(dpy) == LSBFirst) == hostLsb;
}

unsigned long PixelFormat::pixel(std::uint32_t rgb) const {
    if (allocate) {
        // The key leaves out the top byte, so colours differing only there share one cell and one
        // request to the server.
        const auto it = cells.find(rgb & 0xFFFFFF);
        return it != cells.end() ? it->second : allocateCell(rgb & 0xFFFFFF);
    }
    const unsigned long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Each channel drops its low bits and moves to its place. With 5-6-5 masks 0xFF8040 gives 31,
    // 32 and 8, which combine to 0xFC08.
    return alpha | ((r >> (8 - rBits)) << rShift) | ((g >> (8 - gBits)) << gShift) | ((b >> (8 - bBits)) << bShift);
}

unsigned long PixelFormat::allocateCell(std::uint32_t rgb) const {
    XColor want{};
    // X colour channels have 16 bits; multiplying by 0x101 repeats the byte, so 0xFF becomes
    // 0xFFFF and 0 stays 0.
    want.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    want.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    want.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    want.flags = DoRed | DoGreen | DoBlue;
    XColor got = want;
    unsigned long pixel = 0;
    if (dpy && XAllocColor(dpy, colormap, &got)) {
        pixel = got.pixel;
    } else if (dpy) {
        // The colormap is full: take the nearest colour it holds.
        const int n = std::min(DisplayCells(dpy, DefaultScreen(dpy)), 4096);
        std::vector<XColor> all(static_cast<std::size_t>(std::max(0, n)));
        for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)].pixel = static_cast<unsigned long>(i);
        if (n > 0) XQueryColors(dpy, colormap, all.data(), n);
        long best = -1;
        for (const XColor& c : all) {
            // The differences are brought back to 8-bit size, so the sum of their squares fits
            // even a 32-bit long.
            const long dr = (long(c.red) - want.red) >> 8, dg = (long(c.green) - want.green) >> 8,
                       db = (long(c.blue) - want.blue) >> 8;
            const long d = dr * dr + dg * dg + db * db;
            if (best < 0 || d < best) {
                best = d;
                pixel = c.pixel;
            }
        }
    }
    // The nearest match is remembered too, so a full colormap is searched once per colour until
    // setUp clears the cells.
    cells[rgb] = pixel;
    return pixel;
}

XImage* XContext::makeImage(std::vector<char>& data, const std::uint32_t* const* rows, int w, int h) const {
    // With no data and a line length of 0, Xlib works out the stride, padded to 32 bits: 3 pixels
    // of 16 bits take 8 bytes, not 6. The buffer is sized from that, and `data` must outlive the
    // image and not be resized meanwhile.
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
    // XDestroyImage would otherwise free() memory that belongs to a vector.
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
    // XClassHint takes non-const pointers, hence the local copies; they need to last only until
    // XSetClassHint returns.
    std::string resName = formName, resClass = kClassName;
    hint.res_name = resName.data();
    hint.res_class = resClass.data();
    XSetClassHint(dpy, w, &hint);
    // Xlib reads format-32 data as an array of long, even where long has 64 bits, so passing a
    // narrower pid_t would make it read past the value.
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(dpy, w, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

// A format-32 property as longs (how Xlib hands them over); empty when missing.
std::vector<long> LongProperty(Display* dpy, Window w, Atom property, Atom type, long maxItems) {
    Atom actualType;
    int format = 0;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // A property of another type succeeds with a count of 0, and a longer one is cut at maxItems.
    if (XGetWindowProperty(dpy, w, property, 0, maxItems, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

bool GrabPointerRetrying(Display* dpy, Window w, unsigned int mask, Bool ownerEvents) {
    // Another client may hold the pointer for a moment, so a refused grab is tried up to 50 times,
    // 4 ms apart. The caller can be blocked for about 200 ms before it gets false.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (XGrabPointer(dpy, w, ownerEvents, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) ==
            GrabSuccess) {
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

ScreenCover::ScreenCover(XContext& x) : x_(x) {
    if (!x.coverScreen) return;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    const auto w = static_cast<unsigned>(x.screenWidth()), h = static_cast<unsigned>(x.screenHeight());
    if (x.coverVisual) {
        // A window whose depth differs from its parent's needs its own colormap and border pixel;
        // with the inherited defaults the server would refuse it with BadMatch.
        a.colormap = x.coverColormap;
        a.background_pixel = 0;  // alpha 0: nothing shows, and the server paints it itself
        a.border_pixel = 0;
        w_ = XCreateWindow(x.dpy, x.root, 0, 0, w, h, 0, 32, InputOutput, x.coverVisual,
                           CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel, &a);
    } else {
        // An InputOnly window shows nothing by nature, and must have depth 0 and border width 0.
        w_ = XCreateWindow(x.dpy, x.root, 0, 0, w, h, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &a);
    }
    x.popups.insert(x.popups.begin(), w_);
    XMapRaised(x.dpy, w_);
    // Mapped before the pointer moves on.
    XSync(x.dpy, False);
}

ScreenCover::~ScreenCover() {
    if (!w_) return;
    // Taken off the list before it is destroyed, so `popups` does not keep a dead window. The
    // flush sends the request at once; otherwise the cover could go on catching input until the
    // next one.
    std::erase(x_.popups, w_);
    XDestroyWindow(x_.dpy, w_);
    XFlush(x_.dpy);
}

}  // namespace pw::x11
