// The process: opening the display at start-up; the screen: its scale, its monitors
// and their work areas, the full-screen windows of others; the executable's folder
// and name, ending at once, the settings file.
#include "platform/x11/Backend.h"
#include "platform/os/posix/Autostart.h"
#include "runtime/Texts.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/sync.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace pw::x11 {

namespace {

// Every failing request is ignored, as the program ignores failing platform calls.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The display went away (the server ended or the connection broke): nothing can be
// shown any more, and nothing can be saved that the program's state does not hold
// already. Xlib ends the process if we return, so we end it, and say why.
int OnXIOError(Display* dpy) {
    const char* name = dpy ? DisplayString(dpy) : nullptr;
    std::fprintf(stderr, "pinewick: lost the connection to the X display %s; ending.\n", name && *name ? name : "");
    std::fflush(stderr);
    std::_Exit(kExitDisplayLost);
}

std::string ReadExePath() {
    std::string buffer(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

}  // namespace

std::unique_ptr<Platform> CreatePlatform(const std::string& startedAs) {
    return std::make_unique<X11Platform>(startedAs);
}

bool RunsAsInstalledCopy() {
    const std::string exe = ReadExePath();
    const std::size_t slash = exe.rfind('/');
    return slash != std::string::npos && !posix::SettingsSeam::besideProgram(exe.substr(0, slash == 0 ? 1 : slash));
}

void X11Platform::Impl::open(const std::string& startedAs) {
    const std::string exe = ReadExePath();
    exePath = exe;
    const std::size_t slash = exe.rfind('/');
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : exe.substr(0, slash);
        name = exe.substr(slash + 1);
    } else {
        folder = ".";
        name = startedAs;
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
    x.format.setUp(x.dpy, x.visual, x.depth, x.colormap);

    Atom* atoms[] = {&x.atoms.wmProtocols,
                     &x.atoms.wmDeleteWindow,
                     &x.atoms.utf8String,
                     &x.atoms.netWmName,
                     &x.atoms.netWorkarea,
                     &x.atoms.netWmWindowType,
                     &x.atoms.netWmWindowTypeDialog,
                     &x.atoms.netWmWindowTypePopupMenu,
                     &x.atoms.netWmState,
                     &x.atoms.netWmStateSkipTaskbar,
                     &x.atoms.netWmStateModal,
                     &x.atoms.netWmIcon,
                     &x.atoms.motifWmHints,
                     &x.atoms.resourceManager,
                     &x.atoms.menuItems,
                     &x.atoms.netClientList,
                     &x.atoms.netCurrentDesktop,
                     &x.atoms.netWmStrut,
                     &x.atoms.netWmStrutPartial,
                     &x.atoms.netWmStateFullscreen,
                     &x.atoms.netWmStateHidden,
                     &x.atoms.netWmWindowTypeDesktop,
                     &x.atoms.compositingManager,
                     &x.atoms.netWmPid,
                     &x.atoms.pinewickWake,
                     &x.atoms.pinewickQuit};
    const std::string cmSelection = "_NET_WM_CM_S" + std::to_string(x.screen);
    char* names[] = {const_cast<char*>("WM_PROTOCOLS"),
                     const_cast<char*>("WM_DELETE_WINDOW"),
                     const_cast<char*>("UTF8_STRING"),
                     const_cast<char*>("_NET_WM_NAME"),
                     const_cast<char*>("_NET_WORKAREA"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE_DIALOG"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
                     const_cast<char*>("_NET_WM_STATE"),
                     const_cast<char*>("_NET_WM_STATE_SKIP_TASKBAR"),
                     const_cast<char*>("_NET_WM_STATE_MODAL"),
                     const_cast<char*>("_NET_WM_ICON"),
                     const_cast<char*>("_MOTIF_WM_HINTS"),
                     const_cast<char*>("RESOURCE_MANAGER"),
                     const_cast<char*>("_PINEWICK_MENU_ITEMS"),
                     const_cast<char*>("_NET_CLIENT_LIST"),
                     const_cast<char*>("_NET_CURRENT_DESKTOP"),
                     const_cast<char*>("_NET_WM_STRUT"),
                     const_cast<char*>("_NET_WM_STRUT_PARTIAL"),
                     const_cast<char*>("_NET_WM_STATE_FULLSCREEN"),
                     const_cast<char*>("_NET_WM_STATE_HIDDEN"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE_DESKTOP"),
                     const_cast<char*>(cmSelection.c_str()),
                     const_cast<char*>("_NET_WM_PID"),
                     const_cast<char*>(kWakeAtom),
                     const_cast<char*>(kQuitAtom)};
    constexpr int kAtoms = sizeof(names) / sizeof(names[0]);
    Atom values[kAtoms];
    XInternAtoms(x.dpy, names, kAtoms, False, values);
    for (int i = 0; i < kAtoms; ++i) *atoms[i] = values[i];

    int eventBase, errorBase;
    hasShape = XShapeQueryExtension(x.dpy, &eventBase, &errorBase);
    gc = XCreateGC(x.dpy, x.root, 0, nullptr);
    if (XRRQueryExtension(x.dpy, &randrEvent, &errorBase)) {
        int major = 0, minor = 0;
        hasRandr = XRRQueryVersion(x.dpy, &major, &minor) != 0;
        randr15 = hasRandr && (major > 1 || (major == 1 && minor >= 5));
        if (hasRandr) {
            XRRSelectInput(x.dpy, x.root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        }
    }
    hasXinerama = XineramaQueryExtension(x.dpy, &eventBase, &errorBase) && XineramaIsActive(x.dpy);
    setUpCompositing();
    // Other windows being mapped or restacked (watched on a connection of their own),
    // the screen's size, the work area and the resources changing.
    // PINEWICK_X11_NO_WATCH=1 leaves the watch out (other windows may then cover the
    // scene) and PINEWICK_X11_NO_FENCES=1 lets it hear our own moves, to measure what
    // each costs (bench/).
    const bool watchRoot = !EnvFlag("PINEWICK_X11_NO_WATCH");
    watch = watchRoot ? XOpenDisplay(DisplayString(x.dpy)) : nullptr;
    if (watch) {
        XSelectInput(watch, x.root, SubstructureNotifyMask);
        XFlush(watch);
        int syncEvent = 0, syncError = 0, major = 0, minor = 0;
        // Fences came with SYNC 3.1. NOTE(x11): under XWayland (sway 1.7, Xwayland 22.1)
        // the compositor then showed some flakes at stale places on a loaded machine; there
        // the watch hears our moves as well.
        if (!EnvFlag("PINEWICK_X11_NO_FENCES") && !xwayland && XSyncQueryExtension(x.dpy, &syncEvent, &syncError) &&
            XSyncInitialize(x.dpy, &major, &minor) && (major > 3 || (major == 3 && minor >= 1)) &&
            XSyncInitialize(watch, &major, &minor)) {
            watchDeaf = XSyncCreateFence(x.dpy, x.root, False);
            movesDone = XSyncCreateFence(x.dpy, x.root, False);
            watchFences = watchDeaf && movesDone;
        }
    }
    XSelectInput(
        x.dpy, x.root,
        (watch || !watchRoot ? NoEventMask : SubstructureNotifyMask) | StructureNotifyMask | PropertyChangeMask);
    readDpi();
    applyScale();
    refreshScreen();
    screenChangePending = false;
    WatchTerminationSignals();
}

namespace {

// XWayland names its outputs XWAYLAND0, XWAYLAND1...
bool RunsOnXWayland(Display* dpy, Window root) {
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, root);
    if (!resources) return false;
    bool found = false;
    for (int i = 0; i < resources->noutput && !found; ++i) {
        if (XRROutputInfo* info = XRRGetOutputInfo(dpy, resources, resources->outputs[i])) {
            found = info->name && std::strncmp(info->name, "XWAYLAND", 8) == 0;
            XRRFreeOutputInfo(info);
        }
    }
    XRRFreeScreenResources(resources);
    return found;
}

}  // namespace

void X11Platform::Impl::setUpCompositing() {
    xwayland = hasRandr && RunsOnXWayland(x.dpy, x.root);
    compositing = XGetSelectionOwner(x.dpy, x.atoms.compositingManager) != None || xwayland;
    if (!compositing) return;
    XVisualInfo info{};
    if (!XMatchVisualInfo(x.dpy, x.screen, 32, TrueColor, &info)) return;
    argbVisual = info.visual;
    argbColormap = XCreateColormap(x.dpy, x.root, argbVisual, AllocNone);
    argbFormat.setUp(x.dpy, argbVisual, 32, argbColormap);
    // A GC draws only on drawables of its own depth.
    const Pixmap one = XCreatePixmap(x.dpy, x.root, 1, 1, 32);
    argbGc = XCreateGC(x.dpy, one, 0, nullptr);
    XFreePixmap(x.dpy, one);
}

void X11Platform::Impl::readDpi() {
    x.dpi = 96.0;
    resourceDpi = 0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.dpy, x.root, x.atoms.resourceManager, 0, 1 << 20, False, XA_STRING, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        XrmDatabase db = XrmGetStringDatabase(reinterpret_cast<const char*>(data));
        char* resourceType = nullptr;
        XrmValue value;
        if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &resourceType, &value) && value.addr) {
            const double dpi = std::strtod(value.addr, nullptr);
            if (dpi >= 24.0 && dpi <= 1200.0) x.dpi = resourceDpi = dpi;
        }
        if (db) XrmDestroyDatabase(db);
    }
    if (data) XFree(data);
    // An open menu or dialog may be drawing with the old face: keep it until all are closed.
    if (uiFont) retiredFonts.push_back(std::move(uiFont));
}

X11Platform::X11Platform(const std::string& startedAs) : impl_(std::make_unique<Impl>()) { impl_->open(startedAs); }

X11Platform::~X11Platform() {
    if (impl_->x.dpy) {
        for (auto& [id, w] : impl_->windows) XContext::DestroyImage(w.image);
        if (impl_->watch) XCloseDisplay(impl_->watch);
        XCloseDisplay(impl_->x.dpy);
    }
}

bool X11Platform::startsWithDesktop() {
    const auto path = posix::AutostartEntryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    return path && posix::AutostartIsOn(*path);
}

Result X11Platform::setStartWithDesktop(bool on) {
    const auto path = posix::AutostartEntryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    std::string reason =
        !path ? "neither XDG_CONFIG_HOME nor HOME names a folder" : "the program's own path is unknown";
    if (path && !impl_->exePath.empty() && posix::SetAutostart(*path, on, impl_->exePath, &reason)) return {};
    std::fprintf(stderr, "pinewick: %s: %s\n", on ? "cannot start at login" : "cannot stop starting at login",
                 reason.c_str());
    return Result::Failed(reason);
}

std::string X11Platform::userLanguage() { return EnvironmentLanguages(); }

// --- screen ---------------------------------------------------------------------

namespace {

bool Covers(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

bool SameMonitors(const std::vector<Monitor>& a, const std::vector<Monitor>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].area != b[i].area || a[i].workArea != b[i].workArea || a[i].primary != b[i].primary) return false;
    }
    return true;
}

