/*
 * Packs RGB pixels into the display's pixel layout, writes names onto windows and takes pointer
 * and keyboard grabs, all through plain Xlib. An image made here borrows its pixel memory from the
 * caller, so makeImage and DestroyImage belong together. Both grab helpers block the calling
 * thread while they retry.
 */
#include "platform/x11/XContext.h"

#include <X11/Xatom.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace pw::x11 {

// Keeps the top bits of each 8-bit channel and shifts them into place: with rBits 5, red 0xFF
// becomes 0xFF >> 3 = 31. Channel widths must lie between 0 and 8, or the shift count goes wrong.
unsigned long PixelFormat::pixel(std::uint32_t rgb) const {
    const unsigned long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return ((r >> (8 - rBits)) << rShift) | ((g >> (8 - gBits)) << gShift) | ((b >> (8 - bBits)) << bShift);
}

// The image points into data, so data must outlive it and must not be resized before DestroyImage.
// Returns null when Xlib cannot create the image.
XImage* XContext::makeImage(std::vector<char>& data, const std::uint32_t* const* rows, int w, int h) const {
    XImage* image = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!image) return nullptr;
    // Xlib works out bytes_per_line from the width and the 32-bit padding, so the buffer can be
    // sized only after the image exists.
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

// XDestroyImage also frees the pixel pointer it finds, which here lies inside a vector; hence the
// null.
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

// XClassHint wants writable char pointers, so both names are held in local strings for the length
// of the call.
void XContext::setClass(Window w, const std::string& formName) const {
    XClassHint hint;
    std::string resName = formName, resClass = "Pinewick";
    hint.res_name = resName.data();
    hint.res_class = resClass.data();
    XSetClassHint(dpy, w, &hint);
}

// Tries up to 50 times, 4 ms apart, about 200 ms in all, since another client may hold the pointer
// for a moment. On false nothing is grabbed.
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

}  // namespace pw::x11
