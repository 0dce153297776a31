/*
 * Binds Xft and fontconfig at run time and builds text services on them: matched fonts, measuring,
 * drawing, colours and line wrapping. The library calls go through the table from Xft(), which is
 * filled on first use. A font request becomes a fontconfig pattern, then a match, then an open
 * font, which is checked against the characters it must show and swapped for a face of the user's
 * language if it falls short. Wrapping and coverage checks share one UTF-8 decoder. Fonts and
 * colours keep a reference to the X context and release their resources through it, so the context
 * must outlive them.
 */
#include "platform/x11/Text.h"

#include "platform/common/Faces.h"

#include "runtime/Texts.h"

#include <fontconfig/fontconfig.h>

#include <dlfcn.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pw::x11 {

namespace {

// Returns a handle that is never null: a failed open ends the process, so callers need no check.
void* OpenLibrary(const char* name) {
    // RTLD_NOW resolves the library's own undefined functions here, so a broken installation fails
    // with a message now, not at some later call.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message once read, so it is called a single time and the result kept.
        const char* why = dlerror();
        std::fprintf(stderr, "pinewick: cannot open %s, which the menus and dialogs need: %s\n", name, why ? why : "");
        std::exit(127);
    }
    return handle;
}

// F is deduced from the table field, so the untyped address from dlsym takes the signature the
// library's header declares. A missing symbol ends the process, which leaves no null entry for
// callers to test.
template <typename F>
void Bind(void* library, F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(library, name));
    if (!fn) {
        std::fprintf(stderr, "pinewick: the Xft or fontconfig library in use has no %s\n", name);
        std::exit(127);
    }
}

XftLibrary Load() {
    XftLibrary lib;
    void* xft = OpenLibrary("libXft.so.2");
    void* fc = OpenLibrary("libfontconfig.so.1");
// One list entry yields both the field and the symbol's name: XftFontClose becomes Bind(xft,
// lib.XftFontClose, "XftFontClose"). A function added to the header's lists is therefore declared
// and bound together.
#define PW_XFT_BIND(name) Bind(xft, lib.name, #name);
#define PW_FC_BIND(name) Bind(fc, lib.name, #name);
    PW_XFT_FUNCTIONS(PW_XFT_BIND)
    PW_FC_FUNCTIONS(PW_FC_BIND)
#undef PW_XFT_BIND
#undef PW_FC_BIND
    return lib;  // the libraries stay open for the rest of the run
}

// Returns null when nothing matches or the match cannot be opened. The result is only the nearest
// face: families, language and characters are wishes that fontconfig weighs, so callers check
// coverage themselves.
XftFont* OpenMatch(const XContext& x, const FontRequest& request, bool langOnly, bool withNeeds = false) {
    FcPattern* pattern = Xft().FcPatternCreate();
    if (!langOnly) {
        // Families are added in order of preference, which fontconfig respects when it ranks
        // candidates.
        for (const std::string& family : request.families) {
            Xft().FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        }
    }
    Xft().FcPatternAddDouble(pattern, FC_PIXEL_SIZE, request.pixelSize);
    Xft().FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    // The japanese flag outranks request.lang, and a search by language alone with no language
    // given falls back to Japanese.
    if (request.japanese || (langOnly && request.lang.empty())) {
        Xft().FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    } else if (!request.lang.empty()) {
        Xft().FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(request.lang.c_str()));
    }
    if (withNeeds && !request.needs.empty()) {
        FcCharSet* needs = Xft().FcCharSetCreate();
        for (std::uint32_t cp : request.needs) Xft().FcCharSetAddChar(needs, cp);
        Xft().FcPatternAddCharSet(pattern, FC_CHARSET, needs);
        // The pattern holds its own reference to the set, so ours is dropped here.
        Xft().FcCharSetDestroy(needs);
    }
    FcResult result;
    FcPattern* match = Xft().XftFontMatch(x.dpy, x.screen, pattern, &result);
    // The match is a separate pattern, so the query can go before the result is looked at.
    Xft().FcPatternDestroy(pattern);
    if (!match) return nullptr;
    int weight = FC_WEIGHT_REGULAR;
    // The weight is that of the face found, not the one asked for. A face that reports no weight
    // is left as it is.
    if (request.bold && Xft().FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        weight < FC_WEIGHT_DEMIBOLD) {
        // NOTE(x11): the nearest face has no bold (IPA Mincho); let FreeType embolden it.
        Xft().FcPatternDel(match, FC_EMBOLDEN);
        // The old value had to be deleted first: adding appends to the property's values, and
        // readers take the first.
        Xft().FcPatternAddBool(match, FC_EMBOLDEN, FcTrue);
    }
    return Xft().XftFontOpenPattern(x.dpy, match);  // takes the pattern
}