// A format-32 property as longs (how Xlib hands them over); empty when missing.
std::vector<long> LongProperty(Display* dpy, Window w, Atom property, Atom type, long maxItems) {
    Atom actualType;
    int format = 0;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(dpy, w, property, 0, maxItems, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

}  // namespace

int X11Platform::Impl::automaticScale() const {
    double dpi = resourceDpi;
    if (dpi <= 0) {
        // No Xft.dpi: the screen's physical size, when the server knows it.
        const int mm = DisplayWidthMM(x.dpy, x.screen);
        dpi = mm > 0 ? x.screenWidth() * 25.4 / mm : 96.0;
    }
    // Halves round up: 144 dpi is 2, 240 dpi 3.
    return std::clamp(static_cast<int>(std::floor(dpi / 96.0 + 0.5)), 1, 4);
}

// Takes the user's or the display's scale and the origin that goes with it; true when
// either changed (every window is then laid out again at the new size and place).
bool X11Platform::Impl::applyScale() { return applyScale(deviceMonitors); }

bool X11Platform::Impl::applyScale(const std::vector<Monitor>& monitors) {
    const int scale = requestedScale > 0 ? requestedScale : automaticScale();
    int bottom = x.screenHeight();
    for (const Monitor& m : monitors) {
        if (m.primary) bottom = m.workArea.bottom;
    }
    const int origin = bottom - FloorDiv(bottom, scale) * scale;
    if (scale == k && origin == originY) return false;
    k = scale;
    originY = origin;
    for (auto& [id, w] : windows) layout(w, false);
    return true;
}

// The program's rows that lie wholly within the device rectangle (so that a scene
// resting on a work area's program edge rests on its device edge where the origin was
// chosen for it); columns rounded down, as the pointer is.
Rect X11Platform::Impl::toDesign(const Rect& d) const {
    const int left = FloorDiv(d.left, k);
    const int top = -FloorDiv(originY - d.top, k), bottom = FloorDiv(d.bottom - originY, k);
    return {left, top, left + d.width() / k, std::max(top, bottom)};
}

// The foreign windows a window manager manages (_NET_CLIENT_LIST), else the root's
// children; never ours.
std::vector<Window> X11Platform::Impl::clientWindows() {
    std::vector<Window> out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.dpy, x.root, x.atoms.netClientList, 0, 1 << 16, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<Window>(items[i]));
    }
    if (data) XFree(data);
    if (type == None) {
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(x.dpy, x.root, &rootReturn, &parent, &children, &n)) out.assign(children, children + n);
        if (children) XFree(children);
    }
    std::erase_if(out, [&](Window w) { return isOurs(w); });
    return out;
}

