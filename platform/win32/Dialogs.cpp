// The message box and the version dialog: the system's own modal loops, with the
// program's other windows disabled meanwhile. The dialog is made from its model at
// run time: an empty template, its controls placed at their designed pixels.
#include "platform/win32/Backend.h"

#include <cmath>
#include <vector>

#include "runtime/Numeric.h"

namespace pw::win32 {

namespace {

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

}  // namespace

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

}  // namespace pw::win32