// The characters beyond ASCII of every text the windows show in the user's language.
const std::vector<std::uint32_t>& LanguageNeeds() {
    // The list is cached for one language and rebuilt on the first call after Language() changes.
    // The returned reference is to this static, so its contents change with that rebuild.
    static std::string code;
    static std::vector<std::uint32_t> needs;
    if (code != Language()) {
        code = Language();
        std::string all;
        // The loop stops before HelpUsage, so that text and any id after it add no required
        // characters.
        for (int id = 0; id < static_cast<int>(TextId::HelpUsage); ++id) all += Text(static_cast<TextId>(id));
        needs = CodepointsOf(all);
    }
    return needs;
}

// An empty list counts as covered, so a request without needs keeps its first match.
bool CoversAll(const XContext& x, XftFont* font, const std::vector<std::uint32_t>& needs) {
    for (std::uint32_t cp : needs) {
        if (!Xft().XftCharExists(x.dpy, font, cp)) return false;
    }
    return true;
}

// The name belongs to the font's pattern, so it is copied out before the font can be closed. A
// null font or a face without a family gives an empty string.
std::string FamilyOf(XftFont* font) {
    FcChar8* family = nullptr;
    if (font && Xft().FcPatternGetString(font->pattern, FC_FAMILY, 0, &family) == FcResultMatch) {
        return reinterpret_cast<const char*>(family);
    }
    return {};
}

}  // namespace

const XftLibrary& Xft() {
    // The static's initialiser runs Load once, on the first call; later calls just return the
    // filled table.
    static const XftLibrary lib = Load();
    return lib;
}

// Keeps the order of first appearance: "aéé" gives the single entry 0xE9. The search is linear,
// which suits the small sets of distinct characters in interface texts.
std::vector<std::uint32_t> CodepointsOf(const std::string& utf8) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t cp = NextCodepoint(utf8, i);
        if (cp >= 0x80 && std::find(out.begin(), out.end(), cp) == out.end()) out.push_back(cp);
    }
    return out;
}

// Requires i < s.size(). It moves i forward by at least one byte on every path, which is what ends
// the loops that call it. For "é" (C3 A9) the lead byte gives 0x03 and one more byte to read, then
// (0x03 << 6) | 0x29 = 0xE9, and i advances by 2.
std::uint32_t NextCodepoint(const std::string& s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    int extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
        ++i;
        return c;
    }
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        // A stray continuation byte or an impossible lead byte is skipped alone, so decoding
        // resumes at the next byte.
        ++i;
        return 0xFFFD;
    }
    // The sequence runs past the end of the text: the whole remainder is consumed as one
    // replacement character.
    if (i + extra >= s.size()) {
        i = s.size();
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Stops on the offending byte without consuming it, since it may start a valid
            // character of its own.
            i += k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return cp;
}

Font::Font(const XContext& x, const FontRequest& request) : x_(x) {
    // The first try leaves the needed characters out of the query, so the requested families
    // decide; only a face that lacks some leads to the second query.
    font_ = OpenMatch(x, request, false);
    const std::vector<std::uint32_t>& needs = request.needs;
    if (font_ && !CoversAll(x, font_, needs)) {
        // The face asked for cannot write the user's language: one that can, at the same size.
        FontRequest again = request;
        const common::LanguageFaces faces = common::FacesFor(Language());
        again.families = faces.families;
        // Cleared because the flag would force "ja" over the language set on the next line.
        again.japanese = false;
        again.lang = faces.lang;
        again.needs = needs;
        XftFont* better = OpenMatch(x, again, false, true);
        // Putting the characters in the query does not guarantee them, so the second face is
        // checked too. Exactly one of the two fonts is kept and the other closed; if neither
        // covers everything, the face first asked for stays.
        if (better && CoversAll(x, better, needs)) {
            Xft().XftFontClose(x.dpy, font_);
            font_ = better;
        } else if (better) {
            Xft().XftFontClose(x.dpy, better);
        }
    }
    // Last resorts when no match could be opened; coverage is not checked for these.
    if (!font_) font_ = Xft().XftFontOpenName(x.dpy, x.screen, "sans");
    if (!font_) font_ = Xft().XftFontOpenName(x.dpy, x.screen, "fixed");
    family_ = FamilyOf(font_);
}

Font::~Font() {
    if (font_) Xft().XftFontClose(x_.dpy, font_);
}

