// Pinewick on Windows: the Win32 backend under the program.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "runtime/Texts.h"
#include "platform/win32/Win32Platform.h"
#include "scene/Program.h"

namespace {

constexpr const char* kSettingsPlace = "beside pinewick.exe.\n";

std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return args;
    for (int i = 1; i < argc; ++i) args.push_back(pw::win32::Narrow(argv[i]));
    LocalFree(argv);
    return args;
}

// A GUI program has no console of its own, so the text goes where its reader is:
// into a redirection (a script's pipe or file) as UTF-8, else into the console of
// the command prompt that started us, else (Explorer, a shortcut) a message box.
void Tell(const std::string& text, bool error) {
    const std::wstring wide = pw::win32::Widen(text);
    HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0, written = 0;
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
        if (GetConsoleMode(out, &mode)) {
            WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        } else {
            WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        }
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            // The prompt is already back: start on a line of our own.
            WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
            WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
            CloseHandle(console);
            FreeConsole();
            return;
        }
        FreeConsole();
    }
    MessageBoxW(nullptr, wide.c_str(), L"Pinewick", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const pw::CommandLine command = pw::ParseCommandLine(Arguments());
    switch (command.action) {
        case pw::CommandLine::Action::Help:
            pw::SetLanguage(pw::win32::UserUiLanguages(), "en");
            Tell(pw::HelpText(kSettingsPlace), false);
            return 0;
        case pw::CommandLine::Action::Version:
            Tell(pw::VersionText(), false);
            return 0;
        case pw::CommandLine::Action::Error:
            Tell(pw::ErrorText(command), true);
            return pw::kExitUsage;
        case pw::CommandLine::Action::Run:
            break;
    }
    if (command.quit) {
        // Every copy of this session saves as its exit command does and ends.
        if (pw::win32::QuitRunningCopies() > 0) return 0;
        Tell("pinewick: no running copy to quit.\n", true);
        return 1;
    }
    // The date is the command line's own text (DateText), options taken out.
    const auto platform = pw::win32::CreatePlatform();
    return pw::RunPinewick(*platform, {command.settingsFile.value_or("")});
}
