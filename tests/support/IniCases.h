/*
 * Pairs settings files with the answers that lookups in them must give. A read case is a file and
 * its lookups; a write case also has puts, which are applied in order before the lookups are made.
 * Writes are therefore judged by what can be read back, not by the layout of the written file.
 * Small builders make the UTF-16 files, the long values and the toolbox's list of puts. Both
 * tables are built on the first call and handed out by const reference, so all callers share one
 * copy.
 */
#pragma once
// One table of settings files, as bytes, with what the Windows profile functions read
// from them, before and after writes. The document's unit tests check IniDocument
// against it; the differential test under Wine checks it, and IniDocument, against
// GetPrivateProfileStringW and WritePrivateProfileStringW.
#include <string>
#include <string_view>
#include <vector>

namespace pw::test::ini_cases {

using namespace std::string_literals;

// How a case writes names and values: as the file's own bytes (8-bit files, read by
// Windows in its ANSI code page), or as UTF-8 (files with a byte-order mark).
enum class Text { kAnsi, kUtf8 };

// One lookup and its answer. Section and key may be spelt differently from the file, in letter
// case or with blanks around them, to show which spellings still match and which do not.
struct Query {
    std::string section, key;
    std::string expected;  // "" also when missing
};

struct ReadCase {
    const char* name;
    // Exact bytes, marks and line breaks included. The string keeps its length, so a file may hold
    // NUL bytes, provided its literal carries the s suffix; without it the text would stop at the
    // first NUL.
    std::string file;
    // Speaks of the names and values, not of the file: a UTF-16 file has kUtf8 here, because its
    // queries are written in UTF-8.
    Text text;
    std::vector<Query> queries;
};

struct Put {
    std::string section, key, value;
};

struct WriteCase {
    const char* name;
    std::string file;  // "" for no file at all
    Text text;
    // Order matters: each put works on what the earlier ones left, as when the same value is
    // written twice.
    std::vector<Put> puts;
    std::vector<Query> queries;  // after every put
};

// Puts the byte-order mark first, then each 16-bit unit in the byte order asked for. The shifts
// make the result independent of the machine's own order: u'あ' is 0x3042 and becomes 42 30, or 30
// 42 when big-endian. A character beyond 16 bits arrives as two units and needs no special care.
// NULs pass through, but only if the view's length covers them, so a text with a NUL inside has to
// come from a literal with the s suffix.
inline std::string Utf16(std::u16string_view text, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t u : text) {
        const char lo = static_cast<char>(u & 0xFF);
        const char hi = static_cast<char>(u >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}
inline std::string Utf16Le(std::u16string_view text) { return Utf16(text, true); }
inline std::string Utf16Be(std::u16string_view text) { return Utf16(text, false); }

// Counts repeats, not bytes: 510 times "あ" is 1530 bytes of UTF-8 but 510 UTF-16 units, which is
// what the long-value cases measure. Zero or a negative count gives an empty string.
inline std::string Times(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The file of the example in the program's documentation (LF line breaks).
inline const std::string& ProgramFile() {
    // Built on the first call and then shared. Cases in both tables expect its numbers, such as
    // Item8's Type2 of 32 and Item32's Y of 855, so a change here has to be followed there.
    static const std::string file =
        "[ItemTree]\nINBOX=False\nTYPE=Tree\nX=11985\nY=10050\nFREE=OFF\nX2=11985\nY2=120\n"
        "[Item1]\nINBOX=False\nType=0\nX=285\nY=480\nINBOX2=True\nType2=0\nX2=570\nY2=315\n"
        "[Item2]\nINBOX=False\nType=1\nX=405\nY=675\nINBOX2=False\nType2=1\nX2=90\nY2=420\n"
        "[Item8]\nINBOX=True\nType=7\nX=1200\nY=810\nINBOX2=False\nType2=32\nX2=180\nY2=150\n"
        "[Item32]\nINBOX=True\nType=29\nX=1245\nY=855\nINBOX2=True\nType2=29\nX2=300\nY2=960\n";
    return file;
}

// Names match without regard to ASCII letter case and to blanks around them: itemtree finds
// [ItemTree], but ä does not find [Ä]. Where a section or key occurs twice, the first one counts
// and nothing is merged, so J under a second [s] reads as empty. A section's name runs to the last
// ']' on its line, so [a]b] is a]b. A '[' line without ']' opens no section, and the keys after it
// still belong to the section before. A blank section name reads the keys above the first section.
inline const std::vector<ReadCase>& ReadCases() {
    const Text A = Text::kAnsi, U = Text::kUtf8;
    // A value starts after the first '=' and loses the blanks at both ends, tabs, \v and \f
    // included, then one outer pair of matching quotes. Blanks inside the quotes stay, and so does
    // a lone quote. A key line without '=' counts as the key with an empty value, so X followed by
    // X=5 reads as empty. One literal is split between \xFF and b because a hex escape takes in
    // every hex digit that follows, and b is one.
    static const std::vector<ReadCase> cases = {
        {"the program's file",
         ProgramFile(),
         A,
         {{"ItemTree", "TYPE", "Tree"},
          {"itemtree", "type", "Tree"},
          {"ItemTree", "X", "11985"},
          {"ITEMTREE", "y2", "120"},
          {"Item1", "Type2", "0"},
          {"Item1", "X", "285"},
          {"item32", "y", "855"},
          {"Item8", "Type2", "32"},
          {"Item2", "Nothing", ""},
          {"Item3", "X", ""}}},
        {"CR LF",
         "[ItemTree]\r\nTYPE=Lease\r\nX=-15\r\n\r\n[Item1]\r\nX=90\r\n",
         A,
         {{"ItemTree", "TYPE", "Lease"}, {"ItemTree", "X", "-15"}, {"Item1", "X", "90"}}},
        {"CR only",
         "[ItemTree]\rTYPE=Lease\rX=300\r[Item1]\rINBOX=False\rX=15\r",
         A,
         {{"ItemTree", "TYPE", "Lease"}, {"ItemTree", "X", "300"}, {"Item1", "INBOX", "False"}, {"Item1", "X", "15"}}},
        {"mixed line breaks",
         "[A]\nX=1\r\nY=2\rZ=3\n\rW=4\r\n\r\n[B]\r\rV=5",
         A,
         {{"A", "X", "1"}, {"A", "Y", "2"}, {"A", "Z", "3"}, {"A", "W", "4"}, {"B", "V", "5"}}},
        {"no line break at the end", "[S]\nY=1\nX=12", A, {{"S", "X", "12"}, {"S", "Y", "1"}}},
        {"UTF-8 with its mark, Japanese",
         "\xEF\xBB\xBF[ItemTree]\r\nTYPE=Tree\r\n[飾り]\r\n名前=飾り付け\r\nX=1\r\n",
         U,
         {{"ItemTree", "TYPE", "Tree"}, {"飾り", "名前", "飾り付け"}, {"飾り", "x", "1"}}},
        {"UTF-8: only ASCII letters ignore case",
         "\xEF\xBB\xBF[Ä]\nK=1\n[é]\nK=2\n",
         U,
         {{"Ä", "K", "1"}, {"ä", "K", ""}, {"é", "k", "2"}, {"É", "K", ""}}},
        {"UTF-16LE, CR LF",
         Utf16Le(u"[ItemTree]\r\nTYPE=Tree\r\nX=11985\r\n[Item1]\r\nType=7\r\n"),
         U,
         {{"ItemTree", "TYPE", "Tree"}, {"ItemTree", "X", "11985"}, {"item1", "type", "7"}}},
        {"UTF-16BE",
         Utf16Be(u"[ItemTree]\nTYPE=Lease\nX2=120\n"),
         U,
         {{"ItemTree", "TYPE", "Lease"}, {"ItemTree", "X2", "120"}}},
        {"UTF-16LE, Japanese and a character beyond 16 bits",
         Utf16Le(u"[ツリー]\n飾り=星🎄\nX=  1  \n"),
         U,
         {{"ツリー", "飾り", "星🎄"}, {"ツリー", "X", "1"}}},
        {"UTF-16LE, CR only", Utf16Le(u"[S]\rX=1\rY=2"), U, {{"S", "X", "1"}, {"S", "Y", "2"}}},
        {"UTF-16BE, Japanese section", Utf16Be(u"[設定]\r\nキー=値\r\n"), U, {{"設定", "キー", "値"}}},
        {"UTF-16LE, NUL in a value", Utf16Le(u"[S]\nX=ab\0cd\nY=2\n"s), U, {{"S", "X", "ab"}, {"S", "Y", "2"}}},
        {"section names with ']' in them",
         "[a]b]\nX=1\n[c] d ]\nX=2\n[e]]\nX=3\n",
         A,
         {{"a]b", "X", "1"}, {"a", "X", ""}, {"c] d", "X", "2"}, {"c", "X", ""}, {"e]", "X", "3"}, {"e", "X", ""}}},
        {"section lines with more on them",
         "[S] ; note\nX=1\n  [ T ]  \nX=2\n[[U]\nX=3\n[]\nX=4\n",
         A,
         {{"S", "X", "1"}, {"T", "X", "2"}, {"[U", "X", "3"}, {"U", "X", ""}, {"", "X", ""}}},
        {"'[' without ']'",
         "[S]\nX=1\n[T\nY=2\n",
         A,
         {{"S", "X", "1"}, {"S", "Y", "2"}, {"T", "Y", ""}, {"[T", "Y", ""}, {"S", "[T", ""}}},
        {"Ctrl-Z", "[S]\r\nX=1\x1a\r\nY=a\x1a b\r\n\x1a", A, {{"S", "X", "1"}, {"S", "Y", "a\x1a b"}}},
        {"key lines without '='",
         "[S]\nX\nX=5\nY=1\nZ\n[T]\nW\n",
         A,
         {{"S", "X", ""}, {"S", "Y", "1"}, {"S", "Z", ""}, {"T", "W", ""}}},
        {"blanks around names and values",
         "[S]\n  X \t= \v 12 \f\n\tY=two  words\t\nZ= \n",
         A,
         {{"S", "X", "12"}, {"S", " X ", "12"}, {"S", "\tX", "12"}, {" S", "Y", "two  words"}, {"S", "Z", ""}}},
        {"letter case",
         "[ItemTree]\nTYPE=Tree\n[item1]\nINBOX=False\n",
         A,
         {{"itemtree", "type", "Tree"}, {"ITEMTREE", "Type", "Tree"}, {"ITEM1", "inbox", "False"}}},
        {"the first of two sections",
         "[S]\nX=1\n[T]\nX=t\n[s]\nX=2\nJ=3\n",
         A,
         {{"S", "X", "1"}, {"s", "J", ""}, {"T", "X", "t"}}},
        {"the first of two keys", "[S]\nX=1\nx=2\nX=3\n", A, {{"S", "X", "1"}, {"S", "x", "1"}}},
        {"quotes",
         "[Q]\na=\"q\"\nb='q'\nc=\"q'\nd=\"\ne=\"\"\nf=\" spaced \"\ng=\"a\"b\"\nh=  \"x\"  \ni='\n",
         A,
         {{"Q", "a", "q"},
          {"Q", "b", "q"},
          {"Q", "c", "\"q'"},
          {"Q", "d", "\""},
          {"Q", "e", ""},
          {"Q", "f", " spaced "},
          {"Q", "g", "a\"b"},
          {"Q", "h", "x"},
          {"Q", "i", "'"}}},
        {"long values",
         "[L]\nlong600=" + Times("7", 600) + "\nexact510=" + Times("8", 510) + "\nlong511=" + Times("6", 511) +
             "\nq509=\"" + Times("9", 509) + "\"\nq510=\"" + Times("5", 510) + "\"\nq511=\"" + Times("4", 511) + "\"\n",
         A,
         {{"L", "long600", Times("7", 510)},
          {"L", "exact510", Times("8", 510)},
          {"L", "long511", Times("6", 510)},
          {"L", "q509", Times("9", 509)},
          {"L", "q510", Times("5", 509)},
          {"L", "q511", Times("4", 510)}}},
        {"long UTF-16 values",
         Utf16Le(u"[L]\r\nkana=" + std::u16string(600, u'あ') + u"\r\nsplit=" + std::u16string(509, u'あ') +
                 u"🎄xx\r\n"),
         U,
         // 510 UTF-16 characters: the cut may part a surrogate pair, as the buffer does.
         {{"L", "kana", Times("あ", 510)}, {"L", "split", Times("あ", 509) + "\xED\xA0\xBC"}}},
        {"NUL bytes",
         "[S]\nX=ab\0cd\nK\0junk=1\n[T\0x]\nY=2\n"s,
         A,
         {{"S", "X", "ab"}, {"S", "K", "1"}, {"T", "Y", "2"}}},
        {"keys before the first section",
         "X=1\nY=2\n[S]\nX=3\n",
         A,
         {{"", "X", "1"}, {" ", "Y", "2"}, {"S", "X", "3"}, {"S", "Y", ""}}},
        {"comments are lines like others",
         "[S]\n;X=1\n#Y=2\n; note\nX=3\n",
         A,
         {{"S", ";X", "1"}, {"S", "#Y", "2"}, {"S", "X", "3"}, {"S", "; note", ""}}},
        {"'=' in values, blanks in names",
         "[S]\nX=a=b=c\nmy key = my value\n= nameless\n",
         A,
         {{"S", "X", "a=b=c"}, {"S", "my key", "my value"}, {"S", "", "nameless"}}},
        {"blank lines", "\n\n  \n[S]\n\n \t \nX=1\n\x1a\n\nY=2\n  \n", A, {{"S", "X", "1"}, {"S", "Y", "2"}}},
        {"empty file", "", A, {{"S", "X", ""}}},
        {"only a UTF-8 mark", "\xEF\xBB\xBF", U, {{"S", "X", ""}}},
        {"only a UTF-16 mark", "\xFF\xFE", U, {{"S", "X", ""}}},
        {"one byte", "x", A, {{"S", "X", ""}}},
        {"UTF-16 of odd length", Utf16Le(u"[S]\r\nX=1\r\n") + "A", U, {{"S", "X", "1"}}},
        {"8-bit characters",
         "[S]\nX=\xE9t\xE9\nY=\xA0\n[\xC4]\nK=1\n",
         A,
         {{"S", "X", "\xE9t\xE9"}, {"S", "Y", "\xA0"}, {"\xC4", "K", "1"}, {"\xE4", "K", ""}}},
        {"UTF-8 mark, bytes that are not UTF-8",
         "\xEF\xBB\xBF[S]\nX=a\xFF"
         "b\n",
         U,
         {{"S", "X",
           "a\xEF\xBF\xBD"
           "b"}}},
        {"'=' in a section name", "[a=b]\nX=1\n", A, {{"a=b", "X", "1"}}},
        {"blanks before CR LF", "[S]\r\nX=1   \r\nY=\t2\t\r\n", A, {{"S", "X", "1"}, {"S", "Y", "2"}}},
    };
    // The long cases above put the limit of a value at 510 characters, counted in UTF-16 units.
    // Plain values of 600 and 511 both come back as 510; quoted ones of 509, 510 and 511 come back
    // as 509, 509 and 510. 🎄 takes two units, so after 509 kana only its first half, D83C, fits,
    // and the expected text holds that half as the bytes ED A0 BC.
    return cases;
}

// What closing the toolbox writes: the tree's four main keys, then four keys per slot.
inline std::vector<Put> ToolboxClose() {
    // These four equal what ProgramFile already holds, so on that file they write a value over
    // itself.
    std::vector<Put> puts = {{"ItemTree", "INBOX", "False"},
                             {"ItemTree", "TYPE", "Tree"},
                             {"ItemTree", "X", "11985"},
                             {"ItemTree", "Y", "10050"}};
    // Makes 4 + 32 * 4 = 132 puts with the four above. ProgramFile has only Item1, Item2, Item8
    // and Item32, so there the other 28 sections are new. INBOX2, Type2, X2 and Y2 are not
    // written, which is why Item8's Type2 is still expected to be 32 afterwards.
    for (int i = 1; i <= 32; ++i) {
        const std::string section = "Item" + std::to_string(i);
        // True for every third slot: Item30 gets True, while Item32 gets False in place of the
        // True in ProgramFile.
        puts.push_back({section, "INBOX", i % 3 == 0 ? "True" : "False"});
        // One less than the slot's number, so Item17 gets 16.
        puts.push_back({section, "Type", std::to_string(i - 1)});
        puts.push_back({section, "X", std::to_string(15 * i)});
        // Runs from -30 down to -30 * 32 = -960 for Item32, so the minus sign has to survive
        // writing and reading.
        puts.push_back({section, "Y", std::to_string(-30 * i)});
    }
    return puts;
}

// A put has to land where a lookup would find the name: in the first matching section, on the
// first line with that key, even one without '='. With K followed by K=old, a put that changed
// only the second line would leave K reading as empty. With K=1 in [A] and J=3 in a later [a], a
// put of J adds it to the first section, since the second is not looked at.
inline const std::vector<WriteCase>& WriteCases() {
    const Text A = Text::kAnsi, U = Text::kUtf8;
    // Written values come back through the reading rules: "  v" as v, a quoted q without its
    // quotes, 600 letters as 510. Files that end in blanks, in Ctrl-Z or without a line break
    // check that an added line stays apart from the old text: after X=1 at the very end, adding Y
    // must leave X reading 1. For "[A" without ']', the put makes a real section [A], and the old
    // K=1 can still be read as a key above the first section.
    static const std::vector<WriteCase> cases = {
        {"a new file",
         "",
         A,
         {{"ItemTree", "TYPE", "Tree"}, {"ItemTree", "X", "11985"}, {"Item1", "INBOX", "False"}},
         {{"ItemTree", "TYPE", "Tree"}, {"ItemTree", "X", "11985"}, {"Item1", "INBOX", "False"}}},
        {"replaced in place, any letter case",
         "[ItemTree]\nTYPE = Tree \nX=1\n",
         A,
         {{"itemtree", "type", "Lease"}, {"ITEMTREE", "x", "2"}},
         {{"ItemTree", "TYPE", "Lease"}, {"ItemTree", "X", "2"}}},
        {"a new key and a new section",
         "[A]\nX=1\n\n\n[B]\nY=2\n",
         A,
         {{"A", "Z", "3"}, {"C", "W", "4"}, {"B", "Y", "5"}},
         {{"A", "Z", "3"}, {"A", "X", "1"}, {"B", "Y", "5"}, {"C", "W", "4"}}},
        {"CR only",
         "[A]\rX=1\r[B]\rY=2",
         A,
         {{"A", "X", "9"}, {"B", "Z", "3"}, {"C", "K", "v"}},
         {{"A", "X", "9"}, {"B", "Y", "2"}, {"B", "Z", "3"}, {"C", "K", "v"}}},
        {"UTF-16LE",
         Utf16Le(u"[ItemTree]\r\nTYPE=Tree\r\n[ツリー]\r\n飾り=星\r\n"),
         U,
         {{"ItemTree", "TYPE", "Lease"},
          {"ItemTree", "X", "15"},
          {"ツリー", "飾り", "雪だるま"},
          {"新しい", "鍵", "値🎄"}},
         {{"ItemTree", "TYPE", "Lease"},
          {"ItemTree", "X", "15"},
          {"ツリー", "飾り", "雪だるま"},
          {"新しい", "鍵", "値🎄"}}},
        {"UTF-16BE",
         Utf16Be(u"[S]\nX=1\n"),
         U,
         {{"S", "X", "2"}, {"S", "Y", "3"}, {"T", "Z", "4"}},
         {{"S", "X", "2"}, {"S", "Y", "3"}, {"T", "Z", "4"}}},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF[S]\r\nX=1\r\n",
         U,
         {{"S", "X", "飾り"}, {"T", "名前", "値"}},
         {{"S", "X", "飾り"}, {"T", "名前", "値"}}},
        {"a key line without '=' gets the value", "[A]\nK\n", A, {{"A", "K", "1"}}, {{"A", "K", "1"}}},
        {"a key line without '=' before an older value",
         "[A]\nK\nK=old\n",
         A,
         {{"A", "K", "new"}},
         {{"A", "K", "new"}}},
        {"the first of two sections takes the write",
         "[A]\nK=1\n[a]\nK=2\nJ=3\n",
         A,
         {{"A", "J", "4"}, {"A", "K", "9"}},
         {{"A", "J", "4"}, {"A", "K", "9"}}},
        {"section names with ']'",
         "[a]b]\nX=1\n",
         A,
         {{"a]b", "X", "2"}, {"a]b", "Y", "3"}, {"c]", "Z", "4"}},
         {{"a]b", "X", "2"}, {"a]b", "Y", "3"}, {"c]", "Z", "4"}}},
        {"no line break at the end",
         "[A]\nX=1",
         A,
         {{"A", "Y", "2"}, {"B", "Z", "3"}},
         {{"A", "X", "1"}, {"A", "Y", "2"}, {"B", "Z", "3"}}},
        {"Ctrl-Z at the end",
         "[A]\r\nX=1\r\n\x1a",
         A,
         {{"B", "Y", "2"}, {"A", "Z", "3"}},
         {{"A", "X", "1"}, {"B", "Y", "2"}, {"A", "Z", "3"}}},
        {"blanks around written values",
         "",
         A,
         {{"S", "A", "  v"}, {"S", "B", "v  "}, {"S", "C", " two words "}},
         {{"S", "A", "v"}, {"S", "B", "v"}, {"S", "C", "two words"}}},
        {"quoted values", "", A, {{"S", "Q", "\"q\""}, {"S", "R", "'x y'"}}, {{"S", "Q", "q"}, {"S", "R", "x y"}}},
        {"the same value twice", "[S]\nX=1\n", A, {{"S", "X", "1"}, {"S", "X", "1"}}, {{"S", "X", "1"}}},
        {"closing the toolbox on the program's file",
         ProgramFile(),
         A,
         ToolboxClose(),
         {{"ItemTree", "TYPE", "Tree"},
          {"ItemTree", "X", "11985"},
          {"ItemTree", "Y2", "120"},
          {"Item1", "X", "15"},
          {"Item1", "X2", "570"},
          {"Item8", "Type", "7"},
          {"Item8", "Type2", "32"},
          {"Item17", "Type", "16"},
          {"Item30", "INBOX", "True"},
          {"Item32", "Y", "-960"},
          {"Item32", "INBOX2", "True"}}},
        {"'[' without ']' is no section", "[A\nK=1\n", A, {{"A", "K", "2"}}, {{"A", "K", "2"}, {"", "K", "1"}}},
        {"a long value", "", A, {{"S", "L", Times("x", 600)}}, {{"S", "L", Times("x", 510)}}},
        {"a one-byte file", "x", A, {{"S", "K", "v"}}, {{"S", "K", "v"}}},
        {"CR LF, no line break at the end",
         "[A]\r\nX=1",
         A,
         {{"A", "Y", "2"}, {"B", "Z", "3"}},
         {{"A", "X", "1"}, {"A", "Y", "2"}, {"B", "Z", "3"}}},
        {"blanks at the end without a line break",
         "[A]\nX=1\n   ",
         A,
         {{"B", "Y", "2"}, {"A", "Z", "3"}},
         {{"A", "X", "1"}, {"B", "Y", "2"}, {"A", "Z", "3"}}},
        {"mixed line breaks",
         "[A]\r\nX=1\nY=2\r",
         A,
         {{"A", "Z", "3"}, {"B", "W", "4"}},
         {{"A", "X", "1"}, {"A", "Y", "2"}, {"A", "Z", "3"}, {"B", "W", "4"}}},
        {"'=' and blanks inside",
         "",
         A,
         {{"S", "K", "a = b"}, {"S", "key with spaces", "v"}},
         {{"S", "K", "a = b"}, {"S", "key with spaces", "v"}}},
        {"empty values", "[S]\nX=1\n", A, {{"S", "X", ""}, {"S", "Y", ""}}, {{"S", "X", ""}, {"S", "Y", ""}}},
        {"names with blanks around them", "", A, {{" S ", " K ", "v"}}, {{"S", "K", "v"}}},
        {"UTF-16LE with a key line without '='",
         Utf16Le(u"[S]\r\nK\r\nK=old\r\n"),
         U,
         {{"S", "K", "新"}},
         {{"S", "K", "新"}}},
    };
    return cases;
}

}  // namespace pw::test::ini_cases
