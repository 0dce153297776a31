#include "app/CommandLine.h"

#include <cerrno>
#include <cstring>

#include "pinewick/Version.h"

namespace pw {

namespace {

constexpr const char* kUsage =
    "Usage: pinewick [MMDD]\n"
    "       pinewick --quit\n"
    "       pinewick --help | --version\n";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    const auto fail = [&result](std::string error) {
        result.action = CommandLine::Action::Error;
        result.error = std::move(error);
        return result;
    };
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
                file = args[++i];
            } else {
                file = arg.substr(sizeof("--settings=") - 1);
            }
            if (file.empty()) return fail("option '--settings' needs a file name");
            result.settingsFile = file;
        } else {
            return fail("unknown option '" + arg + "'");
        }
    }
    return result;
}

std::string HelpText(const std::string& settingsPlace) {
    return std::string(kUsage) +
           "\n"
           "A decorated Christmas tree that stands on your desktop. Right-click the tree\n"
           "for its menu; \"終了\" (exit) saves the scene and quits. While the toolbox is\n"
           "open, close it first: \"道具箱を閉じる\" (close the toolbox).\n"
           "\n"
           "  MMDD        take this as today's date (month, day): 1224 is Christmas Eve;\n"
           "              snow falls from 1210 to 1225\n"
           "  --quit      ask the running copy to save its scene and end, then exit\n"
           "  -h, --help  show this help and exit\n"
           "  --version   show the version and exit\n"
           "\n"
           "The scene is kept in the settings file pinewick.ini:\n" +
           settingsPlace;
}

std::string VersionText() { return std::string("pinewick ") + PW_VERSION_STRING + "\n"; }

std::string ErrorText(const CommandLine& parsed) {
    return "pinewick: " + parsed.error + "\n" + kUsage + "Try 'pinewick --help' for more.\n";
}

int PrintText(std::FILE* out, const std::string& text, std::FILE* err) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The stream buffers: a full disk shows only when the bytes leave at the flush.
    const bool flushed = std::fflush(out) == 0;
    if (written && flushed && !std::ferror(out)) return 0;
    const int error = errno;
    if (error)
        std::fprintf(err, "pinewick: write error: %s\n", std::strerror(error));
    else
        std::fputs("pinewick: write error\n", err);
    std::fflush(err);
    return kExitFailure;
}

}  // namespace pw
