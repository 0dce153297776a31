/*
 * Turns the argument list into one CommandLine result and builds the texts printed for --help,
 * --version and mistakes. ParseCommandLine prints nothing itself: the caller looks at the action
 * and hands the text from HelpText or VersionText to PrintText. HelpText takes its wording from
 * Text and the language list, so callers set the language first, while ErrorText uses a fixed
 * English usage. PrintText checks that the bytes really left the stream and turns a failure into
 * an exit status.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <cstring>

#include "pinewick/Version.h"
#include "runtime/Texts.h"

#include <cstdint>

namespace pw {

namespace {

// HelpText spells out the same three forms itself, so a change to the options has to be made in
// both places.
constexpr const char* kUsage =
    "Usage: pinewick [--settings FILE] [MMDD]\n"
    "       pinewick --quit\n"
    "       pinewick --help | --version\n";

// rfind from position 0 can match only at the start, so the rest of a long text is not searched.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    // Returns a copy of result, so the loop can be left at once; what earlier arguments set, such
    // as quit, stays in it.
    const auto fail = [&result](std::string error) {
        result.action = CommandLine::Action::Error;
        result.error = std::move(error);
        return result;
    };
    // An empty argument counts as a part too: "" and then 1224 give " 1224". Testing for an empty
    // date instead would lose that space.
    bool first = true;
    const auto addDate = [&](const std::string& part) {
        if (!first) result.date += ' ';
        result.date += part;
        first = false;
    };
    // A mistake anywhere is reported; otherwise --help wins over --version.
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is taken for an option and ends as unknown. After "--", even a second "--" is
        // date text.
        if (!options || !StartsWith(arg, "-")) {
            addDate(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::Action::Help;
        } else if (arg == "--version") {
            if (result.action != CommandLine::Action::Help) result.action = CommandLine::Action::Version;
        } else if (arg == "--quit") {
            result.quit = true;
        } else if (arg == "--settings" || StartsWith(arg, "--settings=")) {
            std::string file;
            if (arg == "--settings") {
                if (i + 1 == args.size()) return fail("option '--settings' needs a file name");
                // The next argument is taken whatever it looks like, so "--settings --quit" names
                // a file "--quit"; ++i keeps the loop from reading it again.
                file = args[++i];
            } else {
                // sizeof counts the closing null, so 12 - 1 = 11 characters are cut off and
                // "--settings=a.ini" leaves "a.ini".
                file = arg.substr(sizeof("--settings=") - 1);
            }
            // Catches both "--settings=" and an empty next argument. When the option is repeated,
            // the last file wins.
            if (file.empty()) return fail("option '--settings' needs a file name");
            result.settingsFile = file;
        } else {
            return fail("unknown option '" + arg + "'");
        }
    }
    return result;
}

namespace {

// Columns a text takes in a terminal: East Asian letters take two.
std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The first byte gives the length of a UTF-8 sequence. A stray continuation byte counts as
        // 2, so i moves on and the loop ends even on malformed text.
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Three-byte sequences from U+1100 on, less the punctuation and Cyrillic-free ranges
        // below U+2E80, are the wide ones we use (Hangul, kana, Han, full-width forms).
        std::uint32_t cp = 0;
        // A sequence cut off by the end of the text leaves cp at 0 and takes one column. A whole
        // one is joined from 4 + 6 + 6 bits: ED 95 9C gives 0xD000 + 0x540 + 0x1C = U+D55C, a
        // Hangul syllable of two columns.
        if (length == 3 && i + 2 < text.size()) {
            cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        }
        columns +=
            (cp >= 0x1100 && cp < 0x1200) || (cp >= 0x2E80 && cp < 0xD800) || (cp >= 0xFF00 && cp < 0xFF61) ? 2 : 1;
        i += length;
    }
    return columns;
}

// `text` with every line after the first indented by `indent`.
std::string Indented(const std::string& text, const std::string& indent) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

}  // namespace

std::string HelpText(const std::string& settingsPlace) {
    const std::string usage = Text(TextId::HelpUsage);
    // Measured in columns, not bytes, so that the second and third forms line up under the first
    // when the translated word has wide letters.
    const std::string under(Columns(usage), ' ');
    // 14 is the width of the label column: "  --quit      " is 2 + 6 + 6. "  --settings FILE" is
    // 17 wide, so its description goes on the next line.
    const std::string column(14, ' ');
    std::string help = usage + " pinewick [--settings FILE] [MMDD]\n" +  //
                       under + " pinewick --quit\n" +                    //
                       under + " pinewick --help | --version\n\n" +      //
                       Text(TextId::HelpIntro) + "\n\n" + "  MMDD        " + Indented(Text(TextId::HelpDate), column) +
                       "\n" + "  --settings FILE\n" + column + Text(TextId::HelpSettings) + "\n" + "  --quit      " +
                       Text(TextId::HelpQuit) + "\n" + "  -h, --help  " + Text(TextId::HelpHelp) + "\n" +
                       "  --version   " + Text(TextId::HelpVersion) + "\n\n";
    // The menus, item by item, with their submenus indented.
    const auto item = [](int depth, TextId id) { return std::string(2 * depth, ' ') + Text(id) + "\n"; };
    help += std::string(Text(TextId::HelpTreeMenu)) + "\n" + item(1, TextId::Decorate) +
            item(1, TextId::FreePlacement) + item(1, TextId::SceneType) + item(2, TextId::Tree) +
            item(2, TextId::Wreath) + item(1, TextId::Options) + item(2, TextId::Size) + item(3, TextId::SizeAuto) +
            item(3, TextId::Size1) + item(3, TextId::Size2) + item(3, TextId::Size3) + item(3, TextId::Size4) +
            item(2, TextId::HideInFullScreen) + item(2, TextId::StartWithDesktop) + item(2, TextId::ReduceMotion) +
            item(3, TextId::MotionAuto) + item(3, TextId::MotionOn) + item(3, TextId::MotionOff) +
            item(2, TextId::TrayIcon) + item(1, TextId::About) + item(1, TextId::Exit) + Text(TextId::HelpBoxMenu) +
            "\n" + item(1, TextId::Tidy) + item(1, TextId::CloseToolbox) + "\n";
    // Every language by its own name, filled to 78 columns.
    help += std::string(Text(TextId::HelpLanguages)) + "\n";
    std::string line = " ";
    const std::vector<LanguageInfo> languages = Languages();
    for (std::size_t i = 0; i < languages.size(); ++i) {
        // The comma is part of the word, so the width test below counts it.
        const std::string word = " " + languages[i].name + (i + 1 < languages.size() ? "," : "");
        if (Columns(line + word) > 78) {
            help += line + "\n";
            line = " ";
        }
        line += word;
    }
    // The loop writes a line out only when the next name would overflow it, so the last line is
    // still waiting here.
    help += line + "\n\n";
    return help + Text(TextId::HelpKept) + "\n" + settingsPlace;
}

std::string VersionText() { return std::string("pinewick ") + PW_VERSION_STRING + "\n"; }

std::string ErrorText(const CommandLine& parsed) {
    return "pinewick: " + parsed.error + "\n" + kUsage + "Try 'pinewick --help' for more.\n";
}

int PrintText(std::FILE* out, const std::string& text, std::FILE* err) {
    // Cleared so that an error left by some earlier call is not reported as the reason.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The stream buffers: a full disk shows only when the bytes leave at the flush.
    const bool flushed = std::fflush(out) == 0;
    // ferror also catches a failure that an earlier write left on the stream.
    if (written && flushed && !std::ferror(out)) return 0;
    // Saved before the next library call can change errno.
    const int error = errno;
    if (error)
        std::fprintf(err, "pinewick: write error: %s\n", std::strerror(error));
    else
        std::fputs("pinewick: write error\n", err);
    std::fflush(err);
    return kExitFailure;
}

}  // namespace pw
