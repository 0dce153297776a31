// The process: start-up (the host window, the icons, common controls), the screen
// (monitors, the DPI and the scale, full-screen windows of other programs), the
// executable's path, ending at once, and the settings file through
// the wide profile functions.
#include "platform/win32/Backend.h"

#include <commctrl.h>
#include <shellapi.h>

#include "platform/win32/Resource.h"
#include "runtime/Texts.h"

namespace pw::win32 {

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string UserUiLanguages() {
    ULONG count = 0, size = 0;
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 1) {
        std::wstring names(size, L'\0');
        if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
            // A list of names, each ended by a NUL, the list by another.
            std::string list;
            for (const wchar_t* name = names.c_str(); *name; name += wcslen(name) + 1) {
                list += (list.empty() ? "" : ":") + Narrow(name);
            }
            if (!list.empty()) return list;
        }
    }
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0) {
        return Narrow(name);
    }
    return "";
}

std::string Win32Platform::userLanguage() { return UserUiLanguages(); }

ModulePath SplitModulePath(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // A drive's root keeps its backslash: "C:\", never "C:".
    if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
    const std::size_t dot = file.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) file.resize(dot);
    return {Narrow(folder), Narrow(file)};
}

namespace {

constexpr wchar_t kHostClass[] = L"PinewickHost";

// What SHQueryUserNotificationState reports for full-screen use.
constexpr int kShellBusy = 2, kShellD3dFullScreen = 3, kShellPresentation = 4;

// A function of a system DLL that older systems (or Wine) may lack; null then.
template <typename F>
F SystemFunction(const wchar_t* dll, const char* name) {
    HMODULE m = GetModuleHandleW(dll);
    // From the system folder only, never a DLL of the same name beside the program.
    if (!m) m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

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

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<Win32Platform>(); }

Win32Platform::Win32Platform() : instance_(GetModuleHandleW(nullptr)) {
    // Common controls 6 (the manifest asks for them) give the dialog's button its style.
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // The icon is in the program's resources; test executables may have none.
    icon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_PINEWICK), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    smallIcon_ =
        static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_PINEWICK), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    k_ = displayScale();
    origin_ = gridOrigin(k_);
    registerClass(kHostClass);
    // Topmost, so that what it owns (the question, the dialog) is topmost too and
    // never opens under the always-on-top scene.
    host_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kHostClass, L"Pinewick", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, instance_, this);
}

Win32Platform::~Win32Platform() {
    if (g_watcher == this) g_watcher = nullptr;
    if (foregroundHook_) UnhookWinEvent(foregroundHook_);
    if (threadHook_) UnhookWinEvent(threadHook_);
    if (polling_) KillTimer(host_, kFullScreenPoll);
    for (auto& [id, w] : windows_) {
        DestroyWindow(w.hwnd);
        w.image.release();
        if (w.brush) DeleteObject(w.brush);
    }
    if (host_) DestroyWindow(host_);
}

void Win32Platform::setClient(PlatformClient* client) {
    client_ = client;
    if (client_ && !g_watcher) watchFullScreen();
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
    return DesignMonitors(device, screen());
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
    return ScaleForDpi(PrimaryDpi());
}

