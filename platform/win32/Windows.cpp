// Windows and images: one window class per form name, window shapes as window
// regions, each window's persistent image in a DIB section painted on WM_PAINT,
// the pointer and the system's own caption drag. Every window is shown k times
// larger than the program sees it, each of its pixels a k x k block.
#include "platform/win32/Backend.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pw::win32 {

namespace {

// The DIB's bits, as the block copy sees them.
common::PixelBlock Blocks(const Dib& dib) {
    return common::PixelBlock{dib.bits, dib.width, dib.height, static_cast<std::size_t>(dib.width)};
}

// The content box of `image` into `dib`, each pixel a k x k block.
bool FillScaled(Dib& dib, const Surface& image, int k) {
    const Rect box = image.content();
    if (!dib.ensure(box.width() * k, box.height() * k)) return false;
    common::FillBlocks(Blocks(dib), common::ContentOf(image), k);
    return true;
}

// The same image made again at scale `to` from its blocks at scale `from`.
bool Rescaled(Dib& dib, int from, int to) {
    Dib out;
    if (!out.ensure(dib.width / from * to, dib.height / from * to)) return false;
    common::Rescale(Blocks(dib), from, Blocks(out), to);
    dib.release();
    dib = std::exchange(out, Dib{});
    return true;
}

}  // namespace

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
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, name.c_str(), name.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                instance_, this);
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
    if (w->brush) DeleteObject(w->brush);
    moves_.erase(hwnd);
    byHandle_.erase(hwnd);
    windows_.erase(window);
    DestroyWindow(hwnd);
}

void Win32Platform::setWindowRect(WindowId window, int x, int y, int width, int height) {
    Win* w = find(window);
    if (!w) return;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    w->rect = Rect{x, y, x + width, y + height};
    placeWindow(*w);
}

void Win32Platform::placeWindow(Win& w) {
    const RECT want = screenDevice(w.rect);
    // The window may have been moved by the system (the caption drag): compare
    // with where it is, not with where it was put.
    RECT r{};
    GetWindowRect(w.hwnd, &r);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (r.left == want.left && r.top == want.top) flags |= SWP_NOMOVE;
    if (r.right - r.left == want.right - want.left && r.bottom - r.top == want.bottom - want.top) flags |= SWP_NOSIZE;
    if ((flags & SWP_NOMOVE) && (flags & SWP_NOSIZE)) {
        moves_.erase(w.hwnd);
        return;
    }
    if (batching_ > 0 && w.kind == WindowKind::Flake) {
        moves_[w.hwnd] = Move{want, flags};
        return;
    }
    moves_.erase(w.hwnd);
    SetWindowPos(w.hwnd, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top, flags);
}

void Win32Platform::applyMoves() {
    if (moves_.empty()) return;
    std::map<HWND, Move> moves;
    moves.swap(moves_);
    HDWP batch = BeginDeferWindowPos(static_cast<int>(moves.size()));
    for (const auto& [hwnd, m] : moves)
        if (batch)
            batch = DeferWindowPos(batch, hwnd, nullptr, m.to.left, m.to.top, m.to.right - m.to.left,
                                   m.to.bottom - m.to.top, m.flags);
    if (batch && EndDeferWindowPos(batch)) return;
    // The batch failed as a whole: each move on its own.
    for (const auto& [hwnd, m] : moves)
        SetWindowPos(hwnd, nullptr, m.to.left, m.to.top, m.to.right - m.to.left, m.to.bottom - m.to.top, m.flags);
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
    // The region the window has already: nothing to send.
    if (SameShape(*w, shape)) return true;
    const bool wasShaped = w->shaped;
    Region was = std::exchange(w->shape, shape ? *shape : Region{});
    w->shaped = shape != nullptr;
    if (applyShape(*w)) return true;
    // Refused: the window keeps the region it had.
    w->shaped = wasShaped;
    w->shape = std::move(was);
    return false;
}

