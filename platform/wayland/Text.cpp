// Text for the menus and dialogs: the face fontconfig picks for the user's language
// (as the X11 backend's menus use), drawn by FreeType at device resolution.
#include <algorithm>
#include <cstdio>

#include "platform/common/Faces.h"
#include "platform/wayland/Backend.h"
#include "platform/wayland/Libraries.h"
#include "runtime/Texts.h"

namespace pw::wayland {

namespace {

// Decodes the UTF-8 character at i and moves i past it; i must be below s.size(). Each call takes
// at least one byte, so the loops that call it come to an end. A stray or cut-off sequence gives
// U+FFFD.
std::uint32_t NextCodepoint(const std::string& s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // Keeps the payload bits of the lead byte. For é (C3 A9) extra is 1, 0xC3 & 0x1F is 3, and 3
    // << 6 | 0x29 gives 0xE9.
    std::uint32_t cp = c & (0x3F >> extra);
    for (int n = 0; n < extra; ++n) {
        // The byte that does not fit is left unread, so the next call starts on it and a cut-off
        // sequence does not swallow the character after it.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

FT_Face AsFace(void* f) { return static_cast<FT_Face>(f); }

}  // namespace

// Any failure leaves face_ null; textWidth then answers 0 and draw does nothing.
Face::Face(double pixelSize, bool bold) {
    FT_Library library = nullptr;
    if (Fonts().FT_Init_FreeType(&library) != 0) return;
    library_ = library;
    Fonts().FcInit();
    const common::LanguageFaces faces = common::FacesFor(Language());
    FcPattern* pattern = Fonts().FcPatternCreate();
    for (const std::string& family : faces.families)
        Fonts().FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcLangSet* langs = Fonts().FcLangSetCreate();
    Fonts().FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(faces.lang.c_str()));
    Fonts().FcPatternAddLangSet(pattern, FC_LANG, langs);
    Fonts().FcLangSetDestroy(langs);
    Fonts().FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    Fonts().FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    Fonts().FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // fontconfig wants both substitutions before FcFontMatch: the first applies the
    // configuration's rules, the second fills in what is still unset.
    Fonts().FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    Fonts().FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = Fonts().FcFontMatch(nullptr, pattern, &result);
    Fonts().FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    FcChar8* family = nullptr;
    if (match && Fonts().FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        Fonts().FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (Fonts().FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
            family_ = reinterpret_cast<const char*>(family);
        FT_Face face = nullptr;
        if (Fonts().FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) == 0) {
            // Rounded to the nearest whole pixel, 13.6 to 14; a width of 0 means the same as the
            // height.
            Fonts().FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize + 0.5));
            face_ = face;
            // These metrics are in 64ths of a pixel and the descender is negative: 832 and -192
            // give an ascent of 13 and a height of 1024 >> 6 = 16.
            ascent_ = static_cast<int>(face->size->metrics.ascender >> 6);
            height_ = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        }
    }
    // file and family point into match, so it has to outlive their use above.
    if (match) Fonts().FcPatternDestroy(match);
    if (!face_) std::fprintf(stderr, "pinewick: no font found for the menus\n");
}

Face::~Face() {
    // The face goes before the library it was opened with.
    if (face_) Fonts().FT_Done_Face(AsFace(face_));
    if (library_) Fonts().FT_Done_FreeType(static_cast<FT_Library>(library_));
}

int Face::textWidth(const std::string& utf8) {
    if (!face_) return 0;
    int width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t cp = NextCodepoint(utf8, i);
        // A character that fails to load adds no width, and draw does not advance for it either,
        // so the two agree.
        if (Fonts().FT_Load_Char(AsFace(face_), cp, FT_LOAD_DEFAULT) == 0)
            width += static_cast<int>(AsFace(face_)->glyph->advance.x >> 6);
    }
    return width;
}

// x is the pen's start and baseline the row the letters stand on; stride counts pixels, not bytes.
// Whatever falls outside width and height is clipped pixel by pixel, so text may start left of the
// edge or run past it.
void Face::draw(std::uint32_t* out, int width, int height, std::size_t stride, int x, int baseline,
                const std::string& utf8, std::uint32_t rgb) {
    if (!face_) return;
    FT_Face face = AsFace(face_);
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t cp = NextCodepoint(utf8, i);
        if (Fonts().FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bitmap = g->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // bitmap_top is how far the glyph's first row lies above the baseline: with baseline
            // 20 and bitmap_top 9, row 0 lands on y 11.
            const int py = baseline - g->bitmap_top + static_cast<int>(row);
            if (py < 0 || py >= height) continue;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int px = x + g->bitmap_left + static_cast<int>(col);
                if (px < 0 || px >= width) continue;
                const unsigned a = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col];
                if (!a) continue;
                std::uint32_t& p = out[static_cast<std::size_t>(py) * stride + static_cast<std::size_t>(px)];
                auto mix = [&](int shift) {
                    const unsigned under = (p >> shift) & 0xFF, over = (rgb >> shift) & 0xFF;
                    // Blends by coverage: over 200 on under 100 with a = 51 gives (10200 + 20400)
                    // / 255 = 120. At 255 the text colour replaces what was there.
                    return ((over * a + under * (255 - a)) / 255) << shift;
                };
                p = 0xFF000000u | mix(16) | mix(8) | mix(0);
            }
        }
        x += static_cast<int>(g->advance.x >> 6);
    }
}

// Gathers bytes into a word and moves it to the line at each place where a break is allowed. A
// word keeps its trailing space, which counts towards the width too.
std::vector<std::string> WrapText(Face& face, const std::string& text, int maxWidth) {
    std::vector<std::string> lines;
    std::string line, word;
    auto flushWord = [&] {
        if (word.empty()) return;
        // A word wider than maxWidth still goes on a line of its own, unbroken: with an empty line
        // there is nothing to push first.
        if (!line.empty() && face.textWidth(line + word) > maxWidth) {
            lines.push_back(line);
            line.clear();
        }
        line += word;
        word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const std::uint32_t cp = NextCodepoint(text, i);
        if (cp == '\n') {
            flushWord();
            lines.push_back(line);
            line.clear();
            continue;
        }
        word += text.substr(start, i - start);
        // A break after a space, and between wide characters.
        if (cp == ' ' || cp >= 0x2E80) flushWord();
    }
    flushWord();
    // Empty text gives one empty line. A newline at the very end adds none: "a\n" is one line,
    // "a\n\nb" is three.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

void Canvas::fill(const Rect& r, std::uint32_t rgb) {
    // Clipped to the canvas first, so a rectangle partly outside never writes beyond a row or the
    // pixels.
    const Rect c = Intersect(r, Rect{0, 0, width, height});
    for (int y = c.top; y < c.bottom; ++y)
        std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width + c.left,
                  pixels.begin() + static_cast<std::ptrdiff_t>(y) * width + c.right, 0xFF000000u | rgb);
}

void Present(Impl& m, wl_surface* surface, BufferPair& pair, const Canvas& canvas, int scale) {
    ShmBuffer* buf = pair.take(m.shm, canvas.width, canvas.height);
    if (!buf) return;
    // Copies the canvas in one run, so its pixels must number width times height, with no padding
    // between rows.
    std::copy(canvas.pixels.begin(), canvas.pixels.end(), buf->pixels);
    wl_surface_set_buffer_scale(surface, scale);
    wl_surface_attach(surface, buf->buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, canvas.width, canvas.height);
    buf->busy = true;
    wl_surface_commit(surface);
}

}  // namespace pw::wayland
