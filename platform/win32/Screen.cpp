// The screen: the monitors and the virtual screen around them, the work area, the DPI
// and the scale it gives, and the full-screen windows of other programs (watched
// through the foreground hooks, polled where they stay silent).
#include "platform/win32/Backend.h"

#include <shellapi.h>

namespace pw::win32 {

namespace {

// What SHQueryUserNotificationState reports for full-screen use.
constexpr int kShellBusy = 2, kShellD3dFullScreen = 3, kShellPresentation = 4;

int SystemDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// The effective DPI of the primary monitor (Windows 8.1 on), else the system's.
int PrimaryDpi() {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto getDpiForMonitor = SystemFunction<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    if (getDpiForMonitor) {
        UINT x = 0, y = 0;
        const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        if (SUCCEEDED(getDpiForMonitor(primary, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && y > 0)
            return static_cast<int>(y);
    }
    return SystemDpi();
}

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM lp) {
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(monitor, &mi)) reinterpret_cast<std::vector<MONITORINFO>*>(lp)->push_back(mi);
    return TRUE;
}

std::vector<MONITORINFO> MonitorInfos() {
    std::vector<MONITORINFO> list;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&list));
    return list;
}

void AddMonitor(std::vector<RECT>& list, const RECT& monitor) {
    for (const RECT& r : list)
        if (EqualRect(&r, &monitor)) return;
    list.push_back(monitor);
}

// A window that fills its whole monitor as full-screen programs do: its client
// area covers it, and it is neither the desktop nor a window merely maximized
// (on a monitor without a task bar a maximized window covers it too).
bool FillsItsMonitor(HWND hwnd, RECT& monitor) {
    if (!IsWindowVisible(hwnd) || IsIconic(hwnd)) return false;
    if (hwnd == GetDesktopWindow() || hwnd == GetShellWindow()) return false;
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (lstrcmpW(cls, L"WorkerW") == 0 || lstrcmpW(cls, L"Progman") == 0) return false;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    if (IsZoomed(hwnd) && (style & (WS_CAPTION | WS_THICKFRAME))) return false;
    const HMONITOR m = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (!m || !GetMonitorInfoW(m, &mi)) return false;
    RECT client{};
    if (!GetClientRect(hwnd, &client)) return false;
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const RECT& r = mi.rcMonitor;
    if (client.left > r.left || client.top > r.top || client.right < r.right || client.bottom < r.bottom) return false;
    monitor = r;
    return true;
}

// The one platform object whose hooks report here (one per process).
Win32Platform* g_watcher = nullptr;

void CALLBACK WinEventProc(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (g_watcher) g_watcher->winEvent(event, hwnd, object, child);
}

}  // namespace

RECT VirtualScreen() {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (w > 0 && h > 0) return RECT{x, y, x + w, y + h};
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow && hwnd)
        if (const UINT dpi = getDpiForWindow(hwnd); dpi > 0) return static_cast<int>(dpi);
    return SystemDpi();
}
// --- the screen: monitors and the scale --------------------------------------------

int Win32Platform::workAreaHeight() {
    // NOTE(win32): SM_CYFULLSCREEN + SM_CYCAPTION is meant to be the work area's
    // height but overshoots under Wine (798 on a 768-pixel screen), which sinks the
    // tree below the screen's edge; the work area's own bottom is the value meant.
    for (const MONITORINFO& mi : display().monitors)
        if ((mi.dwFlags & MONITORINFOF_PRIMARY) && mi.rcWork.bottom > 0) return screenDesign(mi.rcWork).bottom;
    RECT work{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && work.bottom > 0) return screenDesign(work).bottom;
    return screenHeight();
}

std::vector<Monitor> Win32Platform::monitors() {
    std::vector<Monitor> device;
    const auto rect = [](const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; };
    for (const MONITORINFO& mi : display().monitors)
        device.push_back(Monitor{rect(mi.rcMonitor), rect(mi.rcWork), (mi.dwFlags & MONITORINFOF_PRIMARY) != 0});
    if (device.empty()) return Platform::monitors();
    return common::DesignMonitors(device, screen());
}

const Win32Platform::DisplayFacts& Win32Platform::display() {
    if (!display_.known) {
        display_.virtualScreen = VirtualScreen();
        display_.monitors = MonitorInfos();
        display_.known = true;
    }
    return display_;
}

// One k for every window: that of the primary monitor, where the scene starts. A
// scene on a monitor of another DPI keeps it; the user's choice of size overrides.
int Win32Platform::displayScale() {
    if (scaleChoice_ >= 1 && scaleChoice_ <= 4) return scaleChoice_;
    return common::ScaleForDpi(PrimaryDpi());
}

Point Win32Platform::gridOrigin(int k) {
    const RECT& v = display().virtualScreen;
    int bottom = v.bottom;
    for (const MONITORINFO& mi : display().monitors)
        if (mi.dwFlags & MONITORINFOF_PRIMARY) bottom = mi.rcWork.bottom;
    return common::GridOrigin(Rect{v.left, v.top, v.right, v.bottom}, bottom, k);
}

void Win32Platform::setScale(int scale) {
    scaleChoice_ = scale >= 1 && scale <= 4 ? scale : 0;
    // The program places its windows again after choosing; no screen change to tell.
    const int k = displayScale();
    rescale(k, gridOrigin(k));
}

