/*
 * Parses the bytes of a profile file into a table of its non-blank lines, answers lookups by
 * section and key, and edits single keys while leaving the other bytes as they were. parse() fixes
 * encoding, line break and readable part, then links the lines by index in file order. Lookups
 * interpret a line's text afresh through Interpret(), and an index of section headers is built on
 * first need. set() appends new bytes and repoints or relinks lines; serialize() follows the links
 * to write the result. Positions are 32-bit offsets, since the buffers they refer to may grow and
 * move.
 */
#include "runtime/IniDocument.h"

#include <algorithm>
#include <limits>

namespace pw::ini {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kBufferChars = IniDocument::kValueChars + 1;

// Wider than spaces and tabs: line breaks and the control character 0x1A count too. No byte from
// 0x80 up matches, so trimming UTF-8 text never cuts into a multi-byte sequence.
bool IsBlank(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == 0x20; }
bool IsBreak(std::uint32_t c) { return c == '\n' || c == '\r'; }

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
}
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}
std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string_view UntilNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// A name passed to the profile functions is a C string, trimmed before use.
std::string_view QueryName(std::string_view s) { return Trim(UntilNul(s)); }

// Folds ASCII letters only and ignores the locale; other letters have to match byte for byte.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The query must come already cut at a NUL and trimmed, as QueryName() does; only the stored name
// is cut here. Comparing sizes first is enough because folding never changes a length.
bool SameName(std::string_view stored, std::string_view query) {
    stored = UntilNul(stored);
    if (stored.size() != query.size()) return false;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (AsciiLower(stored[i]) != AsciiLower(query[i])) return false;
    }
    return true;
}

bool HasLineBreakOrNul(std::string_view s) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL in the set of characters; as a plain C string the set would end
    // before it.
    return s.find_first_of("\r\n\0"sv) != std::string_view::npos;
}

// What a non-blank line says.
struct Meaning {
    bool section = false;
    std::string_view name;
    bool hasValue = false;
    std::string_view value;
};

// The views in the result point into the given text, so they last only until the buffer behind it
// grows. Comment lines get no special case: "; a=1" reads as the name "; a" with the value "1".
Meaning Interpret(std::string_view text) {
    const std::string_view body = Trim(text);
    Meaning m;
    if (!body.empty() && body.front() == '[') {
        // The last ']' closes the name, so "[a]b]" names the section "a]b", and text after that
        // bracket is ignored. Without any ']' the line falls through and is read as a key line:
        // "[a=1" is the name "[a" with the value "1".
        const std::size_t close = body.rfind(']');
        if (close != std::string_view::npos) {
            m.section = true;
            m.name = Trim(body.substr(1, close - 1));
            return m;
        }
    }
    // The first '=' divides the line: "a = b = c" gives the name "a" and the value "b = c". A line
    // without one is all name, and hasValue tells it apart from "a=", whose value is empty.
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos) {
        m.name = body;
        return m;
    }
    m.name = TrimRight(body.substr(0, eq));
    m.hasValue = true;
    m.value = TrimLeft(body.substr(eq + 1));
    return m;
}

// --- UTF-16 and UTF-8 ----------------------------------------------------------
// Text is kept as UTF-8; a UTF-16 unit without its pair is kept as its own three-byte
// sequence (WTF-8), so that any UTF-16 text survives the round trip.

void AppendCodePoint(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUnits(std::string& out, const std::u16string& units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        // A high surrogate followed by a low one makes a single code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The bound on i + 1 keeps a high surrogate at
        // the end of the text from reading past it; it is then written alone.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendCodePoint(out, u);
        }
    }
}

