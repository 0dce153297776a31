/*
 * Cuts the single Windows command line into the raw text of each argument, quotes and backslashes
 * left in. SplitTyped drops the program's name, then steps along with EndOfArgument; TypedDate
 * works on the pieces. Arguments must end where CommandLineToArgvW ends them, because their values
 * are later read from these pieces one at a time.
 */
#include "app/WindowsCommandLine.h"

namespace pw {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Where the program's name ends and the blanks after it.
std::size_t AfterProgramName(const std::string& s) {
    std::size_t p = 0;
    if (p < s.size() && s[p] == '"') {
        ++p;
        while (p < s.size() && s[p] != '"') ++p;
        if (p < s.size()) ++p;
    } else {
        while (p < s.size() && !Blank(s[p])) ++p;
    }
    while (p < s.size() && Blank(s[p])) ++p;
    return p;
}

// Where the argument that begins at `p` ends.
std::size_t EndOfArgument(const std::string& s, std::size_t p) {
    bool quoted = false;
    while (p < s.size() && (quoted || !Blank(s[p]))) {
        if (s[p] == '\\') {
            std::size_t n = 0;
            while (p < s.size() && s[p] == '\\') ++p, ++n;
            if (p < s.size() && s[p] == '"') {
                // After two backslashes the quote flips the state; after one it is literal and the
                // state stays.
                if (n % 2 == 0) quoted = !quoted;
                ++p;
            }
            // Back to the loop test, since the run may have stopped at a blank that ends the
            // argument.
            continue;
        }
        if (s[p] == '"') {
            if (quoted && p + 1 < s.size() && s[p + 1] == '"') {
                p += 2;
                continue;
            }
            quoted = !quoted;
        }
        ++p;
    }
    return p;
}

}  // namespace

TypedArguments SplitTyped(const std::string& commandLine) {
    TypedArguments out;
    out.line = commandLine.substr(AfterProgramName(commandLine));
    const std::string& s = out.line;
    for (std::size_t p = 0; p < s.size();) {
        const std::size_t end = EndOfArgument(s, p);
        out.typed.push_back(s.substr(p, end - p));
        // With the blanks skipped, p stands on the next argument's first character, so trailing
        // blanks add no empty entry.
        for (p = end; p < s.size() && Blank(s[p]); ++p) {}
    }
    return out;
}

std::string TypedDate(const CommandLine& parsed, const TypedArguments& arguments) {
    if (parsed.dateArguments.size() == arguments.typed.size()) return arguments.line;
    std::string date;
    for (std::size_t i = 0; i < parsed.dateArguments.size(); ++i) {
        if (i > 0) date += ' ';
        date += arguments.typed.at(parsed.dateArguments[i]);
    }
    return date;
}

}  // namespace pw