// Asks to hear of the window's state and geometry (full-screen state, struts).
void X11Platform::Impl::watchClient(Window w) {
    if (std::find(watchedClients.begin(), watchedClients.end(), w) != watchedClients.end()) return;
    watchedClients.push_back(w);
    Display* on = watch ? watch : x.dpy;
    XSelectInput(on, w, PropertyChangeMask | StructureNotifyMask);
    if (watch) XFlush(watch);
}

// Reads the monitors (RandR 1.5, else Xinerama, else the whole screen) and their work
// areas (the struts of docks, else the desktop's _NET_WORKAREA); a change is told to
// the program.
void X11Platform::Impl::refreshScreen() {
    screenDirty = false;
    const int sw = x.screenWidth(), sh = x.screenHeight();
    const Rect screen{0, 0, sw, sh};
    std::vector<Rect> areas;
    int primary = -1;
    if (randr15) {
        int n = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(x.dpy, x.root, True, &n)) {
            for (int i = 0; i < n; ++i) {
                const Rect r =
                    Intersect({info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height}, screen);
                if (r.empty()) continue;
                if (info[i].primary && primary < 0) primary = static_cast<int>(areas.size());
                areas.push_back(r);
            }
            XRRFreeMonitors(info);
        }
    }
    if (areas.empty() && hasXinerama) {
        int n = 0;
        if (XineramaScreenInfo* info = XineramaQueryScreens(x.dpy, &n)) {
            for (int i = 0; i < n; ++i) {
                const Rect r = Intersect(
                    {info[i].x_org, info[i].y_org, info[i].x_org + info[i].width, info[i].y_org + info[i].height},
                    screen);
                // Cloned outputs come once each.
                if (!r.empty() && std::find(areas.begin(), areas.end(), r) == areas.end()) areas.push_back(r);
            }
            XFree(info);
        }
    }
    if (areas.empty()) areas.push_back(screen);
    if (primary < 0) primary = 0;

    // Struts: how much of each screen edge a dock keeps, over which stretch of it.
    struct Strut {
        Rect r;
        int side;  // 0 left, 1 right, 2 top, 3 bottom
    };
    std::vector<Strut> struts;
    bool anyStrut = false;
    for (Window c : clientWindows()) {
        watchClient(c);
        std::vector<long> v = LongProperty(x.dpy, c, x.atoms.netWmStrutPartial, XA_CARDINAL, 12);
        if (v.size() < 12) {
            const std::vector<long> plain = LongProperty(x.dpy, c, x.atoms.netWmStrut, XA_CARDINAL, 4);
            if (plain.size() < 4) continue;
            v = {plain[0], plain[1], plain[2], plain[3], 0, sh - 1, 0, sh - 1, 0, sw - 1, 0, sw - 1};
        }
        XWindowAttributes a;
        if (!XGetWindowAttributes(x.dpy, c, &a) || a.map_state != IsViewable) continue;
        anyStrut = true;
        // Any client may publish any numbers: each is kept within the screen before it
        // is added to or taken from, so that no sum can overflow.
        const auto thickness = [](long v, int limit) { return static_cast<int>(std::clamp<long>(v, 0, limit)); };
        const auto span = [](long from, long to, int limit) {
            return std::pair<int, int>(static_cast<int>(std::clamp<long>(from, 0, limit)),
                                       static_cast<int>(std::clamp<long>(to, -1, limit - 1)) + 1);
        };
        const int left = thickness(v[0], sw), right = thickness(v[1], sw), top = thickness(v[2], sh),
                  bottom = thickness(v[3], sh);
        const auto [leftFrom, leftTo] = span(v[4], v[5], sh);
        const auto [rightFrom, rightTo] = span(v[6], v[7], sh);
        const auto [topFrom, topTo] = span(v[8], v[9], sw);
        const auto [bottomFrom, bottomTo] = span(v[10], v[11], sw);
        if (left > 0) struts.push_back({{0, leftFrom, left, leftTo}, 0});
        if (right > 0) struts.push_back({{sw - right, rightFrom, sw, rightTo}, 1});
        if (top > 0) struts.push_back({{topFrom, 0, topTo, top}, 2});
        if (bottom > 0) struts.push_back({{bottomFrom, sh - bottom, bottomTo, sh}, 3});
    }
    Rect desktopArea{};
    if (!anyStrut) {
        const std::vector<long> area = LongProperty(x.dpy, x.root, x.atoms.netWorkarea, XA_CARDINAL, 4 * 64);
        const std::vector<long> current = LongProperty(x.dpy, x.root, x.atoms.netCurrentDesktop, XA_CARDINAL, 1);
        std::size_t at = current.empty() ? 0 : static_cast<std::size_t>(std::max(0L, current[0])) * 4;
        if (at + 4 > area.size()) at = 0;
        if (area.size() >= at + 4 && area[at + 2] > 0 && area[at + 3] > 0) {
            const auto within = [](long v, int limit) { return static_cast<int>(std::clamp<long>(v, 0, limit)); };
            desktopArea = {within(area[at], sw), within(area[at + 1], sh), within(area[at] + area[at + 2], sw),
                           within(area[at + 1] + area[at + 3], sh)};
        }
    }

    std::vector<Monitor> monitors;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const Rect& m = areas[i];
        Rect work = m;
        if (anyStrut) {
            for (const Strut& s : struts) {
                if (Intersect(s.r, m).empty()) continue;
                switch (s.side) {
                    case 0:
                        work.left = std::max(work.left, s.r.right);
                        break;
                    case 1:
                        work.right = std::min(work.right, s.r.left);
                        break;
                    case 2:
                        work.top = std::max(work.top, s.r.bottom);
                        break;
                    default:
                        work.bottom = std::min(work.bottom, s.r.top);
                        break;
                }
            }
        } else if (!desktopArea.empty()) {
            work = Intersect(m, desktopArea);
        }
        if (work.empty()) work = m;
        monitors.push_back({m, work, static_cast<int>(i) == primary});
    }
    const bool rescaled = applyScale(monitors);
    x.monitors.clear();
    for (const Monitor& m : monitors) {
        if (m.primary)
            x.monitors.insert(x.monitors.begin(), m.area);
        else
            x.monitors.push_back(m.area);
    }
    if (rescaled || !SameMonitors(monitors, deviceMonitors)) {
        deviceMonitors = std::move(monitors);
        screenChangePending = true;
        fullScreenDirty = true;
    }
}

