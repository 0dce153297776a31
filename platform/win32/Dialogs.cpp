// The message box and the version dialog: the system's own modal loops, with the
// program's other windows disabled meanwhile. The dialog is made from its model at
// run time: an empty template, its controls placed at their designed pixels.
#include "platform/win32/Backend.h"
#include "runtime/Texts.h"

#include <vector>

#include "platform/win32/Text.h"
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
    int dpi = 96;                // the dialog's own: its twips become pixels at this DPI
    std::vector<HWND> controls;  // one per control of the model; null for lines
    std::vector<HFONT> fonts;
    HICON icon = nullptr;
};

constexpr int kFirstControlId = 1000;

// Twips as pixels at a DPI; at 96 exactly the 15 twips a pixel it was designed in.
int ToPixels(int twips, int dpi) { return IntDiv(static_cast<double>(twips) * dpi, 1440); }

void DrawSurface(HDC dc, const RECT& into, const Surface& image, int dpi) {
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0) return;
    // As large as the dialog around it, each pixel the nearest of the image's.
    const int dw = MulDiv(w, dpi, 96), dh = MulDiv(h, dpi, 96);
    // The image's background colour lets the dialog show through.
    const std::uint32_t key = image.background();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const std::uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(dw) * dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const std::uint32_t p = image.pixel(x * w / dw, y * h / dh);
            pixels[static_cast<std::size_t>(y) * dw + x] = p == key ? faceRgb : p;
        }
    BITMAPINFO bi = TopDownBitmap32(dw, dh);
    // From the control's top-left corner, as an image control shows it.
    SetDIBitsToDevice(dc, into.left, into.top, static_cast<DWORD>(dw), static_cast<DWORD>(dh), 0, 0, 0,
                      static_cast<UINT>(dh), pixels.data(), &bi, DIB_RGB_COLORS);
}

// The frame around a client area, with the frame's metrics at the DPI (Windows 10
// 1607 on; before, the system's).
RECT FrameFor(HWND dlg, int width, int height, int dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT r{0, 0, width, height};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_EXSTYLE));
    if (!adjustForDpi || !adjustForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return r;
}

// Places the controls at their designed twips and gives them fonts, at ctx.dpi.
void LayOut(HWND dlg, DialogContext& ctx) {
    for (HFONT f : ctx.fonts) DeleteObject(f);
    ctx.fonts.clear();
    const DialogModel& model = *ctx.model;
    for (std::size_t i = 0; i < model.controls.size(); ++i) {
        const DialogControl& c = model.controls[i];
        const HWND h = ctx.controls[i];
        if (!h) continue;
        SetWindowPos(h, nullptr, ToPixels(c.x, ctx.dpi), ToPixels(c.y, ctx.dpi), ToPixels(c.width, ctx.dpi),
                     ToPixels(c.height, ctx.dpi), SWP_NOZORDER | SWP_NOACTIVATE);
        HFONT font = ControlFont(c, ctx.dpi);
        if (font)
            ctx.fonts.push_back(font);
        else
            font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    InvalidateRect(dlg, nullptr, TRUE);
}

void InitDialog(HWND dlg, DialogContext& ctx) {
    const DialogModel& model = *ctx.model;
    SetWindowTextW(dlg, Widen(model.title).c_str());
    if (ctx.icon) {
        SendMessageW(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ctx.icon));
        SendMessageW(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ctx.icon));
    }
    // The DPI of the monitor it opens on: per-monitor aware, the dialog draws itself
    // at the size the system would give it.
    ctx.dpi = WindowDpi(dlg);
    // The client area as designed, the frame around it, centred on the screen.
    const RECT r = FrameFor(dlg, ToPixels(model.clientWidth, ctx.dpi), ToPixels(model.clientHeight, ctx.dpi), ctx.dpi);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(dlg, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w,
                 h, SWP_NOACTIVATE);

    HWND focus = nullptr;
    const HINSTANCE inst = GetModuleHandleW(nullptr);
    ctx.controls.assign(model.controls.size(), nullptr);
    for (std::size_t i = 0; i < model.controls.size(); ++i) {
        const DialogControl& c = model.controls[i];
        const auto id = static_cast<INT_PTR>(kFirstControlId + i);
        HWND h = nullptr;
        switch (c.kind) {
            case DialogControl::Kind::Image:
                h = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 0, 0, 0, dlg,
                                    reinterpret_cast<HMENU>(id), inst, nullptr);
                break;
            case DialogControl::Kind::Label:
                h = CreateWindowExW(0, L"STATIC", Widen(c.text).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                    0, 0, 0, 0, dlg, reinterpret_cast<HMENU>(id), inst, nullptr);
                break;
            case DialogControl::Kind::Button: {
                const DWORD style =
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | (c.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
                h = CreateWindowExW(0, L"BUTTON", Widen(c.text).c_str(), style, 0, 0, 0, 0, dlg,
                                    reinterpret_cast<HMENU>(c.isDefault ? IDOK : id), inst, nullptr);
                if (c.isDefault || !focus) focus = h;
                break;
            }
            case DialogControl::Kind::Line:
                break;  // painted by the dialog itself
        }
        ctx.controls[i] = h;
    }
    LayOut(dlg, ctx);
    SendMessageW(dlg, DM_SETDEFID, IDOK, 0);
    if (focus) SetFocus(focus);
}

