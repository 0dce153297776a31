#pragma once
// The one seam between Pinewick and the operating system. Everything here works
// in pixels and screen coordinates; the runtime converts to and from twips.
// Three implementations: platform/win32, platform/x11 and platform/sim.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Region.h"
#include "runtime/Result.h"
#include "runtime/Surface.h"

namespace pw {

using WindowId = std::uint32_t;  // 0 is no window
using TimerId = std::uint32_t;   // 0 is no timer

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

enum class WindowKind {
    Canvas,  // borderless shaped top-level window, not in the task bar (tree, toolbox, backdrop)
    Flake,   // a tiny borderless top-level window filled with its background colour
    Hidden,  // never shown; owns the pop-up menus
};

// Mouse buttons as the forms number them.
enum MouseButton { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

struct MenuItemModel {
    int id = -1;          // reported when chosen; -1 for separators and submenu headers
    std::string caption;  // UTF-8
    bool separator = false;
    bool checked = false;
    bool enabled = true;
    std::vector<MenuItemModel> children;  // not empty: this item opens a submenu
};

struct MenuModel {
    std::string name;  // the menu's own name ("mpop", "mpop2"), for tests and tools
    std::vector<MenuItemModel> items;
};

enum class MessageButtons { Ok, YesNo };  // YesNo: Yes is the default button
enum class MessageAnswer { Ok, Yes, No };

// A fixed dialog described by its controls; positions and sizes in twips of the
// client area, as the dialog was designed (the backend scales them to pixels).
struct DialogControl {
    enum class Kind { Image, Label, Line, Button };
    Kind kind = Kind::Label;
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // Line: from (x, y) to (x + width, y + height)
    std::string text;                         // Label and Button
    std::string fontName;                     // Label: preferred face, UTF-8
    double fontPoints = 9.0;
    bool bold = false;
    bool japaneseCharset = false;
    std::uint32_t colour = 0;  // Line colour, 0x00RRGGBB; kDefaultColour: the system's
    int lineWidthPixels = 1;
    bool isDefault = false;  // Button: the default button
    // Image: drawn at the control's place; its pixels of the surface's background
    // colour are transparent (the dialog's face shows through).
    const Surface* image = nullptr;
};
constexpr std::uint32_t kDefaultColour = 0xFF000000u;

struct DialogModel {
    std::string name;                       // form name, e.g. "frm_Version"
    std::string title;                      // UTF-8
    int clientWidth = 0, clientHeight = 0;  // twips
    const Surface* icon = nullptr;          // the title-bar icon; background colour transparent
    std::vector<DialogControl> controls;
};

// A read of the settings file.
struct SettingsFileRead {
    enum class State { kRead, kMissing, kFailed };
    State state = State::kMissing;
    std::string bytes;
    bool complete = true;   // false: the file goes on past the bytes read
    std::string reason;     // kFailed: why, in words for a message box
    bool notAFile = false;  // kFailed: what is there is no file (a folder): it holds no settings
};

// One monitor of the desktop, in the program's pixels and screen coordinates.
struct Monitor {
    Rect area;      // the whole monitor
    Rect workArea;  // what panels, docks and the task bar leave of it
    bool primary = false;
};

// What the backend reports to the program. All calls come on the one UI thread.
class PlatformClient {
public:
    virtual ~PlatformClient() = default;
    // A mouse button went down on one of the program's windows (inside its shape).
    virtual void mouseDown(WindowId window, int button, Point screen) = 0;
    virtual void timerTick(TimerId timer) = 0;
    // The desktop asks the program to close (log off, shutdown, a close request).
    virtual void closeRequested() = 0;
    // Called before the backend blocks waiting for events (main loop, modal loops)
    // and at the start of doEvents(): the program hands over window images it changed.
    virtual void flush() = 0;
    // The screen changed: its size, its monitors, their work areas or the scale.
    virtual void screenChanged() {}
    // A window of another program went into or out of full-screen state (fullScreenAreas).
    virtual void fullScreenChanged() {}
    // A second copy of the program was started on the same settings: show the scene.
    virtual void wakeRequested() {}
    // The desktop's wish for less motion changed (desktopReducesMotion).
    virtual void motionPreferenceChanged() {}
    // The program's icon in the notification area: a left click brings the scene up;
    // the menu the desktop shows for it is trayMenu(), its choice trayMenuChosen().
    virtual void trayActivated() {}
    virtual MenuModel trayMenu() { return {}; }
    virtual void trayMenuChosen(int /*id*/) {}
    // The screen was locked or unlocked, the screensaver or the display's sleep began
    // or ended (sessionHidden).
    virtual void sessionHiddenChanged() {}
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual void setClient(PlatformClient* client) = 0;

    // --- windows (pixels, screen coordinates) ---
    virtual WindowId createWindow(const std::string& formName, WindowKind kind) = 0;
    virtual void destroyWindow(WindowId window) = 0;
    virtual void setWindowRect(WindowId window, int x, int y, int width, int height) = 0;
    virtual void setWindowVisible(WindowId window, bool visible) = 0;
    // Above every window that is not itself topmost, kept there, and shown; place and size kept.
    virtual void makeTopmost(WindowId window) = 0;
    // The window's visible and clickable area becomes exactly `shape` (window-relative
    // pixels); nullptr: the whole window rectangle. False when the system refused.
    // The runtime calls this only when the shape differs from the current one.
    virtual bool setWindowShape(WindowId window, const Region* shape) = 0;
    // The window's persistent image (window-relative pixels; outside its content box
    // every pixel is its background colour). The runtime calls this only when the
    // image differs from the one presented last; the backend repaints from it on expose.
    virtual void presentImage(WindowId window, const Surface& image) = 0;
    // The same, told that only `changed` (window-relative) differs from the image
    // presented last: a backend that keeps the image sends just that rectangle.
    virtual void presentChanged(WindowId window, const Surface& image, const Rect& /*changed*/) {
        presentImage(window, image);
    }

