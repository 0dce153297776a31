/*
 * Exercises reading and writing of INI-style settings text through two free functions, and then
 * the choice of the folder that holds the settings on POSIX. The tests share a fixture that gives
 * each one its own temporary folder and a settings path inside it that does not exist yet. A test
 * puts raw bytes on disk, calls the function, and compares the result with the bytes and the
 * folder listing left behind, so a stray temporary file or a changed byte shows up. The POSIX
 * section also alters process-wide state such as limits, signal handling, umask and user ids, and
 * puts the first three back before it ends.
 */
#include "runtime/Ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/posix/SettingsFile.h"
#endif

namespace fs = std::filesystem;
using pw::ini::ReadProfileString;
using pw::ini::WriteProfileString;

namespace {

// Binary mode keeps CR and LF as they are on disk, which the CRLF cases rely on. A file that
// cannot be opened gives an empty string, the same as an empty file, so existence has to be
// checked separately where it matters.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file, again without newline translation. The stream closes on return, so the
// bytes are on disk before the function under test opens the path.
void Spit(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Directory iteration has no defined order, so the names are sorted to compare with a fixed list.
// Subfolders appear by name and are not descended into.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The tests reach the settings file through ini_, while dir_ lets them check what else appeared
// beside it.
class IniTest : public ::testing::Test {
protected:
    // The random number keeps parallel test processes apart and the counter keeps tests within one
    // process apart. The folder is created but the settings file is not, so a test starts with a
    // missing file unless it writes one.
    void SetUp() override {
        static std::atomic<int> counter{0};
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("pw_ini_" + std::to_string(rd()) + "_" + std::to_string(counter++));
        fs::create_directories(dir_);
        ini_ = (dir_ / "PWK.ini").string();
    }
    // Owner rights are added first because a folder without write permission would not let its
    // entries be deleted. The error_code overloads keep a failed cleanup from throwing out of the
    // fixture.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    // An empty result stands for a missing file, section or key as well as for a key with an empty
    // value, so this call alone cannot tell them apart.
    std::string Read(const std::string& section, const std::string& key) const {
        return ReadProfileString(ini_, section, key);
    }
    bool Write(const std::string& section, const std::string& key, const std::string& value) const {
        return WriteProfileString(ini_, section, key, value);
    }

    fs::path dir_;
    std::string ini_;
};

// --- The settings file as the program writes it ----------------------------

const char kExampleFile[] =
    "[ItemTree]\nINBOX=False\nTYPE=Tree\nX=11985\nY=10050\nFREE=OFF\nX2=11985\nY2=120\n"
    "[Item1]\nINBOX=False\nType=0\nX=285\nY=480\nINBOX2=True\nType2=0\nX2=570\nY2=315\n"
    "[Item2]\nINBOX=False\nType=1\nX=405\nY=675\nINBOX2=False\nType2=1\nX2=90\nY2=420\n"
    "[Item8]\nINBOX=True\nType=7\nX=1200\nY=810\nINBOX2=False\nType2=32\nX2=180\nY2=150\n"
    "[Item32]\nINBOX=True\nType=29\nX=1245\nY=855\nINBOX2=True\nType2=29\nX2=300\nY2=960\n";

// One row of expected text for one section. The members after section hold values, not key names;
// the key names are built in saveScene, where a suffix decides whether a row goes to INBOX, Type,
// X and Y or to INBOX2, Type2, X2 and Y2.
struct SlotKeys {
    const char* section;
    const char* inBox;
    const char* type;
    const char* x;
    const char* y;
};

// The exact file depends on the order of the writes: a new key goes after the last key of its
// section, while a known key is replaced where it stands. That is why the keys ending in 2, first
// written in the second run, follow the others in every section.
TEST_F(IniTest, ExampleFileWrittenInTheProgramsOrderMatchesAndReadsBack) {
    const SlotKeys tree[] = {{"Item1", "False", "0", "285", "480"},
                             {"Item2", "False", "1", "405", "675"},
                             {"Item8", "True", "7", "1200", "810"},
                             {"Item32", "True", "29", "1245", "855"}};
    const SlotKeys wreath[] = {{"Item1", "True", "0", "570", "315"},
                               {"Item2", "False", "1", "90", "420"},
                               {"Item8", "False", "32", "180", "150"},
                               {"Item32", "True", "29", "300", "960"}};
    // The writes are collected first and played back below, so the two runs can be laid out as
    // plain steps and a failing write can be reported with its section and key.
    std::vector<std::array<std::string, 3>> writes;
    const auto put = [&](const std::string& s, const std::string& k, const std::string& v) {
        writes.push_back({s, k, v});
    };
    // Writes one scene: four keys in ItemTree, then four for each slot. TYPE takes no suffix, so
    // the second scene overwrites Tree with Lease, and exitTree has to set it back to match the
    // expected file.
    const auto saveScene = [&](const SlotKeys* slots, const char* type, const char* suffix, const char* x,
                               const char* y) {
        const std::string sfx = suffix;
        put("ItemTree", "INBOX", "False");
        put("ItemTree", "TYPE", type);
        put("ItemTree", "X" + sfx, x);
        put("ItemTree", "Y" + sfx, y);
        for (int i = 0; i < 4; ++i) {
            put(slots[i].section, "INBOX" + sfx, slots[i].inBox);
            put(slots[i].section, "Type" + sfx, slots[i].type);
            put(slots[i].section, "X" + sfx, slots[i].x);
            put(slots[i].section, "Y" + sfx, slots[i].y);
        }
    };
    // FREE first appears here, at the end of the first run, before any X2 exists. It therefore
    // lands between Y and X2 in the file, and the later call replaces it in place.
    const auto exitTree = [&] {
        put("ItemTree", "TYPE", "Tree");
        put("ItemTree", "X", "11985");
        put("ItemTree", "Y", "10050");
        put("ItemTree", "FREE", "OFF");
    };
    // First run: decorate the tree, close the toolbox, exit.
    saveScene(tree, "Tree", "", "11985", "10050");
    exitTree();
    // Second run: switch to the wreath (the tree's place is written), decorate it,
    // close the toolbox, switch back (the wreath's place is written), exit.
    put("ItemTree", "X", "11985");
    put("ItemTree", "Y", "10050");
    saveScene(wreath, "Lease", "2", "11985", "120");
    // Both keys already exist from saveScene, so these writes must replace them and add no second
    // copy.
    put("ItemTree", "X2", "11985");
    put("ItemTree", "Y2", "120");
    exitTree();

    for (const auto& w : writes) {
        ASSERT_TRUE(Write(w[0], w[1], w[2])) << w[0] << "/" << w[1];
    }
    EXPECT_EQ(Slurp(ini_), kExampleFile);

    // Every key of the example reads back as written, by its exact spelling.
    std::istringstream lines(kExampleFile);
    // The loop parses the example itself rather than calling the reader. It calls front() on each
    // line without an emptiness check, so the example text must have no blank lines.
    std::string line, section;
    int keys = 0;
    while (std::getline(lines, line)) {
        if (line.front() == '[') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        EXPECT_EQ(Read(section, line.substr(0, eq)), line.substr(eq + 1)) << section << "/" << line;
        ++keys;
    }
    // Seven keys in ItemTree and eight in each of four slots make 39. The count catches a loop
    // that skipped lines and so compared too little.
    EXPECT_EQ(keys, 7 + 4 * 8);
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"PWK.ini"});
}

