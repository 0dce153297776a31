#pragma once
// A Windows command line as the user typed it. Windows gives a program its command
// line as one text, and the date is the text of its arguments as typed there (quotes
// and spacing the user's), which only that text keeps. The rules are portable, tested
// on every build; only the values of the arguments are the system's.
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace pw {

struct TypedArguments {
    std::string line;                // everything after the program's name and the blanks after it
    std::vector<std::string> typed;  // each argument's own text in it, in order
};

// The arguments by the rules of CommandLineToArgvW (which gives each one's value): the
// program's name runs to its closing quote when it begins with one (no escapes in a
// name), else to a blank; an argument ends at a blank outside quotes; 2n backslashes
// and a quote are n backslashes and a quote that opens or closes, 2n + 1 and a quote
// a literal quote; "" inside quotes is a literal one.
TypedArguments SplitTyped(const std::string& commandLine);

// The date as typed, for `parsed` read from the values of `arguments`: the line as it
// stands when every argument is part of the date, else the date's arguments as typed,
// joined by single spaces.
std::string TypedDate(const CommandLine& parsed, const TypedArguments& arguments);

#ifdef _WIN32
// The value CommandLineToArgvW gives one argument's own text.
std::string ArgumentValue(const std::string& typed);
// The program's command line as Windows gives it (GetCommandLineW), read once: the
// options from each argument's value, the date as typed.
CommandLine ReadWindowsCommandLine(const wchar_t* commandLine);
#endif

}  // namespace pw
