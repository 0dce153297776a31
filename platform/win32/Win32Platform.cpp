// The seam on Win32 USER and GDI: one window class per form name, window shapes
// as window regions, each window's persistent image in a DIB section painted on
// WM_PAINT, timers on a hidden host window, the system's own modal loops for the
// menus, the message box, the version dialog and the caption drag.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/win32/Resource.h"
#include "platform/win32/Win32Platform.h"
#include "runtime/Numeric.h"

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
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string ArgumentsText(const wchar_t* commandLine) {
    if (!commandLine || !*commandLine) return {};
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine, &argc);
    if (!argv) return {};
    std::wstring joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += L' ';
        joined += argv[i];
    }
    LocalFree(argv);
    return Narrow(joined);
}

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

// A 32-bit top-down DIB of w x h pixels, as our surfaces lay pixels out.
BITMAPINFO TopDownBitmap32(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

constexpr wchar_t kHostClass[] = L"PinewickHost";

COLORREF ToColorRef(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A top-down 32-bit DIB section with its own memory DC; pixels are 0x00RRGGBB,
// the same layout as Surface.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    std::uint32_t* bits = nullptr;
    int width = 0, height = 0;

    bool ensure(int w, int h) {
        if (bitmap && w == width && h == height) return true;
        release();
        BITMAPINFO bi = TopDownBitmap32(w, h);
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        if (!bitmap) return false;
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        bits = static_cast<std::uint32_t*>(p);
        width = w;
        height = h;
        return true;
    }
    void release() {
        if (dc) {
            SelectObject(dc, previous);
            DeleteDC(dc);
        }
        if (bitmap) DeleteObject(bitmap);
        *this = Dib{};
    }
};

struct Win {
    HWND hwnd = nullptr;
    WindowKind kind = WindowKind::Canvas;
    COLORREF background = 0;
    Rect content{};  // where the DIB goes; outside it, the background colour
    Dib image;
};

struct TimerState {
    int interval = 0;
    bool running = false;  // a system timer is set
    bool inTick = false;
};

// Modal windows disable the program's other windows while they are open, as a
// modal form does: no press reaches the scene behind a message box or dialog.
class ModalScope {
public:
    explicit ModalScope(const std::map<WindowId, Win>& windows) {
        for (const auto& [id, w] : windows)
            if (IsWindowEnabled(w.hwnd)) {
                EnableWindow(w.hwnd, FALSE);
                disabled_.push_back(w.hwnd);
            }
    }
    ~ModalScope() {
        for (HWND h : disabled_)
            if (IsWindow(h)) EnableWindow(h, TRUE);
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    std::vector<HWND> disabled_;
};

// What the version dialog's procedure works from.
struct DialogContext {
    const DialogModel* model = nullptr;
    int tppX = 15, tppY = 15;
    std::vector<HFONT> fonts;
    HICON icon = nullptr;
};

class Win32Platform final : public Platform {
public:
    Win32Platform();
    ~Win32Platform() override;

    void setClient(PlatformClient* client) override { client_ = client; }

    WindowId createWindow(const std::string& formName, WindowKind kind) override;
    void destroyWindow(WindowId window) override;
    void setWindowRect(WindowId window, int x, int y, int width, int height) override;
    void setWindowVisible(WindowId window, bool visible) override;
    void makeTopmost(WindowId window) override;
    bool setWindowShape(WindowId window, const Region* shape) override;
    void presentImage(WindowId window, const Surface& image) override;

    Point cursorPos() override;
    Point dragWindow(WindowId window) override;

    int popupMenu(WindowId owner, const MenuModel& menu, Point at) override;
    MessageAnswer messageBox(const std::string& text, const std::string& title,
                             MessageButtons buttons) override;
    void showDialog(const DialogModel& dialog) override;

    TimerId createTimer() override;
    void setTimer(TimerId timer, int intervalMs, bool enabled) override;
    void destroyTimer(TimerId timer) override;
    void doEvents() override;
    void sleep(int ms) override { Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms)); }
    void run() override;
    double secondsSinceMidnight() override;
    std::string todayMMDD() override;
    std::string commandLine() override { return ArgumentsText(GetCommandLineW()); }

    int screenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
    int screenHeight() override { return GetSystemMetrics(SM_CYSCREEN); }
    int workAreaHeight() override;
    int twipsPerPixelX() override { return tppX_; }
    int twipsPerPixelY() override { return tppY_; }

    std::string exeFolder() override { return SplitModulePath(ModuleFileName()).folder; }
    std::string exeName() override { return SplitModulePath(ModuleFileName()).name; }
    [[noreturn]] void endProgram() override { ExitProcess(0); }

    std::string settingsFolder() override { return exeFolder(); }
    char pathSeparator() override { return '\\'; }
    std::string readProfileString(const std::string& path, const std::string& section,
                                  const std::string& key) override;
    bool writeProfileString(const std::string& path, const std::string& section,
                            const std::string& key, const std::string& value) override;

    LRESULT windowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void flush() {
        if (client_) client_->flush();
    }

private:
    static std::wstring ModuleFileName();
    static int TwipsPerPixel(int index);
    Win* find(WindowId id);
    WindowId idOf(HWND hwnd) const;
    void registerClass(const std::wstring& name);
    void paint(HWND hwnd, Win& w);
    void timerMessage(TimerId id);

    PlatformClient* client_ = nullptr;
    HINSTANCE instance_ = nullptr;
    HICON icon_ = nullptr, smallIcon_ = nullptr;
    HWND host_ = nullptr;  // never shown: owns timers, modal windows and idle messages
    std::set<std::wstring> classes_;
    std::map<WindowId, Win> windows_;
    std::map<HWND, WindowId> byHandle_;
    std::map<TimerId, TimerState> timers_;
    WindowId nextWindow_ = 1;
    TimerId nextTimer_ = 1;
    // The program reads these at every conversion, many times a second; the
    // logical DPI of a DPI-unaware process changes only with the display.
    int tppX_ = 15, tppY_ = 15;
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->windowMessage(hwnd, msg, wp, lp);
}