void Win32Platform::postScreenChange(bool changed) {
    screenChangedPending_ = screenChangedPending_ || changed;
    if (screenPosted_ || !host_) return;
    screenPosted_ = PostMessageW(host_, kScreenMessage, 0, 0) != 0;
}

void Win32Platform::screenMessage(bool changed) {
    screenPosted_ = false;
    screenChangedPending_ = false;
    const int k = displayScale();
    // Monitors added, gone or moved left of or above the primary one move the origin,
    // and so does a new bottom of the primary work area.
    const Point origin = gridOrigin(k);
    const bool remapped = k != k_ || origin != origin_;
    rescale(k, origin);
    if ((changed || remapped) && client_) client_->screenChanged();
    // The monitors' sizes may have changed, and with them what fills one.
    checkFullScreen();
}

// --- full-screen windows of other programs --------------------------------------------

// One platform object watches: the first that gets a client.
void Win32Platform::watchFullScreen() {
    if (g_watcher) return;
    g_watcher = this;
    foregroundHook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, WinEventProc, 0, 0,
                                      WINEVENT_OUTOFCONTEXT);
    polling_ = host_ && SetTimer(host_, kFullScreenPoll, kFullScreenPollMs, nullptr) != 0;
    // A full-screen window there before the program started is told as a change,
    // once the program runs its loop.
    if (host_) fullScreenPosted_ = PostMessageW(host_, kFullScreenMessage, 0, 0) != 0;
}

void Win32Platform::winEvent(DWORD event, HWND hwnd, LONG object, LONG child) {
    if (event == EVENT_SYSTEM_FOREGROUND) {
        if (!hooksProven_ && polling_) KillTimer(host_, kFullScreenPoll);
        hooksProven_ = true;
        polling_ = false;
    } else if (object != OBJID_WINDOW || child != CHILDID_SELF ||
               (IsWindow(hwnd) && GetAncestor(hwnd, GA_ROOT) != hwnd)) {
        return;  // a part of a window, or a child window: not what fills a monitor
    }
    if (!fullScreenPosted_) fullScreenPosted_ = PostMessageW(host_, kFullScreenMessage, 0, 0) != 0;
}

void Win32Platform::pollFullScreen() {
    ForegroundLook now;
    now.hwnd = GetForegroundWindow();
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    if (now.hwnd && GetWindowInfo(now.hwnd, &info)) {
        now.window = info.rcWindow;
        now.client = info.rcClient;
        now.style = info.dwStyle;
    }
    if (now == polled_) return;
    polled_ = now;
    checkFullScreen();
}

void Win32Platform::checkFullScreen() {
    checkScreensaver();
    const HWND foreground = GetForegroundWindow();
    DWORD pid = 0;
    const DWORD thread = foreground ? GetWindowThreadProcessId(foreground, &pid) : 0;
    // The foreground window going full-screen, leaving it or closing: watched on its
    // own thread, so that no other window's moves reach us.
    if (hooksProven_ && thread != hookedThread_) {
        if (threadHook_) UnhookWinEvent(threadHook_);
        threadHook_ = nullptr;
        if (thread && pid != GetCurrentProcessId())
            threadHook_ = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_LOCATIONCHANGE, nullptr, WinEventProc, pid,
                                          thread, WINEVENT_OUTOFCONTEXT);
        hookedThread_ = thread;
    }
    const std::vector<RECT> now = coveredMonitors();
    bool same = now.size() == covered_.size();
    for (std::size_t i = 0; same && i < now.size(); ++i) same = EqualRect(&now[i], &covered_[i]) != 0;
    if (same) return;
    covered_ = now;
    if (client_) client_->fullScreenChanged();
}

std::vector<RECT> Win32Platform::coveredMonitors() {
    std::vector<RECT> list;
    const HWND foreground = GetForegroundWindow();
    DWORD pid = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &pid);
    // Only other programs: the program's own canvases are as large as the screen.
    const bool other = foreground && pid != GetCurrentProcessId();
    RECT filled{};
    if (other && FillsItsMonitor(foreground, filled)) AddMonitor(list, filled);
    using QueryStateFn = HRESULT(WINAPI*)(int*);
    static const auto queryState = SystemFunction<QueryStateFn>(L"shell32.dll", "SHQueryUserNotificationState");
    int state = 0;
    if (queryState && SUCCEEDED(queryState(&state))) {
        MONITORINFO mi{};
        mi.cbSize = sizeof(mi);
        if (other && (state == kShellBusy || state == kShellD3dFullScreen) &&
            GetMonitorInfoW(MonitorFromWindow(foreground, MONITOR_DEFAULTTONEAREST), &mi))
            AddMonitor(list, mi.rcMonitor);
        if (state == kShellPresentation)
            for (const MONITORINFO& m : MonitorInfos()) AddMonitor(list, m.rcMonitor);
    }
    return list;
}

std::vector<Rect> Win32Platform::fullScreenAreas() {
    std::vector<Rect> areas;
    for (const RECT& r : covered_) areas.push_back(screenDesign(r));
    return areas;
}

void Win32Platform::unwatchFullScreen() {
    if (g_watcher == this) g_watcher = nullptr;
    if (foregroundHook_) UnhookWinEvent(foregroundHook_);
    if (threadHook_) UnhookWinEvent(threadHook_);
    if (polling_) KillTimer(host_, kFullScreenPoll);
}

}  // namespace pw::win32
