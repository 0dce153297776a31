// Fonts and the user's language: the fonts the dialogs and the question are made with,
// on a face with the glyphs of the text they show (Text.h chooses it), and the display
// languages the user picked.
#include "platform/win32/Backend.h"

#include <cmath>

#include "platform/win32/Text.h"
#include "runtime/Texts.h"

namespace pw::win32 {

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

LOGFONTW MessageLogFont(int dpi) {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0);
    HDC screen = GetDC(nullptr);
    const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    m.lfMessageFont.lfHeight = MulDiv(m.lfMessageFont.lfHeight, dpi, systemDpi > 0 ? systemDpi : 96);
    return m.lfMessageFont;
}

HFONT ControlFont(const DialogControl& c, int dpi) {
    LOGFONTW lf{};
    if (c.fontName.empty() && c.kind == DialogControl::Kind::Button) {
        // The system's dialog font, made for the DPI the dialog is shown at.
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
        HDC screen = GetDC(nullptr);
        const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        lf.lfHeight = MulDiv(lf.lfHeight, dpi, systemDpi > 0 ? systemDpi : 96);
        return CreateFontIndirectW(&lf);
    }
    lf.lfHeight = -static_cast<LONG>(std::lround(c.fontPoints * dpi / 72.0));
    lf.lfWeight = c.bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = c.japaneseCharset ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // No face: the dialog font the system uses ("MS Shell Dlg"). The font mapper
    // picks the nearest installed face when the named one is missing.
    std::wstring face = c.fontName.empty() ? std::wstring(L"MS Shell Dlg") : Widen(c.fontName);
    // The text in the named face if it has the glyphs, else in one of the language's that does.
    const std::wstring text = Widen(c.text);
    if (NeedsOwnFace(text)) {
        const std::wstring own = FaceFor(Language(), text, face);
        if (!own.empty() && own != face) {
            face = own;
            lf.lfCharSet = CharsetFor(Language());
        }
    }
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

}  // namespace pw::win32