// UTF-8 (or WTF-8) to UTF-16; a byte that starts no valid sequence becomes U+FFFD,
// as MultiByteToWideChar makes it.
std::u16string ToUnits(std::string_view s) {
    std::u16string out;
    // Enough for any input, because no sequence yields more units than it has bytes: four bytes
    // give two units, shorter ones give one.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // These defaults stand when no branch below accepts the sequence, so a bad byte costs one
        // U+FFFD and decoding resumes at the very next byte. E2 82 followed by 'a' gives two
        // U+FFFD and then 'a'.
        std::uint32_t c = 0xFFFD;
        std::size_t len = 1;
        const auto cont = [&](std::size_t k) {
            return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        };
        const auto bits = [&](std::size_t k) { return static_cast<std::uint32_t>(s[i + k]) & 0x3F; };
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b < 0xE0 && cont(1)) {
            c = ((b & 0x1Fu) << 6) | bits(1);
            len = 2;
        } else if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
            const std::uint32_t v = ((b & 0x0Fu) << 12) | (bits(1) << 6) | bits(2);
            // Surrogate values D800 to DFFF pass on purpose: this is how a lone UTF-16 unit kept
            // by AppendUnits() finds its way back.
            if (v >= 0x800) {
                c = v;
                len = 3;
            }
        } else if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
            const std::uint32_t v = ((b & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
            if (v >= 0x10000 && v < 0x110000) {
                c = v;
                len = 4;
            }
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

std::string FromUnits(const std::u16string& units) {
    std::string out;
    AppendUnits(out, units);
    return out;
}

// What a profile read with the program's buffer gives for a stored value: up to the
// first NUL, without matching quotes around it, at most 510 characters. Like the
// profile functions, a quoted value of exactly 511 characters after its opening
// quote loses its last kept character too.
template <class Text>
Text ProfileCopy(Text v) {
    using Char = typename Text::value_type;
    bool quoted = false;
    // The size test keeps a lone quote character from being taken for both the opening and the
    // closing one. Only the opening quote is removed here; the closing one is still at the end of
    // v.
    if (v.size() >= 2 && (v[0] == Char('"') || v[0] == Char('\'')) && v.back() == v[0]) {
        quoted = true;
        v.erase(0, 1);
    }
    Text copy = v.substr(0, std::min(v.size(), kBufferChars - 1));
    // For a value that fits, the character dropped is the closing quote: "ab" in quotes is ab"
    // after the erase and ab after this. When v is longer than kBufferChars, the cut above has
    // already removed the quote, so nothing more is taken.
    if (quoted && kBufferChars >= v.size() && !copy.empty()) copy.pop_back();
    return copy;
}

}  // namespace

// --- parsing --------------------------------------------------------------------

IniDocument::IniDocument(LineBreak newFileBreak) : break_(newFileBreak) {}

IniDocument IniDocument::parse(std::string input, LineBreak newFileBreak) {
    IniDocument d(newFileBreak);
    d.raw_ = std::move(input);
    const std::string& bytes = d.raw_;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= kUtf8Bom.size() && std::string_view(bytes).substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        d.encoding_ = TextEncoding::kUtf8Bom;
        d.bomLen_ = 3;
    } else if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        d.encoding_ = TextEncoding::kUtf16Le;
        d.bomLen_ = 2;
    } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        d.encoding_ = TextEncoding::kUtf16Be;
        d.bomLen_ = 2;
    }
    const bool wide = d.sixteenBit();
    const std::size_t unit = wide ? 2 : 1;
    // Reads one code unit at a byte offset. In a 16-bit file it touches the byte after i as well,
    // so the offset must lie on a unit boundary counted from the end of the mark, with a whole
    // unit left.
    const auto at = [&](std::size_t i) -> std::uint32_t {
        if (!wide) return byte(i);
        return d.encoding_ == TextEncoding::kUtf16Le ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1);
    };

    // The readable part: whole units, and no more than the cap, ending at a line break.
    std::size_t end = d.bomLen_ + (bytes.size() - d.bomLen_) / unit * unit;
    // Searches backwards from the cap for the last line break, so no line is ever read in part. If
    // there is none before the cap, cut stays at the end of the mark: the readable part is empty
    // and the whole text goes to the tail.
    if (end > kReadCap) {
        std::size_t cut = d.bomLen_;
        for (std::size_t p = d.bomLen_ + (kReadCap - d.bomLen_) / unit * unit; p > d.bomLen_;) {
            p -= unit;
            if (IsBreak(at(p))) {
                cut = p + unit;
                // A CR LF split by the cap stays whole.
                if (at(p) == '\r' && cut + unit <= end && at(cut) == '\n') cut += unit;
                break;
            }
        }
        end = cut;
    }
    // What follows is kept aside, so offsets into the readable part fit 32 bits.
    d.tail_ = d.raw_.substr(end);
    // The reference bytes names this same string, so from here on at() is valid only below end.
    // Lookups and edits don't see the tail; serialize() puts it back after the last line, which
    // means that a section added by set() lands in front of it.
    d.raw_.resize(end);

    // The lines that are not blank, counted first: the table is made once, to size.
    {
        std::size_t count = 0;
        bool blank = true;
        for (std::size_t p = d.bomLen_; p < end; p += unit) {
            const std::uint32_t c = at(p);
            if (IsBreak(c)) {
                count += blank ? 0 : 1;
                // The test against 0xFF comes before the narrowing cast; without it a 16-bit unit
                // such as U+0120 would be cut to 0x20 and taken for a space.
                blank = true;
            } else if (c > 0xFF || !IsBlank(static_cast<unsigned char>(c))) {
                blank = false;
            }
        }
        // With room for what a save of the program adds, so that it moves no line.
        count += blank ? 0 : 1;
        // With 640 lines this makes room for 640 + 10 + 512 = 1162.
        d.lines_.reserve(count + count / 64 + 512);
        if (d.encoding_ != TextEncoding::kAnsi) d.spans_.reserve(d.lines_.capacity());
    }

    bool sawBreak = false;
    d.leadAt_ = d.bomLen_;
    std::u16string units;
    // Each round takes one line with its break. It moves forward even on an empty line, because an
    // empty content before end means a break stands there, and next then steps over it.
    for (std::size_t p = d.bomLen_; p < end;) {
        std::size_t contentEnd = p;
        while (contentEnd < end && !IsBreak(at(contentEnd))) contentEnd += unit;
        std::size_t next = contentEnd;
        if (next < end) {
            const std::uint32_t c = at(next);
            next += unit;
            if (c == '\r' && next < end && at(next) == '\n') next += unit;
            // The first break found, even one that ends a blank line, sets the style of lines
            // added later. A file without a break keeps the newFileBreak given to the constructor.
            if (!sawBreak) {
                sawBreak = true;
                d.break_ = next - contentEnd == 2 * unit ? LineBreak::kCrLf
                           : c == '\r'                   ? LineBreak::kCr
                                                         : LineBreak::kLf;
            }
        }

        Line line;
        line.raw = static_cast<std::uint32_t>(p);
        line.rawLen = static_cast<std::uint32_t>(contentEnd - p);
        line.breakLen = static_cast<std::uint8_t>(next - contentEnd);
        std::string_view text;
        Span span;
        if (d.encoding_ == TextEncoding::kAnsi) {
            text = std::string_view(d.raw_).substr(p, contentEnd - p);
        } else {
            // Decoded text goes to the end of text_ and the span records where. The line keeps its
            // raw bytes besides, so an unedited line is written back as it was even where decoding
            // put in U+FFFD.
            span.at = static_cast<std::uint32_t>(d.text_.size());
            if (wide) {
                units.clear();
                for (std::size_t i = p; i < contentEnd; i += 2) units += static_cast<char16_t>(at(i));
                AppendUnits(d.text_, units);
            } else {
                // Bytes that are not UTF-8 read as U+FFFD, as the profile functions decode them.
                AppendUnits(d.text_, ToUnits(std::string_view(d.raw_).substr(p, contentEnd - p)));
            }
            span.len = static_cast<std::uint32_t>(d.text_.size() - span.at);
            text = std::string_view(d.text_).substr(span.at, span.len);
        }

        // Blank lines get no entry of their own. Their bytes are counted to the line before them,
        // or to the lead when no line has come yet; as they follow on directly, a length is all
        // that is needed.
        if (Trim(text).empty()) {
            if (d.lines_.empty()) {
                d.leadLen_ = static_cast<std::uint32_t>(next - d.bomLen_);
            } else {
                d.lines_.back().blankLen += static_cast<std::uint32_t>(next - p);
            }
            // Takes the blank line's text back out, so that text_ holds only lines with an entry.
            if (d.encoding_ != TextEncoding::kAnsi) d.text_.resize(span.at);
        } else {
            line.kind = Interpret(text).section ? Kind::kSection : Kind::kEntry;
            const auto index = static_cast<std::uint32_t>(d.lines_.size());
            if (d.lines_.empty())
                d.head_ = index;
            else
                d.lines_.back().next = index;
            d.last_ = index;
            d.lines_.push_back(line);
            // spans_ runs parallel to lines_ in files with a mark: the same index has to mean the
            // same line in both.
            if (d.encoding_ != TextEncoding::kAnsi) d.spans_.push_back(span);
        }
        p = next;
    }
    return d;
}

