#include "runtime/IniDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/IniCases.h"

namespace {

using pw::ini::IniDocument;
using pw::ini::LineBreak;
using pw::ini::TextEncoding;
using Set = IniDocument::SetResult;
namespace cases = pw::test::ini_cases;
using namespace std::string_literals;

// Names and keys may hold control characters, NUL or 8-bit bytes; gtest's printer quotes and
// escapes them, so a failure message stays legible.
std::string Show(const std::string& bytes) { return ::testing::PrintToString(bytes); }

// --- the shared table: what the profile functions read --------------------------------

TEST(IniDocument, ReadsEveryFileAsTheProfileFunctionsDo) {
    for (const cases::ReadCase& c : cases::ReadCases()) {
        const IniDocument doc = IniDocument::parse(c.file);
        for (const cases::Query& q : c.queries) {
            // value_or("") folds a missing key into an empty value, so this check cannot tell the
            // two apart; MissingIsNotEmpty does that.
            EXPECT_EQ(doc.value(q.section, q.key).value_or(""), q.expected)
                << c.name << ": [" << Show(q.section) << "] " << Show(q.key);
        }
        // Parsing must lose nothing: with no set() call, the text comes back byte for byte, odd
        // lines included.
        EXPECT_EQ(doc.serialize(), c.file) << c.name;
        EXPECT_FALSE(doc.changed()) << c.name;
    }
}

TEST(IniDocument, WritesAsTheProfileFunctionsDoAndReadsItsOwnText) {
    for (const cases::WriteCase& c : cases::WriteCases()) {
        IniDocument doc = IniDocument::parse(c.file);
        const TextEncoding encoding = doc.encoding();
        for (const cases::Put& p : c.puts) {
            EXPECT_NE(doc.set(p.section, p.key, p.value), Set::kRefused) << c.name << ": " << p.section << "/" << p.key;
        }
        const IniDocument reread = IniDocument::parse(doc.serialize());
        EXPECT_EQ(reread.encoding(), encoding) << c.name;
        for (const cases::Query& q : c.queries) {
            EXPECT_EQ(doc.value(q.section, q.key).value_or(""), q.expected)
                << c.name << ": " << q.section << "/" << q.key;
            EXPECT_EQ(reread.value(q.section, q.key).value_or(""), q.expected)
                << c.name << " (read again): " << q.section << "/" << q.key;
        }
    }
}

// --- what stays and what changes, byte for byte ----------------------------------------

TEST(IniDocument, WritesChangeOnlyTheirOwnBytes) {
    struct Put {
        const char* section;
        const char* key;
        const char* value;
    };
    const struct {
        const char* name;
        std::string before;
        std::vector<Put> puts;
        std::string after;
    } table[] = {
        {"a new file", "", {{"S", "K", "v"}}, "[S]\nK=v\n"},
        {"in place, the file's spelling of the name, the line's own break",
         "; kept\n[ItemTree]\r\n  TYPE = Tree \nX=1\r\n",
         {{"itemtree", "type", "Lease"}},
         "; kept\n[ItemTree]\r\nTYPE=Lease\nX=1\r\n"},
        {"after the section's last key, before its blank lines",
         "[A]\nX=1\n\n\n[B]\nY=2\n",
         {{"A", "Z", "3"}},
         "[A]\nX=1\nZ=3\n\n\n[B]\nY=2\n"},
        {"after the last key, not after other lines",
         "[A]\nX=1\njunk\n; note\n[B]\n",
         {{"A", "Z", "3"}},
         "[A]\nX=1\nZ=3\njunk\n; note\n[B]\n"},
        {"a section without keys", "[A]\n[B]\nY=2\n", {{"A", "K", "v"}}, "[A]\nK=v\n[B]\nY=2\n"},
        {"before a key line without '=' that hides the name", "[A]\nK\n", {{"A", "K", "1"}}, "[A]\nK=1\nK\n"},
        {"a new section at the end", "[A]\nX=1\n\n", {{"B", "Y", "2"}}, "[A]\nX=1\n\n[B]\nY=2\n"},
        {"a line break for the last line", "[A]\nX=1", {{"A", "Y", "2"}}, "[A]\nX=1\nY=2\n"},
        {"a line break after blanks at the end", "[A]\nX=1\n  ", {{"B", "Y", "2"}}, "[A]\nX=1\n  \n[B]\nY=2\n"},
        {"the first line break decides", "[A]\r\nX=1\nY=2\r", {{"A", "Z", "3"}}, "[A]\r\nX=1\nY=2\rZ=3\r\n"},
        {"CR only", "[A]\rX=1\r", {{"A", "Y", "2"}, {"B", "Z", "3"}}, "[A]\rX=1\rY=2\r[B]\rZ=3\r"},
        {"the UTF-8 mark stays", "\xEF\xBB\xBF[A]\nK=1\n", {{"A", "K", "2"}}, "\xEF\xBB\xBF[A]\nK=2\n"},
        {"leading blanks of a value are dropped", "", {{"S", "K", " \t v "}}, "[S]\nK=v \n"},
        {"names are written trimmed", "", {{" S ", "\tK ", "v"}}, "[S]\nK=v\n"},
        {"a section named with ']'", "", {{"a]b", "K", "v"}}, "[a]b]\nK=v\n"},
        {"8-bit values pass through", "", {{"S", "K", "\xE9\xA3\xBE \xFF"}}, "[S]\nK=\xE9\xA3\xBE \xFF\n"},
        {"Ctrl-Z at the end stays at the end of its line",
         "[A]\r\nX=1\r\n\x1a",
         {{"B", "Y", "2"}},
         "[A]\r\nX=1\r\n\x1a\r\n[B]\r\nY=2\r\n"},
        {"an unchanged value leaves its line as it was", "[S]\n X = 1 \n", {{"S", "X", "1"}}, "[S]\n X = 1 \n"},
    };
    for (const auto& c : table) {
        IniDocument doc = IniDocument::parse(c.before);
        for (const Put& p : c.puts) EXPECT_NE(doc.set(p.section, p.key, p.value), Set::kRefused) << c.name;
        EXPECT_EQ(doc.serialize(), c.after) << c.name;
    }
}

TEST(IniDocument, Utf16FilesStayUtf16) {
    using cases::Utf16Be;
    using cases::Utf16Le;
    // The narrow strings passed to set() are UTF-8 and have to arrive in the file as UTF-16. The
    // tree lies outside the 16-bit range, so it also exercises surrogate pairs, and the two rows
    // differ in byte order as well as in line break.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } table[] = {
        {"little-endian, CR LF", Utf16Le(u"[S]\r\nX=1\r\n"), Utf16Le(u"[S]\r\nX=星\r\nY=2\r\n[新]\r\nK=🎄\r\n")},
        {"big-endian, LF", Utf16Be(u"[S]\nX=1\n"), Utf16Be(u"[S]\nX=星\nY=2\n[新]\nK=🎄\n")},
    };
    for (const auto& c : table) {
        IniDocument doc = IniDocument::parse(c.before);
        // The first write replaces a value, the second adds a key after it, and the third opens a
        // section at the end.
        ASSERT_EQ(doc.set("S", "X", "星"), Set::kChanged);
        ASSERT_EQ(doc.set("S", "Y", "2"), Set::kChanged);
        ASSERT_EQ(doc.set("新", "K", "🎄"), Set::kChanged);
        EXPECT_EQ(doc.serialize(), c.after) << c.name;
    }
    EXPECT_EQ(IniDocument::parse(Utf16Le(u"x")).encoding(), TextEncoding::kUtf16Le);
    EXPECT_EQ(IniDocument::parse(Utf16Be(u"x")).encoding(), TextEncoding::kUtf16Be);
    EXPECT_EQ(IniDocument::parse("\xEF\xBB\xBFx").encoding(), TextEncoding::kUtf8Bom);
    // Without a mark the file counts as 8-bit, even when its text is plain ASCII.
    EXPECT_EQ(IniDocument::parse("x").encoding(), TextEncoding::kAnsi);
}

