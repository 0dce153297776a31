// Windows and images: one window class per form name, window shapes as window
// regions, each window's persistent image in a DIB section painted on WM_PAINT,
// the pointer and the system's own caption drag.
#include "platform/win32/Backend.h"

#include <cstring>
#include <vector>

namespace pw::win32 {

bool Dib::ensure(int w, int h) {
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

void Dib::release() {
    if (dc) {
        SelectObject(dc, previous);
        DeleteDC(dc);
    }
    if (bitmap) DeleteObject(bitmap);
    *this = Dib{};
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

}  // namespace pw::win32