std::string IniDocument::normalized(std::string_view text) const {
    // A file with a mark is read as Unicode, so the names asked for and the text
    // written are too: bytes that are not UTF-8 become U+FFFD on both sides.
    if (encoding_ == TextEncoding::kAnsi) return std::string(text);
    // Valid UTF-8 comes back unchanged, but two three-byte sequences that form a surrogate pair
    // come back as one four-byte sequence, the form in which the stored text has it.
    return FromUnits(ToUnits(text));
}

// The view points into a buffer that edits append to. Copy what is needed from it before calling
// addLine() or setContent().
std::string_view IniDocument::textOf(std::uint32_t line) const {
    if (encoding_ == TextEncoding::kAnsi) return bytesAt(lines_[line].raw, lines_[line].rawLen);
    return std::string_view(text_).substr(spans_[line].at, spans_[line].len);
}

// --- the index of sections ----------------------------------------------------------

namespace {

// Of the name up to a NUL, without regard to ASCII case, as names compare.
std::size_t NameHash(std::string_view name) {
    std::uint64_t h = 14695981039346656037ull;
    // The NUL cut and the folding must stay the same as in SameName(); otherwise equal names would
    // start probing at different slots and a stored header would be missed.
    for (const char c : UntilNul(name)) {
        h ^= static_cast<unsigned char>(AsciiLower(c));
        h *= 1099511628211ull;
    }
    // Slots are picked by the low bits, so some of the high bits are folded into them.
    return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

std::string_view IniDocument::headerName(std::uint32_t line) const { return Interpret(textOf(line)).name; }

// Open addressing with linear probing. The table size is a power of two, which the mask relies on,
// and at most half the slots are filled, so a probe always meets an empty one and ends. With 16
// slots the ninth name makes it grow to 32.
void IniDocument::indexSection(std::uint32_t header) const {
    if (2 * (indexed_ + 1) > index_.size()) {
        // Grown to twice its size, every name placed anew.
        std::vector<std::uint32_t> old(std::max<std::size_t>(16, 2 * index_.size()), kNone);
        old.swap(index_);
        // The old table holds each name once, so placing the headers again in slot order cannot
        // change which of several equal headers wins.
        indexed_ = 0;
        for (const std::uint32_t h : old)
            if (h != kNone) indexSection(h);
    }
    const std::string_view name = headerName(header);
    const std::size_t mask = index_.size() - 1;
    for (std::size_t at = NameHash(name) & mask;; at = (at + 1) & mask) {
        if (index_[at] == kNone) {
            index_[at] = header;
            ++indexed_;
            return;
        }
        if (SameName(headerName(index_[at]), UntilNul(name))) return;  // the first of a name wins
    }
}

void IniDocument::buildIndex() const {
    // Runs from a const lookup, so the first search for a named section writes to the object.
    indexBuilt_ = true;
    // Headers are never inserted between lines, so the order they were made in is the
    // file's order.
    for (std::uint32_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::kSection) indexSection(i);
}

// --- looking up --------------------------------------------------------------------

std::optional<std::uint32_t> IniDocument::findSection(std::string_view name) const {
    // Three outcomes: a line index for a named section, kNone for the nameless one, and nullopt
    // when there is no such section. Callers must test the optional itself, since kNone counts as
    // found.
    const std::string query = normalized(QueryName(name));
    // The nameless section (lines before the first header) comes first and is the one
    // an empty name finds.
    if (query.empty()) return kNone;
    if (!indexBuilt_) buildIndex();
    // Without any header the table has no slots; the mask would wrap around and the probe would
    // read outside it.
    if (index_.empty()) return std::nullopt;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t at = NameHash(query) & mask; index_[at] != kNone; at = (at + 1) & mask) {
        if (SameName(headerName(index_[at]), query)) return index_[at];
    }
    return std::nullopt;
}

// A section has no stored end: it runs along the links until the next line is a header or there is
// none. Here kNone as the argument means the nameless section, while as the result it means no
// line.
std::uint32_t IniDocument::firstIn(std::uint32_t header) const {
    const std::uint32_t first = header == kNone ? head_ : lines_[header].next;
    return first != kNone && lines_[first].kind == Kind::kEntry ? first : kNone;
}

std::uint32_t IniDocument::nextIn(std::uint32_t line) const {
    const std::uint32_t next = lines_[line].next;
    return next != kNone && lines_[next].kind == Kind::kEntry ? next : kNone;
}

std::optional<std::uint32_t> IniDocument::findKey(std::uint32_t header, std::string_view name) const {
    const std::string query = normalized(QueryName(name));
    // Lines without '=' match as well, and the first match decides. This is why value() finds
    // nothing for "k" when a bare "k" stands before "k=1".
    for (std::uint32_t i = firstIn(header); i != kNone; i = nextIn(i)) {
        if (SameName(Interpret(textOf(i)).name, query)) return i;
    }
    return std::nullopt;
}

bool IniDocument::hasSection(std::string_view section) const { return findSection(section).has_value(); }

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
    const auto header = findSection(section);
    if (!header) return std::nullopt;
    const auto at = findKey(*header, key);
    if (!at) return std::nullopt;
    const Meaning m = Interpret(textOf(*at));
    if (!m.hasValue) return std::nullopt;
    // Cut at the NUL before the quotes are looked at, so a closing quote behind a NUL doesn't
    // count as one.
    const std::string_view v = UntilNul(m.value);
    // ANSI text is one character per byte (the single-byte code pages); other files
    // count UTF-16 characters, as the buffer does.
    if (encoding_ == TextEncoding::kAnsi) return ProfileCopy(std::string(v));
    return FromUnits(ProfileCopy(ToUnits(v)));
}