TEST(IniDocument, UnicodeFilesTakeNamesAndValuesAsUnicode) {
    // Bytes that are not UTF-8 read as U+FFFD in a file with a mark, and are written
    // so: what is written reads back by the same name, in both encodings.
    const struct {
        const char* name;
        std::string file;
        std::string replacement;  // U+FFFD as the file stores it
    } table[] = {
        {"UTF-8", "\xEF\xBB\xBF", "\xEF\xBF\xBD"},
        {"UTF-16LE", "\xFF\xFE", "\xFD\xFF"},
    };
    for (const auto& c : table) {
        // The file is nothing but its mark, which is enough to fix the encoding for what is
        // written next.
        IniDocument doc = IniDocument::parse(c.file);
        // Neither FF nor FE can occur in UTF-8, so each is replaced by U+FFFD. Lookups convert the
        // name in the same way, which is why both the raw and the replaced spelling find the
        // section below.
        ASSERT_EQ(doc.set("S\xFF", "K", "v\xFE"), Set::kChanged) << c.name;
        EXPECT_EQ(doc.value("S\xFF", "K"), "v\xEF\xBF\xBD") << c.name;
        EXPECT_EQ(doc.value("S\xEF\xBF\xBD", "K"), "v\xEF\xBF\xBD") << c.name;
        const std::string text = doc.serialize();
        EXPECT_NE(text.find(c.replacement), std::string::npos) << c.name;
        // The search starts at offset 2 to step over the UTF-16LE mark, whose second byte is FE
        // itself.
        EXPECT_EQ(text.find("\xFE", 2), std::string::npos) << c.name << ": no raw byte written";
        EXPECT_EQ(IniDocument::parse(text).value("S\xFF", "K"), "v\xEF\xBF\xBD") << c.name;
    }
    // 8-bit files are bytes, whatever they are.
    IniDocument ansi;
    // A default-constructed document is 8-bit and breaks lines with LF, so both odd bytes are
    // stored as given.
    ASSERT_EQ(ansi.set("S\xFF", "K", "v\xFE"), Set::kChanged);
    EXPECT_EQ(ansi.serialize(), "[S\xFF]\nK=v\xFE\n");
}

