#pragma once
// Which installed face draws Japanese text. The system's UI fonts may have no
// Japanese glyphs (Wine's Tahoma, a Western Windows): every missing character then
// shows as the same empty box. Header-only, so that the tests' probe draws captions
// with exactly the face the program chose. Needs <windows.h> with UNICODE.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace pw::win32 {

// Text the system's Western faces cannot be trusted with: beyond Latin-1, which they
// all have. "1×" (U+00D7) must not turn a whole English menu into a wide Japanese face.
inline bool NeedsJapanese(const std::wstring& text) {
    for (wchar_t c : text)
        if (c > 0xFF) return true;
    return false;
}

namespace detail {

inline int CALLBACK TakeFace(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM out) {
    if (lf->lfFaceName[0] == L'@') return 1;  // the vertical variant of a face
    *reinterpret_cast<std::wstring*>(out) = lf->lfFaceName;
    return 0;
}

// An installed face with the Japanese character set: the named one, or (empty name) any.
inline std::wstring FindJapaneseFace(const std::wstring& name) {
    LOGFONTW lf{};
    lf.lfCharSet = SHIFTJIS_CHARSET;
    name.copy(lf.lfFaceName, LF_FACESIZE - 1);
    std::wstring found;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, TakeFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

}  // namespace detail

inline bool HasJapanese(const std::wstring& face) {
    return !face.empty() && !detail::FindJapaneseFace(face).empty();
}

// The face for Japanese text: `preferred` if it has the glyphs, else the system's
// Japanese UI faces, else any face with the Japanese character set ("" if none).
inline std::wstring JapaneseFace(const std::wstring& preferred) {
    if (HasJapanese(preferred)) return preferred;
    static const std::wstring fallback = [] {
        for (const wchar_t* face : {L"Yu Gothic UI", L"Meiryo UI", L"MS UI Gothic", L"MS PGothic"})
            if (HasJapanese(face)) return std::wstring(face);
        return detail::FindJapaneseFace(L"");
    }();
    return fallback;
}

// A font for `text` like `base`, on a face that has its glyphs; false if base serves.
inline bool ForJapanese(LOGFONTW& base, const std::wstring& text) {
    if (!NeedsJapanese(text) || HasJapanese(base.lfFaceName)) return false;
    const std::wstring face = JapaneseFace(L"");
    if (face.empty()) return false;
    std::fill(std::begin(base.lfFaceName), std::end(base.lfFaceName), L'\0');
    face.copy(base.lfFaceName, LF_FACESIZE - 1);
    base.lfCharSet = SHIFTJIS_CHARSET;
    return true;
}

// The menus' font for these captions: the system's, or one with Japanese glyphs.
inline LOGFONTW MenuLogFont(const std::wstring& captions, bool* replaced = nullptr) {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0);
    const bool r = ForJapanese(m.lfMenuFont, captions);
    if (replaced) *replaced = r;
    return m.lfMenuFont;
}

}  // namespace pw::win32