std::vector<IniDocument::Entry> IniDocument::entries(std::string_view section) const {
    std::vector<Entry> out;
    const auto header = findSection(section);
    if (!header) return out;
    // Values are handed out whole, with quotes and anything after a NUL, and duplicates and lines
    // without '=' are included; the caller chooses among them.
    for (std::uint32_t i = firstIn(*header); i != kNone; i = nextIn(i)) {
        const Meaning m = Interpret(textOf(i));
        out.push_back({std::string(m.name), m.hasValue, std::string(m.value)});
    }
    return out;
}

bool IniDocument::namesMatch(std::string_view stored, std::string_view query) {
    return SameName(stored, QueryName(query));
}

// --- editing -----------------------------------------------------------------------

bool IniDocument::canStore(std::string_view section, std::string_view key, std::string_view value) {
    // The section name may hold a ']', since Interpret() takes the last one in the line: "a]b" is
    // written as "[a]b]" and read back the same.
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return false;
    const std::string_view s = Trim(section);
    const std::string_view k = Trim(key);
    // "[k" would read as a section header once the line holds a ']'.
    return !s.empty() && !k.empty() && k.find('=') == std::string_view::npos && k.front() != '[';
}

std::string IniDocument::encode(std::string_view text) const {
    if (encoding_ == TextEncoding::kAnsi) return std::string(text);
    if (!sixteenBit()) return normalized(text);
    std::string out;
    const std::u16string units = ToUnits(text);
    out.reserve(units.size() * 2);
    for (const char16_t u : units) {
        const char lo = static_cast<char>(u & 0xFF);
        const char hi = static_cast<char>(u >> 8);
        if (encoding_ == TextEncoding::kUtf16Le) {
            out += lo;
            out += hi;
        } else {
            out += hi;
            out += lo;
        }
    }
    return out;
}