int Font::textWidth(const std::string& utf8) const {
    if (utf8.empty()) return 0;
    XGlyphInfo info;
    Xft().XftTextExtentsUtf8(x_.dpy, font_, reinterpret_cast<const FcChar8*>(utf8.data()),
                             static_cast<int>(utf8.size()), &info);
    // The advance, not the width of the ink: it includes trailing spaces and says where following
    // text would start.
    return info.xOff;
}

int Font::inkAbove(const std::string& utf8) const {
    if (utf8.empty()) return 0;
    XGlyphInfo info;
    Xft().XftTextExtentsUtf8(x_.dpy, font_, reinterpret_cast<const FcChar8*>(utf8.data()),
                             static_cast<int>(utf8.size()), &info);
    return info.y;  // the ink box's top lies y above the origin
}

int Font::inkBelow(const std::string& utf8) const {
    if (utf8.empty()) return 0;
    XGlyphInfo info;
    Xft().XftTextExtentsUtf8(x_.dpy, font_, reinterpret_cast<const FcChar8*>(utf8.data()),
                             static_cast<int>(utf8.size()), &info);
    // Ink 12 pixels high whose top is 9 above the baseline reaches 3 below it. The result is
    // negative for ink wholly above the baseline, such as a quotation mark: height 3 and y 9 give
    // -6.
    return info.height - info.y;
}

bool Font::covers(std::uint32_t codepoint) const { return Xft().XftCharExists(x_.dpy, font_, codepoint); }

void Font::draw(XftDraw* draw, const XftColor* colour, int x, int baseline, const std::string& utf8) const {
    if (utf8.empty()) return;
    Xft().XftDrawStringUtf8(draw, colour, font_, x, baseline, reinterpret_cast<const FcChar8*>(utf8.data()),
                            static_cast<int>(utf8.size()));
}

std::unique_ptr<Font> OpenUiFont(const XContext& x, double points) {
    const common::LanguageFaces faces = common::FacesFor(Language());
    FontRequest request;
    request.families = faces.families;
    // A point is 1/72 inch, so 9 points at 96 dpi are 12 pixels.
    request.pixelSize = points * x.dpi / 72.0;
    request.japanese = faces.lang == "ja";
    request.lang = faces.lang;
    request.needs = LanguageNeeds();
    auto font = std::make_unique<Font>(x, request);
    // For Japanese, one katakana and one kanji stand in for the script; other languages are tested
    // against every character their texts use.
    constexpr std::uint32_t kKatakanaTsu = 0x30C4, kKanjiShu = 0x7A2E;
    if (request.japanese && font->covers(kKatakanaTsu) && font->covers(kKanjiShu)) return font;
    if (!request.japanese && CoversAll(x, font->xft(), LanguageNeeds())) return font;
    // NOTE(x11): none of the faces we know is installed; ask fontconfig for any face of the language.
    FontRequest anyFace = request;
    // With no families named, the language and size steer the match. The needs stay in the
    // request, so the constructor can still make its own second attempt.
    anyFace.families.clear();
    auto fallback = std::make_unique<Font>(x, anyFace);
    // The Japanese test is looser here: katakana alone is enough to prefer this face over the
    // first one.
    if (request.japanese ? fallback->covers(kKatakanaTsu) : CoversAll(x, fallback->xft(), LanguageNeeds())) {
        return fallback;
    }
    // Static, so the warning appears once per run however many fonts are opened. The first font is
    // still returned, so callers get a usable object.
    static bool warned = false;
    if (!warned) {
        warned = true;
        std::fprintf(stderr,
                     "pinewick: no font with the glyphs of the menus' language found (using \"%s\"); the menus "
                     "will show boxes. Install %s.\n",
                     font->family().c_str(),
                     request.japanese ? "fonts-ipafont-gothic or fonts-noto-cjk"
                     : faces.lang == "zh-cn" || faces.lang == "zh-tw" || faces.lang == "ko"
                         ? "fonts-noto-cjk or fonts-wqy-microhei"
                         : "fonts-dejavu-core");
    }
    return font;
}