TEST(IniDocument, LineBreakOfNewLines) {
    EXPECT_EQ(IniDocument(LineBreak::kCrLf).lineBreak(), LineBreak::kCrLf);
    IniDocument fresh(LineBreak::kCrLf);
    fresh.set("S", "K", "v");
    EXPECT_EQ(fresh.serialize(), "[S]\r\nK=v\r\n");
    // A file with a line break keeps its own; one without takes the given one.
    EXPECT_EQ(IniDocument::parse("[S]\nK=v", LineBreak::kCrLf).lineBreak(), LineBreak::kLf);
    EXPECT_EQ(IniDocument::parse("[S]\rK=v", LineBreak::kCrLf).lineBreak(), LineBreak::kCr);
    // There is no break in the text to follow, so the argument decides.
    EXPECT_EQ(IniDocument::parse("[S]", LineBreak::kCrLf).lineBreak(), LineBreak::kCrLf);
}

// --- missing, empty, listed ---------------------------------------------------------------

TEST(IniDocument, MissingIsNotEmpty) {
    const IniDocument doc = IniDocument::parse("[S]\nEmpty=\nBare\nX=1\n");
    EXPECT_EQ(doc.value("S", "Empty"), std::optional<std::string>(""));
    // A line without '=' has a name but no value and reads like a missing key, while "Empty=" does
    // have a value, the empty one.
    EXPECT_EQ(doc.value("S", "Bare"), std::nullopt);
    EXPECT_EQ(doc.value("S", "Nothing"), std::nullopt);
    EXPECT_EQ(doc.value("T", "X"), std::nullopt);
    EXPECT_TRUE(doc.hasSection("s"));
    EXPECT_FALSE(doc.hasSection("T"));
    EXPECT_EQ(IniDocument().value("S", "X"), std::nullopt);
}

TEST(IniDocument, EntriesOfASection) {
    // Section A is followed by B and then by a second "[a]". Only the first matching section is
    // listed, so Z is absent, and the blank line gives no entry.
    const IniDocument doc = IniDocument::parse("[A]\n X = \"1\" \n\nBare\n;c=d\n[B]\nY=2\n[a]\nZ=3\n");
    const auto entries = doc.entries("a");
    // Stops the test on a wrong count, because the lines below index the list.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "X");
    EXPECT_TRUE(entries[0].hasValue);
    EXPECT_EQ(entries[0].value, "\"1\"");  // as stored
    EXPECT_EQ(entries[1].name, "Bare");
    EXPECT_FALSE(entries[1].hasValue);
    // A leading ';' does not make a comment of a line that has '='; it is part of the key's name.
    EXPECT_EQ(entries[2].name, ";c");
    EXPECT_TRUE(doc.entries("C").empty());
    // The s suffix keeps the NUL and the text after it in the string. Names match up to the NUL,
    // without outer blanks and in either case.
    EXPECT_TRUE(IniDocument::namesMatch("ItemTree\0junk"s, " itemtree "));
    // A name must match as a whole; a prefix is not enough.
    EXPECT_FALSE(IniDocument::namesMatch("ItemTree", "Item"));
}

