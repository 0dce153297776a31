#pragma once
// The seam simulated in memory: a virtual screen with windows in z-order, a
// virtual clock that drives the timers, and a scripted user. Tests run the real
// program on it and read what a user would see off the virtual screen.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/Platform.h"

namespace pw::sim {

// Thrown by endProgram(): the program ended at once.
struct ProgramEnded {};

struct SimConfig {
    int screenWidth = 1024;
    int screenHeight = 768;
    int workAreaHeight = 738;
    int twipsPerPixel = 15;
    std::string commandLine;
    std::string today = "0601";  // a day outside December unless a test says otherwise
    std::string settingsFolder;  // the program's own folder; must be set to a writable one
    std::string userFolder;      // the per-user folder for settings; "": none
    std::string exeName = "pinewick";
    std::uint32_t desktopColour = 0x336699;
    // The screen above, the work area and the monitors are in device pixels; the program
    // sees them divided by the scale. No monitors: the screen and its work area as one.
    std::vector<Monitor> monitors;
    int autoScale = 1;       // the scale that following the display's DPI gives
    std::string language;    // the user's, as the system names it; "": none said
    bool installed = false;  // an installed copy: no settings beside the program
    std::optional<bool> desktopReducesMotion;
    bool trayArea = true;  // the desktop has a notification area
    bool trayIconByDefault =
        false;  // the system shows the icon unless the user says not  // the desktop's reduce-motion setting; none: it says none
};

struct SimWindow {
    WindowId id = 0;
    std::string name;
    WindowKind kind = WindowKind::Canvas;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool topmost = false;
    std::optional<Region> shape;  // window-relative
    Surface image;
    bool contains(int sx, int sy) const;  // a screen point inside the shape (or rectangle)
};

// One scripted answer to a pop-up menu: the captions to follow (a submenu's caption,
// then the item's), or empty to dismiss. While the menu is open, holdMs of virtual
// time pass with events handled, as when a user looks at a menu.
struct MenuChoice {
    std::vector<std::string> path;
    int holdMs = 0;
};

struct ShownMessage {
    std::string text, title;
    MessageButtons buttons;
};

class SimPlatform;

// The backend, with the concrete type: tests script the user and read the screen.
std::unique_ptr<SimPlatform> CreatePlatform(const SimConfig& config);

class SimPlatform final : public Platform {
public:
    ~SimPlatform() override;

    // --- Platform ---
    void setClient(PlatformClient* client) override { client_ = client; }
    WindowId createWindow(const std::string& formName, WindowKind kind) override;
    void destroyWindow(WindowId window) override;
    void setWindowRect(WindowId window, int x, int y, int width, int height) override;
    void setWindowVisible(WindowId window, bool visible) override;
    void makeTopmost(WindowId window) override;
    bool setWindowShape(WindowId window, const Region* shape) override;
    void presentImage(WindowId window, const Surface& image) override;
    void presentChanged(WindowId window, const Surface& image, const Rect& changed) override;
    Point cursorPos() override { return cursor_; }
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
    std::uint64_t monotonicMs() override { return nowMs_; }
    std::string todayMMDD() override { return config_.today; }
    std::string commandLine() override { return config_.commandLine; }
    std::string userLanguage() override { return config_.language; }
    int screenWidth() override { return config_.screenWidth / scale_; }
    int screenHeight() override { return config_.screenHeight / scale_; }
    int workAreaHeight() override { return config_.workAreaHeight / scale_; }
    std::vector<Monitor> monitors() override;
    void setScale(int scale) override;
    std::vector<Rect> fullScreenAreas() override;
    std::optional<bool> desktopReducesMotion() override { return config_.desktopReducesMotion; }
    bool sessionHidden() override { return sessionHidden_; }
    bool showTrayIcon(bool shown) override {
        trayShown_ = shown && config_.trayArea;
        return trayShown_ == shown;
    }
    bool trayIconByDefault() override { return config_.trayIconByDefault; }
    int twipsPerPixelX() override { return config_.twipsPerPixel; }
    int twipsPerPixelY() override { return config_.twipsPerPixel; }
    std::string exeFolder() override { return config_.settingsFolder; }
    std::string exeName() override { return config_.exeName; }
    [[noreturn]] void endProgram(int status = 0) override;
    std::string userSettingsFolder() override { return config_.userFolder; }
    bool settingsBesideProgram() override { return !config_.installed; }
    char pathSeparator() override { return '/'; }
    SettingsFileRead readSettingsFile(const std::string& path) override;
    Result replaceSettingsFile(const std::string& path, const std::string& bytes) override;
    bool lockSettingsFile(const std::string& path) override;
    void removeStaleTempFiles(const std::string& path) override;
    void wakeRunningCopy() override { ++wakesSent_; }
    bool startsWithDesktop() override { return autostart_; }
    Result setStartWithDesktop(bool on) override {
        if (refuseAutostart_) return Result::Failed("the simulated desktop refuses");
        autostart_ = on;
        return {};
    }
    // The desktop's own record of starting the program, as another tool may change it.
    void setAutostartEntry(bool on) { autostart_ = on; }
    void refuseAutostart(bool refuse) { refuseAutostart_ = refuse; }