// --- Reading ------------------------------------------------------------------

TEST_F(IniTest, ReadsFromFilesOfManyShapes) {
    using namespace std::string_literals;
    // File and expected value are std::string so that a case can hold a NUL: with the s suffix the
    // text after "ab\0" really reaches the disk, and the value read back still ends at "ab". In
    // the last case J gives an empty result because the search stays in the first section of that
    // name and does not go on to a later duplicate.
    const struct {
        std::string file;
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        // names ignore ASCII case
        {"[ItemTree]\nTYPE=Tree\n", "itemtree", "type", "Tree"},
        {"[itemtree]\ntype=Tree\n", "ITEMTREE", "TyPe", "Tree"},
        {"[\xC3\x84]\nK=1\n", "\xC3\xA4", "K", ""},  // only ASCII letters fold
        {"[\xC3\x84]\nK=1\n", "\xC3\x84", "k", "1"},
        // blanks around names and values
        {"[S]\nX=  12  \n", "S", "X", "12"},
        {"[S]\nX=two words\n", "S", "X", "two words"},
        {"[S]\nX=  a  b  \n", "S", "X", "a  b"},
        {"[S]\n  X\t=\t12\t\n", "S", "X", "12"},
        {"  [ S ]  \nX=1\n", "S", "X", "1"},
        {"[S]\nX=1\n", " S ", " X ", "1"},
        // what the value is
        {"[S]\nX=\n", "S", "X", ""},
        {"[S]\nX=a=b\n", "S", "X", "a=b"},
        {"[S]\nX=\"quoted\"\n", "S", "X", "\"quoted\""},
        {"[S]\nX=\xE9\xA3\xBE\xE3\x82\x8A\n", "S", "X", "\xE9\xA3\xBE\xE3\x82\x8A"},
        {"[S]\nX=ab\0cd\n"s, "S", "X", "ab"},
        {"[S]\nX=1", "S", "X", "1"},  // no final newline
        {"[S]junk after\nX=1\n", "S", "X", "1"},
        // line endings
        {"[S]\r\nX= 1 \r\nY=2\r\n", "S", "X", "1"},
        {"[S]\r\nX= 1 \r\nY=2\r\n", "S", "Y", "2"},
        {"[S]\nX=1\r\n", "S", "X", "1"},
        {"\xEF\xBB\xBF[S]\nX=1\n", "S", "X", "1"},  // UTF-8 byte order mark
        // missing
        {"", "S", "X", ""},
        {"[T]\nX=1\n", "S", "X", ""},
        {"[S]\nY=1\n[T]\nX=2\n", "S", "X", ""},
        {"X=1\n[S]\n", "S", "X", ""},  // before any section
        {"[S]\nX\n", "S", "X", ""},    // no '=': not a key
        {"[S]\nX\nX=5\n", "S", "X", "5"},
        {"[S\nX=1\n", "S", "X", ""},  // '[' without ']' is no header
        {"[S\nX=1\n", "[S", "X", ""},
        // the first of duplicates wins
        {"[S]\nX=1\nx=2\n", "S", "X", "1"},
        {"[S]\nX=1\n[T]\nX=t\n[s]\nX=2\nJ=3\n", "S", "X", "1"},
        {"[S]\nX=1\n[s]\nJ=3\n", "S", "J", ""},
    };
    for (const auto& c : cases) {
        // Each case overwrites the previous file completely, so the order of the table does not
        // matter.
        Spit(ini_, c.file);
        // PrintToString escapes control bytes and NULs, which keeps a failure message readable on
        // one line.
        EXPECT_EQ(Read(c.section, c.key), c.expected)
            << "file " << ::testing::PrintToString(c.file) << " [" << c.section << "] " << c.key;
    }
}

