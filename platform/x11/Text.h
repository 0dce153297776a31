#pragma once
// Text for the menus and dialogs: Xft fonts found through fontconfig, colours, and
// line wrapping. Internal to platform/x11.
#include "platform/x11/Context.h"

#include <X11/Xft/Xft.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pw::x11 {

// Xft and fontconfig, opened when a menu or dialog first needs text: at rest the
// program has neither mapped (a megabyte of pages and half a millisecond at start
// that only a menu or dialog uses). Ends the program with a line on stderr when the
// libraries cannot be opened.
#define PW_XFT_FUNCTIONS(X)                                                                                         \
    X(XftCharExists)                                                                                                \
    X(XftColorAllocValue)                                                                                           \
    X(XftColorFree) X(XftDrawCreate) X(XftDrawDestroy) X(XftDrawRect) X(XftDrawSetClip) X(XftDrawSetClipRectangles) \
        X(XftDrawStringUtf8) X(XftFontClose) X(XftFontMatch) X(XftFontOpenName) X(XftFontOpenPattern)               \
            X(XftTextExtentsUtf8)
#define PW_FC_FUNCTIONS(X)                                                                                      \
    X(FcCharSetAddChar)                                                                                         \
    X(FcCharSetCreate)                                                                                          \
    X(FcCharSetDestroy) X(FcPatternAddBool) X(FcPatternAddCharSet) X(FcPatternAddDouble) X(FcPatternAddInteger) \
        X(FcPatternAddString) X(FcPatternCreate) X(FcPatternDel) X(FcPatternDestroy) X(FcPatternGetInteger)     \
            X(FcPatternGetString)
struct XftLibrary {
#define PW_XFT_POINTER(name) decltype(&::name) name = nullptr;
    PW_XFT_FUNCTIONS(PW_XFT_POINTER)
    PW_FC_FUNCTIONS(PW_XFT_POINTER)
#undef PW_XFT_POINTER
};
const XftLibrary& Xft();

struct FontRequest {
    std::vector<std::string> families;  // in order of preference
    double pixelSize = 13.0;
    bool bold = false;
    bool japanese = false;  // prefer faces that cover Japanese
    std::string lang;       // else prefer faces for this fontconfig language ("ko", "zh-tw")
    // Characters the font must have: when the faces asked for lack one, a face of the
    // user's language that has them all is taken instead.
    std::vector<std::uint32_t> needs;
};

class Font {
public:
    Font(const XContext& x, const FontRequest& request);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    XftFont* xft() const { return font_; }
    int ascent() const { return font_->ascent; }
    int descent() const { return font_->descent; }
    int height() const { return font_->ascent + font_->descent; }
    int textWidth(const std::string& utf8) const;
    // How far the text's ink reaches above and below its baseline, in pixels.
    int inkAbove(const std::string& utf8) const;
    int inkBelow(const std::string& utf8) const;
    bool covers(std::uint32_t codepoint) const;
    void draw(XftDraw* draw, const XftColor* colour, int x, int baseline, const std::string& utf8) const;
    const std::string& family() const { return family_; }

private:
    const XContext& x_;
    XftFont* font_ = nullptr;
    std::string family_;
};

// The face of the menus, buttons and message boxes: for Japanese and English one that
// has Japanese glyphs (Noto Sans CJK JP or IPA Gothic), for the other languages one
// made for their script (Hangul, simplified or traditional Han, Latin and Cyrillic);
// else whatever fontconfig knows for the language, else its default sans face with a
// warning on stderr.
std::unique_ptr<Font> OpenUiFont(const XContext& x, double points);

// fontconfig families to ask for a face named as on Windows, the name itself first:
// "ＭＳ Ｐ明朝" finds IPA P Mincho, "Times New Roman" Liberation Serif and so on.
std::vector<std::string> FamiliesForFace(const std::string& face, bool japanese);

class Colour {
public:
    Colour(const XContext& x, std::uint32_t rgb);
    ~Colour();
    Colour(const Colour&) = delete;
    Colour& operator=(const Colour&) = delete;
    const XftColor* xft() const { return &colour_; }
    unsigned long pixel() const { return colour_.pixel; }

private:
    const XContext& x_;
    XftColor colour_{};
};

// Lines of `text` no wider than maxWidth: breaks at '\n', after spaces and between
// Japanese characters; a word wider than the line is broken anywhere.
std::vector<std::string> WrapText(const Font& font, const std::string& text, int maxWidth);

// The distinct characters beyond ASCII of a UTF-8 text.
std::vector<std::uint32_t> CodepointsOf(const std::string& utf8);

// Next code point of a UTF-8 text at byte i (advanced); malformed bytes read as U+FFFD.
std::uint32_t NextCodepoint(const std::string& s, std::size_t& i);

}  // namespace pw::x11
