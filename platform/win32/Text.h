#pragma once
// Which installed face draws a language's text. The system's UI font may lack the
// script (Wine's Tahoma has no CJK, a Western Windows' Segoe UI no Hangul): every
// missing character then shows as the same empty box. Header-only, so that the
// tests' probe draws captions with exactly the face the program chose. Needs
// <windows.h> with UNICODE.
#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace pw::win32 {

// Text the system's Western faces cannot be trusted with: beyond Latin-1, which they
// all have. "1×" (U+00D7) must not turn a whole English menu into another face.
inline bool NeedsOwnFace(const std::wstring& text) {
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

// An installed face with that character set: the named one, or (empty name) any.
inline std::wstring FindFace(const std::wstring& name, BYTE charset) {
    LOGFONTW lf{};
    lf.lfCharSet = charset;
    name.copy(lf.lfFaceName, LF_FACESIZE - 1);
    std::wstring found;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &lf, TakeFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// Whether the face itself (not a face the mapper puts in its place, nor one linked
// to it) has a glyph for every character of the text.
inline bool FaceCovers(const std::wstring& face, const std::wstring& text) {
    if (face.empty() || FindFace(face, DEFAULT_CHARSET).empty()) return false;
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfCharSet = DEFAULT_CHARSET;
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<WORD> glyphs(text.size() + 1);
    const DWORD n =
        GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    bool all = n == text.size();
    for (std::size_t i = 0; all && i < text.size(); ++i)
        if (text[i] >= 0x20 && glyphs[i] == 0xFFFF) all = false;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return all;
}

}  // namespace detail

// The faces that write a language (by its table's code) as its readers expect, best
// first: Windows' own, then those a Wine prefix finds on its host. Chinese and Korean
// readers want their own forms of the characters they share with Japanese.
inline std::vector<std::wstring> FacesFor(const std::string& code) {
    if (code == "ja" || code.empty())
        return {L"Yu Gothic UI", L"Meiryo UI", L"MS UI Gothic", L"MS PGothic", L"IPAPGothic", L"Noto Sans CJK JP"};
    if (code == "ko")
        return {L"Malgun Gothic", L"Gulim", L"Dotum", L"Noto Sans CJK KR", L"NanumGothic", L"WenQuanYi Micro Hei"};
    if (code == "zh-CN")
        return {L"Microsoft YaHei UI", L"Microsoft YaHei", L"SimSun", L"Noto Sans CJK SC", L"WenQuanYi Micro Hei"};
    if (code == "zh-TW")
        return {L"Microsoft JhengHei UI", L"Microsoft JhengHei", L"PMingLiU", L"Noto Sans CJK TC",
                L"WenQuanYi Micro Hei"};
    return {L"Segoe UI", L"Tahoma", L"Arial", L"DejaVu Sans", L"Liberation Sans"};
}

// The character set GDI knows the language's faces by (Japanese faces keep theirs).
inline BYTE CharsetFor(const std::string& code) { return code == "ja" ? SHIFTJIS_CHARSET : DEFAULT_CHARSET; }

// The face for `text` in the language `code`: `preferred` if it has every glyph, else
// the first of the language's faces that does, else any face that does, else for
// Japanese any face with its character set; "" when none is known to serve.
inline std::wstring FaceFor(const std::string& code, const std::wstring& text, const std::wstring& preferred = L"") {
    if (detail::FaceCovers(preferred, text)) return preferred;
    // Enumerating and measuring faces is slow: once per language and text.
    static std::map<std::pair<std::string, std::wstring>, std::wstring> chosen;
    const auto key = std::make_pair(code, text);
    if (const auto it = chosen.find(key); it != chosen.end()) return it->second;
    std::wstring face;
    for (const std::wstring& f : FacesFor(code))
        if (detail::FaceCovers(f, text)) {
            face = f;
            break;
        }
    for (const char* other : {"ja", "zh-CN", "zh-TW", "ko", "en"})
        for (const std::wstring& f : FacesFor(other))
            if (face.empty() && detail::FaceCovers(f, text)) face = f;
    if (face.empty() && code == "ja") face = detail::FindFace(L"", SHIFTJIS_CHARSET);
    chosen.emplace(key, face);
    return face;
}

// A font for `text` like `base`, on a face that has its glyphs; false if base serves
// (or no installed face does better).
inline bool ForLanguage(LOGFONTW& base, const std::string& code, const std::wstring& text) {
    if (!NeedsOwnFace(text) || detail::FaceCovers(base.lfFaceName, text)) return false;
    const std::wstring face = FaceFor(code, text);
    if (face.empty()) return false;
    std::fill(std::begin(base.lfFaceName), std::end(base.lfFaceName), L'\0');
    face.copy(base.lfFaceName, LF_FACESIZE - 1);
    base.lfCharSet = CharsetFor(code);
    return true;
}

// The menus' font for these captions in that language: the system's, or one with
// their glyphs.
inline LOGFONTW MenuLogFont(const std::string& code, const std::wstring& captions, bool* replaced = nullptr) {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0);
    const bool r = ForLanguage(m.lfMenuFont, code, captions);
    if (replaced) *replaced = r;
    return m.lfMenuFont;
}

}  // namespace pw::win32