    // --- the scripted user ---
    // Moves the pointer to (x, y) and presses a button there: the press goes to the
    // topmost visible window whose shape holds the point (none: the desktop).
    // Returns the name of the window pressed, "" for the desktop.
    std::string press(int x, int y, int button = kLeftButton);
    void movePointer(int x, int y) { cursor_ = {x, y}; }
    void queueMenuChoice(MenuChoice choice) { menuScript_.push_back(std::move(choice)); }
    void queueMenuChoice(std::vector<std::string> path) { menuScript_.push_back({std::move(path), 0}); }
    void queueMessageAnswer(MessageAnswer answer) { messageScript_.push_back(answer); }
    // The pointer path of the next modal move: the button was pressed at the current
    // pointer position, the pointer visits each point, then the button is released.
    void queueDrag(std::vector<Point> path) { dragScript_.push_back(std::move(path)); }
    // From now on the window system refuses every new window shape (a failing SetWindowRgn).
    void refuseShapes(bool refuse) { refuseShapes_ = refuse; }
    // The desktop changes: a new screen size, work area and monitors (device pixels),
    // told to the program as a screen change.
    void changeScreen(int width, int height, int workAreaHeight, std::vector<Monitor> monitors = {});
    // Another program's full-screen windows now cover these monitor areas (device pixels).
    void setFullScreenAreas(std::vector<Rect> areas);
    // The tray icon as the user meets it: shown or not, a left click, its menu now, a
    // choice from the menu given last (by id).
    bool trayShown() const { return trayShown_; }
    void clickTray() {
        if (client_) client_->trayActivated();
    }
    MenuModel trayMenu() { return client_ ? client_->trayMenu() : MenuModel{}; }
    void chooseFromTray(int id) {
        if (client_) client_->trayMenuChosen(id);
    }
    // The screen is locked (or the screensaver runs, or the display sleeps), or back.
    void setSessionHidden(bool hidden) {
        sessionHidden_ = hidden;
        if (client_) client_->sessionHiddenChanged();
    }
    // The desktop's reduce-motion setting changes (nothing: the desktop says none).
    void setDesktopReducesMotion(std::optional<bool> on) {
        config_.desktopReducesMotion = on;
        if (client_) client_->motionPreferenceChanged();
    }
    // The settings files this simulated system says another copy of the program holds,
    // and how often the program asked that copy to wake.
    static void holdElsewhere(const std::string& path, bool held);
    // From now on reads of that file fail as if another program held it open unshared.
    void failReads(const std::string& path, bool fail);
    int wakesSent() const { return wakesSent_; }
    // The saves made, in order: each replaced a whole file.
    const std::vector<std::string>& savedFiles() const { return savedFiles_; }
    // Lets virtual time pass as the main loop would, firing timers when due and no
    // others: what the program left for later stays undone until its timer is due.
    void advance(int ms);
    // When the program next wakes: the earliest due time of its enabled timers (none: 0).
    std::uint64_t nextWake() const;