// Moved onto a monitor of another DPI (or its DPI changed): laid out again there.
void DpiChanged(HWND dlg, DialogContext& ctx, int dpi, const RECT& suggested) {
    ctx.dpi = dpi;
    const RECT r = FrameFor(dlg, ToPixels(ctx.model->clientWidth, dpi), ToPixels(ctx.model->clientHeight, dpi), dpi);
    SetWindowPos(dlg, nullptr, suggested.left, suggested.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut(dlg, ctx);
}

void PaintDialogLines(HWND dlg, const DialogContext& ctx) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dlg, &ps);
    for (const DialogControl& c : ctx.model->controls) {
        if (c.kind != DialogControl::Kind::Line) continue;
        const COLORREF colour = c.colour == kDefaultColour ? GetSysColor(COLOR_WINDOWTEXT) : ToColorRef(c.colour);
        const int width = MulDiv(c.lineWidthPixels < 1 ? 1 : c.lineWidthPixels, ctx.dpi, 96);
        HPEN pen = CreatePen(PS_SOLID, width < 1 ? 1 : width, colour);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, ToPixels(c.x, ctx.dpi), ToPixels(c.y, ctx.dpi), nullptr);
        LineTo(dc, ToPixels(c.x + c.width, ctx.dpi), ToPixels(c.y + c.height, ctx.dpi));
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
        case WM_DPICHANGED:
            if (!ctx) return FALSE;
            DpiChanged(dlg, *ctx, HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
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
                DrawSurface(di->hDC, di->rcItem, *ctx->model->controls[i].image, ctx->dpi);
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

// --- the question, where the system's message box cannot show its text ------------

struct Question {
    std::wstring text, title;
    std::vector<std::pair<int, std::wstring>> buttons;  // command id, caption
    bool cancellable = false;                           // Esc and the close box answer
    HFONT font = nullptr;
};

// The system's own caption of a message box button, in the system's language.
std::wstring ButtonCaption(int id, const wchar_t* fallback) {
    using GetStringFn = LPCWSTR(WINAPI*)(UINT);
    static const auto getString = reinterpret_cast<GetStringFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "MB_GetString")));
    if (getString)
        if (const LPCWSTR s = getString(static_cast<UINT>(id - 1)); s && *s) return s;
    return fallback;
}

SIZE TextSize(HDC dc, const std::wstring& text, int maxWidth) {
    RECT r{0, 0, maxWidth, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    return SIZE{r.right, r.bottom};
}

// Laid out as the system's box: the text, then the buttons centred under it, the
// first one the default and focused.
void InitQuestion(HWND dlg, Question& q) {
    SetWindowTextW(dlg, q.title.c_str());
    const int dpi = WindowDpi(dlg);
    LOGFONTW lf = MessageLogFont(dpi);
    std::wstring all = q.text;
    for (const auto& b : q.buttons) all += b.second;
    ForLanguage(lf, Language(), all);
    q.font = CreateFontIndirectW(&lf);
    const auto px = [dpi](int at96) { return MulDiv(at96, dpi, 96); };
    HDC dc = GetDC(dlg);
    HGDIOBJ old = SelectObject(dc, q.font);
    const SIZE text = TextSize(dc, q.text, px(480));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    int buttonWidth = px(75);
    for (const auto& b : q.buttons) {
        SIZE s{};
        GetTextExtentPoint32W(dc, b.second.c_str(), static_cast<int>(b.second.size()), &s);
        buttonWidth = std::max<int>(buttonWidth, s.cx + px(16));
    }
    SelectObject(dc, old);
    ReleaseDC(dlg, dc);
    const int margin = px(12), gap = px(8);
    const int buttonHeight = std::max<int>(px(23), tm.tmHeight + px(8));
    const int count = static_cast<int>(q.buttons.size());
    const int row = count * buttonWidth + (count - 1) * gap;
    const int width = std::max<int>(text.cx, row) + 2 * margin;
    const int height = margin + text.cy + 2 * margin + buttonHeight + margin;

    const HINSTANCE inst = GetModuleHandleW(nullptr);
    HWND label = CreateWindowExW(0, L"STATIC", q.text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, margin,
                                 margin, text.cx, text.cy, dlg, nullptr, inst, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(q.font), FALSE);
    HWND first = nullptr;
    int x = (width - row) / 2;
    for (const auto& [id, caption] : q.buttons) {
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (first ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON);
        HWND h = CreateWindowExW(0, L"BUTTON", caption.c_str(), style, x, height - margin - buttonHeight, buttonWidth,
                                 buttonHeight, dlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(q.font), FALSE);
        if (!first) first = h;
        x += buttonWidth + gap;
    }
    if (!q.cancellable) EnableMenuItem(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    const RECT r = FrameFor(dlg, width, height, dpi);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(dlg, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w,
                 h, SWP_NOACTIVATE);
    if (first) {
        SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(first)), 0);
        SetFocus(first);
    }
}