// --- what cannot be stored --------------------------------------------------------------

TEST(IniDocument, RefusesWhatWouldNotReadBack) {
    const struct {
        std::string section, key, value;
    } refused[] = {
        {"S", "K", "a\nb"}, {"S", "K", "a\rb"}, {"S", "K", "a\0b"s}, {"S", "", "v"}, {"S", " \t", "v"},
        {"S", "a=b", "v"},  {"S", "[x]", "v"},  {"S", "[x", "v"},    {"", "K", "v"}, {" ", "K", "v"},
        {"a\nb", "K", "v"}, {"S\0"s, "K", "v"}, {"S", "K\r", "v"},
    };
    for (const auto& r : refused) {
        IniDocument doc = IniDocument::parse("[S]\nK=1\n");
        EXPECT_FALSE(IniDocument::canStore(r.section, r.key, r.value)) << Show(r.section) << " " << Show(r.key);
        EXPECT_EQ(doc.set(r.section, r.key, r.value), Set::kRefused) << Show(r.section) << " " << Show(r.key);
        EXPECT_EQ(doc.serialize(), "[S]\nK=1\n");
        EXPECT_FALSE(doc.changed());
    }
    EXPECT_TRUE(IniDocument::canStore("a]b", ";K", "\"v\" = w"));
}

TEST(IniDocument, AnUnchangedValueIsNoChange) {
    IniDocument doc = IniDocument::parse("[S]\nX=  1\nY=\"q\"\n");
    EXPECT_EQ(doc.set("s", "x", "1"), Set::kUnchanged);
    // Leading blanks of the new value are dropped before the comparison, so "  1" equals the
    // stored 1.
    EXPECT_EQ(doc.set("S", "X", "  1"), Set::kUnchanged);
    // The comparison uses the stored text with its quotes, which is why dropping them below counts
    // as a change.
    EXPECT_EQ(doc.set("S", "Y", "\"q\""), Set::kUnchanged);
    EXPECT_FALSE(doc.changed());
    EXPECT_EQ(doc.set("S", "Y", "q"), Set::kChanged);  // the same reading, another text
    EXPECT_TRUE(doc.changed());
    // The line of X still has its two blanks, as the unchanged writes did not rewrite it.
    EXPECT_EQ(doc.serialize(), "[S]\nX=  1\nY=q\n");
}

// --- the read cap ------------------------------------------------------------------------

std::string Filler(std::size_t atLeast, const std::string& lineBreak) {
    // Two bytes of "; ", 1022 less the break, and the break make 1024 whichever break is used. The
    // line has no '=', so the filler adds no keys.
    const std::string line = "; " + std::string(1022 - lineBreak.size(), 'f') + lineBreak;  // 1 KiB
    std::string out;
    out.reserve(atLeast + line.size());
    while (out.size() < atLeast) out += line;
    // Rounded up to whole lines, so the result may be longer than asked but never shorter.
    return out;
}