Win32Platform::Win32Platform() : instance_(GetModuleHandleW(nullptr)) {
    // Common controls 6 (the manifest asks for them) give the dialog's button its style.
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // The icon is in the program's resources; test executables may have none.
    icon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_PINEWICK), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_PINEWICK), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_SHARED));
    tppX_ = TwipsPerPixel(LOGPIXELSX);
    tppY_ = TwipsPerPixel(LOGPIXELSY);
    registerClass(kHostClass);
    // Topmost, so that what it owns (the question, the dialog) is topmost too and
    // never opens under the always-on-top scene.
    host_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kHostClass, L"Pinewick", WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, instance_, this);
}

Win32Platform::~Win32Platform() {
    for (auto& [id, w] : windows_) {
        DestroyWindow(w.hwnd);
        w.image.release();
    }
    if (host_) DestroyWindow(host_);
}

void Win32Platform::registerClass(const std::wstring& name) {
    if (classes_.count(name)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // No CS_DBLCLKS: every press is a press, the second of a double click too.
    wc.style = 0;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = icon_;
    wc.hIconSm = smallIcon_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;  // WM_PAINT paints every pixel
    wc.lpszClassName = name.c_str();
    RegisterClassExW(&wc);
    classes_.insert(name);
}

Win* Win32Platform::find(WindowId id) {
    const auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

WindowId Win32Platform::idOf(HWND hwnd) const {
    const auto it = byHandle_.find(hwnd);
    return it == byHandle_.end() ? 0 : it->second;
}

// --- windows -------------------------------------------------------------------

WindowId Win32Platform::createWindow(const std::string& formName, WindowKind kind) {
    // The class name is the form's name, so tools and tests find every window by it.
    const std::wstring name = Widen(formName);
    registerClass(name);
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, name.c_str(), name.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, instance_, this);
    if (!hwnd) return 0;
    const WindowId id = nextWindow_++;
    Win& w = windows_[id];
    w.hwnd = hwnd;
    w.kind = kind;
    w.background = GetSysColor(COLOR_BTNFACE);
    byHandle_[hwnd] = id;
    return id;
}

void Win32Platform::destroyWindow(WindowId window) {
    Win* w = find(window);
    if (!w) return;
    const HWND hwnd = w->hwnd;
    w->image.release();
    byHandle_.erase(hwnd);
    windows_.erase(window);
    DestroyWindow(hwnd);
}

void Win32Platform::setWindowRect(WindowId window, int x, int y, int width, int height) {
    Win* w = find(window);
    if (!w) return;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // The window may have been moved by the system (the caption drag): compare
    // with where it is, not with where it was put.
    RECT r{};
    GetWindowRect(w->hwnd, &r);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (r.left == x && r.top == y) flags |= SWP_NOMOVE;
    if (r.right - r.left == width && r.bottom - r.top == height) flags |= SWP_NOSIZE;
    if ((flags & SWP_NOMOVE) && (flags & SWP_NOSIZE)) return;
    SetWindowPos(w->hwnd, nullptr, x, y, width, height, flags);
}

void Win32Platform::setWindowVisible(WindowId window, bool visible) {
    Win* w = find(window);
    if (!w || w->kind == WindowKind::Hidden) return;
    if (!visible) {
        ShowWindow(w->hwnd, SW_HIDE);
        return;
    }
    // A flake never takes the focus from whatever the user is working in.
    ShowWindow(w->hwnd, SW_SHOWNA);
}

void Win32Platform::makeTopmost(WindowId window) {
    Win* w = find(window);
    if (!w) return;
    // SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW; a hidden-kind window is never shown.
    const UINT flags = w->kind == WindowKind::Hidden ? 0x03 : 0x43;
    SetWindowPos(w->hwnd, HWND_TOPMOST, 0, 0, 0, 0, flags);
}

bool Win32Platform::setWindowShape(WindowId window, const Region* shape) {
    Win* w = find(window);
    if (!w) return false;
    if (!shape) return SetWindowRgn(w->hwnd, nullptr, TRUE) != 0;
    const auto& rects = shape->rects();
    std::vector<std::uint8_t> buffer(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    const Rect b = shape->bounds();
    data->rdh.rcBound = RECT{b.left, b.top, b.right, b.bottom};
    auto* out = reinterpret_cast<RECT*>(data->Buffer);
    for (std::size_t i = 0; i < rects.size(); ++i)
        out[i] = RECT{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
    HRGN region = ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
    if (!region) return false;
    // On success the system owns the region; on failure it is still ours.
    if (!SetWindowRgn(w->hwnd, region, TRUE)) {
        DeleteObject(region);
        return false;
    }
    return true;
}

void Win32Platform::presentImage(WindowId window, const Surface& image) {
    Win* w = find(window);
    if (!w) return;
    const COLORREF background = ToColorRef(image.background());
    const Rect old = w->content;
    const Rect box = image.content();
    if (box.empty()) {
        w->image.release();
        w->content = Rect{};
    } else if (w->image.ensure(box.width(), box.height())) {
        for (int y = box.top; y < box.bottom; ++y)
            std::memcpy(w->image.bits + static_cast<std::size_t>(y - box.top) * box.width(), image.contentRow(y),
                        static_cast<std::size_t>(box.width()) * sizeof(std::uint32_t));
        w->content = box;
    } else {
        w->content = Rect{};
    }
    if (background != w->background) {
        w->background = background;
        InvalidateRect(w->hwnd, nullptr, FALSE);
    } else {
        // Outside both content boxes every pixel is the background already.
        const RECT a{old.left, old.top, old.right, old.bottom};
        const RECT c{w->content.left, w->content.top, w->content.right, w->content.bottom};
        if (!old.empty()) InvalidateRect(w->hwnd, &a, FALSE);
        if (!w->content.empty()) InvalidateRect(w->hwnd, &c, FALSE);
    }
    // Shown now, as a window's persistent image is: a present is one visible change.
    UpdateWindow(w->hwnd);
}

void Win32Platform::paint(HWND hwnd, Win& w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH brush = CreateSolidBrush(w.background);
    const int saved = SaveDC(dc);
    if (!w.content.empty()) ExcludeClipRect(dc, w.content.left, w.content.top, w.content.right, w.content.bottom);
    FillRect(dc, &ps.rcPaint, brush);
    RestoreDC(dc, saved);
    DeleteObject(brush);
    if (!w.content.empty() && w.image.dc)
        BitBlt(dc, w.content.left, w.content.top, w.content.width(), w.content.height(), w.image.dc, 0, 0,
               SRCCOPY);
    EndPaint(hwnd, &ps);
}

LRESULT Win32Platform::windowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        const WindowId id = idOf(hwnd);
        if (Win* w = find(id)) {
            paint(hwnd, *w);
            return 0;
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        const WindowId id = idOf(hwnd);
        if (!id || !client_) return 0;
        POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        ClientToScreen(hwnd, &p);
        const int button = msg == WM_LBUTTONDOWN ? kLeftButton : msg == WM_RBUTTONDOWN ? kRightButton : kMiddleButton;
        client_->mouseDown(id, button, Point{p.x, p.y});
        return 0;
    }
    case WM_TIMER:
        if (hwnd == host_) {
            timerMessage(static_cast<TimerId>(wp));
            return 0;
        }
        break;
    case WM_ENTERIDLE:
    case WM_ENTERSIZEMOVE:
        // A system modal loop (menu, dialog, move) is about to wait for input.
        flush();
        return 0;
    case WM_CLOSE:
        // Never DefWindowProc: that would destroy a form behind the program's back.
        if (client_) client_->closeRequested();
        return 0;
    case WM_DISPLAYCHANGE:
        tppX_ = TwipsPerPixel(LOGPIXELSX);
        tppY_ = TwipsPerPixel(LOGPIXELSY);
        break;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wp && client_ && hwnd == host_) client_->closeRequested();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// --- input -----------------------------------------------------------------------

Point Win32Platform::cursorPos() {
    POINT p{0, 0};
    if (!GetCursorPos(&p)) return Point{0, 0};
    return Point{p.x, p.y};
}

Point Win32Platform::dragWindow(WindowId window) {
    Win* w = find(window);
    if (!w) return cursorPos();
    const HWND hwnd = w->hwnd;
    flush();
    BOOL full = FALSE;
    SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
    SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    ReleaseCapture();
    // The system's own move loop, as if the caption were pressed; returns on release.
    SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, static_cast<UINT>(full), nullptr,
                          SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    RECT r{};
    GetWindowRect(hwnd, &r);
    return Point{r.left, r.top};
}

// --- modal user interface ------------------------------------------------------------

void AppendItems(HMENU menu, const std::vector<MenuItemModel>& items, std::vector<int>& ids) {
    for (const MenuItemModel& item : items) {
        if (item.separator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING;
        if (item.checked) flags |= MF_CHECKED;
        if (!item.enabled) flags |= MF_GRAYED;
        const std::wstring caption = Widen(item.caption);
        if (!item.children.empty()) {
            HMENU sub = CreatePopupMenu();
            AppendItems(sub, item.children, ids);
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), caption.c_str());
            continue;
        }
        // Command 0 means "dismissed", so commands count from 1.
        ids.push_back(item.id);
        AppendMenuW(menu, flags, ids.size(), caption.c_str());
    }
}

int Win32Platform::popupMenu(WindowId owner, const MenuModel& menu, Point at) {
    flush();
    std::vector<int> ids;
    HMENU popup = CreatePopupMenu();
    AppendItems(popup, menu.items, ids);
    const Win* w = find(owner);
    const HWND hwnd = w ? w->hwnd : host_;
    // NOTE(win32): the owner must be the foreground window, or a click outside
    // the menu does not close it; the WM_NULL afterwards lets it close cleanly.
    SetForegroundWindow(hwnd);
    const UINT command = static_cast<UINT>(TrackPopupMenuEx(
        popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, at.x, at.y, hwnd, nullptr));
    PostMessageW(hwnd, WM_NULL, 0, 0);
    DestroyMenu(popup);
    if (command == 0 || command > ids.size()) return -1;
    return ids[command - 1];
}

MessageAnswer Win32Platform::messageBox(const std::string& text, const std::string& title,
                                        MessageButtons buttons) {
    flush();
    // Topmost, or the always-on-top scene could cover the question it asks.
    UINT flags = MB_TOPMOST | MB_SETFOREGROUND;
    flags |= buttons == MessageButtons::YesNo ? (MB_YESNO | MB_DEFBUTTON1) : MB_OK;
    int answer = 0;
    {
        ModalScope modal(windows_);
        answer = MessageBoxW(host_, Widen(text).c_str(), Widen(title).c_str(), flags);
    }
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    return answer == IDYES ? MessageAnswer::Yes : MessageAnswer::No;
}

// --- the version dialog -------------------------------------------------------------

constexpr int kFirstControlId = 1000;

int ToPixels(int twips, int tpp) { return IntDiv(twips, tpp); }

void DrawSurface(HDC dc, const RECT& into, const Surface& image) {
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0) return;
    // The image's background colour lets the dialog show through.
    const std::uint32_t key = image.background();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const std::uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = image.pixel(x, y);
            pixels[static_cast<std::size_t>(y) * w + x] = p == key ? faceRgb : p;
        }
    BITMAPINFO bi = TopDownBitmap32(w, h);
    // At its own size, from the control's top-left corner, as an image control shows it.
    SetDIBitsToDevice(dc, into.left, into.top, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                      static_cast<UINT>(h), pixels.data(), &bi, DIB_RGB_COLORS);
}

