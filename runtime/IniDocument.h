#pragma once
// The settings file as a text document: parsed from its bytes, looked up, edited and
// written back, with no file access of its own. It reads every file as the Windows
// profile functions (GetPrivateProfileStringW, WritePrivateProfileStringW) do:
//   - encodings: a UTF-8 byte-order mark (EF BB BF), UTF-16LE (FF FE) or UTF-16BE
//     (FE FF) by their mark; anything else is 8-bit text taken byte for byte (ANSI);
//   - a line ends at CR LF, LF or CR; blank lines and lines of blanks count for nothing;
//   - blanks are TAB, LF, VT, FF, CR, Ctrl-Z (the DOS end of file) and space; they are
//     trimmed from both ends of lines, names and values;
//   - a line starting with '[' and holding a ']' names a section: the text between the
//     '[' and the line's last ']', trimmed ("[a]b]" is section "a]b"); a '[' without
//     ']' is an ordinary line;
//   - any other line belongs to the section above it (lines before the first section
//     to the nameless one): its name runs to the first '=', its value follows; a line
//     without '=' is a key without a value, which reads as missing and hides later
//     lines of the same name;
//   - names compare without regard to ASCII letter case, up to a NUL; the first section
//     of a name and the first key of a name in that section win;
//   - a value enclosed in matching quotes (' or ") reads without them, ends at a NUL,
//     and is cut to 510 UTF-16 characters (the program's 511-character read buffer).
// Writing keeps every byte it does not change: a value is replaced in its line, a new
// key goes after the last key of its section, a new section at the end, in the file's
// own encoding and line break. Past kReadCap a file is damage: what lies beyond the
// last line break inside the cap is not read but is kept byte for byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pw::ini {

enum class TextEncoding { kAnsi, kUtf8Bom, kUtf16Le, kUtf16Be };
enum class LineBreak { kLf, kCrLf, kCr };

class IniDocument {
public:
    static constexpr std::size_t kReadCap = 16u * 1024u * 1024u;
    // Characters a read gives at most (a 511-character buffer holds 510 and a NUL).
    static constexpr std::size_t kValueChars = 510;

    // A document with no text yet (no file); its lines will end with `newFileBreak`.
    explicit IniDocument(LineBreak newFileBreak = LineBreak::kLf);
    // A file's bytes, all of them or its first part (see tail()). A file without a line
    // break yet gets `newFileBreak` on its new lines; otherwise the file's first break.
    static IniDocument parse(std::string bytes, LineBreak newFileBreak = LineBreak::kLf);

    TextEncoding encoding() const { return encoding_; }
    LineBreak lineBreak() const { return break_; }
    // The bytes past the readable part (empty unless the input exceeded kReadCap). The
    // text always ends with them, so a caller that gave only the first part of a long
    // file appends the file's rest to serialize().
    std::string_view tail() const { return tail_; }

    // What the profile functions give for (section, key): UTF-8 (8-bit files: their
    // bytes). Missing (no such section or key, or a key line without '='): nullopt.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Whether a section of that name is there (the nameless one, "", always is).
    bool hasSection(std::string_view section) const;

    // One line of a section as it stands: its name (trimmed) and value (trimmed, raw).
    struct Entry {
        std::string name;
        bool hasValue = false;
        std::string value;
    };
    // The lines of the first section of that name, in file order; none when missing.
    std::vector<Entry> entries(std::string_view section) const;
    // Whether a name as stored (an Entry's) is the one asked for, by the rule above.
    static bool namesMatch(std::string_view stored, std::string_view query);

    enum class SetResult { kChanged, kUnchanged, kRefused };
    // Stores value under (section, key), as WritePrivateProfileStringW would; leading
    // blanks of the value are dropped. Refused when it cannot be stored so that it reads
    // back: a CR, LF or NUL anywhere, a section or key that is empty once trimmed, a
    // key with '=' or starting with '['. kUnchanged when the value is already there.
    SetResult set(std::string_view section, std::string_view key, std::string_view value);
    static bool canStore(std::string_view section, std::string_view key, std::string_view value);