TEST(IniDocument, PastTheCapIsKeptButNotRead) {
    for (const std::string lineBreak : {"\n", "\r\n", "\r"}) {
        const std::string head = "[A]" + lineBreak + "K=1" + lineBreak;
        // The filler alone is as long as the cap, so with the head before it section B lies beyond
        // what is read.
        const std::string filler = Filler(IniDocument::kReadCap, lineBreak);
        const std::string tail = "[B]" + lineBreak + "K=2" + lineBreak;
        const std::string file = head + filler + tail;
        IniDocument doc = IniDocument::parse(file);
        EXPECT_EQ(doc.value("A", "K"), "1");
        EXPECT_EQ(doc.value("B", "K"), std::nullopt) << "past the cap";
        EXPECT_FALSE(doc.tail().empty());
        // The difference is the part that was read. It may exceed the cap by one byte, for an LF
        // that belongs to a CR at the cap's end.
        EXPECT_LE(file.size() - doc.tail().size(), IniDocument::kReadCap + 1);
        EXPECT_EQ(doc.serialize(), file);

        ASSERT_EQ(doc.set("A", "K", "3"), Set::kChanged);
        // This adds "[C]" and "K=4", six bytes and two breaks, while the write before it swaps one
        // digit for another. That gives the growth expected below: 8 bytes with LF, 10 with CR LF.
        ASSERT_EQ(doc.set("C", "K", "4"), Set::kChanged);
        const std::string text = doc.serialize();
        // The new section goes before what cannot be read, which ends the text unchanged.
        EXPECT_EQ(text.size(), file.size() + 6 + 2 * lineBreak.size());
        EXPECT_EQ(text.substr(0, head.size()), "[A]" + lineBreak + "K=3" + lineBreak);
        EXPECT_EQ(text.substr(text.size() - doc.tail().size()), doc.tail());
        const IniDocument reread = IniDocument::parse(text);
        EXPECT_EQ(reread.value("C", "K"), "4");
        EXPECT_EQ(reread.value("A", "K"), "3");
    }
}

TEST(IniDocument, TheCapNeverPartsALineBreak) {
    // A CR LF whose CR is the cap's last byte: the LF stays with it, not in the tail.
    std::string file = "[A]\r\nK=1\r\n";
    // The text so far is 10 bytes, so kReadCap - 11 fillers put the CR at index kReadCap - 1 and
    // the LF just past the cap.
    file += std::string(IniDocument::kReadCap - 1 - file.size(), 'x') + "\r\n[B]\r\nK=2\r\n";
    const IniDocument doc = IniDocument::parse(file);
    EXPECT_EQ(doc.tail(), "[B]\r\nK=2\r\n");
    EXPECT_EQ(doc.value("A", "K"), "1");

    // UTF-16: the cap counts bytes, the cut falls after a whole line.
    std::u16string wide = u"[A]\r\nK=1\r\n" + std::u16string(IniDocument::kReadCap / 2, u'x') + u"\r\n[B]\r\nK=2\r\n";
    // The run of x alone takes kReadCap bytes in UTF-16, so its line crosses the cap and B behind
    // it stays unread.
    const IniDocument doc16 = IniDocument::parse(cases::Utf16Le(wide));
    EXPECT_EQ(doc16.value("A", "K"), "1");
    EXPECT_EQ(doc16.value("B", "K"), std::nullopt);
    EXPECT_EQ(doc16.serialize(), cases::Utf16Le(wide));
}

TEST(IniDocument, NoLineBreakInsideTheCapReadsNothing) {
    // The first break comes after kReadCap + 3 bytes, so not one whole line fits and the entire
    // file becomes the tail.
    const std::string file = "[A]" + std::string(IniDocument::kReadCap, 'x') + "\nK=1\n";
    IniDocument doc = IniDocument::parse(file);
    EXPECT_EQ(doc.value("A", "K"), std::nullopt);
    EXPECT_EQ(doc.tail(), file);
    ASSERT_EQ(doc.set("A", "K", "2"), Set::kChanged);
    // The header inside the tail is not seen, so a new section A is written in front of it.
    EXPECT_EQ(doc.serialize(), "[A]\nK=2\n" + file);
}

// --- damage -------------------------------------------------------------------------------

