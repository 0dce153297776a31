// The process: opening the display at start-up, the screen's size, work area and
// resolution, the executable's folder and name, ending at once, the settings file.
#include "platform/x11/Backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>


namespace pw::x11 {

namespace {

// Every failing request is ignored, as the program ignores failing platform calls.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// NOTE(x11): the display went away (the session ended); nothing can be shown any more.
int OnXIOError(Display*) { std::_Exit(0); }

std::string ReadExePath() {
    std::string buffer(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

}  // namespace

std::unique_ptr<Platform> CreatePlatform(int argc, char** argv) { return std::make_unique<X11Platform>(argc, argv); }

void X11Platform::Impl::open(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (i > 1) cmdLine += ' ';
        cmdLine += argv[i];
    }
    const std::string exe = ReadExePath();
    const std::size_t slash = exe.rfind('/');
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : exe.substr(0, slash);
        name = exe.substr(slash + 1);
    } else {
        folder = ".";
        name = argc > 0 ? argv[0] : "pinewick";
    }
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);

    XrmInitialize();
    x.dpy = XOpenDisplay(nullptr);
    if (!x.dpy) {
        const char* display = std::getenv("DISPLAY");
        throw NoDisplay(std::string("cannot open the X display ") +
                        (display && *display ? std::string("\"") + display + "\"" : "(DISPLAY is not set)"));
    }
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(OnXIOError);
    x.screen = DefaultScreen(x.dpy);
    x.root = RootWindow(x.dpy, x.screen);
    x.visual = DefaultVisual(x.dpy, x.screen);
    x.colormap = DefaultColormap(x.dpy, x.screen);
    x.depth = DefaultDepth(x.dpy, x.screen);
    setUpPixelFormat();

    Atom* atoms[] = {&x.atoms.wmProtocols, &x.atoms.wmDeleteWindow, &x.atoms.utf8String,
                     &x.atoms.netWmName, &x.atoms.netWorkarea, &x.atoms.netWmWindowType,
                     &x.atoms.netWmWindowTypeDialog, &x.atoms.netWmWindowTypePopupMenu,
                     &x.atoms.netWmState, &x.atoms.netWmStateSkipTaskbar, &x.atoms.netWmStateModal,
                     &x.atoms.netWmIcon, &x.atoms.motifWmHints, &x.atoms.resourceManager,
                     &x.atoms.menuItems};
    char* names[] = {const_cast<char*>("WM_PROTOCOLS"), const_cast<char*>("WM_DELETE_WINDOW"),
                     const_cast<char*>("UTF8_STRING"), const_cast<char*>("_NET_WM_NAME"),
                     const_cast<char*>("_NET_WORKAREA"), const_cast<char*>("_NET_WM_WINDOW_TYPE"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE_DIALOG"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
                     const_cast<char*>("_NET_WM_STATE"), const_cast<char*>("_NET_WM_STATE_SKIP_TASKBAR"),
                     const_cast<char*>("_NET_WM_STATE_MODAL"), const_cast<char*>("_NET_WM_ICON"),
                     const_cast<char*>("_MOTIF_WM_HINTS"), const_cast<char*>("RESOURCE_MANAGER"),
                     const_cast<char*>("_PINEWICK_MENU_ITEMS")};
    constexpr int kAtoms = sizeof(names) / sizeof(names[0]);
    Atom values[kAtoms];
    XInternAtoms(x.dpy, names, kAtoms, False, values);
    for (int i = 0; i < kAtoms; ++i) *atoms[i] = values[i];

    int eventBase, errorBase;
    hasShape = XShapeQueryExtension(x.dpy, &eventBase, &errorBase);
    gc = XCreateGC(x.dpy, x.root, 0, nullptr);
    // Other windows being mapped or restacked (watched on a connection of their own),
    // the work area and the resources changing.
    watch = XOpenDisplay(DisplayString(x.dpy));
    if (watch) {
        XSelectInput(watch, x.root, SubstructureNotifyMask);
        XFlush(watch);
    }
    XSelectInput(x.dpy, x.root, (watch ? NoEventMask : SubstructureNotifyMask) | PropertyChangeMask);
    readDpi();
    WatchTerminationSignals();
}

void X11Platform::Impl::setUpPixelFormat() {
    PixelFormat& f = x.format;
    const auto fromMask = [](unsigned long mask, int& shift, int& bits) {
        shift = 0;
        bits = 0;
        if (!mask) return;
        while (!(mask & 1)) { mask >>= 1; ++shift; }
        while (mask & 1) { mask >>= 1; ++bits; }
        if (bits > 8) { shift += bits - 8; bits = 8; }
    };
    fromMask(x.visual->red_mask, f.rShift, f.rBits);
    fromMask(x.visual->green_mask, f.gShift, f.gBits);
    fromMask(x.visual->blue_mask, f.bShift, f.bBits);
    int bitsPerPixel = 0, count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(x.dpy, &count)) {
        for (int i = 0; i < count; ++i) {
            if (formats[i].depth == x.depth) bitsPerPixel = formats[i].bits_per_pixel;
        }
        XFree(formats);
    }
    const int one = 1;
    const bool hostLsb = *reinterpret_cast<const char*>(&one) == 1;
    f.direct = x.visual->red_mask == 0xFF0000 && x.visual->green_mask == 0xFF00 &&
               x.visual->blue_mask == 0xFF && bitsPerPixel == 32 &&
               (ImageByteOrder(x.dpy) == LSBFirst) == hostLsb;
}