// Reading must have no side effects: neither the file nor the folders on the way to it may come
// into being because somebody asked for a value.
TEST_F(IniTest, MissingFileOrFolderReadsEmptyAndCreatesNothing) {
    EXPECT_EQ(Read("ItemTree", "X"), "");
    EXPECT_EQ(ReadProfileString((dir_ / "no" / "such" / "PWK.ini").string(), "ItemTree", "X"), "");
    EXPECT_EQ(ReadProfileString(dir_.string(), "ItemTree", "X"), "");  // a folder, not a file
    EXPECT_TRUE(Listing(dir_).empty());
}

// Guards against fixed-size buffers in either direction, first with a 600-character value that
// makes the round trip through the writer.
TEST_F(IniTest, LongValuesAndLinesAreReadWhole) {
    std::string value;
    for (int i = 0; i < 600; ++i) value += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(Write("S", "Long", value));
    EXPECT_EQ(Read("S", "Long"), value);

    // The file opens with a line of 1 MiB that is neither header nor key, then has a value just as
    // long. J comes after both and lacks a final newline, so reading it shows that the parser kept
    // its place past the long lines.
    const std::string big(1 << 20, 'v');
    Spit(ini_, std::string(1 << 20, 'x') + "\n[S]\nK=" + big + "\nJ=1");
    EXPECT_EQ(Read("S", "K"), big);
    EXPECT_EQ(Read("S", "J"), "1");
}