Point Win32Platform::gridOrigin(int k) {
    const RECT& v = display().virtualScreen;
    int bottom = v.bottom;
    for (const MONITORINFO& mi : display().monitors)
        if (mi.dwFlags & MONITORINFOF_PRIMARY) bottom = mi.rcWork.bottom;
    return GridOrigin(Rect{v.left, v.top, v.right, v.bottom}, bottom, k);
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

void Win32Platform::watchFullScreen() {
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

void Win32Platform::checkFullScreen() {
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

// --- the process ----------------------------------------------------------------------

std::wstring Win32Platform::ModuleFileName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// --- the settings file ----------------------------------------------------------------

namespace {

// A lock's name in one word, for a message's wParam (FNV-1a).
WPARAM LockTag(const std::wstring& mutexName) {
    std::uint32_t h = 2166136261u;
    for (wchar_t c : mutexName) {
        h ^= static_cast<std::uint16_t>(c);
        h *= 16777619u;
    }
    return static_cast<WPARAM>(h ? h : 1);
}

}  // namespace

SettingsFileRead Win32Platform::readSettingsFile(const std::string& path) {
    SettingsRead r = ReadSettingsFile(path);
    SettingsFileRead out;
    out.state = r.state == SettingsRead::State::kRead      ? SettingsFileRead::State::kRead
                : r.state == SettingsRead::State::kMissing ? SettingsFileRead::State::kMissing
                                                           : SettingsFileRead::State::kFailed;
    out.bytes = std::move(r.bytes);
    out.complete = r.complete;
    out.reason = r.reason;
    if (out.state == SettingsFileRead::State::kFailed && !r.path.empty()) {
        const DWORD attributes = GetFileAttributesW(Widen(r.path).c_str());
        out.notAFile = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    return out;
}

Result Win32Platform::replaceSettingsFile(const std::string& path, const std::string& bytes) {
    // The per-user folder is made only now, when a file is written into it.
    if (const auto user = UserSettingsFolder()) {
        const std::wstring wide = Widen(path);
        const std::size_t slash = wide.find_last_of(L"\\/");
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : wide.substr(0, slash);
        std::string reason;
        if (CompareStringOrdinal(folder.c_str(), -1, Widen(*user).c_str(), -1, TRUE) == CSTR_EQUAL &&
            !MakeUserSettingsFolder(*user, &reason))
            return Result::Failed(reason);
    }
    Result result = ReplaceSettingsFile(path, bytes);
    if (!result.ok) return result;
    // The first save made the file: from now on its own ID is locked too.
    if (const auto lock = locks_.find(path); lock != locks_.end()) {
        lock->second.addFileLock(path);
        for (const std::wstring& name : lock->second.names()) lockTags_.insert(LockTag(name));
    }
    return {};
}

namespace {

constexpr wchar_t kMenuClass[] = L"frmMenu";  // the program's hidden window owns its menus

// Every hidden menu window of a running copy in this session, other than ours.
std::vector<HWND> RunningCopies() {
    struct Found {
        std::vector<HWND> list;
    } found;
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            wchar_t cls[16] = {};
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid != GetCurrentProcessId() && GetClassNameW(hwnd, cls, 16) && lstrcmpW(cls, kMenuClass) == 0)
                reinterpret_cast<Found*>(lp)->list.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.list;
}

}  // namespace

UINT Win32Platform::WakeMessage() {
    static const UINT message = RegisterWindowMessageW(L"Pinewick.WakeRunningCopy");
    return message;
}

UINT Win32Platform::QuitMessage() {
    static const UINT message = RegisterWindowMessageW(L"Pinewick.QuitRunningCopy");
    return message;
}

bool Win32Platform::lockSettingsFile(const std::string& path) {
    if (locks_.count(path)) return true;
    SettingsLock lock = SettingsLock::acquire(path);
    if (lock.busy()) {
        busyTag_ = LockTag(lock.busyName());
        busyPath_ = path;
        busyName_ = lock.busyName();
        return false;
    }
    for (const std::wstring& name : lock.names()) lockTags_.insert(LockTag(name));
    locks_.emplace(path, std::move(lock));
    return true;
}

bool Win32Platform::holdsLockTagged(WPARAM tag) const { return lockTags_.count(tag) != 0; }

namespace {

// The running copy that answers for the lock tagged `tag`; null when none does.
HWND HolderOf(WPARAM tag) {
    for (HWND hwnd : RunningCopies()) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(hwnd, Win32Platform::WakeMessage(), tag, Win32Platform::kAskHolder,
                                SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &answer) &&
            answer == static_cast<DWORD_PTR>(Win32Platform::kHolderAnswer))
            return hwnd;
    }
    return nullptr;
}

// What a redirection reads (false when there is none); a second start from Explorer
// stays quiet.
bool TellRedirected(const std::string& text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0, written = 0;
    if (!err || err == INVALID_HANDLE_VALUE || GetFileType(err) == FILE_TYPE_UNKNOWN || GetConsoleMode(err, &mode))
        return false;
    return WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

}  // namespace

void Win32Platform::wakeRunningCopy() {
    if (!busyTag_ || !WakeMessage()) return;
    // A copy that has just taken the lock may not have made its windows yet.
    HWND holder = nullptr;
    for (const DWORD until = GetTickCount() + 5000;;) {
        holder = HolderOf(busyTag_);
        if (holder || static_cast<LONG>(GetTickCount() - until) >= 0) break;
        Sleep(100);
    }
    if (!holder) {
        // Any process of the session may create a mutex of that name: no copy of ours
        // answers for it, so starting would mean a second writer, and ending quietly
        // would look like success.
        const std::string lock = Narrow(busyName_);
        if (!TellRedirected("pinewick: " + busyPath_ + " is locked (" + lock +
                            ") by a program that is not a running copy of Pinewick; this one does not start.\n")) {
            const bool ja = Language() == "ja";
            messageBox(ja ? "Pinewick ではないプログラムが設定ファイルのロック（" + lock + "）を持っています。\n\n" +
                                busyPath_ + "\n\nこちらは起動しません。"
                          : "A program that is not Pinewick holds the settings file's lock (" + lock + "):\n\n" +
                                busyPath_ + "\n\nThis copy does not start.",
                       "PWK", MessageButtons::Ok);
        }
        ExitProcess(kExitLockedOut);
    }
    // The copy that is woken may then bring its windows to the front.
    AllowSetForegroundWindow(ASFW_ANY);
    PostMessageW(holder, WakeMessage(), busyTag_, 0);
    TellRedirected("pinewick: another copy runs on " + busyPath_ + "; its scene was brought up.\n");
}

void Win32Platform::endRequested() {
    if (ending_ || !client_) return;
    ending_ = true;
    client_->closeRequested();  // saves and ends; returns only if the program stays
    ending_ = false;
}

QuitResult QuitRunningCopies(int waitMs) {
    QuitResult result;
    const UINT message = Win32Platform::QuitMessage();
    if (!message) return result;
    std::vector<HANDLE> processes;
    for (HWND hwnd : RunningCopies()) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (!PostMessageW(hwnd, message, 0, 0)) continue;
        ++result.asked;
        if (HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid)) processes.push_back(p);
    }
    // Done when they have saved and gone, so that a script can go on with the file.
    const DWORD end = GetTickCount() + static_cast<DWORD>(waitMs < 0 ? 0 : waitMs);
    for (HANDLE p : processes) {
        const DWORD now = GetTickCount();
        if (WaitForSingleObject(p, static_cast<LONG>(end - now) > 0 ? end - now : 0) != WAIT_OBJECT_0) ++result.left;
        CloseHandle(p);
    }
    return result;
}