void X11Platform::Impl::readDpi() {
    x.dpi = 96.0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.dpy, x.root, x.atoms.resourceManager, 0, 1 << 20, False, XA_STRING,
                           &type, &format, &count, &after, &data) == Success && data) {
        XrmDatabase db = XrmGetStringDatabase(reinterpret_cast<const char*>(data));
        char* resourceType = nullptr;
        XrmValue value;
        if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &resourceType, &value) && value.addr) {
            const double dpi = std::strtod(value.addr, nullptr);
            if (dpi >= 24.0 && dpi <= 1200.0) x.dpi = dpi;
        }
        if (db) XrmDestroyDatabase(db);
    }
    if (data) XFree(data);
    // An open menu or dialog may be drawing with the old face: keep it until all are closed.
    if (uiFont) retiredFonts.push_back(std::move(uiFont));
}

X11Platform::X11Platform(int argc, char** argv) : impl_(std::make_unique<Impl>()) { impl_->open(argc, argv); }

X11Platform::~X11Platform() {
    if (impl_->x.dpy) {
        for (auto& [id, w] : impl_->windows) XContext::DestroyImage(w.image);
        if (impl_->watch) XCloseDisplay(impl_->watch);
        XCloseDisplay(impl_->x.dpy);
    }
}

std::string X11Platform::commandLine() { return impl_->cmdLine; }

std::string X11Platform::userLanguage() {
    // The order in which the C library picks the language of messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

// --- screen ---------------------------------------------------------------------

int X11Platform::screenWidth() { return impl_->x.screenWidth(); }
int X11Platform::screenHeight() { return impl_->x.screenHeight(); }

int X11Platform::workAreaHeight() {
    Impl& m = *impl_;
    if (m.workArea >= 0) return m.workArea;
    m.workArea = m.x.screenHeight();
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m.x.dpy, m.x.root, m.x.atoms.netWorkarea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success && data && format == 32 && count >= 4) {
        // Format-32 properties come as longs; the first area is the current desktop's on most desktops.
        const long* area = reinterpret_cast<const long*>(data);
        const long bottom = area[1] + area[3];
        if (area[3] > 0 && bottom <= m.x.screenHeight()) m.workArea = static_cast<int>(bottom);
    }
    if (data) XFree(data);
    return m.workArea;
}

int X11Platform::twipsPerPixelX() { return std::max(1, static_cast<int>(std::lround(1440.0 / impl_->x.dpi))); }
int X11Platform::twipsPerPixelY() { return twipsPerPixelX(); }

// --- process and settings -------------------------------------------------------

std::string X11Platform::exeFolder() { return impl_->folder; }
std::string X11Platform::exeName() { return impl_->name; }

void X11Platform::endProgram() {
    if (impl_->x.dpy) XSync(impl_->x.dpy, False);
    std::_Exit(0);
}

}  // namespace pw::x11