INT_PTR CALLBACK QuestionProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto* q = reinterpret_cast<Question*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dlg, DWLP_USER, lp);
            InitQuestion(dlg, *reinterpret_cast<Question*>(lp));
            return FALSE;  // the focus is set
        case WM_COMMAND:
            if (!q || HIWORD(wp) != BN_CLICKED) return FALSE;
            // Esc and the close box: the OK box's only answer; a Yes/No box takes neither.
            if (LOWORD(wp) == IDCANCEL) {
                if (q->cancellable) EndDialog(dlg, q->buttons.front().first);
                return TRUE;
            }
            EndDialog(dlg, LOWORD(wp));
            return TRUE;
        case WM_CLOSE:
            if (q && q->cancellable) EndDialog(dlg, q->buttons.front().first);
            return TRUE;
        default:
            return FALSE;
    }
}

// A button's caption in the question's own language, with its access key marked as
// the system marks Yes and No: "はい(Y)" becomes "はい(&Y)", "Yes" "&Yes"; OK has none.
std::wstring QuestionCaption(TextId id) {
    std::wstring caption = Widen(Text(id));
    if (id == TextId::Ok) return caption;
    const std::size_t n = caption.size();
    if (n >= 3 && caption[n - 3] == L'(' && caption[n - 1] == L')') return caption.insert(n - 2, L"&");
    if (caption.find(L'&') == std::wstring::npos) caption.insert(0, L"&");
    return caption;
}

// The system's message box draws in the message font: can that one show the text?
bool SystemBoxShows(const std::wstring& text) {
    if (!NeedsOwnFace(text)) return true;
    return detail::FaceCovers(MessageLogFont(96).lfFaceName, text);
}

}  // namespace

MessageAnswer Win32Platform::messageBox(const std::string& text, const std::string& title, MessageButtons buttons) {
    flush();
    // Topmost, or the always-on-top scene could cover the question it asks.
    UINT flags = MB_TOPMOST | MB_SETFOREGROUND;
    flags |= buttons == MessageButtons::YesNo ? (MB_YESNO | MB_DEFBUTTON1) : MB_OK;
    int answer = 0;
    Question q;
    q.text = Widen(text);
    q.title = Widen(title);
    // The buttons speak the question's language, which need not be the system's
    // (Wine's message box says "Yes" and "No" under a Japanese question).
    if (buttons == MessageButtons::YesNo)
        q.buttons = {{IDYES, QuestionCaption(TextId::Yes)}, {IDNO, QuestionCaption(TextId::No)}};
    else
        q.buttons = {{IDOK, QuestionCaption(TextId::Ok)}};
    q.cancellable = buttons == MessageButtons::Ok;
    std::wstring all = q.text;
    bool systemCaptions = true;
    for (const auto& [id, caption] : q.buttons) {
        all += caption;
        systemCaptions = systemCaptions && ButtonCaption(id, L"") == caption;
    }
    {
        ModalScope modal(windows_);
        if (systemCaptions && SystemBoxShows(all)) {
            answer = MessageBoxW(host_, q.text.c_str(), q.title.c_str(), flags);
        } else {
            // The same question in a box of our own, with a font that has the glyphs.
            alignas(DWORD) std::uint8_t buffer[sizeof(DLGTEMPLATE) + 3 * sizeof(WORD) + 8]{};
            auto* t = reinterpret_cast<DLGTEMPLATE*>(buffer);
            t->style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFOREGROUND;
            t->dwExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
            answer = static_cast<int>(
                DialogBoxIndirectParamW(instance_, t, host_, QuestionProc, reinterpret_cast<LPARAM>(&q)));
        }
    }
    if (q.font) DeleteObject(q.font);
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
    ctx.icon = icon_;
    {
        ModalScope modal(windows_);
        // Owned by the host window: no task bar button, and idle messages reach us.
        DialogBoxIndirectParamW(instance_, t, host_, DialogProc, reinterpret_cast<LPARAM>(&ctx));
    }
    for (HFONT f : ctx.fonts) DeleteObject(f);
}

}  // namespace pw::win32
