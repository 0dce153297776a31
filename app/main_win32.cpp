// Pinewick on Windows: the Win32 backend under the program.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "app/CommandLine.h"
#include "app/WindowsCommandLine.h"
#include "platform/win32/SettingsFile.h"
#include "runtime/Texts.h"
#include "platform/win32/Win32Platform.h"
#include "scene/Program.h"

using pw::win32::Tell;

namespace {

// Where this copy keeps it: an installed copy in the per-user folder only.
std::string SettingsPlace() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    const bool installed = pw::win32::InstalledIn(pw::win32::SplitModulePath(path).folder);
    return pw::Text(installed ? pw::TextId::HelpPlaceInstalled : pw::TextId::HelpPlacePortable);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const pw::CommandLine command = pw::ReadWindowsCommandLine(GetCommandLineW());
    switch (command.action) {
        // Output that could not be written is a failure, not a success.
        case pw::CommandLine::Action::Help:
            pw::SetLanguage(pw::win32::UserUiLanguages(), "en");
            return Tell(pw::HelpText(SettingsPlace()), false) ? 0 : 1;
        case pw::CommandLine::Action::Version:
            return Tell(pw::VersionText(), false) ? 0 : 1;
        case pw::CommandLine::Action::Error:
            Tell(pw::ErrorText(command), true);
            return pw::kExitUsage;
        case pw::CommandLine::Action::Run:
            break;
    }
    if (command.quit) {
        // Every copy of this session saves as its exit command does and ends.
        const pw::win32::QuitResult quit = pw::win32::QuitRunningCopies();
        if (quit.asked == 0) {
            Tell("pinewick: no running copy to quit.\n", true);
            return 1;
        }
        if (quit.left > 0) {
            // A copy still running (a message of its own open, say) has not saved yet.
            Tell("pinewick: " + std::to_string(quit.left) + " of " + std::to_string(quit.asked) +
                     " running copies did not end within 10 seconds.\n",
                 true);
            return 1;
        }
        return 0;
    }
    const auto platform = pw::win32::CreatePlatform();
    return pw::RunPinewick(*platform, {command.settingsFile.value_or(""), command.date});
}