TEST(IniDocument, ManySectionsFindTheFirstOfANameBeforeAndAfterEdits) {
    // Enough sections that finding them by name must hold up as the file grows; some
    // spelled twice, in other letter cases, and the later ones hide nothing.
    std::string file = "top=1\n";
    for (int i = 0; i < 3000; ++i) file += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    file += "[s5]\nk=second\n[S2999]\nk=second\n";
    IniDocument doc = IniDocument::parse(file);
    EXPECT_EQ(doc.value("S0", "k"), "0");
    EXPECT_EQ(doc.value("s5", "K"), "5");
    EXPECT_EQ(doc.value("S2999", "k"), "2999");
    EXPECT_EQ(doc.value("", "top"), "1");
    EXPECT_FALSE(doc.value("S3000", "k"));

    const struct {
        const char *section, *key, *value;
    } edits[] = {{"s5", "new", "a"}, {"S0", "k", "changed"}, {"T", "k", "b"},
                 {"t", "j", "c"},    {"S2999", "k", "e"},    {"U", "k", "f"}};
    for (const auto& e : edits) ASSERT_EQ(doc.set(e.section, e.key, e.value), Set::kChanged) << e.section << e.key;
    for (const auto& e : edits) EXPECT_EQ(doc.value(e.section, e.key), e.value) << e.section << e.key;

    std::string expected = "top=1\n";
    for (int i = 0; i < 3000; ++i) {
        expected += "[S" + std::to_string(i) + "]\nk=" +
                    (i == 0      ? "changed"s
                     : i == 2999 ? "e"s
                                 : std::to_string(i)) +
                    "\n";
        if (i == 5) expected += "new=a\n";
    }
    expected += "[s5]\nk=second\n[S2999]\nk=second\n[T]\nk=b\nj=c\n[U]\nk=f\n";
    EXPECT_TRUE(doc.serialize() == expected);
    // And the edited text reads the same when parsed anew.
    const IniDocument again = IniDocument::parse(doc.serialize());
    for (const auto& e : edits) EXPECT_EQ(again.value(e.section, e.key), e.value) << e.section << e.key;
}

TEST(IniDocument, AKeyWithoutValueTakesTheNewValueBeforeIt) {
    const struct {
        std::string file, withValue, withNewKey;
    } cases[] = {
        {"[A]\nk\nz=1\n", "[A]\nk=v\nk\nz=1\n", "[A]\nk=v\nk\nz=1\nn=w\n"},
        {"[A]\nk\n\n\n[B]\nz=1\n", "[A]\nk=v\nk\n\n\n[B]\nz=1\n", "[A]\nk=v\nn=w\nk\n\n\n[B]\nz=1\n"},
        {"[A]\nk", "[A]\nk=v\nk", "[A]\nk=v\nn=w\nk"},
    };
    for (const auto& c : cases) {
        IniDocument doc = IniDocument::parse(c.file);
        ASSERT_EQ(doc.set("A", "k", "v"), Set::kChanged);
        EXPECT_EQ(doc.value("A", "k"), "v");
        EXPECT_EQ(doc.serialize(), c.withValue);
        ASSERT_EQ(doc.set("A", "n", "w"), Set::kChanged);  // after the last line with a value
        EXPECT_EQ(doc.serialize(), c.withNewKey);
        EXPECT_EQ(doc.value("A", "n"), "w");
    }
}

TEST(IniDocument, RandomBytesKeepTheirTextAndStayWritable) {
    const std::string special =
        "[]=\n\r\n\0 \t;\x1a\xFF\xFE\xEF\xBB\xBF"
        "AaKkSs"s;
    const std::vector<std::string> names = {"S", "s", "A", "K", "k", "Item1", "", "[", "=", "\xFF"};
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        std::string junk(rng() % 4096, '\0');
        for (char& ch : junk) ch = (rng() % 2) ? special[rng() % special.size()] : static_cast<char>(rng() % 256);
        IniDocument doc = IniDocument::parse(junk);
        EXPECT_EQ(doc.serialize(), junk) << "seed " << seed;
        for (int i = 0; i < 50; ++i) {
            const auto v = doc.value(names[rng() % names.size()], names[rng() % names.size()]);
            if (v) {
                EXPECT_EQ(v->find_first_of("\r\n"s), std::string::npos);
            }
        }
        // Every write reads back, and leaves the other keys as they read before.
        const auto before = doc.value("Item1", "Y");
        ASSERT_EQ(doc.set("Fresh", "Key", "Value"), Set::kChanged) << "seed " << seed;
        ASSERT_NE(doc.set("S", "K", "12"), Set::kRefused) << "seed " << seed;
        ASSERT_NE(doc.set("Item1", "X", "285"), Set::kRefused) << "seed " << seed;
        const IniDocument reread = IniDocument::parse(doc.serialize());
        EXPECT_EQ(reread.value("Fresh", "Key"), "Value") << "seed " << seed;
        EXPECT_EQ(reread.value("s", "k"), "12") << "seed " << seed;
        EXPECT_EQ(reread.value("item1", "x"), "285") << "seed " << seed;
        EXPECT_EQ(reread.value("Item1", "Y"), before) << "seed " << seed;
    }
}

}  // namespace
