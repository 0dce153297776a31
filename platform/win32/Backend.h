#pragma once
// The Win32 backend's platform object and its state, shared by its files:
// Windows.cpp (window classes, windows, regions, images, the pointer and the caption
// drag), Loop.cpp (the window procedure, timers, the message loop), Menus.cpp,
// Dialogs.cpp (the message box and the version dialog), Text.cpp (fonts and the
// user's language), Screen.cpp (monitors, the DPI and the scale, full-screen windows
// of other programs), Copies.cpp (other copies: the wake-up, --quit), Process.cpp
// (start-up, the executable, the session's end). Internal to platform/win32.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/BlockScale.h"
#include "platform/common/Scale.h"
#include "platform/common/TimerQueue.h"
#include "platform/os/windows/Autostart.h"
#include "platform/os/windows/SettingsSeam.h"
#include "platform/os/windows/Utf16.h"
#include "platform/win32/Win32Platform.h"
#include "runtime/Platform.h"

namespace pw::win32 {

// A 32-bit top-down DIB of w x h pixels, as our surfaces lay pixels out.
inline BITMAPINFO TopDownBitmap32(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

// The box around every monitor, device pixels (the primary one alone where the system
// tells no virtual screen) (Screen.cpp).
RECT VirtualScreen();

// A function of a system DLL that older systems (or Wine) may lack; null then.
template <typename F>
F SystemFunction(const wchar_t* dll, const char* name) {
    HMODULE m = GetModuleHandleW(dll);
    // From the system folder only, never a DLL of the same name beside the program.
    if (!m) m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

inline COLORREF ToColorRef(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A top-down 32-bit DIB section with its own memory DC; pixels are 0x00RRGGBB,
// the same layout as Surface.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    std::uint32_t* bits = nullptr;
    int width = 0, height = 0;

    bool ensure(int w, int h);
    void release();
};

// Everything in the program's (design) pixels; the window system sees each of them
// as a k x k block of device pixels.
struct Win {
    HWND hwnd = nullptr;
    WindowKind kind = WindowKind::Canvas;
    COLORREF background = 0;
    Rect rect{};  // where the program put the window
    bool shaped = false;
    Region shape;            // window-relative, when shaped
    Rect content{};          // where the image goes; outside it, the background colour
    Dib image;               // the content box at device scale
    int imageScale = 1;      // the k the image was made at
    HBRUSH brush = nullptr;  // of brushColour, made when first painted
    COLORREF brushColour = 0;
};

// Whether `shape` (nullptr: none) is the region the window has already.
bool SameShape(const Win& w, const Region* shape);

class Win32Platform final : public Platform {
public:
    Win32Platform();
    ~Win32Platform() override;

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
    void sleep(int ms) override { Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms)); }
    void run() override;
    double secondsSinceMidnight() override;
    std::string todayMMDD() override;
    std::string userLanguage() override;

    // The virtual screen, every monitor in it.
    int screenWidth() override {
        const RECT& v = display().virtualScreen;
        return screen().designLength(v.right - v.left);
    }
    // The rows below the origin (GridOrigin may put it below the virtual screen's top).
    int screenHeight() override { return screen().designLength(display().virtualScreen.bottom - origin_.y); }
    int workAreaHeight() override;
    // The program works in pixels of 15 twips on every display; the scale does the rest.
    int twipsPerPixelX() override { return 15; }
    int twipsPerPixelY() override { return 15; }
    std::vector<Monitor> monitors() override;
    void setScale(int scale) override;
    std::vector<Rect> fullScreenAreas() override;
    // The desktop's state (Session.cpp): asked of the system when it tells of a change.
    std::optional<bool> desktopReducesMotion() override;
    bool sessionHidden() override { return locked_ || displayOff_ || screensaver_; }

    // The notification area (Tray.cpp).
    bool showTrayIcon(bool shown, const Surface& icon) override;  // the resource icon stands for `icon`
    bool trayIconByDefault() override { return true; }

    std::string exeFolder() override { return SplitModulePath(ModuleFileName()).folder; }
    std::string exeName() override { return SplitModulePath(ModuleFileName()).name; }
    [[noreturn]] void endProgram(int status = 0) override {
        // Windows takes away a dead program's icon only when the pointer passes over it.
        removeTrayIcon();
        ExitProcess(UINT(status));
    }

    std::string userSettingsFolder() override { return oswin::SettingsSeam::userFolder(); }
    bool settingsBesideProgram() override { return oswin::SettingsSeam::besideProgram(exeFolder()); }
    char pathSeparator() override { return '\\'; }
    SettingsFileRead readSettingsFile(const std::string& path) override { return settingsFile_.read(path); }
    Result replaceSettingsFile(const std::string& path, const std::string& bytes) override {
        return settingsFile_.replace(path, bytes);
    }
    bool lockSettingsFile(const std::string& path) override { return settingsFile_.lock(path); }
    void removeStaleTempFiles(const std::string& path) override { settingsFile_.removeStaleTempFiles(path); }
    void wakeRunningCopy() override;  // Copies.cpp

    // The Run value names this program by its quoted full path when it is ours.
    bool startsWithDesktop() override { return oswin::AutostartIsOn(ModuleFileName()); }
    Result setStartWithDesktop(bool on) override { return oswin::SetAutostart(on, ModuleFileName()); }

    LRESULT windowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void flush() {
        if (client_) client_->flush();
        applyMoves();
        if (scheduleWanted_) {
            // A modal loop is about to wait inside a tick: the timers set there count.
            const bool deferred = std::exchange(deferSchedule_, false);
            scheduleTimers();
            deferSchedule_ = deferred;
        }
    }

    // Posted to the host window: what the desktop told us, handled once however often.
    static constexpr UINT kScreenMessage = WM_APP + 1;
    static constexpr UINT kFullScreenMessage = WM_APP + 2;
    // The notification area's news of the program's icon (Tray.cpp).
    static constexpr UINT kTrayMessage = WM_APP + 3;
    static constexpr UINT kTrayIconId = 1;
    static constexpr UINT_PTR kFullScreenPoll = 0x7FFF0001;  // a host timer, above the program's
    // The one system timer behind every timer of the program: set for the earliest due.
    static constexpr UINT_PTR kTimerWake = 0x7FFF0002;
    // Timers due this close together tick in one wake-up, their flakes moved in one batch.
    static constexpr int kTimerSlackMs = 8;
    static constexpr int kFullScreenPollMs = 1000;
    // What another copy of the program asks (registered, so that they cross processes):
    // bring the scene up (wParam: the settings lock's tag), save and end.
    static UINT WakeMessage();
    static UINT QuitMessage();
    // A copy asked with the wake message and lParam kAskHolder answers kHolderAnswer
    // when it holds the lock tagged wParam (and is not woken).
    static constexpr LPARAM kAskHolder = 1;
    static constexpr LRESULT kHolderAnswer = 0x50574B48;
    // The exit status of a start that another program's lock keeps out (as the Linux
    // program's for a start it cannot make).
    static constexpr UINT kExitLockedOut = 4;
    // The foreground hooks' way in (Screen.cpp).
    void winEvent(DWORD event, HWND hwnd, LONG object, LONG child);

private:
    oswin::SettingsSeam settingsFile_;
    bool ending_ = false;  // the session end or a quit is being handled
    void endRequested();   // Process.cpp
    bool holdsLockTagged(WPARAM tag) const { return settingsFile_.holdsLockTagged(tag); }
    static std::wstring ModuleFileName();
    Win* find(WindowId id);
    WindowId idOf(HWND hwnd) const;
    void registerClass(const std::wstring& name);
    void paint(HWND hwnd, Win& w);
    // Whether an image of content box `box` can be patched into the window's DIB.
    bool canPatch(const Win& w, const Rect& box, COLORREF background) const;
    void patch(Win& w, const Surface& image, const Rect& r);  // r of the content box
    void tickDueTimers();
    void scheduleTimers();
    // Flake moves of one wake-up, sent together (BeginDeferWindowPos) when it ends or
    // before anything else waits or looks.
    struct Move {
        RECT to;
        UINT flags;
    };
    std::map<HWND, Move> moves_;
    int batching_ = 0;
    bool deferSchedule_ = false, scheduleWanted_ = false;  // the system timer is set after the ticks
    void applyMoves();

    // The scale (Windows.cpp). Window-relative rectangles (content, shape, what to
    // repaint) are only scaled; screen ones are scaled and shifted by the origin.
    RECT device(const Rect& r) const { return ToRECT(common::ClientToDevice(r, k_)); }
    common::ScreenMap screen() const { return common::ScreenMap{origin_, k_}; }
    RECT screenDevice(const Rect& r) const { return ToRECT(screen().toDevice(r)); }
    Rect screenDesign(const RECT& r) const { return screen().toDesign(Rect{r.left, r.top, r.right, r.bottom}); }
    Point screenDesign(POINT p) const { return screen().toDesign(Point{p.x, p.y}); }
    static RECT ToRECT(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
    void placeWindow(Win& w);
    bool applyShape(Win& w);
    // Every window shown at scale k with the screen starting at `origin`.
    void rescale(int k, Point origin);

    // The display in device pixels, asked of the system again only after it told of a
    // change: every redraw asks for the screen and its monitors, and under Wine each
    // such question costs the server three round trips (Screen.cpp).
    struct DisplayFacts {
        bool known = false;
        RECT virtualScreen{};  // the box around every monitor
        std::vector<MONITORINFO> monitors;
    };
    DisplayFacts display_;
    const DisplayFacts& display();
    void forgetDisplay() { display_.known = false; }

    // The desktop (Screen.cpp).
    int displayScale();       // k from the primary monitor's DPI, or the user's choice
    Point gridOrigin(int k);  // the origin at scale k (common::GridOrigin)
    void screenMessage(bool changed);
    void postScreenChange(bool changed);
    void watchFullScreen();
    void unwatchFullScreen();
    void checkFullScreen();
    // The poll's look: only when the foreground window is another, or moved, resized,
    // hidden, shown, minimized or maximized, is the whole check made (under Wine each
    // question of it is a server round trip, some twenty in all).
    void pollFullScreen();
    struct ForegroundLook {
        HWND hwnd = nullptr;
        RECT window{}, client{};
        DWORD style = 0;
        bool operator==(const ForegroundLook& o) const {
            return hwnd == o.hwnd && EqualRect(&window, &o.window) && EqualRect(&client, &o.client) && style == o.style;
        }
    };
    ForegroundLook polled_;
    std::vector<RECT> coveredMonitors();  // device pixels

    PlatformClient* client_ = nullptr;
    HINSTANCE instance_ = nullptr;
    HICON icon_ = nullptr, smallIcon_ = nullptr;
    HWND host_ = nullptr;  // never shown: owns timers, modal windows and idle messages
    std::set<std::wstring> classes_;
    std::map<WindowId, Win> windows_;
    std::map<HWND, WindowId> byHandle_;
    // Due on GetTickCount64; those due within the slack tick in the same wake-up, and
    // timers of one interval (the flakes') started one after another share a beat.
    common::TimerQueue timers_{common::TimerQueue::Options{0, kTimerSlackMs, true}};
    WindowId nextWindow_ = 1;
    int scaleChoice_ = 0;  // 0: follow the display's DPI
    int k_ = 1;            // device pixels per design pixel, each way
    Point origin_{};       // the virtual screen's top-left, device pixels: the program's (0,0)
    bool screenPosted_ = false, screenChangedPending_ = false;
    bool fullScreenPosted_ = false;
    // NOTE(win32): Wine sends no foreground events; a slow poll stands in until the
    // first one arrives, which shows that the hooks work.
    HWINEVENTHOOK foregroundHook_ = nullptr, threadHook_ = nullptr;
    DWORD hookedThread_ = 0;
    bool hooksProven_ = false, polling_ = false;
    std::vector<RECT> covered_;  // monitors another program's full-screen window fills

    // The desktop's state (Session.cpp). WM_SETTINGCHANGE tells of the wish for less
    // motion; the session's lock, the display's sleep and the screensaver make the
    // scene unseen.
    std::optional<bool> reducesMotion_;
    MotionSources motionSources_;  // what the system and the registry said last
    bool locked_ = false, displayOff_ = false, screensaver_ = false;
    bool sessionWatched_ = false;
    HPOWERNOTIFY displayNotify_ = nullptr;
    void watchSession();
    void unwatchSession();
    void settingChanged();
    void sessionChange(WPARAM event);
    void powerSetting(const POWERBROADCAST_SETTING& setting);
    void checkScreensaver();
    void setHidden(bool& flag, bool value);

    // The icon in the notification area (Tray.cpp).
    bool trayWanted_ = false, trayShown_ = false, trayVersion4_ = false, trayMenuOpen_ = false;
    bool addTrayIcon();
    void removeTrayIcon();
    void trayMessage(WPARAM wp, LPARAM lp);
    void trayMenu(Point at);
    static UINT TaskbarCreatedMessage();
};
// The DPI a window is shown at (its monitor's, per-monitor aware), or the system's
// where the system cannot tell (Screen.cpp).
int WindowDpi(HWND hwnd);

// The message font at a DPI, and a dialog control's font (its face, else one that has
// its text's glyphs) at the dialog's DPI (Text.cpp).
LOGFONTW MessageLogFont(int dpi);
HFONT ControlFont(const DialogControl& control, int dpi);

// The items of a pop-up menu drawn by the program (Menus.cpp): true if it was one.
bool MenuItemMessage(UINT msg, LPARAM lp);

// Every window's procedure (Loop.cpp): hands the message to the platform object.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace pw::win32