HFONT MakeFont(const DialogControl& c) {
    if (c.fontName.empty() && c.kind == DialogControl::Kind::Button) return nullptr;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LOGFONTW lf{};
    lf.lfHeight = -static_cast<LONG>(std::lround(c.fontPoints * dpi / 72.0));
    lf.lfWeight = c.bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = c.japaneseCharset ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // No face: the dialog font the system uses ("MS Shell Dlg"). The font mapper
    // picks the nearest installed face when the named one is missing.
    const std::wstring face = c.fontName.empty() ? std::wstring(L"MS Shell Dlg") : Widen(c.fontName);
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

void InitDialog(HWND dlg, DialogContext& ctx) {
    const DialogModel& model = *ctx.model;
    SetWindowTextW(dlg, Widen(model.title).c_str());
    if (ctx.icon) {
        SendMessageW(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ctx.icon));
        SendMessageW(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ctx.icon));
    }
    // The client area as designed, the frame around it, centred on the screen.
    RECT r{0, 0, ToPixels(model.clientWidth, ctx.tppX), ToPixels(model.clientHeight, ctx.tppY)};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_EXSTYLE)));
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(dlg, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                 w, h, SWP_NOACTIVATE);

    HWND focus = nullptr;
    const HINSTANCE inst = GetModuleHandleW(nullptr);
    for (std::size_t i = 0; i < model.controls.size(); ++i) {
        const DialogControl& c = model.controls[i];
        const int x = ToPixels(c.x, ctx.tppX), y = ToPixels(c.y, ctx.tppY);
        const int cw = ToPixels(c.width, ctx.tppX), ch = ToPixels(c.height, ctx.tppY);
        const auto id = static_cast<INT_PTR>(kFirstControlId + i);
        HWND h = nullptr;
        switch (c.kind) {
        case DialogControl::Kind::Image:
            h = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, x, y, cw, ch, dlg,
                                reinterpret_cast<HMENU>(id), inst, nullptr);
            break;
        case DialogControl::Kind::Label:
            h = CreateWindowExW(0, L"STATIC", Widen(c.text).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                x, y, cw, ch, dlg, reinterpret_cast<HMENU>(id), inst, nullptr);
            break;
        case DialogControl::Kind::Button: {
            const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (c.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            h = CreateWindowExW(0, L"BUTTON", Widen(c.text).c_str(), style, x, y, cw, ch, dlg,
                                reinterpret_cast<HMENU>(c.isDefault ? IDOK : id), inst, nullptr);
            if (c.isDefault || !focus) focus = h;
            break;
        }
        case DialogControl::Kind::Line:
            break;  // painted by the dialog itself
        }
        if (!h) continue;
        HFONT font = MakeFont(c);
        if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        else ctx.fonts.push_back(font);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    SendMessageW(dlg, DM_SETDEFID, IDOK, 0);
    if (focus) SetFocus(focus);
}

