// The screen: its monitors and their work areas, the scale that makes the program's
// pixels device pixels and the origin that goes with it, and the full-screen windows
// of others. A change is told to the program once the modal loops are closed.
#include "platform/x11/Backend.h"
#include "platform/common/WorkArea.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <dlfcn.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace pw::x11 {

// The resources' Xft.dpi, which sets the size of text and, unless the user chose one, the scale.
void X11Platform::Impl::readDpi(bool atConnection) {
    x.dpi = 96.0;
    resourceDpi = 0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Xlib read the first screen's resources when it connected: at start that text
    // serves, a round trip sooner; a change is read from the property.
    const char* text = nullptr;
    if (atConnection && x.screen == 0) {
        text = XResourceManagerString(x.dpy);
    } else if (XGetWindowProperty(x.dpy, x.root, x.atoms.resourceManager, 0, 1 << 20, False, XA_STRING, &type, &format,
                                  &count, &after, &data) == Success) {
        text = reinterpret_cast<const char*>(data);
    }
    if (text) {
        XrmDatabase db = XrmGetStringDatabase(text);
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

int X11Platform::Impl::automaticScale() const {
    double dpi = resourceDpi;
    if (dpi <= 0) {
        // No Xft.dpi: the screen's physical size, when the server knows it.
        const int mm = DisplayWidthMM(x.dpy, x.screen);
        dpi = mm > 0 ? x.screenWidth() * 25.4 / mm : 96.0;
    }
    return common::ScaleForDpi(dpi);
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
    const Point origin = common::GridOrigin(Rect{0, 0, x.screenWidth(), x.screenHeight()}, bottom, scale);
    if (scale == map.k && origin == map.origin) return false;
    map.k = scale;
    map.origin = origin;
    for (auto& [id, w] : windows) layout(w, false);
    return true;
}

// The foreign windows a window manager manages (_NET_CLIENT_LIST), else the root's
// children; never ours.
std::vector<Window> X11Platform::Impl::clientWindows() {
    if (clientsAsked) return *clientsAsked;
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
    clientsAsked = out;
    return out;
}

// Asks to hear of the window's state and geometry (full-screen state, struts).
void X11Platform::Impl::watchClient(Window w) {
    if (std::find(watchedClients.begin(), watchedClients.end(), w) != watchedClients.end()) return;
    watchedClients.push_back(w);
    if (watchWanted) return;  // selected when the watch opens
    Display* on = watch ? watch : x.dpy;
    XSelectInput(on, w, PropertyChangeMask | StructureNotifyMask);
    if (watch) XFlush(watch);
}

// Xinerama serves only servers without RandR 1.5: it is opened, and asked whether it is
// active, when the monitors are first read without RandR's.
bool X11Platform::Impl::xineramaActive() {
    if (xineramaAsked) return xinerama.queryScreens != nullptr;
    xineramaAsked = true;
    void* library = dlopen("libXinerama.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    using QueryExtension = Bool (*)(Display*, int*, int*);
    using IsActive = Bool (*)(Display*);
    const auto queryExtension = reinterpret_cast<QueryExtension>(dlsym(library, "XineramaQueryExtension"));
    const auto isActive = reinterpret_cast<IsActive>(dlsym(library, "XineramaIsActive"));
    const auto queryScreens = reinterpret_cast<XineramaLibrary::QueryScreens>(dlsym(library, "XineramaQueryScreens"));
    int eventBase = 0, errorBase = 0;
    if (queryExtension && isActive && queryScreens && queryExtension(x.dpy, &eventBase, &errorBase) &&
        isActive(x.dpy)) {
        xinerama.queryScreens = queryScreens;  // the library stays open
        return true;
    }
    dlclose(library);
    return false;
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
    if (areas.empty() && xineramaActive()) {
        int n = 0;
        if (XineramaScreenInfo* info = xinerama.queryScreens(x.dpy, &n)) {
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

    // The struts of the shown docks, else the desktop's _NET_WORKAREA (common::WorkArea
    // keeps every number within the screen and cuts the monitors).
    std::optional<std::vector<common::Strut>> struts;
    for (Window c : clientWindows()) {
        watchClient(c);
        const std::vector<long> partial = LongProperty(x.dpy, c, x.atoms.netWmStrutPartial, XA_CARDINAL, 12);
        const std::vector<long> plain =
            partial.size() < 12 ? LongProperty(x.dpy, c, x.atoms.netWmStrut, XA_CARDINAL, 4) : std::vector<long>{};
        const auto own = common::WindowStruts(partial, plain, sw, sh);
        if (!own) continue;
        XWindowAttributes a;
        if (!XGetWindowAttributes(x.dpy, c, &a) || a.map_state != IsViewable) continue;
        if (!struts) struts.emplace();
        struts->insert(struts->end(), own->begin(), own->end());
    }
    Rect desktopArea{};
    if (!struts) {
        desktopArea =
            common::DesktopWorkArea(LongProperty(x.dpy, x.root, x.atoms.netWorkarea, XA_CARDINAL, 4 * 64),
                                    LongProperty(x.dpy, x.root, x.atoms.netCurrentDesktop, XA_CARDINAL, 1), sw, sh);
    }
    std::vector<Monitor> monitors =
        common::MonitorWorkAreas(areas, static_cast<std::size_t>(primary), struts, desktopArea);
    const bool rescaled = applyScale(monitors);
    x.monitors.clear();
    for (const Monitor& m : monitors) {
        if (m.primary)
            x.monitors.insert(x.monitors.begin(), m.area);
        else
            x.monitors.push_back(m.area);
    }
    if (rescaled || !common::SameMonitors(monitors, deviceMonitors)) {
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
            if (common::Covers(r, m.area)) add(m.area);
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

int X11Platform::screenWidth() { return impl_->map.toDesign(Rect{0, 0, impl_->x.screenWidth(), 1}).right; }
int X11Platform::screenHeight() { return impl_->map.toDesign(Rect{0, 0, 1, impl_->x.screenHeight()}).bottom; }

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
    return common::DesignMonitors(m.deviceMonitors, m.map);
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
    for (const Rect& r : m.fullScreen) out.push_back(m.map.toDesign(r));
    return out;
}

}  // namespace pw::x11