// --- Writing ------------------------------------------------------------------

TEST_F(IniTest, WritesPlaceKeysAndSectionsWhereWindowsWould) {
    // One write call. A case can hold several, applied in order to the same file, so later ones
    // see the result of earlier ones.
    struct Put {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each case compares the whole file, not just the changed key, because everything else must
    // survive byte for byte. For example, replacing in "TYPE = Tree " keeps the spelling TYPE but
    // drops the blanks around '=', while the neighbouring X=1 stays untouched.
    const struct {
        const char* name;
        std::string before;
        std::vector<Put> puts;
        std::string after;
    } cases[] = {
        {"new file", "", {{"S", "K", "v"}}, "[S]\nK=v\n"},
        {"same key twice", "", {{"S", "X", "1"}, {"S", "X", "2"}}, "[S]\nX=2\n"},
        {"replace keeps the file's spelling",
         "[ItemTree]\nTYPE = Tree \nX=1\n",
         {{"itemtree", "type", "Lease"}},
         "[ItemTree]\nTYPE=Lease\nX=1\n"},
        {"new key after the section's last key, before blank lines and other sections",
         "[A]\nX=1\n\n\n[B]\nY=2\n",
         {{"A", "Z", "3"}},
         "[A]\nX=1\nZ=3\n\n\n[B]\nY=2\n"},
        {"new key after the last key, not after other lines",
         "[A]\nX=1\njunk\n; note\n[B]\n",
         {{"A", "Z", "3"}},
         "[A]\nX=1\nZ=3\njunk\n; note\n[B]\n"},
        {"new key in a section without keys", "[A]\n[B]\nY=2\n", {{"A", "K", "v"}}, "[A]\nK=v\n[B]\nY=2\n"},
        {"a line without '=' is no key", "[A]\nK\n", {{"A", "K", "1"}}, "[A]\nK=1\nK\n"},
        {"new section at the end", "[A]\nX=1\n\n", {{"B", "Y", "2"}}, "[A]\nX=1\n\n[B]\nY=2\n"},
        {"no final newline", "[A]\nX=1", {{"A", "Y", "2"}}, "[A]\nX=1\nY=2\n"},
        {"'[' without ']' is no header", "[A\nK=1\n", {{"A", "K", "2"}}, "[A\nK=1\n[A]\nK=2\n"},
        {"duplicate sections: the first is replaced",
         "[A]\nK=1\n[a]\nK=2\nJ=3\n",
         {{"A", "K", "9"}},
         "[A]\nK=9\n[a]\nK=2\nJ=3\n"},
        {"duplicate sections: the first gets the new key",
         "[A]\nK=1\n[a]\nK=2\nJ=3\n",
         {{"A", "J", "4"}},
         "[A]\nK=1\nJ=4\n[a]\nK=2\nJ=3\n"},
        {"duplicate keys: the first is replaced", "[A]\nK=1\nk=2\n", {{"A", "K", "9"}}, "[A]\nK=9\nk=2\n"},
        {"CRLF kept",
         "[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n",
         {{"A", "X", "5"}, {"A", "Z", "3"}, {"C", "W", "4"}},
         "[A]\r\nX=5\r\nZ=3\r\n\r\n[B]\r\nY=2\r\n[C]\r\nW=4\r\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[A]\nK=1\n", {{"A", "K", "2"}}, "\xEF\xBB\xBF[A]\nK=2\n"},
        {"blanks around names are not written", "", {{" S ", " K ", "v"}}, "[S]\nK=v\n"},
        {"value bytes pass through", "", {{"S", "K", "\xE9\xA3\xBE \xFF"}}, "[S]\nK=\xE9\xA3\xBE \xFF\n"},
    };
    for (const auto& c : cases) {
        Spit(ini_, c.before);
        // An empty start stands for no file at all, so the file just written is removed and the
        // first write has to create it.
        if (c.before.empty()) fs::remove(ini_);
        for (const Put& p : c.puts) {
            EXPECT_TRUE(Write(p.section, p.key, p.value)) << c.name;
        }
        EXPECT_EQ(Slurp(ini_), c.after) << c.name;
        // Reading back the last write is enough here, since the comparison of the full text
        // already covers the earlier ones. In the case with blanks around the names, the reader
        // has to trim them just as the writer did.
        const Put& last = c.puts.back();
        EXPECT_EQ(Read(last.section, last.key), last.value) << c.name;
    }
}

// Each refused input would change its meaning when read back. Key "a=b" with value "v" would give
// the line a=b=v, which reads as key a with value b=v, and section "a]b" would give a header that
// ends at the first bracket and reads as a.
TEST_F(IniTest, RefusesWhatCannotBeStoredOnOneLine) {
    using namespace std::string_literals;
    // The file starts with a valid value for S and K, so a refused write that still got through
    // would show in the final comparison.
    Spit(ini_, "[S]\nK=1\n");
    const struct {
        std::string section, key, value;
    } cases[] = {
        {"S", "K", "a\nb"}, {"S", "K", "a\rb"}, {"S", "K", "a\0b"s}, {"S", "", "v"},     {"S", "  ", "v"},
        {"S", "a=b", "v"},  {"S", "[x]", "v"},  {"a]b", "K", "v"},   {"a\nb", "K", "v"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(WriteProfileString(ini_, c.section, c.key, c.value))
            << ::testing::PrintToString(c.section) << " " << ::testing::PrintToString(c.key);
    }
    EXPECT_EQ(Slurp(ini_), "[S]\nK=1\n");
}

TEST_F(IniTest, RandomBytesNeverCrashAndStayWritable) {
    // Bytes that matter to the parser come often, so the junk is full of structure.
    using namespace std::string_literals;
    // The s suffix keeps the NUL in the middle; a plain literal would end the string there and
    // drop the blanks and letters after it.
    const std::string special = "[]=\n\r\n\0 \t;AaKkSs"s;
    // The odd names matter as much as the ordinary ones: empty text, single structural characters
    // and a byte outside ASCII must all be accepted as lookups, whatever they find.
    const std::vector<std::string> names = {"S", "s", "A", "K", "k", "Item1", "", "[", "=", "\xFF"};
    // The seeds are fixed, and the standard defines the output of mt19937, so a failing seed can
    // be run again with the same generator.
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        // Sizes run from 1024 to 66559 bytes.
        std::string junk(1024 + rng() % (64 * 1024), '\0');
        for (char& ch : junk) {
            ch = (rng() % 2) ? special[rng() % special.size()] : static_cast<char>(rng() % 256);
        }
        Spit(ini_, junk);
        for (int i = 0; i < 300; ++i) {
            // The value is unknown in random text, so the checks below test what holds for any
            // value: it stays on one line, ends before a NUL and has no blanks at either end.
            const std::string value = Read(names[rng() % names.size()], names[rng() % names.size()]);
            EXPECT_EQ(value.find('\n'), std::string::npos);
            EXPECT_EQ(value.find('\0'), std::string::npos);
            if (!value.empty()) {
                EXPECT_NE(value.front(), ' ');
                EXPECT_NE(value.back(), ' ');
            }
        }
        // The junk may already hold S or K, perhaps several times. Reading back the new value
        // shows that writer and reader pick the same one among duplicates and agree on what counts
        // as a header or key.
        ASSERT_TRUE(Write("Fresh", "Key", "Value")) << "seed " << seed;
        ASSERT_TRUE(Write("S", "K", "12")) << "seed " << seed;
        ASSERT_TRUE(Write("Item1", "X", "285")) << "seed " << seed;
        EXPECT_EQ(Read("Fresh", "Key"), "Value") << "seed " << seed;
        EXPECT_EQ(Read("S", "K"), "12") << "seed " << seed;
        EXPECT_EQ(Read("item1", "x"), "285") << "seed " << seed;
        EXPECT_EQ(Listing(dir_), std::vector<std::string>{"PWK.ini"});
    }
}

// A file beyond the read limit is still rewritten, so the writer has to carry over the part that
// it did not parse.
TEST_F(IniTest, OversizedFileReadsItsHeadAndKeepsItsTail) {
    const std::string head = "[A]\nK=1\n";
    std::string filler;
    // Two characters, 1021 more and the newline make 1024 bytes, so the loop below stops at
    // exactly 16 MiB.
    const std::string fillerLine = "; " + std::string(1021, 'f') + "\n";  // 1 KiB
    while (filler.size() < 16u * 1024 * 1024) filler += fillerLine;
    const std::string tail = "[B]\nK=2\n";
    Spit(ini_, head + filler + tail);

    EXPECT_EQ(Read("A", "K"), "1");
    EXPECT_EQ(Read("B", "K"), "");  // past the read limit

    ASSERT_TRUE(Write("A", "K", "3"));
    // Section C is new, so its text goes in ahead of the unread tail; at the very end of the file
    // it would be past the read limit and the next lines could not read it back.
    ASSERT_TRUE(Write("C", "K", "4"));
    EXPECT_EQ(Read("A", "K"), "3");
    EXPECT_EQ(Read("C", "K"), "4");
    // Nothing was lost: the unread part is still there, byte for byte.
    const std::string text = Slurp(ini_);
    const std::string expectedStart = "[A]\nK=3\n";
    // This has to stop the test on failure, because the subtraction below would wrap around if the
    // text were shorter than the tail.
    ASSERT_GT(text.size(), head.size() + filler.size());
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find("[C]\nK=4\n"), std::string::npos);
    // The 8 extra bytes are "[C]\nK=4\n". Changing K from 1 to 3 adds none, so any other
    // difference means bytes were lost or doubled.
    EXPECT_EQ(text.size(), head.size() + filler.size() + tail.size() + 8);
}