std::string IniDocument::breakBytes() const {
    switch (break_) {
        case LineBreak::kCrLf:
            return encode("\r\n");
        case LineBreak::kCr:
            return encode("\r");
        case LineBreak::kLf:
            break;
    }
    return encode("\n");
}

// Adds the line to the table only. Until chainAfter() links it, neither lookups nor serialize()
// meet it. The table may move as it grows, so no reference to a Line may be held across this call.
std::uint32_t IniDocument::addLine(std::string_view text, Kind kind, std::string_view lineBreak) {
    const auto index = static_cast<std::uint32_t>(lines_.size());
    lines_.emplace_back();
    if (encoding_ != TextEncoding::kAnsi) spans_.emplace_back();
    lines_[index].kind = kind;
    setContent(index, text, lineBreak);
    return index;
}

void IniDocument::setBlankAt(std::uint32_t line, std::uint32_t at) {
    Line& l = lines_[line];
    // Blank lines that directly follow their line's break need no stored offset: with raw 10,
    // rawLen 5 and breakLen 2 they are at 17. Only another place goes into blankAt_. The line's
    // own offsets must therefore be up to date before this call.
    l.blankApart = at != l.raw + l.rawLen + l.breakLen;
    if (l.blankApart)
        blankAt_[line] = at;
    else
        blankAt_.erase(line);
}

