/*
 * Checks the command line from parsing to the exit code of the program. Tables of arguments go
 * through ParseCommandLine, and the help, version and error texts are then held against what the
 * parser accepts, in each language the program offers. PrintText writes to temporary files and to
 * a device that is always full, and the last test starts the built program through the shell. The
 * language set with SetLanguage is shared by the whole process, so a test that needs a certain one
 * sets it before asking for texts.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "runtime/Texts.h"

namespace {

using Action = pw::CommandLine::Action;

// Brackets keep the argument borders visible in a failure message: {"12", "24"} prints as [12][24]
// and {"12 24"} as [12 24], though both parse to the same date. An empty argument shows as [], an
// empty list as nothing.
std::string Joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += "[" + a + "]";
    return out;
}

TEST(CommandLine, OptionsDateAndMistakes) {
    // In an Error row only the action and the message count; its date, quit and settings are
    // placeholders that are never compared. In the other rows the error text is the unused one.
    const struct {
        std::vector<std::string> args;
        Action action;
        std::string date;
        bool quit;
        std::optional<std::string> settings;
        std::string error;
    } cases[] = {
        {{}, Action::Run, "", false, {}, ""},
        {{"1224"}, Action::Run, "1224", false, {}, ""},
        // The date text is not checked, and its parts are joined as the backends always did.
        {{"1224x"}, Action::Run, "1224x", false, {}, ""},
        {{"12", "24"}, Action::Run, "12 24", false, {}, ""},
        {{"12 24"}, Action::Run, "12 24", false, {}, ""},
        {{""}, Action::Run, "", false, {}, ""},
        {{"--help"}, Action::Help, "", false, {}, ""},
        {{"-h"}, Action::Help, "", false, {}, ""},
        {{"1224", "--help"}, Action::Help, "1224", false, {}, ""},
        {{"--version"}, Action::Version, "", false, {}, ""},
        {{"--version", "--help"}, Action::Help, "", false, {}, ""},
        {{"--help", "--version"}, Action::Help, "", false, {}, ""},
        {{"--quit"}, Action::Run, "", true, {}, ""},
        {{"--settings", "a.ini"}, Action::Run, "", false, "a.ini", ""},
        {{"--settings=/tmp/b c.ini"}, Action::Run, "", false, "/tmp/b c.ini", ""},
        // The file name is the next argument whatever it looks like; the date stays a date.
        {{"--settings", "-odd.ini", "1224"}, Action::Run, "1224", false, "-odd.ini", ""},
        {{"1224", "--settings", "a.ini", "--settings", "b.ini"}, Action::Run, "1224", false, "b.ini", ""},
        {{"--quit", "--settings", "a.ini", "1225"}, Action::Run, "1225", true, "a.ini", ""},
        // After "--" everything is the date.
        {{"--", "-5"}, Action::Run, "-5", false, {}, ""},
        {{"1224", "--", "--quit", "--help"}, Action::Run, "1224 --quit --help", false, {}, ""},
        {{"--settings"}, Action::Error, "", false, {}, "option '--settings' needs a file name"},
        {{"--settings="}, Action::Error, "", false, {}, "option '--settings' needs a file name"},
        {{"--settings", ""}, Action::Error, "", false, {}, "option '--settings' needs a file name"},
        {{"--bogus"}, Action::Error, "", false, {}, "unknown option '--bogus'"},
        {{"-"}, Action::Error, "", false, {}, "unknown option '-'"},
        {{"-1224"}, Action::Error, "", false, {}, "unknown option '-1224'"},
        {{"--Help"}, Action::Error, "", false, {}, "unknown option '--Help'"},
        {{"--help=yes"}, Action::Error, "", false, {}, "unknown option '--help=yes'"},
        {{"--versions"}, Action::Error, "", false, {}, "unknown option '--versions'"},
        // A mistake is reported even when help was asked for too.
        {{"--help", "-x"}, Action::Error, "", false, {}, "unknown option '-x'"},
        {{"-x", "--version"}, Action::Error, "", false, {}, "unknown option '-x'"},
    };
    for (const auto& c : cases) {
        const pw::CommandLine got = pw::ParseCommandLine(c.args);
        EXPECT_EQ(got.action, c.action) << Joined(c.args);
        if (c.action == Action::Error) {
            EXPECT_EQ(got.error, c.error) << Joined(c.args);
            continue;
        }
        EXPECT_EQ(got.date, c.date) << Joined(c.args);
        EXPECT_EQ(got.quit, c.quit) << Joined(c.args);
        // The optional tells "no --settings given" from a name that was given, so {} matches only
        // a parse that found no file name. When the option is repeated the last name wins: a.ini,
        // then b.ini, leaves b.ini.
        EXPECT_EQ(got.settingsFile, c.settings) << Joined(c.args);
    }
}

TEST(CommandLine, HelpNamesOnlyOptionsThatWork) {
    // The phrases looked for below are English, so the language must not depend on the machine
    // that runs the test.
    pw::SetLanguage("en");
    const std::string place = "somewhere only this test knows.\n";
    const std::string help = pw::HelpText(place);
    // rfind with position 0 can match only at the very start, which makes it a "starts with" test.
    EXPECT_EQ(help.rfind("Usage: pinewick", 0), 0u) << help;
    EXPECT_NE(help.find("The scene is kept in the settings file pinewick.ini:\n" + place), std::string::npos) << help;
    // Every option the help shows is one the parser takes as what the help says it is.
    std::vector<std::string> shown;
    // An option counts only at the start of the text or after white space, a bar, a comma or an
    // opening bracket, so a hyphen inside a word is not taken for one. Group 2 leaves that leading
    // character out: "[--settings FILE]" gives "--settings", and "-h, --help" gives two names.
    const std::regex option(R"((^|[\s|,\[])(-[-A-Za-z]+))");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
        shown.push_back((*it)[2]);
    }
    // With nothing found, the loop below would pass without checking a single option.
    ASSERT_FALSE(shown.empty());
    for (const std::string& name : shown) {
        // An option shown with an argument is given one.
        const bool takesFile = help.find(name + " FILE") != std::string::npos;
        const pw::CommandLine got =
            pw::ParseCommandLine(takesFile ? std::vector<std::string>{name, "x.ini"} : std::vector<std::string>{name});
        EXPECT_NE(got.action, Action::Error) << name << " is in the help but refused: " << got.error;
        if (help.find(name + "  show this help") != std::string::npos) {
            EXPECT_EQ(got.action, Action::Help) << name;
        }
    }
    // The other direction: the loop above sees only what the help shows, so an option dropped from
    // the help would go unnoticed without this list.
    for (const char* name : {"--help", "--version", "--quit", "--settings"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
}

// Columns in a terminal: the Han, kana, Hangul and full-width letters take two.
std::size_t Columns(const std::string& line) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < line.size();) {
        // Plain char may be signed; without the cast a byte such as 0xE4 would be negative and
        // pass for a one-byte letter.
        const unsigned char c = static_cast<unsigned char>(line[i]);
        std::uint32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xF0) {
            len = 4;
            cp = 0x10000;
        } else if (c >= 0xE0) {
            // The lead byte gives four bits and the next two bytes six each: E4 B8 AD becomes
            // 0x4000 | 0xE00 | 0x2D = 0x4E2D, a Han letter of two columns. Both following bytes
            // are read unchecked, so the line must hold whole UTF-8 sequences.
            len = 3;
            cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(line[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(line[i + 2]) & 0x3Fu);
        } else if (c >= 0xC0) {
            // Two bytes reach no further than 0x7FF, below the first wide range, so any value
            // under 0x1100 gives the right width.
            len = 2;
            cp = 0x80;
        }
        n += (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
                     (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFF60)
                 ? 2
                 : 1;
        i += len;
    }
    return n;
}

TEST(CommandLine, HelpInEveryLanguageListsEveryOptionAndMenuItemAndFitsATerminal) {
    const std::string place = "somewhere only this test knows.\n";
    for (const pw::LanguageInfo& language : pw::Languages()) {
        SCOPED_TRACE(language.code);
        // One language is asked for with an underscore and must still be reported with the hyphen
        // of its code, which the next line checks. That check is an ASSERT because the rest would
        // otherwise compare texts of the wrong language.
        pw::SetLanguage(language.code == "zh-TW" ? "zh_TW" : language.code);
        ASSERT_EQ(pw::Language(), language.code);
        const std::string help = pw::HelpText(place);
        const std::string usage = pw::Text(pw::TextId::HelpUsage);
        EXPECT_EQ(help.rfind(usage + " pinewick [--settings FILE] [MMDD]\n", 0), 0u) << help;
        // The spaces and line ends are part of the check: each entry is indented by two, and its
        // description follows after two more or on the next line.
        for (const char* option :
             {"  MMDD  ", "  --settings FILE\n", "  --quit  ", "  -h, --help  ", "  --version  "}) {
            EXPECT_NE(help.find(option), std::string::npos) << option;
        }
        // The intro names the exit and close items by their captions in this language.
        const std::string intro = pw::Text(pw::TextId::HelpIntro);
        EXPECT_NE(intro.find(pw::Text(pw::TextId::Exit)), std::string::npos) << intro;
        EXPECT_NE(intro.find(pw::Text(pw::TextId::CloseToolbox)), std::string::npos) << intro;
        using T = pw::TextId;
        for (T id : {T::Decorate,
                     T::FreePlacement,
                     T::SceneType,
                     T::Tree,
                     T::Wreath,
                     T::Options,
                     T::Size,
                     T::SizeAuto,
                     T::Size1,
                     T::Size2,
                     T::Size3,
                     T::Size4,
                     T::HideInFullScreen,
                     T::StartWithDesktop,
                     T::ReduceMotion,
                     T::MotionAuto,
                     T::MotionOn,
                     T::MotionOff,
                     T::TrayIcon,
                     T::About,
                     T::Exit,
                     T::Tidy,
                     T::CloseToolbox}) {
            // The space before and the line end after make the caption close its line, so one that
            // is merely the beginning of a longer caption there does not count.
            EXPECT_NE(help.find(std::string(" ") + pw::Text(id) + "\n"), std::string::npos) << pw::Text(id);
        }
        for (const pw::LanguageInfo& other : pw::Languages()) {
            EXPECT_NE(help.find(other.name), std::string::npos) << other.name;
        }
        const std::string kept = std::string(pw::Text(pw::TextId::HelpKept)) + "\n" + place;
        // Compares the end of the help. Without the min, a help shorter than the expected ending
        // would wrap the unsigned difference round and substr would throw; now the whole help is
        // compared and the test fails with both texts shown.
        EXPECT_EQ(help.substr(help.size() - std::min(help.size(), kept.size())), kept);
        const std::string linuxPlace = pw::Text(pw::TextId::HelpSettingsPlace);
        const std::string installedPlace = pw::Text(pw::TextId::HelpPlaceInstalledXdg);
        for (const std::string& text : {linuxPlace, installedPlace}) {
            EXPECT_NE(text.find("--settings FILE"), std::string::npos) << text;
            EXPECT_NE(text.find("~/.config/pinewick/"), std::string::npos) << text;
        }
        std::istringstream lines(help + linuxPlace + installedPlace);
        // Width is measured in columns, not bytes: 40 Han letters take 120 bytes but just fill the
        // 80 columns.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(Columns(line), 80u) << line;
    }
    // The last language of the loop must not stay set for later tests, such as the next one, which
    // expects "Usage: pinewick".
    pw::SetLanguage("");
}

TEST(CommandLine, VersionAndErrorTexts) {
    // regex_match must cover the whole text, so anything besides the name, three numbers and one
    // line end fails.
    EXPECT_TRUE(std::regex_match(pw::VersionText(), std::regex("pinewick [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << pw::VersionText();
    const std::string text = pw::ErrorText(pw::ParseCommandLine({"1224", "--frobnicate"}));
    std::istringstream lines(text);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first, "pinewick: unknown option '--frobnicate'");
    EXPECT_EQ(second.rfind("Usage: pinewick", 0), 0u) << text;
    EXPECT_NE(text.find("--help"), std::string::npos) << text;
}

// Reads a stream that was just written: rewind flushes it and allows the change from writing to
// reading. Reading on to the end of the file in turn lets the same stream be written again, as
// happens to err below.
std::string Contents(std::FILE* f) {
    std::rewind(f);
    std::string out;
    // c is an int so that a byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) out += char(c);
    return out;
}

TEST(CommandLine, PrintingTheTextSaysWhetherItWasWritten) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    const std::string help = pw::HelpText("here.\n");
    EXPECT_EQ(pw::PrintText(out, help, err), 0);
    EXPECT_EQ(Contents(out), help);
    EXPECT_EQ(Contents(err), "");
    std::fclose(out);
#ifndef _WIN32
    // A full disk takes nothing; the bytes leave the buffer only when flushed.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    EXPECT_EQ(pw::PrintText(full, pw::VersionText(), err), pw::kExitFailure);
    std::fclose(full);
    // err was still empty after the successful print, so this is all that the failed one wrote.
    EXPECT_EQ(Contents(err), "pinewick: write error: No space left on device\n");
#endif
    std::fclose(err);
}

#ifndef _WIN32
// The program itself, as a shell script uses it: `pinewick --version > file` on a
// full disk must not pass for having written the version.
TEST(CommandLine, TheProgramFailsWhenItsHelpOrVersionCannotBeWritten) {
    const std::filesystem::path program = std::filesystem::path(PW_BINARY_DIR) / "pinewick";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no program built at " << program;
    // The process number in the name keeps test processes running at the same time from
    // overwriting each other's file.
    const std::filesystem::path errors =
        std::filesystem::temp_directory_path() / ("pinewick-cli-" + std::to_string(::getpid()));
    // Runs the program in a shell and returns its exit code, or -1 if it did not exit by itself, a
    // value no exit code can have. Each run empties the errors file first, so said() gives the
    // messages of the latest run alone.
    const auto status = [&](const std::string& args, const std::string& to) {
        const std::string command = "'" + program.string() + "' " + args + " >" + to + " 2>'" + errors.string() + "'";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    const auto said = [&] {
        std::ifstream in(errors);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* args : {"--version", "--help", "-h 1224"}) {
        EXPECT_EQ(status(args, "/dev/full"), pw::kExitFailure) << args;
        EXPECT_EQ(said(), "pinewick: write error: No space left on device\n") << args;
        EXPECT_EQ(status(args, "/dev/null"), 0) << args;
        EXPECT_EQ(said(), "") << args;
    }
    std::filesystem::remove(errors);
}
#endif

}  // namespace