// --- Failures -------------------------------------------------------------------

TEST_F(IniTest, WriteIntoAMissingFolderFailsAndLeavesNothing) {
    // The writer creates a file but not its parent folder; making the settings folder is a
    // separate job, done by SettingsFolder on POSIX.
    const fs::path missing = dir_ / "missing";
    EXPECT_FALSE(WriteProfileString((missing / "PWK.ini").string(), "S", "K", "v"));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(Listing(dir_).empty());
}

TEST_F(IniTest, WriteWhereTheFolderIsAFileFailsAndTouchesNothing) {
    // A regular file stands where the path needs a folder, so the write has to fail without
    // harming that file.
    const fs::path blocker = dir_ / "blocker";
    Spit(blocker, "keep me");
    EXPECT_FALSE(WriteProfileString((blocker / "PWK.ini").string(), "S", "K", "v"));
    EXPECT_EQ(Slurp(blocker), "keep me");
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"blocker"});
}

TEST_F(IniTest, WriteOverAFolderFailsAndTouchesNothing) {
    // The settings path itself is a folder here, and an empty one, which a careless replace could
    // remove.
    fs::create_directory(ini_);
    EXPECT_FALSE(Write("S", "K", "v"));
    EXPECT_TRUE(fs::is_directory(ini_));
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"PWK.ini"});
}

