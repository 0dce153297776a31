#pragma once
// The X11 backend's platform object and its state, shared by its files by concern:
// Windows.cpp (windows, shapes, images, stacking, the pointer, the modal move),
// Loop.cpp (events, timers), Desktop.cpp (XSETTINGS, the screensaver), Menus.cpp, Dialogs.cpp, Text.cpp, Screen.cpp (monitors,
// work areas, the scale, full-screen windows of others), Copies.cpp (other copies,
// wake-up, --quit), Process.cpp (start-up and the connection, the executable,
// autostart, signals); Context.cpp holds what Context.h shares. Internal to platform/x11.
#include "platform/common/Scale.h"
#include "platform/common/TimerQueue.h"
#include "platform/x11/Context.h"
#include "platform/x11/Text.h"
#include "platform/x11/X11Platform.h"
#include "platform/os/posix/SettingsSeam.h"
#include "platform/os/posix/StatusNotifier.h"
#include "runtime/Platform.h"

#include <X11/extensions/Xinerama.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pw::x11 {

using Clock = std::chrono::steady_clock;

// The timer queue's units: microseconds, so that the order of timers set or fired
// within one millisecond is kept. An interval is at least 1 ms and at most what the
// queue holds (about 35 minutes).
inline constexpr int kTimerUnitsPerMs = 1000;
inline int TimerUnits(int ms) { return std::clamp(ms, 1, INT_MAX / kTimerUnitsPerMs) * kTimerUnitsPerMs; }

class X11Platform final : public Platform {
public:
    // Opens $DISPLAY; throws NoDisplay when it cannot.
    explicit X11Platform(const std::string& startedAs);
    ~X11Platform() override;

    void setClient(PlatformClient* client) override;

    WindowId createWindow(const std::string& formName, WindowKind kind) override;
    void destroyWindow(WindowId window) override;
    void setWindowRect(WindowId window, int x, int y, int width, int height) override;
    void setWindowVisible(WindowId window, bool visible) override;
    void makeTopmost(WindowId window) override;
    bool setWindowShape(WindowId window, const Region* shape) override;
    void presentImage(WindowId window, const Surface& image) override;
    void presentChanged(WindowId window, const Surface& image, const Rect& changed) override;

    Point cursorPos() override;
    Point dragWindow(WindowId window) override;

    int popupMenu(WindowId owner, const MenuModel& menu, Point at) override;
    MessageAnswer messageBox(const std::string& text, const std::string& title, MessageButtons buttons) override;
    void showDialog(const DialogModel& dialog) override;

    TimerId createTimer() override;
    void setTimer(TimerId timer, int intervalMs, bool enabled) override;
    void destroyTimer(TimerId timer) override;
    void doEvents() override;
    void sleep(int ms) override;
    void run() override;
    double secondsSinceMidnight() override;
    std::string todayMMDD() override;
    std::string userLanguage() override;

    int screenWidth() override;
    int screenHeight() override;
    int workAreaHeight() override;
    int twipsPerPixelX() override;
    int twipsPerPixelY() override;
    std::vector<Monitor> monitors() override;
    void setScale(int scale) override;
    std::vector<Rect> fullScreenAreas() override;
    std::optional<bool> desktopReducesMotion() override;  // Desktop.cpp
    bool sessionHidden() override;

    std::string exeFolder() override;
    std::string exeName() override;
    [[noreturn]] void endProgram(int status = 0) override;

