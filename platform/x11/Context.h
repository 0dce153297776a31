#pragma once
// What all of the X11 backend's files (text, menus and dialogs too) share: the display
// connection, the visual, the atoms we use, pixel conversion, and the event pump
// that every modal loop runs on. Internal to platform/x11; the helpers are defined
// in Context.cpp.
//
// NOTE(x11): Xlib defines macros such as Complex and a global typedef Region; our own
// headers come first so that they are parsed before those exist.
#include "runtime/Platform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pw::x11 {

// The atoms of our own messages between copies of the program (ClientMessage to the
// running copy's hidden window frmMenu).
inline constexpr const char* kWakeAtom = "_PINEWICK_WAKE";  // bring the scene up
inline constexpr const char* kQuitAtom = "_PINEWICK_QUIT";  // save as the exit command does and end

// Every atom the backend uses, once: its member in Atoms and its name. The compositing
// manager's and the XSETTINGS selections are per screen: their names are followed by
// the screen's number.
#define PW_X11_ATOMS(X)                                           \
    X(wmProtocols, "WM_PROTOCOLS")                                \
    X(wmDeleteWindow, "WM_DELETE_WINDOW")                         \
    X(utf8String, "UTF8_STRING")                                  \
    X(netWmName, "_NET_WM_NAME")                                  \
    X(netWorkarea, "_NET_WORKAREA")                               \
    X(netWmWindowType, "_NET_WM_WINDOW_TYPE")                     \
    X(netWmWindowTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG")        \
    X(netWmWindowTypePopupMenu, "_NET_WM_WINDOW_TYPE_POPUP_MENU") \
    X(netWmState, "_NET_WM_STATE")                                \
    X(netWmStateSkipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR")        \
    X(netWmStateModal, "_NET_WM_STATE_MODAL")                     \
    X(netWmIcon, "_NET_WM_ICON")                                  \
    X(motifWmHints, "_MOTIF_WM_HINTS")                            \
    X(resourceManager, "RESOURCE_MANAGER")                        \
    X(menuItems, "_PINEWICK_MENU_ITEMS")                          \
    X(netClientList, "_NET_CLIENT_LIST")                          \
    X(netCurrentDesktop, "_NET_CURRENT_DESKTOP")                  \
    X(netWmStrut, "_NET_WM_STRUT")                                \
    X(netWmStrutPartial, "_NET_WM_STRUT_PARTIAL")                 \
    X(netWmStateFullscreen, "_NET_WM_STATE_FULLSCREEN")           \
    X(netWmStateHidden, "_NET_WM_STATE_HIDDEN")                   \
    X(netWmWindowTypeDesktop, "_NET_WM_WINDOW_TYPE_DESKTOP")      \
    X(compositingManager, "_NET_WM_CM_S")                         \
    X(xsettingsSelection, "_XSETTINGS_S")                         \
    X(xsettingsSettings, "_XSETTINGS_SETTINGS")                   \
    X(manager, "MANAGER")                                         \
    X(netWmPid, "_NET_WM_PID")                                    \
    X(pinewickWake, kWakeAtom)                                    \
    X(pinewickQuit, kQuitAtom)

struct Atoms {
#define PW_X11_ATOM_MEMBER(member, name) Atom member = 0;
    PW_X11_ATOMS(PW_X11_ATOM_MEMBER)
#undef PW_X11_ATOM_MEMBER

    // All of them, interned in one round trip.
    static Atoms Intern(Display* dpy, int screen);
};

// How a 0x00RRGGBB colour becomes a pixel value of a visual.
struct PixelFormat {
    bool direct = false;  // 24-bit TrueColor, 32 bits per pixel in host order: copy as is
    int rShift = 16, gShift = 8, bShift = 0;
    int rBits = 8, gBits = 8, bBits = 8;
    unsigned long alpha = 0;  // the alpha bits of a 32-bit visual, all set: opaque
    // Visuals without colour masks (PseudoColor, GrayScale, StaticColor): every colour is
    // a cell allocated on `colormap`, asked for once.
    Display* dpy = nullptr;
    Colormap colormap = 0;
    bool allocate = false;
    mutable std::unordered_map<std::uint32_t, unsigned long> cells;