void PaintDialogLines(HWND dlg, const DialogContext& ctx) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dlg, &ps);
    for (const DialogControl& c : ctx.model->controls) {
        if (c.kind != DialogControl::Kind::Line) continue;
        const COLORREF colour = c.colour == kDefaultColour ? GetSysColor(COLOR_WINDOWTEXT) : ToColorRef(c.colour);
        HPEN pen = CreatePen(PS_SOLID, c.lineWidthPixels < 1 ? 1 : c.lineWidthPixels, colour);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, ToPixels(c.x, ctx.tppX), ToPixels(c.y, ctx.tppY), nullptr);
        LineTo(dc, ToPixels(c.x + c.width, ctx.tppX), ToPixels(c.y + c.height, ctx.tppY));
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    EndPaint(dlg, &ps);
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* ctx = reinterpret_cast<DialogContext*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        InitDialog(dlg, *reinterpret_cast<DialogContext*>(lp));
        return FALSE;  // the focus is set
    case WM_PAINT:
        if (!ctx) return FALSE;
        PaintDialogLines(dlg, *ctx);
        return TRUE;
    case WM_CTLCOLORSTATIC:
        SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DRAWITEM: {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (!ctx || di->CtlID < kFirstControlId) return FALSE;
        const std::size_t i = di->CtlID - kFirstControlId;
        if (i < ctx->model->controls.size() && ctx->model->controls[i].image) {
            FillRect(di->hDC, &di->rcItem, GetSysColorBrush(COLOR_BTNFACE));
            DrawSurface(di->hDC, di->rcItem, *ctx->model->controls[i].image);
        }
        return TRUE;
    }
    case WM_COMMAND:
        // The OK button (also Enter) and the close box (also Esc) both close it.
        if (HIWORD(wp) == BN_CLICKED) {
            EndDialog(dlg, LOWORD(wp));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

void Win32Platform::showDialog(const DialogModel& dialog) {
    flush();
    // An empty template: the frame and title come from here, the controls are
    // made at their designed pixel places in WM_INITDIALOG (dialog units would
    // tie them to a font).
    alignas(DWORD) std::uint8_t buffer[sizeof(DLGTEMPLATE) + 3 * sizeof(WORD) + 8]{};
    auto* t = reinterpret_cast<DLGTEMPLATE*>(buffer);
    t->style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFOREGROUND;
    t->dwExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    t->cdit = 0;
    // The menu, class and title words that follow are all 0 (none, default, empty).
    DialogContext ctx;
    ctx.model = &dialog;
    ctx.tppX = twipsPerPixelX();
    ctx.tppY = twipsPerPixelY();
    ctx.icon = icon_;
    {
        ModalScope modal(windows_);
        // Owned by the host window: no task bar button, and idle messages reach us.
        DialogBoxIndirectParamW(instance_, t, host_, DialogProc, reinterpret_cast<LPARAM>(&ctx));
    }
    for (HFONT f : ctx.fonts) DeleteObject(f);
}

// --- time and the loop --------------------------------------------------------------

TimerId Win32Platform::createTimer() {
    const TimerId id = nextTimer_++;
    timers_[id] = TimerState{};
    return id;
}

void Win32Platform::setTimer(TimerId timer, int intervalMs, bool enabled) {
    const auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    TimerState& t = it->second;
    const bool run = enabled && intervalMs > 0;
    // Unchanged: leave the running timer alone, so its cadence is kept.
    if (run == t.running && (!run || intervalMs == t.interval)) return;
    t.interval = intervalMs;
    if (run) SetTimer(host_, timer, static_cast<UINT>(intervalMs), nullptr);
    else KillTimer(host_, timer);
    t.running = run;
}

void Win32Platform::destroyTimer(TimerId timer) {
    const auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    if (it->second.running) KillTimer(host_, timer);
    timers_.erase(it);
}

void Win32Platform::timerMessage(TimerId id) {
    auto it = timers_.find(id);
    // A WM_TIMER may still be queued after KillTimer; and a tick handler that
    // yields must not be entered again by its own timer.
    if (it == timers_.end() || !it->second.running || it->second.inTick || !client_) return;
    it->second.inTick = true;
    client_->timerTick(id);
    it = timers_.find(id);  // the handler may have destroyed it
    if (it != timers_.end()) it->second.inTick = false;
}

void Win32Platform::doEvents() {
    flush();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Win32Platform::run() {
    MSG msg;
    for (;;) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) flush();
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

double Win32Platform::secondsSinceMidnight() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
}

std::string Win32Platform::todayMMDD() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    const char text[5] = {static_cast<char>('0' + t.wMonth / 10), static_cast<char>('0' + t.wMonth % 10),
                          static_cast<char>('0' + t.wDay / 10), static_cast<char>('0' + t.wDay % 10), '\0'};
    return text;
}