// The monitors that a mapped window of another program fills: in full-screen state
// (_NET_WM_STATE_FULLSCREEN), or covering the whole monitor. Override-redirect windows
// (menus, tooltips) and the desktop's own window do not count.
void X11Platform::Impl::refreshFullScreen() {
    fullScreenDirty = false;
    if (screenDirty) refreshScreen();
    std::vector<Rect> areas;
    const auto add = [&](const Rect& r) {
        if (std::find(areas.begin(), areas.end(), r) == areas.end()) areas.push_back(r);
    };
    for (Window c : clientWindows()) {
        watchClient(c);
        XWindowAttributes a;
        if (!XGetWindowAttributes(x.dpy, c, &a)) continue;
        if (a.map_state != IsViewable || a.override_redirect || a.c_class == InputOnly) continue;
        bool fullScreenState = false, hidden = false;
        for (long atom : LongProperty(x.dpy, c, x.atoms.netWmState, XA_ATOM, 64)) {
            fullScreenState = fullScreenState || static_cast<Atom>(atom) == x.atoms.netWmStateFullscreen;
            hidden = hidden || static_cast<Atom>(atom) == x.atoms.netWmStateHidden;
        }
        if (hidden) continue;
        bool desktop = false;
        for (long atom : LongProperty(x.dpy, c, x.atoms.netWmWindowType, XA_ATOM, 16)) {
            desktop = desktop || static_cast<Atom>(atom) == x.atoms.netWmWindowTypeDesktop;
        }
        if (desktop) continue;
        int rx = a.x, ry = a.y;
        Window child;
        if (a.root != x.root || !XTranslateCoordinates(x.dpy, c, x.root, 0, 0, &rx, &ry, &child)) continue;
        const Rect r{rx, ry, rx + a.width, ry + a.height};
        const Monitor* most = nullptr;
        long mostArea = 0;
        for (const Monitor& m : deviceMonitors) {
            if (Covers(r, m.area)) add(m.area);
            const Rect i = Intersect(r, m.area);
            const long overlap = long(i.width()) * i.height();
            if (overlap > mostArea) {
                mostArea = overlap;
                most = &m;
            }
        }
        // A window manager gives a full-screen window its monitor; before it does, the
        // monitor the window is mostly on.
        if (fullScreenState && most) add(most->area);
    }
    std::sort(areas.begin(), areas.end(), [](const Rect& p, const Rect& q) {
        return std::tie(p.top, p.left, p.bottom, p.right) < std::tie(q.top, q.left, q.bottom, q.right);
    });
    if (areas != fullScreen) {
        fullScreen = std::move(areas);
        fullScreenChangePending = true;
    }
}

