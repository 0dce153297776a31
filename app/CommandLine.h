#pragma once
// The program's command line, read once, before any backend starts: the same rules
// on every platform, so the entry points only print, pick the backend and give the
// program what it asked for (StartOptions).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pw {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The arguments that are not options, joined by single spaces: the date text.
    std::string date;
    // Where those arguments stand among the arguments, in order.
    std::vector<std::size_t> dateArguments;
    // Ask the running copy to save and end, instead of starting one.
    bool quit = false;
    // Use this settings file instead of the usual one.
    std::optional<std::string> settingsFile;
    // For Action::Error: what was wrong, one line without "pinewick: ".
    std::string error;
};

// `args` are the arguments after the program's name. Options may stand anywhere;
// "--" ends them, so that a date text beginning with '-' can still be given.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of --help. `settingsPlace` says where the settings file lives on this
// platform (one or more lines, each ending in '\n').
std::string HelpText(const std::string& settingsPlace);
// The text of --version: "pinewick 1.2.0\n".
std::string VersionText();
// For a mistake on the command line: the error, then how to use the program.
std::string ErrorText(const CommandLine& parsed);

inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailure = 1;

// Prints the text of --help or --version on `out` and returns the exit status: 0 when
// all of it was written, else kExitFailure after telling `err` why (a full disk, a
// closed pipe): a caller that asked for the text must not take a failure for it.
int PrintText(std::FILE* out, const std::string& text, std::FILE* err);

}  // namespace pw