TEST_F(IniTest, SuccessfulWritesLeaveNoTemporaryFile) {
    for (int i = 0; i < 20; ++i) {
        // The index cycles through five sections, so most of these writes replace a value. Item4
        // gets 4, 9, 14 and finally 19.
        ASSERT_TRUE(Write("Item" + std::to_string(i % 5), "X", std::to_string(i)));
    }
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"PWK.ini"});
    EXPECT_EQ(Read("Item4", "X"), "19");
}

#ifndef _WIN32
TEST_F(IniTest, FailedWriteKeepsTheOldFileWhole) {
    ASSERT_TRUE(Write("S", "K", "1"));
    const std::string before = Slurp(ini_);

    // A file-size limit makes the temporary file's write fail part-way, as a full
    // disk would; it binds root too, unlike permissions.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit fails
    // with an error that the writer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowering just the soft limit lets the process raise it again without privileges. At 4096
    // bytes, the 64 KiB value cannot fit.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = Write("S", "Big", std::string(64 * 1024, 'b'));
    // Limit and handler go back before the checks, since the test framework may itself write to a
    // file when it reports.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(Slurp(ini_), before);
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"PWK.ini"});
    EXPECT_EQ(Read("S", "K"), "1");
}

// Runs `job` as a user whom permissions bind: root (as CI runs) hands `owned` to
// nobody and runs it in a child with nobody's ids. The job's result, or nullopt when
// it could not be run so.
std::optional<bool> AsUnprivilegedUser(const std::vector<fs::path>& owned, const std::function<bool()>& job) {
    // A user other than root is already bound by permissions, so the job runs directly in this
    // process.
    if (geteuid() != 0) return job();
    constexpr uid_t kNobody = 65534;
    for (const fs::path& p : owned)
        if (chown(p.c_str(), kNobody, kNobody) != 0) return std::nullopt;
    // The child works on a copy of memory, so nothing the job changes there reaches the parent
    // except files and the exit code. Test assertions inside the job would be lost, which is why
    // it returns a bool.
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        // The order matters: groups have to be dropped while the process is still root, because
        // after setuid it may no longer change them. Code 3 lies outside the job's own 0 and 1.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
        // _exit skips the exit handlers and buffered output inherited from the parent, which would
        // otherwise run or print twice.
        _exit(job() ? 0 : 1);
    }
    int status = 0;
    // Exit codes 0 and 1 carry the job's answer. A signal or a higher code means that the job gave
    // none, and the caller must not take that for false.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