    // The whole text: every byte not changed by set() as it was given.
    std::string serialize() const;
    bool changed() const { return changed_; }

private:
    enum class Kind : std::uint8_t { kSection, kEntry };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // One non-blank line. Lines stay where they were made (the file's in order, then
    // new ones) and are chained in the document's order, so an insertion moves none.
    struct Line {
        std::uint32_t raw = 0, rawLen = 0;  // content, without its line break
        std::uint32_t blankLen = 0;         // blank lines that follow it
        std::uint32_t next = kNone;         // the next line of the document
        std::uint8_t breakLen = 0;          // the line break right after it (0: none)
        Kind kind = Kind::kEntry;
        // Its blank lines lie elsewhere than right after its break (see blankAt_).
        bool blankApart = false;
    };
    struct Span {
        std::uint32_t at = 0, len = 0;  // a line's text as UTF-8, in text_
    };

    std::string_view textOf(std::uint32_t line) const;
    // Bytes by offset, in raw_ or in added_; and new bytes, at the offset returned.
    std::string_view bytesAt(std::uint32_t at, std::size_t len) const {
        return at >= raw_.size() ? std::string_view(added_).substr(at - raw_.size(), len)
                                 : std::string_view(raw_).substr(at, len);
    }
    std::uint32_t append(std::string_view bytes) {
        const auto at = static_cast<std::uint32_t>(raw_.size() + added_.size());
        added_ += bytes;
        return at;
    }
    std::uint32_t endOfBytes() const { return static_cast<std::uint32_t>(raw_.size() + added_.size()); }
    // Where the blank lines after a line are; as a rule right after it.
    std::uint32_t blankAtOf(std::uint32_t line) const {
        const Line& l = lines_[line];
        return l.blankApart ? blankAt_.at(line) : l.raw + l.rawLen + l.breakLen;
    }
    void setBlankAt(std::uint32_t line, std::uint32_t at);
    std::string normalized(std::string_view text) const;
    bool sixteenBit() const { return encoding_ == TextEncoding::kUtf16Le || encoding_ == TextEncoding::kUtf16Be; }
    // The header line of the first section of that name, kNone for the nameless section
    // (lines before the first header, found by an empty name); nullopt when there is none.
    std::optional<std::uint32_t> findSection(std::string_view name) const;
    // The section's first line, and the line after `line` in its section (kNone: no more).
    std::uint32_t firstIn(std::uint32_t header) const;
    std::uint32_t nextIn(std::uint32_t line) const;
    std::optional<std::uint32_t> findKey(std::uint32_t header, std::string_view name) const;
    // A new line in the file's encoding, its bytes added to raw_; not yet in the chain.
    std::uint32_t addLine(std::string_view text, Kind kind, std::string_view lineBreak);
    void setContent(std::uint32_t line, std::string_view text, std::string_view lineBreak);
    // Chains `line` in after `at` (kNone: at the top).
    void chainAfter(std::uint32_t at, std::uint32_t line);
    // Gives line `at` a line break when it has none (it is copied to the new bytes).
    void ensureBreak(std::uint32_t at);
    // Makes the readable part end with a line break, so a new line can follow.
    void ensureEndsWithBreak();
    void insertAfter(std::uint32_t at, std::uint32_t line);
    std::string encode(std::string_view text) const;
    std::string breakBytes() const;
    // The sections by name: an open-addressed table of header lines, the first of each
    // name, made at the first look-up, so that finding one costs the same in any file.
    std::string_view headerName(std::uint32_t line) const;
    void indexSection(std::uint32_t header) const;
    void buildIndex() const;

    TextEncoding encoding_ = TextEncoding::kAnsi;
    LineBreak break_ = LineBreak::kLf;
    std::string raw_;    // the readable part as given
    std::string added_;  // the bytes of new lines; their offsets follow raw_'s
    std::string text_;   // files with a mark: the lines' text as UTF-8 (8-bit files use raw_)
    std::string tail_;
    std::uint32_t bomLen_ = 0;
    std::uint32_t leadAt_ = 0, leadLen_ = 0;  // blank lines before the first line
    std::vector<Line> lines_;
    std::vector<Span> spans_;                                   // files with a mark: one a line
    std::unordered_map<std::uint32_t, std::uint32_t> blankAt_;  // of lines with blankApart
    std::uint32_t head_ = kNone, last_ = kNone;
    mutable std::vector<std::uint32_t> index_;  // kNone: a free place
    mutable std::size_t indexed_ = 0;
    mutable bool indexBuilt_ = false;
    bool changed_ = false;
};

}  // namespace pw::ini