    // --- input ---
    virtual Point cursorPos() = 0;
    // The modal move: the window follows the pointer, with its contents, until the
    // left button is released. Returns the window's final top-left corner.
    virtual Point dragWindow(WindowId window) = 0;

    // --- modal user interface; each keeps handling events while open ---
    // A pop-up menu at `at`; returns the id of the chosen item, or -1 when dismissed.
    virtual int popupMenu(WindowId owner, const MenuModel& menu, Point at) = 0;
    virtual MessageAnswer messageBox(const std::string& text, const std::string& title, MessageButtons buttons) = 0;
    virtual void showDialog(const DialogModel& dialog) = 0;  // returns when closed

    // --- time and the loop ---
    virtual TimerId createTimer() = 0;
    virtual void setTimer(TimerId timer, int intervalMs, bool enabled) = 0;
    virtual void destroyTimer(TimerId timer) = 0;
    virtual void doEvents() = 0;  // process the pending events once, then return
    virtual void sleep(int ms) = 0;
    virtual void run() = 0;                     // the main loop; returns only through endProgram()
    virtual double secondsSinceMidnight() = 0;  // for reseeding the random source
    // A clock that only goes forward, in milliseconds, for timers that run their ticks
    // in batches (its zero is arbitrary).
    virtual std::uint64_t monotonicMs() {
        using namespace std::chrono;
        return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    virtual std::string todayMMDD() = 0;    // local date, month and day, two digits each
    virtual std::string commandLine() = 0;  // everything after the program's name
    // The user's language for messages as the system names it ("en_GB.UTF-8", "ja-JP");
    // "" when it says none.
    virtual std::string userLanguage() { return ""; }

    // --- screen ---
    virtual int screenWidth() = 0;
    virtual int screenHeight() = 0;
    virtual int workAreaHeight() = 0;  // bottom of the primary work area, from the screen's top
    virtual int twipsPerPixelX() = 0;
    virtual int twipsPerPixelY() = 0;
    // Every monitor; the first start uses the primary one. A backend that knows of no
    // monitors reports the screen with its work area as the one monitor.
    virtual std::vector<Monitor> monitors() {
        const Rect screen{0, 0, screenWidth(), screenHeight()};
        return {{screen, {0, 0, screenWidth(), workAreaHeight()}, true}};
    }
    // How many device pixels a pixel of the program takes, each way: 0 follows the
    // display's DPI, 1 to 4 is the user's choice. Backends that cannot scale ignore it.
    virtual void setScale(int /*scale*/) {}
    // The monitors that a window of another program fills in full-screen state now.
    // Backends that cannot tell report none.
    virtual std::vector<Rect> fullScreenAreas() { return {}; }
    // Whether the desktop asks programs for less motion (its reduce-motion or
    // no-animations setting); nothing when it says neither.
    virtual std::optional<bool> desktopReducesMotion() { return std::nullopt; }
    // Nothing the program shows can be seen now: the screen is locked, the screensaver
    // runs or the display sleeps. Backends that cannot tell say false.
    virtual bool sessionHidden() { return false; }

    // --- the notification area ---
    // Shows the program's icon (tooltip "Pinewick") in the desktop's notification area,
    // or takes it away; false when the desktop has none to show it in.
    virtual bool showTrayIcon(bool /*shown*/) { return false; }
    // Whether the icon is shown unless the user says otherwise (where users look for
    // a running program there).
    virtual bool trayIconByDefault() { return false; }

    // --- process ---
    virtual std::string exeFolder() = 0;  // without a trailing separator unless it is a root
    virtual std::string exeName() = 0;    // file name without extension
    // Ends the process with that exit status (0: all went well).
    [[noreturn]] virtual void endProgram(int status = 0) = 0;

    // --- the settings file ---
    // The user's own folder for settings ($XDG_CONFIG_HOME/pinewick, %APPDATA%\Pinewick);
    // "" when the system gives none. It need not exist yet: the first save there makes it.
    virtual std::string userSettingsFolder() = 0;
    // False for an installed copy: its settings are kept in the per-user folder only,
    // never beside the program.
    virtual bool settingsBesideProgram() { return true; }
    virtual char pathSeparator() = 0;
    // The file's bytes, up to the INI document's cap (complete false: it goes on).
    virtual SettingsFileRead readSettingsFile(const std::string& path) = 0;
    // Replaces the whole file at once: a kill at any moment leaves the old file or the
    // new one. Never replaces a read-only file or a link owned by someone else; a new
    // file gets the user's umask. The program writes only a file it read whole (or that
    // is not there).
    virtual Result replaceSettingsFile(const std::string& path, const std::string& bytes) = 0;
    // One writer per settings file: true when this copy holds the file now (or the
    // system cannot tell), false when another running copy does.
    virtual bool lockSettingsFile(const std::string& path) = 0;
    // Removes the temporary files that killed saves of the file left behind.
    virtual void removeStaleTempFiles(const std::string& /*path*/) {}
    // Another copy holds the settings: asks it to bring its scene up.
    virtual void wakeRunningCopy() {}

    // --- starting with the desktop ---
    // Whether the desktop starts the program when the user logs in (what is really
    // there: XDG autostart entry, the Run key), and setting it.
    virtual bool startsWithDesktop() { return false; }
    virtual Result setStartWithDesktop(bool /*on*/) {
        return Result::Failed("this system starts no program at log-in");
    }
};

}  // namespace pw
