// The values of a Windows command line's arguments, as the system gives them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include "app/WindowsCommandLine.h"
#include "platform/win32/Win32Platform.h"

namespace pw {

std::string ArgumentValue(const std::string& typed) {
    int argc = 0;
    // CommandLineToArgvW reads the first word by the rules for a program's name, where a backslash
    // escapes nothing. The "x" takes that place, so the argument comes out as argv[1].
    const std::wstring line = L"x " + win32::Widen(typed);
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
    const std::wstring value = argv && argc > 1 ? argv[1] : L"";
    // One block holds the pointers and the strings, so one call frees both; value already has its
    // own copy.
    if (argv) LocalFree(argv);
    return win32::Narrow(value);
}

CommandLine ReadWindowsCommandLine(const wchar_t* commandLine) {
    const TypedArguments typed = SplitTyped(commandLine ? win32::Narrow(commandLine) : std::string());
    std::vector<std::string> values;
    for (const std::string& argument : typed.typed) values.push_back(ArgumentValue(argument));
    CommandLine parsed = ParseCommandLine(values);
    parsed.date = TypedDate(parsed, typed);
    return parsed;
}

}  // namespace pw