    std::string userSettingsFolder() override { return settingsFile_.userFolder(exeFolder(), exeName()); }
    bool settingsBesideProgram() override { return posix::SettingsSeam::besideProgram(exeFolder()); }
    char pathSeparator() override { return '/'; }
    SettingsFileRead readSettingsFile(const std::string& path) override { return settingsFile_.read(path); }
    Result replaceSettingsFile(const std::string& path, const std::string& bytes) override {
        return settingsFile_.replace(path, bytes);
    }
    bool lockSettingsFile(const std::string& path) override { return settingsFile_.lock(path); }
    void removeStaleTempFiles(const std::string& path) override { settingsFile_.removeStaleTempFiles(path); }
    void wakeRunningCopy() override;    // Copies.cpp
    bool startsWithDesktop() override;  // Process.cpp
    Result setStartWithDesktop(bool on) override;
    bool showTrayIcon(bool shown, const Surface& icon) override;  // Loop.cpp

private:
    posix::SettingsSeam settingsFile_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct X11Platform::Impl final : EventPump {
    // A window as the program sees it (design pixels) and as the server shows it
    // (device pixels, k times larger). Canvas windows of a compositing desktop are
    // only as large as their shape's bounding box: `offset` is that box's corner
    // relative to the form's device origin.
    struct Win {
        Window xid = 0;
        // The window that shows the picture and stands at `frame`: `xid`, or while it is
        // dragged under XWayland a child of it (see spreadForDrag).
        Window drawn = 0;
        std::string name;
        WindowKind kind = WindowKind::Canvas;
        bool argb = false;  // a 32-bit visual whose pixels outside the shape are transparent
        // A flake on the 32-bit visual though wholly opaque: mutter draws a shadow around
        // every opaque override-redirect window, and a flake's would be a grey halo.
        bool deep = false;
        bool wide() const { return argb || deep; }  // on the 32-bit visual
        // --- design pixels, as the program set them ---
        int x = 0, y = 0, w = 1, h = 1;
        bool visible = false;  // as the program set it
        bool empty = false;    // sized 0 wide or high: shown, it still shows nothing
        bool topmost = false;
        bool shaped = false;
        std::vector<Rect> shape;
        bool hasImage = false;
        std::uint32_t background = 0;
        Rect box{};                          // content box of the presented image
        std::vector<std::uint32_t> content;  // its pixels, box rows
        // --- device pixels, as the server has them ---
        bool mapped = false;       // as we asked the server
        std::uint64_t mapSeq = 0;  // when it was last mapped (mapCount then)
        bool nothing = false;      // a bounding-box window whose shape is empty: kept unmapped
        int scale = 1;             // the k its device state was made for
        Rect frame{0, 0, 1, 1};    // the X window, root coordinates
        Point offset{};
        bool deviceShaped = false;
        bool movePending = false;       // moved to `frame` in our books, not yet on the server
        bool unmapPending = false;      // showing nothing, unmapped only when the requests go out
        std::vector<Rect> deviceShape;  // X-window-relative
        unsigned long bgPixel = 0;
        bool bgSet = false;
        Rect imageRect{};  // where the device image lies, X-window-relative (empty: none)
        // The picture on the server, as the window's background: the server repaints
        // from it by itself, so no expose needs us. It covers `tileArea` (what the
        // window can show) and repeats from the window's origin.
        Pixmap tile = 0;
        Rect tileArea{};
    };

    XContext x;
    PlatformClient* client = nullptr;
    GC gc = nullptr;
    bool hasShape = false;
    std::string folder, name;
    std::string exePath;  // the running program, absolute
    std::map<WindowId, Win> windows;
    std::unordered_map<Window, WindowId> byXid;
    std::vector<WindowId> topmostOrder;  // lowest first
    std::unordered_map<Window, Window> foreignAbove;
    WindowId nextWindow = 1;
    std::vector<Rect> layoutShape;  // layout's buffer
    // Timers fire on a 20 ms grid, so that the tree's and the flakes' timers share
    // wake-ups (as the coarse system timer does on Windows); a timer is at most one
    // grid step late, and one due within a step after a wake-up fires in it (early by
    // at most a step, its cadence kept), so that the lights' changes ride on the
    // flakes' wake-ups. The queue counts microseconds (kTimerUnitsPerMs), on timerNow.
    common::TimerQueue timers{{.gridMs = 20 * kTimerUnitsPerMs, .slackMs = 20 * kTimerUnitsPerMs}};
    std::int64_t lastTimerNow = 0;
    // Clock in the queue's units, and never the same twice: a timer fired after another
    // in one wake-up (a tick that yields fires the next) counts its next interval from
    // a later time, so that timers keep the order in which they last fired.
    std::int64_t timerNow(std::optional<Clock::time_point> at = std::nullopt) {
        const auto t = (at ? *at : Clock::now()).time_since_epoch();
        const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(t).count();
        return lastTimerNow = std::max(now, lastTimerNow + 1);
    }
    std::time_t localSecond = -1;  // secondsSinceMidnight's last whole second
    double localSecondsAtIt = 0;
    // The notification-area icon, on the session bus (polled with the display).
    posix::StatusNotifier tray;
    int modalDepth = 0;
    // The scale: 0 follows the display's DPI.
    int requestedScale = 0;
    // The program's pixels on the screen: k, and the device point of the program's (0,0),
    // whose row is what k leaves over below the primary monitor's work area
    // (common::GridOrigin), so that the resting line is the device edge exactly.
    common::ScreenMap map;
    double resourceDpi = 0;  // Xft.dpi, 0 when not set
    // A compositing desktop (a compositing manager, XWayland): windows as small as
    // their shapes, and a 32-bit visual for the canvases where there is one.
    bool compositing = false;
    bool xwayland = false;
    Visual* argbVisual = nullptr;
    Colormap argbColormap = 0;
    PixelFormat argbFormat;
    GC argbGc = nullptr;
    // Monitors and their work areas in device pixels, re-read when screenDirty.
    bool hasRandr = false, randr15 = false;
    struct XineramaLibrary {
        using QueryScreens = XineramaScreenInfo* (*)(Display*, int*);
        QueryScreens queryScreens = nullptr;  // while Xinerama is active
    } xinerama;
    bool xineramaAsked = false;
    int randrEvent = 0;
    std::vector<Monitor> deviceMonitors;
    bool screenDirty = true;
    bool screenChangePending = false;
    // Full-screen windows of others: the device areas of the monitors they fill.
    std::vector<Rect> fullScreen;
    bool fullScreenDirty = true;
    bool fullScreenChangePending = false;
    std::vector<Window> watchedClients;  // foreign windows whose state the watch connection hears
    Clock::time_point lastLook{};        // doEvents' last look at the connection
    Display* watch = nullptr;            // the root's substructure, see checkWatch
    bool watchWanted = false;            // until the loop first waits (openWatch)
    // The desktop's client windows as last asked, until an event is read: the start asks
    // twice (the work area, then full-screen windows) with nothing between.
    std::optional<std::vector<Window>> clientsAsked;
    Clock::time_point lastWatch{};
    Clock::time_point lastStackCheck{};
    std::vector<Window> knownChildren;  // the root's children at the last look
    // The flakes' moves of a wake-up, sent together by sendMoves, and the two fences
    // (SYNC) that keep the watch from hearing them; without them moves go out at once.
    std::vector<Win*> pendingMoves;  // Win lives in `windows`, whose nodes do not move
    std::vector<Win*> pendingUnmaps;
    void sendUnmaps();
    bool watchFences = false;
    XID watchDeaf = 0, movesDone = 0;
    // The desktop's XSETTINGS owner and its wish for less motion; the screensaver.
    Window xsettingsOwner = 0;
    std::optional<bool> reducesMotion;
    bool hasSaver = false;
    int saverEvent = 0;
    bool saverOn = false;
    // The screensaver is first asked once the scene has gone out: two round trips less
    // before the tree shows (the scene is told if it started behind the screensaver).
    bool saverWanted = false;
    bool shownAny = false;         // a window was mapped
    std::vector<char> bandPixels;  // putPixels' band
    std::unique_ptr<Font> uiFont;
    std::vector<std::unique_ptr<Font>> retiredFonts;

    const Font& font() {
        if (!uiFont) uiFont = OpenUiFont(x, 9.75);
        return *uiFont;
    }
    void modalEnded() {
        if (--modalDepth == 0) retiredFonts.clear();
    }

    // Process.cpp
    void open(const std::string& startedAs);
    void setUpCompositing();
    void handleSignals();

    // Windows.cpp
    Win* find(WindowId id);
    bool isOurs(Window w) const;
    void restack() override;
    void updateMapping(Win& w);
    bool anyTopmostMapped();
    // The hidden windows are not scaled (nobody sees them).
    common::ScreenMap mapOf(const Win& w) const { return w.kind == WindowKind::Hidden ? common::ScreenMap{} : map; }
    int scaleOf(const Win& w) const { return mapOf(w).k; }
    // The form's design pixels and the X window's own device pixels (its box's corner
    // at `offset` in the form), at the scale the window was last laid out for.
    static common::ScreenMap windowMap(const Win& w) { return {Point{-w.offset.x, -w.offset.y}, w.scale}; }
    void layout(Win& w, bool newImage);
    void buildImage(Win& w);
    void putPixels(Win& w, Drawable target, const Rect& area, Point to);
    void paint(Win& w);
    void putTile(Win& w, const Rect& area);
    void dropTile(Win& w);
    void putContent(Win& w, int ex, int ey, int ew, int eh);
    void spreadForDrag(Win& w);
    void gatherAfterDrag(Win& w);
    void holdInSpread(Win& w);
    std::uint64_t mapCount = 0;
    WindowId spreadWindow = 0;          // the window spread for a drag, if any
    std::vector<WindowId> spreadHolds;  // our windows inside it meanwhile, in mapping order
    bool foreignWindowRose(const XEvent& e);

    // Screen.cpp
    void readDpi(bool atConnection = false);
    int automaticScale() const;
    bool applyScale();
    bool applyScale(const std::vector<Monitor>& monitors);
    void refreshScreen();
    void openWatch();
    bool xineramaActive();
    void refreshFullScreen();
    std::vector<Window> clientWindows();
    void watchClient(Window w);
    void deliverChanges();

    // Desktop.cpp
    bool followXSettingsOwner();
    bool readXSettings();
    void watchScreenSaver();
    bool desktopEvent(const XEvent& e);  // true: handled, nothing else wants it

    // Loop.cpp
    void noteForeignChange(const XEvent& e);
    // `at`: the time just read by the caller, if any.
    void checkWatch(bool force, std::optional<Clock::time_point> at = std::nullopt);
    bool lookAtChildren();
    void sendMoves();
    void dispatch(XEvent& e);
    bool processEvents(const std::function<bool(XEvent&)>* filter, bool readable);  // true: some came
    void processTimers(std::optional<Clock::time_point> at = std::nullopt);
    bool waitForActivity(int timeoutMs);
    void pumpOnce(const std::function<bool(XEvent&)>& filter, int maxWaitMs) override;
};

// The hidden message windows (kMessageWindow) of the copies of the program on the
// display other than this process; only those of process `pid` when it is not 0.
std::vector<Window> RunningCopies(Display* dpy, Atom netWmPid, long pid);
// Sends a message of ours (format 32, no data) to the client that made `w`.
void SendToCopy(Display* dpy, Window w, Atom message);

// A switch of the environment for measuring and tracing: set, and neither empty nor "0".
inline bool EnvFlag(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && *v != '0';
}

// PINEWICK_X11_TRACE=1 logs every window call and every X error on stderr: what the
// program asks for, and what the server refused.
inline bool Tracing() {
    static const bool on = EnvFlag("PINEWICK_X11_TRACE");
    return on;
}

// Xlib's error handler for every connection of the process: a failing request is let
// go, as the program lets failing platform calls go; under the trace it is told.
int OnXError(Display* dpy, XErrorEvent* error);

}  // namespace pw::x11
