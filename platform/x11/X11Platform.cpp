/*
 * Implements the platform layer over Xlib: bare windows that show images, modal menus and dialogs,
 * timers, and small process and settings queries. X11Platform's methods look up state in one Impl
 * record, which mirrors what the server was last told so that repeated calls send little. One turn
 * of the loop flushes the client, waits with poll, dispatches X events, restores stacking and
 * fires due timers. The blocking loop, the window drag and the modal dialogs share that turn
 * through the EventPump interface, while doEvents runs a version that does not wait. Client
 * callbacks may re-enter these methods, so ids are looked up again after them.
 */
#include "platform/x11/X11Platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/x11/XContext.h"
#include "platform/x11/XDialogs.h"
#include "platform/x11/XMenu.h"
#include "platform/x11/XText.h"
#include "runtime/Ini.h"

namespace pw {

using namespace pw::x11;
using Clock = std::chrono::steady_clock;

namespace {

// Read end first, then write end. Both stay -1 if the pipe cannot be made, and waitForActivity
// then leaves the signal slot out or hands poll a negative descriptor, which it skips.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where little more than write() is permitted, so the real work waits for
// handleSignals. The pipe is non-blocking: if it is full the byte is dropped, which loses nothing
// because one waiting byte already requests the close.
void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &byte, 1);
}

// Every failing request is ignored, as the program ignores failing platform calls.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// NOTE(x11): the display went away (the session ended); nothing can be shown any more.
int OnXIOError(Display*) { std::_Exit(0); }

// A result of 0 means the press is not reported; dispatch tests for it before calling the client.
int MapButton(unsigned int xButton) {
    switch (xButton) {
        case Button1: return kLeftButton;
        case Button3: return kRightButton;
        case Button2: return kMiddleButton;
        default: return 0;  // wheel and extra buttons
    }
}

// The parts of `a` not covered by `b`, as up to four rectangles.
std::vector<Rect> Subtract(const Rect& a, const Rect& b) {
    // The strips above and below span the full width of `a`, and those at the sides only the
    // height of the overlap, so no two results overlap. With a = {0,0,10,10} and b = {2,3,6,8}
    // they are {0,0,10,3}, {0,8,10,10}, {0,3,2,8} and {6,3,10,8}: 80 pixels, which is 100 less the
    // 20 covered.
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
    // Read once during static initialisation. An unset or empty value, or one starting with '0',
    // leaves tracing off.
    const char* v = std::getenv("PINEWICK_X11_TRACE");
    return v && *v && *v != '0';
}();

// The do/while wrapper makes the macro a single statement, so it can stand in an unbraced if. The
// arguments are evaluated only while tracing is on, so they must have no side effects the program
// needs.
#define PW_TRACE(...)                          \
    do {                                       \
        if (g_trace) {                         \
            std::fprintf(stderr, __VA_ARGS__); \
            std::fputc('\n', stderr);          \
        }                                      \
    } while (0)