TEST_F(IniTest, FileThatCannotBeReadIsNotReplaced) {
    Spit(ini_, "[S]\nK=1\n");
    // Mode 0200 lets the owner write but not read. A writer that took the unreadable file for an
    // empty one would replace it and lose K.
    ASSERT_EQ(chmod(ini_.c_str(), 0200), 0);
    // The folder is handed over too, so that the refusal cannot come from lacking rights to create
    // files there. The access check confirms that the file really is unreadable for the user
    // running the job.
    const std::optional<bool> refused =
        AsUnprivilegedUser({dir_, ini_}, [&] { return access(ini_.c_str(), R_OK) != 0 && !Write("S", "J", "2"); });
    ASSERT_TRUE(refused.has_value()) << "could not run as an unprivileged user";
    EXPECT_TRUE(*refused);
    // Without read permission restored, Slurp would give an empty string when the tests run as an
    // ordinary user.
    chmod(ini_.c_str(), 0600);
    EXPECT_EQ(Slurp(ini_), "[S]\nK=1\n");
}

TEST_F(IniTest, RewriteKeepsPermissionsAndFollowsLinks) {
    ASSERT_TRUE(Write("S", "K", "1"));
    // 0640 differs from the 0644 or 0600 that a newly created file would usually get, so a
    // replacement that did not copy the mode would be noticed.
    ASSERT_EQ(chmod(ini_.c_str(), 0640), 0);
    ASSERT_TRUE(Write("S", "K", "2"));
    struct stat st {};
    ASSERT_EQ(stat(ini_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave the target with the old value. The two checks below cover both halves of that.
    const fs::path link = dir_ / "link.ini";
    fs::create_symlink(ini_, link);
    ASSERT_TRUE(WriteProfileString(link.string(), "S", "K", "3"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read("S", "K"), "3");
}

// --- Where the file lives on POSIX ------------------------------------------------

TEST_F(IniTest, SettingsFolderBesideAWritableExecutable) {
    // The arguments are the executable's folder, the base name of the settings file, and the XDG
    // and HOME values. A writable first folder wins, and the other two are not created.
    EXPECT_EQ(pw::posix::SettingsFolder(dir_.string(), "PWK", "/nonexistent", "/nonexistent"), dir_.string());
    EXPECT_FALSE(fs::exists("/nonexistent"));
}

TEST_F(IniTest, SettingsFolderBesideAnExecutableThatHoldsItsFile) {
    const fs::path exe = dir_ / "bin";
    fs::create_directory(exe);
    Spit(exe / "PWK.ini", "[ItemTree]\n");
    const std::string xdg = (dir_ / "xdg").string();
    // Mode 0500 allows listing and entering the folder but not writing to it, so what decides is
    // the settings file already in it.
    ASSERT_EQ(chmod(exe.c_str(), 0500), 0);
    const bool canWrite = access(exe.c_str(), W_OK) == 0;  // root ignores the mode
    EXPECT_EQ(pw::posix::SettingsFolder(exe.string(), "PWK", xdg.c_str(), nullptr), exe.string());
    if (!canWrite) {
        // The same folder without the file is passed over.
        EXPECT_EQ(pw::posix::SettingsFolder(exe.string(), "Other", xdg.c_str(), nullptr), xdg + "/pinewick");
    }
    // TearDown restores rights on the outer folder alone, so this one needs write permission back
    // before its file can be removed.
    chmod(exe.c_str(), 0700);
}

TEST_F(IniTest, SettingsFolderFromTheEnvironment) {
    const std::string d = dir_.string();
    // A regular file to stand in the way: no folder can be made below it, which two of the cases
    // use to force the next fallback.
    Spit(dir_ / "file", "");
    // An absent optional is passed as a null pointer, which differs from a variable set to empty
    // text; both must lead on to HOME. When XDG and HOME both fail, the executable's folder is
    // returned although it does not exist.
    const struct {
        const char* name;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string expected;
        std::vector<std::string> created;  // folders that must exist, mode 0700
    } cases[] = {
        {"XDG set", d + "/x1", d + "/h1", d + "/x1/pinewick", {d + "/x1/pinewick"}},
        {"XDG folders made as needed",
         d + "/x2/a/b",
         std::nullopt,
         d + "/x2/a/b/pinewick",
         {d + "/x2", d + "/x2/a/b/pinewick"}},
        {"XDG with a trailing slash", d + "/x3/", std::nullopt, d + "/x3/pinewick", {}},
        {"XDG relative is ignored",
         std::string("rel/xdg"),
         d + "/h2",
         d + "/h2/.config/pinewick",
         {d + "/h2/.config", d + "/h2/.config/pinewick"}},
        {"XDG empty is ignored", std::string(""), d + "/h3", d + "/h3/.config/pinewick", {}},
        {"no XDG", std::nullopt, d + "/h4", d + "/h4/.config/pinewick", {}},
        {"XDG that cannot be made falls back to HOME", d + "/file/x", d + "/h5", d + "/h5/.config/pinewick", {}},
        {"nothing works", std::nullopt, d + "/file", "/nonexistent/bin", {}},
        {"nothing given", std::nullopt, std::nullopt, "/nonexistent/bin", {}},
        {"relative HOME is ignored", std::nullopt, std::string("home"), "/nonexistent/bin", {}},
    };
    // Under this mask a folder made with default permissions would get 0755, so 0700 in the checks
    // shows that the mode was asked for. Setting it also frees the result from the caller's own
    // mask.
    const mode_t oldMask = umask(022);
    for (const auto& c : cases) {
        const std::string got = pw::posix::SettingsFolder("/nonexistent/bin", "PWK", c.xdg ? c.xdg->c_str() : nullptr,
                                                          c.home ? c.home->c_str() : nullptr);
        EXPECT_EQ(got, c.expected) << c.name;
        // The last fallback is returned without being created, so there is no folder to check.
        if (got != "/nonexistent/bin") {
            EXPECT_TRUE(fs::is_directory(got)) << c.name;
        }
        for (const std::string& folder : c.created) {
            struct stat st {};
            ASSERT_EQ(stat(folder.c_str(), &st), 0) << c.name << " " << folder;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name << " " << folder;
        }
    }
    umask(oldMask);
    // These names would be resolved against the working directory, outside the test's folder,
    // where TearDown would not remove them.
    EXPECT_FALSE(fs::exists("rel")) << "a relative XDG folder was created";
    EXPECT_FALSE(fs::exists("home"));
    EXPECT_FALSE(fs::exists("/nonexistent"));
}

TEST_F(IniTest, SettingsFolderKeepsAnExistingFolderAsItIs) {
    const fs::path xdg = dir_ / "xdg";
    fs::create_directories(xdg / "pinewick");
    // Mode 0750 differs from the 0700 given to new folders, so tightening an existing one would be
    // noticed.
    fs::permissions(xdg / "pinewick", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    Spit(xdg / "pinewick" / "PWK.ini", "[ItemTree]\nX=1\n");
    EXPECT_EQ(pw::posix::SettingsFolder("/nonexistent/bin", "PWK", xdg.c_str(), nullptr), (xdg / "pinewick").string());
    EXPECT_EQ(Slurp(xdg / "pinewick" / "PWK.ini"), "[ItemTree]\nX=1\n");
    EXPECT_EQ(fs::status(xdg / "pinewick").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}
#endif

}  // namespace