bool Win32Platform::applyShape(Win& w) {
    if (!w.shaped) return SetWindowRgn(w.hwnd, nullptr, TRUE) != 0;
    // Scaling every rectangle by k keeps the banded form: the bands stay in order,
    // apart and with the same spans.
    const auto& rects = w.shape.rects();
    std::vector<std::uint8_t> buffer(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    data->rdh.rcBound = device(w.shape.bounds());
    auto* out = reinterpret_cast<RECT*>(data->Buffer);
    for (std::size_t i = 0; i < rects.size(); ++i) out[i] = device(rects[i]);
    HRGN region = ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
    if (!region) return false;
    // On success the system owns the region; on failure it is still ours.
    if (!SetWindowRgn(w.hwnd, region, TRUE)) {
        DeleteObject(region);
        return false;
    }
    return true;
}

void Win32Platform::presentImage(WindowId window, const Surface& image) {
    Win* w = find(window);
    if (!w) return;
    const COLORREF background = ToColorRef(image.background());
    const Rect box = image.content();
    if (canPatch(*w, box, background)) {
        // Same box and background: only what differs from the image shown is sent.
        patch(*w, image, common::DifferingBox(Blocks(w->image), common::ContentOf(image), k_));
        return;
    }
    const Rect old = w->content;
    if (box.empty()) {
        w->image.release();
        w->content = Rect{};
    } else if (FillScaled(w->image, image, k_)) {
        w->content = box;
        w->imageScale = k_;
    } else {
        w->content = Rect{};
    }
    if (background != w->background) {
        w->background = background;
        InvalidateRect(w->hwnd, nullptr, FALSE);
    } else {
        // Outside both content boxes every pixel is the background already.
        const RECT a = device(old);
        const RECT c = device(w->content);
        if (!old.empty()) InvalidateRect(w->hwnd, &a, FALSE);
        if (!w->content.empty()) InvalidateRect(w->hwnd, &c, FALSE);
    }
    // Shown now, as a window's persistent image is: a present is one visible change.
    UpdateWindow(w->hwnd);
}

void Win32Platform::presentChanged(WindowId window, const Surface& image, const Rect& changed) {
    Win* w = find(window);
    if (!w) return;
    const Rect box = image.content();
    if (!canPatch(*w, box, ToColorRef(image.background()))) {
        presentImage(window, image);
        return;
    }
    // Outside the box both images are the background, so the change lies inside it.
    const Rect r{std::max(changed.left, box.left), std::max(changed.top, box.top), std::min(changed.right, box.right),
                 std::min(changed.bottom, box.bottom)};
    patch(*w, image, r);
}

bool Win32Platform::canPatch(const Win& w, const Rect& box, COLORREF background) const {
    return !box.empty() && box == w.content && background == w.background && w.imageScale == k_ &&
           w.image.bits != nullptr;
}

void Win32Platform::patch(Win& w, const Surface& image, const Rect& r) {
    if (r.empty()) return;
    common::PatchBlocks(Blocks(w.image), common::ContentOf(image), r, k_);
    const RECT d = device(r);
    const RECT c = device(w.content);
    // Drawn into the window at once, on the same tick, as a full present is shown. Not
    // through a paint: under Wine that is eight server round trips (invalidate, update
    // region, caret, visible region) where a window DC costs none, and both reach the
    // screen at the same moment (Wine flushes a window's pixels when its thread waits).
    if (HDC dc = GetDC(w.hwnd)) {
        BitBlt(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, w.image.dc, d.left - c.left, d.top - c.top,
               SRCCOPY);
        ReleaseDC(w.hwnd, dc);
        return;
    }
    InvalidateRect(w.hwnd, &d, FALSE);
    UpdateWindow(w.hwnd);
}

bool SameShape(const Win& w, const Region* shape) { return shape ? w.shaped && w.shape == *shape : !w.shaped; }

void Win32Platform::paint(HWND hwnd, Win& w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const RECT c = device(w.content);
    RECT inside{};
    const bool content = !w.content.empty() && w.image.dc;
    // Only what the content box leaves of the update rectangle gets the background.
    if (!content || !IntersectRect(&inside, &ps.rcPaint, &c) || !EqualRect(&inside, &ps.rcPaint)) {
        if (!w.brush || w.brushColour != w.background) {
            if (w.brush) DeleteObject(w.brush);
            w.brush = CreateSolidBrush(w.background);
            w.brushColour = w.background;
        }
        const int saved = SaveDC(dc);
        if (content) ExcludeClipRect(dc, c.left, c.top, c.right, c.bottom);
        FillRect(dc, &ps.rcPaint, w.brush);
        RestoreDC(dc, saved);
    }
    // Only the part of the image that needs painting.
    if (content && IntersectRect(&inside, &ps.rcPaint, &c))
        BitBlt(dc, inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top, w.image.dc,
               inside.left - c.left, inside.top - c.top, SRCCOPY);
    EndPaint(hwnd, &ps);
}

void Win32Platform::rescale(int k, Point origin) {
    const bool scaled = k != k_;
    if (!scaled && origin == origin_) return;
    k_ = k;
    origin_ = origin;
    for (auto& [id, w] : windows_) {
        if (scaled) {
            if (w.image.bitmap && w.imageScale != k && Rescaled(w.image, w.imageScale, k))
                w.imageScale = k;
            else if (w.imageScale != k)
                w.content = Rect{};
        }
        // A new origin alone moves each window so that it stays where the program put it.
        placeWindow(w);
        if (!scaled) continue;
        if (w.shaped) applyShape(w);
        // Shown at the new scale now: a changed rectangle that follows is drawn alone.
        InvalidateRect(w.hwnd, nullptr, FALSE);
        UpdateWindow(w.hwnd);
    }
}

// --- input -----------------------------------------------------------------------

Point Win32Platform::cursorPos() {
    POINT p{0, 0};
    if (!GetCursorPos(&p)) return Point{0, 0};
    return screenDesign(p);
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
    // The system moved the window by device pixels: back onto a design pixel.
    if (Win* moved = find(window)) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        const Rect now = screenDesign(r);
        moved->rect = Rect{now.left, now.top, now.left + moved->rect.width(), now.top + moved->rect.height()};
        placeWindow(*moved);
        return Point{now.left, now.top};
    }
    return cursorPos();
}

}  // namespace pw::win32