    // --- what a test can look at ---
    std::uint64_t now() const { return nowMs_; }
    const SimConfig& config() const { return config_; }
    const SimWindow* window(WindowId id) const;
    // Every window of a form name (flakes share one), in creation order.
    std::vector<const SimWindow*> windowsNamed(const std::string& name) const;
    const SimWindow* windowNamed(const std::string& name) const;  // the first, or null
    std::vector<WindowId> zOrder() const;                         // bottom to top, topmost windows last
    std::string windowAt(int x, int y) const;                     // name of the window a press there reaches
    Surface screenshot() const;                                   // in the program's pixels
    Surface deviceScreenshot() const;                             // each of those a scale × scale block
    int scale() const { return scale_; }
    int scaleAsked() const { return scaleAsked_; }       // what the program last chose, 0: automatic
    bool saveScreenshot(const std::string& path) const;  // .png or .ppm by extension
    std::size_t liveWindows() const { return windows_.size(); }
    std::size_t liveTimers() const { return timers_.size(); }
    std::size_t enabledTimers() const;
    const std::vector<MenuModel>& menusShown() const { return menusShown_; }
    const std::vector<ShownMessage>& messagesShown() const { return messagesShown_; }
    const std::vector<DialogModel>& dialogsShown() const { return dialogsShown_; }
    std::uint64_t shapeCalls() const { return shapeCalls_; }
    std::uint64_t imageCalls() const { return imageCalls_; }
    // Timer events delivered to the program, each a wake-up of a real process.
    std::uint64_t timerEvents() const { return timerEvents_; }
    // The rectangles of the images presented as changes, in order.
    const std::vector<Rect>& changedRects() const { return changedRects_; }
    bool ended() const { return ended_; }
    int exitStatus() const { return exitStatus_; }  // what endProgram was given
    // A menu choice, message answer or drag scripted but never used.
    bool scriptsLeft() const { return !menuScript_.empty() || !messageScript_.empty() || !dragScript_.empty(); }

private:
    friend std::unique_ptr<SimPlatform> CreatePlatform(const SimConfig& config);
    explicit SimPlatform(SimConfig config);

    struct SimTimer {
        int interval = 0;
        bool enabled = false;
        std::uint64_t due = 0;
        bool running = false;
    };
    SimWindow& win(WindowId id);
    void raise(WindowId id);
    bool fireDueTimers();  // one pass; true when any timer ran
    void pass(int ms);     // time passing inside a modal loop, events handled

    SimConfig config_;
    PlatformClient* client_ = nullptr;
    std::map<WindowId, SimWindow> windows_;
    std::vector<WindowId> order_;  // bottom to top
    std::map<TimerId, SimTimer> timers_;
    WindowId nextWindow_ = 1;
    TimerId nextTimer_ = 1;
    std::uint64_t nowMs_ = 0;
    Point cursor_;
    std::deque<MenuChoice> menuScript_;
    std::deque<MessageAnswer> messageScript_;
    std::deque<std::vector<Point>> dragScript_;
    std::vector<MenuModel> menusShown_;
    std::vector<ShownMessage> messagesShown_;
    std::vector<DialogModel> dialogsShown_;
    std::uint64_t shapeCalls_ = 0, imageCalls_ = 0, timerEvents_ = 0;
    bool ended_ = false;
    int exitStatus_ = 0;
    bool refuseShapes_ = false;
    int scale_ = 1, scaleAsked_ = 0;
    std::vector<Rect> changedRects_;
    int wakesSent_ = 0;
    bool autostart_ = false, refuseAutostart_ = false;
    std::vector<std::string> savedFiles_;
    std::set<std::string> failedReads_;
    std::vector<Rect> fullScreenAreas_;
    bool sessionHidden_ = false;
    bool trayShown_ = false;
};

// Image files of a surface, for looking at a test's screen.
bool SavePng(const Surface& surface, const std::string& path);
bool SavePpm(const Surface& surface, const std::string& path);

}  // namespace pw::sim