// --- screen and process -------------------------------------------------------------

int Win32Platform::workAreaHeight() {
    // NOTE(win32): SM_CYFULLSCREEN + SM_CYCAPTION is meant to be the work area's
    // height but overshoots under Wine (798 on a 768-pixel screen), which sinks the
    // tree below the screen's edge; the work area's own bottom is the value meant.
    RECT work{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && work.bottom > 0) return work.bottom;
    return GetSystemMetrics(SM_CYSCREEN);
}

int Win32Platform::TwipsPerPixel(int index) {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, index) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? (1440 + dpi / 2) / dpi : 15;
}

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

std::string Win32Platform::readProfileString(const std::string& path, const std::string& section,
                                             const std::string& key) {
    // A 512-character buffer of spaces, 511 of them offered: longer values are cut.
    std::wstring buffer(512, L' ');
    GetPrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), nullptr, buffer.data(), 511,
                             Widen(path).c_str());
    const std::size_t nul = buffer.find(L'\0');
    if (nul == std::wstring::npos) return {};
    buffer.resize(nul);
    return Narrow(buffer);
}

bool Win32Platform::writeProfileString(const std::string& path, const std::string& section,
                                       const std::string& key, const std::string& value) {
    return WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), Widen(value).c_str(),
                                      Widen(path).c_str()) != 0;
}

}  // namespace

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<Win32Platform>(); }

}  // namespace pw::win32