// Tells the program what changed, once the modal loops are closed.
void X11Platform::Impl::deliverChanges() {
    if (modalDepth > 0) return;
    if (screenDirty) refreshScreen();
    if (fullScreenDirty) refreshFullScreen();
    if (!client) return;
    if (screenChangePending) {
        screenChangePending = false;
        client->screenChanged();
    }
    if (fullScreenChangePending) {
        fullScreenChangePending = false;
        client->fullScreenChanged();
    }
}

int X11Platform::screenWidth() { return impl_->x.screenWidth() / impl_->k; }
int X11Platform::screenHeight() { return FloorDiv(impl_->x.screenHeight() - impl_->originY, impl_->k); }

int X11Platform::workAreaHeight() {
    for (const Monitor& m : monitors()) {
        if (m.primary) return m.workArea.bottom;
    }
    return screenHeight();
}

// The program works in pixels of 15 twips everywhere; the scale makes them larger.
int X11Platform::twipsPerPixelX() { return 15; }
int X11Platform::twipsPerPixelY() { return 15; }

std::vector<Monitor> X11Platform::monitors() {
    Impl& m = *impl_;
    if (m.screenDirty) m.refreshScreen();
    std::vector<Monitor> out;
    for (const Monitor& d : m.deviceMonitors) out.push_back({m.toDesign(d.area), m.toDesign(d.workArea), d.primary});
    return out;
}

void X11Platform::setScale(int scale) {
    Impl& m = *impl_;
    m.requestedScale = std::clamp(scale, 0, 4);
    // Windows already shown take their new size at once; the caller settles them again.
    m.applyScale();
}

std::vector<Rect> X11Platform::fullScreenAreas() {
    Impl& m = *impl_;
    if (m.fullScreenDirty) {
        m.refreshFullScreen();
        m.fullScreenChangePending = false;  // the caller has the news
    }
    std::vector<Rect> out;
    for (const Rect& r : m.fullScreen) out.push_back(m.toDesign(r));
    return out;
}

// --- process and settings -------------------------------------------------------

std::string X11Platform::exeFolder() { return impl_->folder; }
std::string X11Platform::exeName() { return impl_->name; }

void X11Platform::endProgram(int status) {
    if (impl_->x.dpy) XSync(impl_->x.dpy, False);
    std::_Exit(status);
}

}  // namespace pw::x11