// readlink writes no terminator, so the string is cut to the returned length. An empty result
// means failure, and open() then falls back to argv[0].
std::string ReadExePath() {
    std::string buffer(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

}  // namespace

// Overrides pumpOnce and restack from EventPump, so menus and dialogs, which receive this object,
// can keep the same loop and stacking going while they block the caller.
struct X11Platform::Impl final : EventPump {
    // The setters compare new values with these fields to decide whether a request is needed, so a
    // field must change together with the request it describes.
    struct Win {
        Window xid = 0;
        std::string name;
        WindowKind kind = WindowKind::Canvas;
        // Width and height stay at least 1, since a server window cannot be smaller; a size of
        // zero is recorded in `empty` instead. The defaults match the geometry createWindow asks
        // for.
        int x = 0, y = 0, w = 1, h = 1;
        bool visible = false;  // as the program set it
        bool empty = false;    // sized 0 wide or high: shown, it still shows nothing
        bool mapped = false;   // as we asked the server
        bool topmost = false;
        // Tells a background that was set from the initial 0 in `bg`, so the first image sets the
        // background even when its pixel value is 0.
        bool hasImage = false;
        unsigned long bg = 0;
        Rect box{};                // content box of the presented image
        std::vector<char> pixels;  // the presented content, in the visual's format
        // Null while nothing has been presented or the content box is empty; putContent then draws
        // nothing and the window shows its background.
        XImage* image = nullptr;
        bool shaped = false;
        // The rectangles last sent, before clamping, kept so that an unchanged shape is not sent
        // again.
        std::vector<Rect> shape;
    };
    // `interval` is in milliseconds. `due` has a meaning only while the timer is enabled, and
    // `running` is set during the timer's own tick to keep it from being entered again.
    struct Timer {
        int interval = 0;
        bool enabled = false;
        bool running = false;
        Clock::time_point due{};
    };

    XContext x;
    PlatformClient* client = nullptr;
    // One context serves all the windows, which works because they are created with the same depth
    // as the root it was made for.
    GC gc = nullptr;
    bool hasShape = false;
    std::string cmdLine, folder, name, settings;
    // A std::map keeps pointers to the other entries valid when one is added or erased, so a Win*
    // goes stale only when its own window is destroyed.
    std::map<WindowId, Win> windows;
    // Leads from an event's window back to our id. createWindow and destroyWindow keep it in step
    // with `windows`.
    std::unordered_map<Window, WindowId> byXid;
    std::vector<WindowId> topmostOrder;  // lowest first
    // For each foreign window, the sibling it was last reported to sit directly above. Comparing
    // with it tells a restack from a plain move or resize.
    std::unordered_map<Window, Window> foreignAbove;
    // Counts up from 1 without reusing ids, so an id kept after its window was destroyed finds
    // nothing rather than a newer window.
    WindowId nextWindow = 1;
    std::map<TimerId, Timer> timers;
    TimerId nextTimer = 1;
    // Number of menus, dialogs and drags now in progress, nested ones included. While it is above
    // zero dispatch withholds button presses from the client, and retired fonts are kept.
    int modalDepth = 0;
    int workArea = -1;  // cached until the root's _NET_WORKAREA changes
    Clock::time_point lastLook{};  // doEvents' last look at the connection
    Display* watch = nullptr;      // the root's substructure, see checkWatch
    Clock::time_point lastWatch{};
    std::unique_ptr<Font> uiFont;
    std::vector<std::unique_ptr<Font>> retiredFonts;

    Win* find(WindowId id) {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : &it->second;
    }

    // Menus and dialogs are listed in the XContext rather than in byXid, so all three places have
    // to be searched. Missing one would make our own stacking changes look foreign and set off
    // another restack.
    bool isOurs(Window w) const {
        return byXid.count(w) || std::find(x.popups.begin(), x.popups.end(), w) != x.popups.end() ||
               std::find(x.dialogs.begin(), x.dialogs.end(), w) != x.dialogs.end();
    }

    // Opened on first use, and again after readDpi has set the old font aside. A reference handed
    // to an open dialog outlives that change, because the font object moves into retiredFonts
    // instead of being destroyed.
    const Font& font() {
        if (!uiFont) uiFont = OpenUiFont(x, 9.75);
        return *uiFont;
    }

    void readDpi() {
        // This value stands if the property is missing, has no Xft.dpi entry, or holds a number
        // outside the range tested below.
        x.dpi = 96.0;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // Reads the root property directly because Xlib's own copy of the resource string is taken
        // when the display is opened and would miss later changes.
        if (XGetWindowProperty(x.dpy, x.root, x.atoms.resourceManager, 0, 1 << 20, False, XA_STRING,
                               &type, &format, &count, &after, &data) == Success && data) {
            // The data can be treated as a C string: XGetWindowProperty stores an extra zero byte
            // after what it returns.
            XrmDatabase db = XrmGetStringDatabase(reinterpret_cast<const char*>(data));
            char* resourceType = nullptr;
            XrmValue value;
            if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &resourceType, &value) && value.addr) {
                // Text that is not a number converts to 0 and is refused by the range check.
                const double dpi = std::strtod(value.addr, nullptr);
                if (dpi >= 24.0 && dpi <= 1200.0) x.dpi = dpi;
            }
            if (db) XrmDestroyDatabase(db);
        }
        if (data) XFree(data);
        // An open menu or dialog may be drawing with the old face: keep it until all are closed.
        if (uiFont) retiredFonts.push_back(std::move(uiFont));
    }

    void modalEnded() {
        // Must match one earlier ++modalDepth. Fonts are released only when the outermost modal
        // call ends, as an outer dialog may still draw with one after an inner one closes.
        if (--modalDepth == 0) retiredFonts.clear();
    }

    void open(int argc, char** argv) {
        // Joins the arguments with single spaces, so the quoting is lost: the two arguments `a`
        // and `b c` give "a b c".
        for (int i = 1; i < argc; ++i) {
            if (i > 1) cmdLine += ' ';
            cmdLine += argv[i];
        }
        const std::string exe = ReadExePath();
        const std::size_t slash = exe.rfind('/');
        if (slash != std::string::npos) {
            // For "/opt/pw/app.bin" the folder becomes "/opt/pw" and the name "app.bin", later cut
            // to "app". A program directly under the root needs its own case, as the substring
            // before the slash would be empty.
            folder = slash == 0 ? "/" : exe.substr(0, slash);
            name = exe.substr(slash + 1);
        } else {
            folder = ".";
            name = argc > 0 ? argv[0] : "pinewick";
        }
        // Only the last extension goes, and a dot in first place stays, so a name such as ".app"
        // does not become empty.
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

        // Runs parallel to names[] below: entry i receives the atom of name i. A new atom must be
        // added to both lists at the same position.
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
        // One call fetches the whole list in a single round trip. False asks the server to create
        // atoms that do not exist yet.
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
        // Event masks belong to a connection, so the two selections on the root do not disturb
        // each other. If the second connection could not be opened, substructure events arrive
        // here and dispatch handles them.
        XSelectInput(x.dpy, x.root, (watch ? NoEventMask : SubstructureNotifyMask) | PropertyChangeMask);
        // Needs the root and the atoms, and comes after property changes were selected so that an
        // edit made in between is still reported.
        readDpi();

        // The handlers are installed only once the pipe exists; otherwise the signals keep their
        // previous actions. Non-blocking mode is what lets handleSignals read until the pipe is
        // empty.
        if (pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) == 0) {
            struct sigaction action {};
            action.sa_handler = OnTerminationSignal;
            sigemptyset(&action.sa_mask);
            sigaction(SIGTERM, &action, nullptr);
            sigaction(SIGINT, &action, nullptr);
            sigaction(SIGHUP, &action, nullptr);
        }
    }

    void setUpPixelFormat() {
        PixelFormat& f = x.format;
        // Finds the lowest set bit and the length of the run of ones. 0xF800 gives shift 11 and 5
        // bits. A channel wider than 8 bits keeps its top 8: 0x3FF00000 starts as shift 20 with 10
        // bits and ends as shift 22 with 8.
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
        // The depth counts only the significant bits; how many bits a pixel takes up in an image
        // has to be looked up separately.
        if (XPixmapFormatValues* formats = XListPixmapFormats(x.dpy, &count)) {
            for (int i = 0; i < count; ++i) {
                if (formats[i].depth == x.depth) bitsPerPixel = formats[i].bits_per_pixel;
            }
            XFree(formats);
        }
        const int one = 1;
        const bool hostLsb = *reinterpret_cast<const char*>(&one) == 1;
        // True when a host integer 0xRRGGBB already has exactly the server's pixel layout, byte
        // order included.
        f.direct = x.visual->red_mask == 0xFF0000 && x.visual->green_mask == 0xFF00 &&
                   x.visual->blue_mask == 0xFF && bitsPerPixel == 32 &&
                   (ImageByteOrder(x.dpy) == LSBFirst) == hostLsb;
    }

    // --- stacking -------------------------------------------------------------

    void restack() override {
        // Top to bottom: the open menus (highest first), then the topmost windows.
        std::vector<Window> order;
        // Both lists are kept lowest first, hence the reverse walks.
        for (auto it = x.popups.rbegin(); it != x.popups.rend(); ++it) order.push_back(*it);
        for (auto it = topmostOrder.rbegin(); it != topmostOrder.rend(); ++it) {
            if (const Win* w = find(*it); w && w->kind != WindowKind::Hidden) order.push_back(w->xid);
        }
        if (order.empty()) return;
        // XRestackWindows leaves the first window where it is and puts the others beneath it in
        // order, so the first must be raised beforehand.
        XRaiseWindow(x.dpy, order.front());
        if (order.size() > 1) XRestackWindows(x.dpy, order.data(), static_cast<int>(order.size()));
    }

    void updateMapping(Win& w) {
        // The one place that decides whether a window is on the server's screen. Callers change
        // `visible` or `empty` and then call this, which sends a request only if the outcome
        // differs from `mapped`.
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

    bool anyTopmostMapped() {
        for (WindowId id : topmostOrder) {
            if (const Win* w = find(id); w && w->mapped) return true;
        }
        return false;
    }

    // --- painting -------------------------------------------------------------

    void putContent(Win& w, int ex, int ey, int ew, int eh) {
        // Clips the exposed area to the content box and turns window coordinates into image
        // coordinates, whose origin is the corner of the box. With box {20,10,60,40} and an
        // exposure of 40x25 at 30,0, it copies 30x15 pixels from image position 10,0 to window
        // position 30,10.
        if (!w.image) return;
        const int left = std::max(ex, w.box.left), top = std::max(ey, w.box.top);
        const int right = std::min(ex + ew, w.box.right), bottom = std::min(ey + eh, w.box.bottom);
        if (right <= left || bottom <= top) return;
        XPutImage(x.dpy, w.xid, gc, w.image, left - w.box.left, top - w.box.top, left, top,
                  static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
    }

    // --- events ---------------------------------------------------------------

    // A root SubstructureNotify event: did another program's window come up or move
    // up the stack? Override-redirect ones (menus, tooltips) may cover us for a moment.
    bool foreignWindowRose(const XEvent& e) {
        switch (e.type) {
            case MapNotify:
                return e.xmap.event == x.root && !e.xmap.override_redirect && !isOurs(e.xmap.window);
            case ConfigureNotify: {
                if (e.xconfigure.event != x.root || isOurs(e.xconfigure.window)) return false;
                // A window seen for the first time starts with None here, so it counts as
                // restacked unless it is reported at the bottom. The entry is updated for
                // override-redirect windows too, though they do not count as risen.
                Window& above = foreignAbove[e.xconfigure.window];
                const bool restacked = above != e.xconfigure.above;
                above = e.xconfigure.above;
                return restacked && !e.xconfigure.override_redirect;
            }
            case CirculateNotify:
                return e.xcirculate.event == x.root && e.xcirculate.place == PlaceOnTop &&
                       !isOurs(e.xcirculate.window);
            case DestroyNotify:
                // Keeps the map from growing and a reused window id from inheriting an old
                // neighbour.
                foreignAbove.erase(e.xdestroywindow.window);
                return false;
            default:
                return false;
        }
    }

    // The root's SubstructureNotify events also report every move of our own flakes
    // (hundreds a second). They come on a second connection that we read every
    // kWatchPeriod while the timers keep us awake anyway, so they never wake us up
    // themselves; a foreign window is put under ours at most that long after it rose.
    static constexpr auto kWatchPeriod = std::chrono::milliseconds(100);

    void checkWatch(bool force) {
        const auto now = Clock::now();
        // `force` skips the period, for the case where poll has already reported data on this
        // connection.
        if (!watch || (!force && now - lastWatch < kWatchPeriod)) return;
        lastWatch = now;
        bool rose = false;
        int pending = XEventsQueued(watch, QueuedAfterReading);
        while (pending-- > 0) {
            XEvent e;
            XNextEvent(watch, &e);
            // The call stands left of || on purpose: it also updates foreignAbove, so it must run
            // for the remaining events after one has already risen.
            rose = foreignWindowRose(e) || rose;
        }
        // One restack answers the whole batch, and none is sent while no topmost window is mapped.
        if (rose && anyTopmostMapped()) restack();
    }

    void dispatch(XEvent& e) {
        switch (e.type) {
            case Expose: {
                auto it = byXid.find(e.xexpose.window);
                if (it == byXid.end()) break;
                if (Win* w = find(it->second)) putContent(*w, e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
                break;
            }
            case ButtonPress: {
                auto it = byXid.find(e.xbutton.window);
                // Presses during a menu, dialog or drag are dropped here, so the client cannot
                // start a second action beneath the first.
                if (it == byXid.end() || modalDepth > 0 || !client) break;
                const int button = MapButton(e.xbutton.button);
                // Passes root coordinates, the same system cursorPos and setWindowRect use.
                if (button) client->mouseDown(it->second, button, Point{e.xbutton.x_root, e.xbutton.y_root});
                break;
            }
            case MapNotify: case ConfigureNotify: case CirculateNotify: case DestroyNotify:
                // Only when the root is watched on this connection (no second one).
                if (foreignWindowRose(e) && anyTopmostMapped()) restack();
                break;
            case PropertyNotify:
                if (e.xproperty.window == x.root) {
                    // Only marks the cached value as unknown; workAreaHeight asks the server again
                    // when next called.
                    if (e.xproperty.atom == x.atoms.netWorkarea) workArea = -1;
                    if (e.xproperty.atom == x.atoms.resourceManager) readDpi();
                }
                break;
            case MappingNotify:
                XRefreshKeyboardMapping(&e.xmapping);
                break;
            default:
                break;
        }
    }

    // Handles the events queued now (not those that arrive meanwhile, so a stream of
    // events cannot keep us here), offering each to `filter` first. Reads the
    // connection only when it has data: an idle wake-up then costs no system call here.
    void processEvents(const std::function<bool(XEvent&)>* filter, bool readable) {
        // The count is fixed before the loop starts. Without new data the events Xlib has already
        // read are still handled, since a reply to some earlier request may have brought them in.
        int pending = readable ? XEventsQueued(x.dpy, QueuedAfterReading) : XEventsQueued(x.dpy, QueuedAlready);
        while (pending-- > 0) {
            XEvent e;
            XNextEvent(x.dpy, &e);
            // run() passes an empty function, and calling that would throw, hence the test of
            // *filter as well as of the pointer.
            if (filter && *filter && (*filter)(e)) continue;
            dispatch(e);
        }
    }

    // Timers fire on a 20 ms grid, so that the tree's and the flakes' timers share
    // wake-ups (as the coarse system timer does on Windows); a timer is at most one
    // grid step late.
    static constexpr auto kTimerGrid = std::chrono::milliseconds(20);

    int msUntilNextTimer() {
        std::optional<Clock::time_point> earliest;
        // Timers inside their own tick are left out: processTimers would not fire them, and an
        // overdue one would make a nested loop spin with a zero timeout.
        for (auto& [id, t] : timers) {
            if (t.enabled && !t.running && (!earliest || t.due < *earliest)) earliest = t.due;
        }
        if (!earliest) return -1;
        const auto sinceEpoch = earliest->time_since_epoch();
        // Rounds up to a multiple of the grid; taking off one clock tick keeps exact multiples in
        // place. A timer due at 1005 ms is served at 1020, as just under 1025 divided by 20 is 51,
        // while one due at 1000 stays at 1000.
        const auto slot = Clock::time_point(std::chrono::ceil<Clock::duration>(
            (sinceEpoch + kTimerGrid - Clock::duration(1)) / kTimerGrid * kTimerGrid));
        // Rounded up as well, because poll takes whole milliseconds and waking before the slot
        // would cause extra short waits. A slot already past gives 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(slot - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }

    void processTimers() {
        const auto now = Clock::now();
        // Ticks may create, change or destroy timers, so the due ones are collected first instead
        // of being fired while walking the map. Sorting puts the earliest first and settles ties
        // by id.
        std::vector<std::pair<Clock::time_point, TimerId>> due;
        for (auto& [id, t] : timers) {
            if (t.enabled && !t.running && t.due <= now) due.emplace_back(t.due, id);
        }
        std::sort(due.begin(), due.end());
        for (auto& [when, id] : due) {
            auto it = timers.find(id);
            // An earlier tick in this round may have destroyed, stopped or postponed this timer,
            // or a nested loop may have fired it already.
            if (it == timers.end() || !it->second.enabled || it->second.running || it->second.due > now) continue;
            // Keep the period; an overdue timer fires once and counts its next interval from now.
            const auto interval = std::chrono::milliseconds(std::max(1, it->second.interval));
            // Advanced before the tick, so that a nested loop or a setTimer call inside it works
            // from the next due time. With an interval of 50 and due at 1000, a call at 1010 gives
            // 1050; at 1120 that would be past, so it becomes 1170.
            it->second.due += interval;
            if (it->second.due <= now) it->second.due = now + interval;
            it->second.running = true;
            if (client) client->timerTick(id);
            // The tick may have destroyed its own timer, which would leave the iterator dangling.
            it = timers.find(id);
            if (it != timers.end()) it->second.running = false;
        }
    }

    void handleSignals() {
        char buffer[16];
        // The pipe is drained first, so several signals that arrived together lead to a single
        // close request.
        bool any = false;
        while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) any = true;
        if (any && client) client->closeRequested();
    }

    // Waits until the X connection has data, a signal came or timeoutMs passed (-1:
    // forever; 0: just look). True when the connection has data to read. Long waits
    // also wake for the watch connection, which is otherwise read by the clock.
    bool waitForActivity(int timeoutMs) {
        // Events Xlib has already read no longer make the socket readable, so poll could sleep
        // while they wait in the queue.
        if (XEventsQueued(x.dpy, QueuedAlready) > 0) timeoutMs = 0;
        // After a wait of up to kWatchPeriod the caller's checkWatch(false) comes round soon
        // enough; only longer waits need the watch connection to wake them.
        const bool watchToo = watch && (timeoutMs < 0 || timeoutMs > kWatchPeriod.count());
        pollfd fds[3] = {{ConnectionNumber(x.dpy), POLLIN, 0}, {g_signalPipe[0], POLLIN, 0},
                         {watch ? ConnectionNumber(watch) : -1, POLLIN, 0}};
        const int nfds = watchToo ? 3 : g_signalPipe[0] >= 0 ? 2 : 1;
        // A signal usually interrupts poll, which then returns -1. Its byte stays in the pipe and
        // the next wait finds it.
        if (poll(fds, nfds, timeoutMs) <= 0) return false;
        if (nfds > 1 && (fds[1].revents & POLLIN)) handleSignals();
        if (nfds > 2 && fds[2].revents) checkWatch(true);
        // Tests for any flag, not just POLLIN, so a closed connection also counts as readable;
        // Xlib then meets the error and OnXIOError ends the process.
        return fds[0].revents != 0;
    }

    // The flush comes first because it may draw or change timers, so the timeout is worked out
    // after it. Calling poll directly bypasses Xlib's habit of sending buffered requests before it
    // blocks, so XFlush must come before the wait.
    void pumpOnce(const std::function<bool(XEvent&)>& filter, int maxWaitMs) override {
        if (client) client->flush();
        int timeout = msUntilNextTimer();
        // The shorter limit wins and a negative one means none: no timer (-1) with a limit of 100
        // waits 100, and a timer 40 away with that limit waits 40.
        if (maxWaitMs >= 0 && (timeout < 0 || maxWaitMs < timeout)) timeout = maxWaitMs;
        XFlush(x.dpy);
        const bool readable = waitForActivity(timeout);
        processEvents(&filter, readable);
        checkWatch(false);
        processTimers();
    }
};

X11Platform::X11Platform(int argc, char** argv) : impl_(std::make_unique<Impl>()) { impl_->open(argc, argv); }

X11Platform::~X11Platform() {
    if (impl_->x.dpy) {
        // Only client-side images are freed one by one; the server destroys the windows and the
        // graphics context when the connection closes.
        for (auto& [id, w] : impl_->windows) XContext::DestroyImage(w.image);
        if (impl_->watch) XCloseDisplay(impl_->watch);
        XCloseDisplay(impl_->x.dpy);
    }
}

// The pointer is not owned. Null is allowed and stops the callbacks, while events and timers go on
// being processed.
void X11Platform::setClient(PlatformClient* client) { impl_->client = client; }

// --- windows --------------------------------------------------------------------

WindowId X11Platform::createWindow(const std::string& formName, WindowKind kind) {
    Impl& m = *impl_;
    XSetWindowAttributes attributes{};
    // Keeps the window manager from placing, decorating or stacking the window, which is why
    // position and order are managed entirely in this class.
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
    // Comes before the entry in `windows` is erased, since `w` points into it. Events still queued
    // for this window then find no id and are dropped by dispatch.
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
        // A window that keeps its size is only moved, and if nothing changed no request is sent.
        if (w->x != x || w->y != y) XMoveWindow(m.x.dpy, w->xid, x, y);
    } else {
        XMoveResizeWindow(m.x.dpy, w->xid, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    // Done after the resize, so a window that stops being empty appears at its new size.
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
    // The wish is stored even if the window is empty at the moment; setWindowRect maps it once it
    // gets a real size.
    w->visible = visible;
    m.updateMapping(*w);
}

void X11Platform::makeTopmost(WindowId window) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    if (!w) return;
    PW_TRACE("makeTopmost %u", window);
    w->topmost = true;
    // Erasing and appending moves the window to the top of the topmost group without listing it
    // twice. Calling this again is therefore how a window is brought in front of the others.
    std::erase(m.topmostOrder, window);
    m.topmostOrder.push_back(window);
    setWindowVisible(window, true);
    m.restack();
}

bool X11Platform::setWindowShape(WindowId window, const Region* shape) {
    Impl& m = *impl_;
    Impl::Win* w = m.find(window);
    // False means the shape was not applied, because the window is unknown or the server lacks the
    // Shape extension.
    if (!w || !m.hasShape) return false;
    if (g_trace) {
        const Rect b = shape ? shape->bounds() : Rect{};
        PW_TRACE("setWindowShape %u %s %zu rects, bounds %d,%d-%d,%d", window, shape ? "region" : "none",
                 shape ? shape->rects().size() : 0, b.left, b.top, b.right, b.bottom);
    }
    // Null gives the window back its full rectangle. A region without rectangles is different: it
    // is sent as it is and leaves nothing of the window visible.
    if (!shape) {
        if (w->shaped) XShapeCombineMask(m.x.dpy, w->xid, ShapeBounding, 0, 0, None, ShapeSet);
        w->shaped = false;
        w->shape.clear();
        return true;
    }
    if (w->shaped && w->shape == shape->rects()) return true;
    std::vector<XRectangle> rects;
    rects.reserve(shape->rects().size());
    // The protocol carries 16-bit values, so larger ones are limited instead of wrapping: a width
    // of 70000 becomes 65535 and not 4464.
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
    // The old image goes before makeImage is given the pixel buffer to fill again.
    XContext::DestroyImage(w->image);
    w->image = nullptr;
    w->box = box;
    if (!box.empty()) {
        std::vector<const std::uint32_t*> rows(static_cast<std::size_t>(box.height()));
        // Row 0 of the new image is row box.top of the surface, so only the content box is stored
        // and not the empty margin.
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
    // An unmapped window needs no drawing now; the Expose event that follows mapping paints the
    // stored image.
    if (!w->mapped) return;
    if (newBackground) {
        // A width and height of 0 mean up to the window's edges. False suppresses Expose events,
        // as the content is drawn below anyway.
        XClearArea(m.x.dpy, w->xid, 0, 0, 0, 0, False);
    } else {
        // Clears just the part of the old content that the new box leaves uncovered, which avoids
        // a flash where they overlap. Moving from {10,10,50,50} to {20,10,60,50} fills only
        // {10,10,20,50}.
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
    // The query returns False when the pointer is on another screen; the result is then a default
    // Point.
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
    // The button may have been released before this call, in which case there is nothing to drag.
    if (!(mask & Button1Mask)) return {w->x, w->y};

    // The grip point within the window. With the window at 100,100 and the pointer at 130,110 it
    // is 30,10, so a pointer at 150,115 later puts the window at 120,105.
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
                // Each motion overwrites the last, so a burst of them handled in one pump moves
                // the window once, to the newest position.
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
        // Motion events wake the loop while the grab holds, and 100 ms is just a fallback. Without
        // the grab the pointer has to be polled, hence the shorter wait.
        m.pumpOnce(filter, grabbed ? 100 : 15);
        if (!released && !moved) {
            // No motion came (the grab failed, or the release went astray): ask the pointer.
            XQueryPointer(m.x.dpy, m.x.root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
            target = {rx - dx, ry - dy};
            moved = true;
            released = !(mask & Button1Mask);
        }
        // Timers and other callbacks run inside pumpOnce and may have destroyed the window, so the
        // old pointer cannot be reused.
        w = m.find(window);
        if (!w) break;
        if (moved && (target.x != w->x || target.y != w->y)) setWindowRect(window, target.x, target.y, w->w, w->h);
    }
    if (grabbed) XUngrabPointer(m.x.dpy, CurrentTime);
    // Sends the ungrab at once; otherwise it would sit in the buffer and hold the pointer until
    // the next flush.
    XFlush(m.x.dpy);
    m.modalEnded();
    w = m.find(window);
    return w ? Point{w->x, w->y} : target;
}

// --- modal user interface -------------------------------------------------------

int X11Platform::popupMenu(WindowId, const MenuModel& menu, Point at) {
    Impl& m = *impl_;
    // Raised before the font is fetched, so a DPI change while the menu is open retires that font
    // instead of freeing it.
    ++m.modalDepth;
    const int chosen = RunPopupMenu(m.x, m, m.font(), menu, at);
    m.modalEnded();
    return chosen;
}

MessageAnswer X11Platform::messageBox(const std::string& text, const std::string& title, MessageButtons buttons) {
    Impl& m = *impl_;
    ++m.modalDepth;
    // Blocks until answered, but timers and repainting continue because the box runs its loop
    // through `m`.
    const MessageAnswer answer = RunMessageBox(m.x, m, m.font(), text, title, buttons);
    m.modalEnded();
    return answer;
}

void X11Platform::showDialog(const DialogModel& dialog) {
    Impl& m = *impl_;
    ++m.modalDepth;
    RunDialog(m.x, m, m.font(), dialog, twipsPerPixelX());
    m.modalEnded();
}

// --- time and the loop ----------------------------------------------------------

TimerId X11Platform::createTimer() {
    const TimerId id = impl_->nextTimer++;
    // A new timer is disabled and does not fire until setTimer enables it.
    impl_->timers[id] = {};
    return id;
}

void X11Platform::setTimer(TimerId timer, int intervalMs, bool enabled) {
    auto it = impl_->timers.find(timer);
    if (it == impl_->timers.end()) return;
    Impl::Timer& t = it->second;
    // Changing the interval or enabling starts a fresh interval, as SetTimer does.
    if (enabled && (!t.enabled || t.interval != intervalMs)) {
        // At least 1 ms, so a zero interval cannot be due at once. Calling again with the same
        // interval while enabled leaves `due` alone and does not delay the next tick.
        t.due = Clock::now() + std::chrono::milliseconds(std::max(1, intervalMs));
    }
    t.interval = intervalMs;
    t.enabled = enabled;
}

// May be called from the timer's own tick, since processTimers looks the id up again afterwards.
void X11Platform::destroyTimer(TimerId timer) { impl_->timers.erase(timer); }

void X11Platform::doEvents() {
    Impl& m = *impl_;
    if (m.client) m.client->flush();
    // Requests go out when we next wait. The connection is looked at only every few
    // milliseconds: every flake step yields, and most yields find nothing new.
    const auto now = Clock::now();
    bool readable = false;
    // Between looks only events already in Xlib's queue are handled, while timers are checked on
    // every call. Termination signals are noticed at these looks too.
    if (now - m.lastLook >= std::chrono::milliseconds(10)) {
        m.lastLook = now;
        readable = m.waitForActivity(0);
    }
    m.processEvents(nullptr, readable);
    m.checkWatch(false);
    m.processTimers();
}

void X11Platform::sleep(int ms) {
    // Shows what was drawn before the pause. Neither events nor timers are handled while sleeping.
    XFlush(impl_->x.dpy);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void X11Platform::run() {
    Impl& m = *impl_;
    const std::function<bool(XEvent&)> none;
    // Does not return; the process ends through endProgram or when the display connection is lost.
    for (;;) m.pumpOnce(none, -1);
}

double X11Platform::secondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // Built from local clock fields, so 13:30:15.25 gives 48615.25. On a day when the clocks
    // change it follows the displayed time, not the time elapsed.
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

std::string X11Platform::todayMMDD() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[8];
    // 24 December gives "1224"; the leading zeros make it four digits on every date.
    std::strftime(text, sizeof text, "%m%d", &local);
    return text;
}

std::string X11Platform::commandLine() { return impl_->cmdLine; }

// --- screen ---------------------------------------------------------------------

int X11Platform::screenWidth() { return impl_->x.screenWidth(); }
int X11Platform::screenHeight() { return impl_->x.screenHeight(); }

int X11Platform::workAreaHeight() {
    Impl& m = *impl_;
    if (m.workArea >= 0) return m.workArea;
    // The full screen height is the fallback, and it is cached as well, so a desktop that does not
    // publish a work area is not asked on each call.
    m.workArea = m.x.screenHeight();
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m.x.dpy, m.x.root, m.x.atoms.netWorkarea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success && data && format == 32 && count >= 4) {
        // Format-32 properties come as longs; the first area is the current desktop's on most desktops.
        const long* area = reinterpret_cast<const long*>(data);
        // The four values are x, y, width and height, so this is the lower edge of the area and
        // not its height: y 30 and height 1010 give 1040. Values reaching below the screen are
        // refused.
        const long bottom = area[1] + area[3];
        if (area[3] > 0 && bottom <= m.x.screenHeight()) m.workArea = static_cast<int>(bottom);
    }
    if (data) XFree(data);
    return m.workArea;
}

// An inch has 1440 twips, so 96 dpi gives 15 and 144 gives 10. Rounding to whole numbers makes 192
// dpi 8 instead of 7.5.
int X11Platform::twipsPerPixelX() { return std::max(1, static_cast<int>(std::lround(1440.0 / impl_->x.dpi))); }
int X11Platform::twipsPerPixelY() { return twipsPerPixelX(); }

// --- process and settings -------------------------------------------------------

std::string X11Platform::exeFolder() { return impl_->folder; }
std::string X11Platform::exeName() { return impl_->name; }

void X11Platform::endProgram() {
    // Waits until the server has processed the requests still buffered. The exit that follows
    // skips destructors and atexit handlers, so nothing else would send them.
    if (impl_->x.dpy) XSync(impl_->x.dpy, False);
    std::_Exit(0);
}

std::string X11Platform::settingsFolder() {
    Impl& m = *impl_;
    // Worked out on first use and then kept, so later changes to the environment have no effect on
    // a folder already found.
    if (m.settings.empty()) {
        m.settings = ini::PosixSettingsFolder(m.folder, m.name, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    }
    return m.settings;
}

std::string X11Platform::readProfileString(const std::string& path, const std::string& section,
                                           const std::string& key) {
    return ini::ReadProfileString(path, section, key);
}

bool X11Platform::writeProfileString(const std::string& path, const std::string& section, const std::string& key,
                                     const std::string& value) {
    return ini::WriteProfileString(path, section, key, value);
}

}  // namespace pw