    // Reads the visual's masks and the server's pixel layout.
    void setUp(Display* display, Visual* visual, int depth, Colormap map);
    unsigned long pixel(std::uint32_t rgb) const;

private:
    unsigned long allocateCell(std::uint32_t rgb) const;
};

struct XContext {
    Display* dpy = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    int depth = 24;
    PixelFormat format;
    Atoms atoms{};
    double dpi = 96.0;  // from Xft.dpi
    // Open menu windows, lowest first: kept above the topmost windows when those are raised again.
    std::vector<Window> popups;
    // Open message boxes and dialogs.
    std::vector<Window> dialogs;
    // XWayland: an open menu covers the screen (ScreenCover), on this visual when
    // it has one (32-bit: transparent), else with an input-only window.
    bool coverScreen = false;
    Visual* coverVisual = nullptr;
    Colormap coverColormap = 0;

    // The monitors in device pixels, the primary one first (Screen.cpp keeps them).
    std::vector<Rect> monitors;

    int screenWidth() const { return DisplayWidth(dpy, screen); }
    int screenHeight() const { return DisplayHeight(dpy, screen); }
    // The monitor that holds p; else the primary one; else the whole screen.
    Rect monitorAt(Point p) const {
        for (const Rect& m : monitors) {
            if (p.x >= m.left && p.x < m.right && p.y >= m.top && p.y < m.bottom) return m;
        }
        return monitors.empty() ? Rect{0, 0, screenWidth(), screenHeight()} : monitors.front();
    }
    Rect primaryMonitor() const { return monitorAt({-1, -1}); }
    // Length in pixels of a design measured at 96 dpi.
    int scaled(double px96) const { return static_cast<int>(px96 * dpi / 96.0 + 0.5); }

    // A ZPixmap image of w x h pixels over `data` (converted from 0x00RRGGBB rows), which
    // the caller keeps alive; destroy with DestroyImage.
    XImage* makeImage(std::vector<char>& data, const std::uint32_t* const* rows, int w, int h) const;
    static void DestroyImage(XImage* image);

    void setUtf8Property(Window w, Atom property, const std::string& value) const;
    void setTitle(Window w, const std::string& title) const;
    // WM_CLASS (formName, "Pinewick") and _NET_WM_PID: how other copies and tools find
    // the program's windows.
    void setClass(Window w, const std::string& formName) const;
};

// The hidden window every running copy has, found by its WM_CLASS.
inline constexpr const char* kMessageWindow = "frmMenu";
inline constexpr const char* kClassName = "Pinewick";

// The modal loops of menus and dialogs run on the platform's pump: it hands every
// event to `filter` first (true: consumed) and dispatches the rest as the main loop
// does, except that presses on the program's windows are dropped while modal.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Hands the program its pending images, waits until an event arrives or a timer
    // is due (at most maxWaitMs; -1 none), then handles what is pending once.
    virtual void pumpOnce(const std::function<bool(XEvent&)>& filter, int maxWaitMs = -1) = 0;
    // Raises the topmost windows again in their order, then the open popups above them.
    virtual void restack() = 0;
};

// NOTE(x11): under XWayland our pointer grabs are XWayland's alone. The compositor
// gives a press to whatever surface lies under the pointer: a press outside an open
// menu goes to another program (or, under mutter, on the desktop background, nowhere)
// and never comes to us. So while a menu is open a window of ours, fully transparent,
// covers the whole screen there, above everything but the menus (it is the lowest of
// `popups`): a press on it is a press outside the menus. Elsewhere it does nothing
// (PINEWICK_X11_COVER=1 makes it anyway, for the tests). Destroyed with the object, and
// with the connection if the program ends meanwhile.
class ScreenCover {
public:
    explicit ScreenCover(XContext& x);
    ~ScreenCover();
    ScreenCover(const ScreenCover&) = delete;
    ScreenCover& operator=(const ScreenCover&) = delete;

private:
    XContext& x_;
    Window w_ = 0;
};

// A format-32 property as longs (how Xlib hands them over); empty when missing.
std::vector<long> LongProperty(Display* dpy, Window w, Atom property, Atom type, long maxItems);

// Tries an active grab a few times: another client may hold it for a moment.
bool GrabPointerRetrying(Display* dpy, Window w, unsigned int mask, Bool ownerEvents);
bool GrabKeyboardRetrying(Display* dpy, Window w);

}  // namespace pw::x11