void IniDocument::setContent(std::uint32_t index, std::string_view text, std::string_view lineBreak) {
    const std::string bytes = encode(text);
    const std::string br(lineBreak);  // may point into added_, which grows below
    // The former bytes stay in their buffer but nothing refers to them any more. Content and break
    // are appended back to back, as serialize() copies them in one piece. The text is read again
    // after the appends, so it must not be a view into added_.
    Line& line = lines_[index];
    line.raw = append(bytes);
    line.rawLen = static_cast<std::uint32_t>(bytes.size());
    line.breakLen = static_cast<std::uint8_t>(br.size());
    append(br);
    if (encoding_ != TextEncoding::kAnsi) {
        Span& span = spans_[index];
        span.at = static_cast<std::uint32_t>(text_.size());
        AppendUnits(text_, ToUnits(text));
        span.len = static_cast<std::uint32_t>(text_.size() - span.at);
    }
}

void IniDocument::chainAfter(std::uint32_t at, std::uint32_t line) {
    std::uint32_t& link = at == kNone ? head_ : lines_[at].next;
    lines_[line].next = link;
    link = line;
    // Also right for an empty document, where last_ and at are both kNone and the new line becomes
    // first and last at once.
    if (last_ == at) last_ = line;
}

void IniDocument::ensureBreak(std::uint32_t at) {
    Line& line = lines_[at];
    if (line.breakLen != 0) return;
    // A line's break has to follow its content directly, so the content is copied to the end and
    // the break put behind it. The copy is taken first because the view may point into the buffer
    // being appended to.
    const std::string content(bytesAt(line.raw, line.rawLen));
    const std::string br = breakBytes();
    line.raw = append(content);
    append(br);
    line.breakLen = static_cast<std::uint8_t>(br.size());
    setBlankAt(at, endOfBytes());
}

void IniDocument::ensureEndsWithBreak() {
    std::uint32_t at = leadAt_, len = leadLen_;
    if (last_ != kNone) {
        if (lines_[last_].blankLen == 0) {
            ensureBreak(last_);
            return;
        }
        // The file ends in blank text, which may lack a break: after "a=1\n" and two spaces, a new
        // header would otherwise start behind the spaces. The blank bytes are then copied with a
        // break added, and the line or the lead is pointed at the copy.
        at = blankAtOf(last_);
        len = lines_[last_].blankLen;
    }
    if (len == 0) return;
    const std::size_t unit = sixteenBit() ? 2 : 1;
    const std::string_view blank = bytesAt(at, len);
    const std::string_view lastUnit = blank.substr(blank.size() - unit);
    if (lastUnit == encode("\n") || lastUnit == encode("\r")) return;
    const std::string copy = std::string(blank) + breakBytes();
    const std::uint32_t copied = append(copy);
    if (last_ == kNone) {
        leadAt_ = copied;
        leadLen_ = static_cast<std::uint32_t>(copy.size());
    } else {
        lines_[last_].blankLen = static_cast<std::uint32_t>(copy.size());
        setBlankAt(last_, copied);
    }
}

void IniDocument::insertAfter(std::uint32_t at, std::uint32_t line) {
    // Without a break on the line before, the new line would run on from it. The blank position
    // must then be handed over before the old line's own is reset below. Adding b=2 after "a=1"
    // and an empty line gives a=1, b=2, then the empty line.
    ensureBreak(at);
    // The new line goes right after the line, before the blank lines that followed it.
    setBlankAt(line, blankAtOf(at));
    lines_[line].blankLen = lines_[at].blankLen;
    lines_[at].blankLen = 0;
    setBlankAt(at, lines_[at].raw + lines_[at].rawLen + lines_[at].breakLen);
    chainAfter(at, line);
}