std::vector<std::string> FamiliesForFace(const std::string& face, bool japanese) {
    struct Alias {
        const char* windowsName;
        std::vector<std::string> families;
    };
    // Windows faces and their nearest free counterparts (metric-compatible where one exists).
    static const std::vector<Alias> kAliases = {
        {"ＭＳ Ｐ明朝", {"IPAPMincho", "IPAMincho", "Noto Serif CJK JP", "serif"}},
        {"MS PMincho", {"IPAPMincho", "IPAMincho", "Noto Serif CJK JP", "serif"}},
        {"ＭＳ 明朝", {"IPAMincho", "IPAPMincho", "Noto Serif CJK JP", "serif"}},
        {"MS Mincho", {"IPAMincho", "IPAPMincho", "Noto Serif CJK JP", "serif"}},
        {"ＭＳ Ｐゴシック", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "sans-serif"}},
        {"MS PGothic", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "sans-serif"}},
        {"ＭＳ ゴシック", {"IPAGothic", "IPAPGothic", "Noto Sans CJK JP", "sans-serif"}},
        {"MS Gothic", {"IPAGothic", "IPAPGothic", "Noto Sans CJK JP", "sans-serif"}},
        {"MS UI Gothic", {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "sans-serif"}},
        {"Times New Roman", {"Liberation Serif", "Tinos", "Nimbus Roman", "DejaVu Serif", "serif"}},
        {"Arial", {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans", "sans-serif"}},
        {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans", "sans-serif"}},
        {"Courier New", {"Liberation Mono", "Cousine", "DejaVu Sans Mono", "monospace"}},
    };
    std::vector<std::string> families;
    // The japanese argument plays no part here; the user's language decides.
    if (face.empty()) {
        // No face named: the dialog font of a Japanese desktop, whose Latin letters are
        // narrow; on another language's desktop, that language's own face.
        if (Language() != "ja" && Language() != "en") return common::FacesFor(Language()).families;
        return {"IPAPGothic", "Noto Sans CJK JP", "sans-serif"};
    }
    // The exact name goes first, so the real face wins where it is installed.
    families.push_back(face);
    for (const Alias& alias : kAliases) {
        // The comparison is exact, including case and full-width letters. "Arial" yields Arial,
        // Liberation Sans, Arimo, Nimbus Sans, DejaVu Sans, sans-serif, while "arial" gets only
        // itself and the generic endings below.
        if (face == alias.windowsName) {
            families.insert(families.end(), alias.families.begin(), alias.families.end());
            return families;
        }
    }
    if (japanese) {
        families.insert(families.end(), {"IPAPGothic", "Noto Sans CJK JP", "sans-serif"});
    } else {
        families.push_back("sans-serif");
    }
    return families;
}

// Takes 0xRRGGBB and ignores the top byte. Multiplying by 0x101 repeats a byte in both halves of
// the 16-bit channel, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080; a plain shift would leave
// full white short of the maximum.
Colour::Colour(const XContext& x, std::uint32_t rgb) : x_(x) {
    XRenderColor value;
    value.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    value.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    value.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    value.alpha = 0xFFFF;
    Xft().XftColorAllocValue(x.dpy, x.visual, x.colormap, &value, &colour_);
}

Colour::~Colour() { Xft().XftColorFree(x_.dpy, x_.visual, x_.colormap, &colour_); }

std::vector<std::string> WrapText(const Font& font, const std::string& text, int maxWidth) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= lets an empty text give one empty line, and a text ending in '\n' a final empty one.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        // Greedy fill; `lastBreak` is the byte offset after the last break opportunity.
        while (font.textWidth(paragraph) > maxWidth && !paragraph.empty()) {
            // Offsets are in bytes but move by whole characters, so a cut never splits a UTF-8
            // sequence.
            std::size_t i = 0, lastBreak = 0, fitEnd = 0;
            std::uint32_t prev = 0;
            while (i < paragraph.size()) {
                const std::size_t at = i;
                const std::uint32_t cp = NextCodepoint(paragraph, i);
                // Set before the width test, so a break just ahead of the character that overflows
                // still counts. With room for four equal characters, "ab cd" records 3 at 'c' and
                // overflows at 'd'; the cut at 3 gives "ab", and "cd" remains.
                if (at > 0 && (prev == ' ' || cp >= 0x2E80 || prev >= 0x2E80)) lastBreak = at;
                // Measures the whole prefix again instead of adding up characters, so the test
                // agrees with the width textWidth reports for that string.
                if (font.textWidth(paragraph.substr(0, i)) > maxWidth) break;
                fitEnd = i;
                prev = cp;
            }
            std::size_t cut = lastBreak > 0 ? lastBreak : fitEnd;
            // Here i lies just past the first character, so the paragraph shrinks on every round
            // and the loop ends even for a tiny maxWidth.
            if (cut == 0) cut = i;  // not even one character fits: take it anyway
            std::string line = paragraph.substr(0, cut);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
            paragraph.erase(0, cut);
            while (!paragraph.empty() && paragraph.front() == ' ') paragraph.erase(0, 1);
        }
        // What remains fits as it is; a blank line in the text arrives here empty and is kept.
        lines.push_back(paragraph);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace pw::x11