bool Tell(const std::string& text, bool error) {
    const std::wstring wide = Widen(text);
    HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0, written = 0;
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
        if (GetConsoleMode(out, &mode))
            return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
                   written == wide.size();
        return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size();
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            // The prompt is already back: start on a line of our own.
            WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
            const bool told = WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
            CloseHandle(console);
            FreeConsole();
            return told;
        }
        FreeConsole();
    }
    return MessageBoxW(nullptr, wide.c_str(), L"Pinewick", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION)) != 0;
}

// --- starting with the desktop ----------------------------------------------------------

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"Pinewick";

}  // namespace

// The Run value names this program by its quoted full path when it is ours.
bool Win32Platform::startsWithDesktop() {
    wchar_t data[2 * MAX_PATH + 8] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type,
                     data, &size) != ERROR_SUCCESS)
        return false;
    std::wstring command(data);
    std::wstring path = command;
    if (!path.empty() && path[0] == L'"') {
        const std::size_t close = path.find(L'"', 1);
        path = path.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    }
    return CompareStringOrdinal(path.c_str(), -1, ModuleFileName().c_str(), -1, TRUE) == CSTR_EQUAL;
}

Result Win32Platform::setStartWithDesktop(bool on) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        if (on) {
            // Quoted: a path with blanks must not be taken for a program and its arguments.
            const std::wstring command = L"\"" + ModuleFileName() + L"\"";
            status = RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        } else {
            status = RegDeleteValueW(key, kRunValue);
            if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
        }
        RegCloseKey(key);
    }
    if (status == ERROR_SUCCESS) return {};
    return Result::Failed("HKEY_CURRENT_USER\\" + Narrow(kRunKey) + "\n" + ErrorText(static_cast<DWORD>(status)));
}

}  // namespace pw::win32