IniDocument::SetResult IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    if (!canStore(section, key, value)) return SetResult::kRefused;
    // Offsets are 32 bits; a settings file never comes near.
    const std::size_t growth = 8 * (section.size() + key.size() + value.size() + 16);
    // The growth is a generous bound for the bytes and decoded text one call can add: lengths 4, 3
    // and 9 give 8 * (16 + 16) = 256. A call adds at most two lines, and no index may reach kNone,
    // which marks the end of the links.
    if (raw_.size() + added_.size() + text_.size() + growth > std::numeric_limits<std::uint32_t>::max() ||
        lines_.size() + 2 >= kNone)
        return SetResult::kRefused;
    const std::string sectionName = normalized(Trim(section));
    const std::string keyName = normalized(Trim(key));
    // Blanks before a value would be dropped on reading anyway, so they are not stored.
    const std::string newValue = normalized(TrimLeft(value));
    const std::string newLine = keyName + "=" + newValue;

    const auto header = findSection(sectionName);
    if (!header) {
        // Has to come before the header is linked. With "[a]\nx=1" and no final break, setting y
        // to 2 in b gives "[a]\nx=1\n[b]\ny=2\n".
        ensureEndsWithBreak();
        const std::string br = breakBytes();
        const std::uint32_t h = addLine("[" + sectionName + "]", Kind::kSection, br);
        chainAfter(last_, h);
        chainAfter(h, addLine(newLine, Kind::kEntry, br));
        if (indexBuilt_) indexSection(h);
        changed_ = true;
        return SetResult::kChanged;
    }
    if (const auto at = findKey(*header, keyName)) {
        const Meaning m = Interpret(textOf(*at));
        if (m.hasValue) {
            // Compares what the line says, not its bytes, so "k = 1" set to "1" stays as it is,
            // and WriteProfileString() then reports success without writing the file.
            if (UntilNul(m.value) == newValue) {
                return SetResult::kUnchanged;
            }
            // In place, with the file's spelling of the name and the line's own break.
            const Line& old = lines_[*at];
            const std::string br(bytesAt(old.raw + old.rawLen, old.breakLen));
            const std::uint32_t blank = blankAtOf(*at);  // the blank lines stay where they are
            setContent(*at, std::string(m.name) + "=" + newValue, br);
            setBlankAt(*at, blank);
        } else {
            // A key line without '=' hides later lines of its name: the value goes before
            // it. Chained in after it, the new line and the old swap places.
            const std::uint32_t added = addLine(newLine, Kind::kEntry, breakBytes());
            // The links run forward only, so a line can't be put before another without knowing
            // its predecessor; adding after and swapping contents avoids the search. A bare "k"
            // set to 1 ends up as "k=1" followed by "k".
            chainAfter(*at, added);
            // Both positions are read before the swap, because they may be computed from the very
            // offsets being swapped. The next links stay put, and the kinds need no swap as both
            // lines are entries.
            const std::uint32_t blankA = blankAtOf(*at), blankB = blankAtOf(added);
            Line& a = lines_[*at];
            Line& b = lines_[added];
            std::swap(a.raw, b.raw), std::swap(a.rawLen, b.rawLen), std::swap(a.breakLen, b.breakLen);
            std::swap(a.blankLen, b.blankLen);
            setBlankAt(*at, blankB);
            setBlankAt(added, blankA);
            if (encoding_ != TextEncoding::kAnsi) std::swap(spans_[*at], spans_[added]);
        }
        changed_ = true;
        return SetResult::kChanged;
    }

    // After the section's last line with a value, else right after its header.
    std::uint32_t anchor = *header;
    // Lines without '=' at the end of the section, such as a closing remark, stay below the new
    // key. With no value line at all, the anchor remains the header.
    for (std::uint32_t i = firstIn(*header); i != kNone; i = nextIn(i)) {
        if (Interpret(textOf(i)).hasValue) anchor = i;
    }
    const std::uint32_t line = addLine(newLine, Kind::kEntry, breakBytes());
    if (anchor != kNone) {
        insertAfter(anchor, line);
    } else {
        // The nameless section without lines of its own: at the top, after blank lines.
        chainAfter(kNone, line);
    }
    changed_ = true;
    return SetResult::kChanged;
}

std::string IniDocument::serialize() const {
    // Adds up the exact size first, so the output is allocated once.
    std::size_t size = bomLen_ + leadLen_ + tail_.size();
    for (std::uint32_t i = head_; i != kNone; i = lines_[i].next)
        size += lines_[i].rawLen + lines_[i].breakLen + lines_[i].blankLen;
    std::string out;
    out.reserve(size);
    out += bytesAt(0, bomLen_);
    out += bytesAt(leadAt_, leadLen_);
    // Goes by the links and not by table order, since added lines stand at the end of the table
    // wherever they belong in the file.
    for (std::uint32_t i = head_; i != kNone; i = lines_[i].next) {
        const Line& line = lines_[i];
        out += bytesAt(line.raw, line.rawLen + line.breakLen);
        out += bytesAt(blankAtOf(i), line.blankLen);
    }
    out += tail_;
    return out;
}

}  // namespace pw::ini
