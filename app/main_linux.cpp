// Pinewick on Linux: the X11 backend under the program.
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "runtime/Texts.h"
#include "platform/x11/X11Platform.h"
#include "scene/Program.h"

// Settles the requests that need no window of their own first, then creates the X11 platform and
// runs the program on it. The action is handled before quit, so "--help --quit" prints the help
// and asks no copy to end.
int main(int argc, char** argv) {
    // argc can be 0; the range is then empty instead of starting past its end.
    const pw::CommandLine command = pw::ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
    switch (command.action) {
        case pw::CommandLine::Action::Help:
            // Set before HelpText and Text look up their words, or the help would not follow the
            // user's language.
            pw::SetLanguage(pw::EnvironmentLanguages(), "en");
            return pw::PrintText(
                stdout,
                pw::HelpText(pw::Text(pw::x11::RunsAsInstalledCopy() ? pw::TextId::HelpPlaceInstalledXdg
                                                                     : pw::TextId::HelpSettingsPlace)),
                stderr);
        case pw::CommandLine::Action::Version:
            return pw::PrintText(stdout, pw::VersionText(), stderr);
        case pw::CommandLine::Action::Error:
            std::fputs(pw::ErrorText(command).c_str(), stderr);
            return pw::kExitUsage;
        case pw::CommandLine::Action::Run:
            break;
    }
    if (command.quit) {
        try {
            int stillRunning = 0;
            // Status 0 needs both a positive result and no copy still running. A result of 0 goes
            // on to the message and ends in 1.
            if (pw::x11::QuitRunningCopies(&stillRunning) > 0) return stillRunning == 0 ? 0 : 1;
            std::fputs("pinewick: no copy of Pinewick runs on this display.\n", stderr);
        } catch (const pw::x11::NoDisplay& e) {
            std::fprintf(stderr, "pinewick: %s.\n", e.what());
        }
        return 1;
    }
    const std::string program = argc > 0 ? argv[0] : "pinewick";
    try {
        // Both calls stand inside the try, so NoDisplay from either one gets the hint below.
        const auto platform = pw::x11::CreatePlatform(program);
        return pw::RunPinewick(*platform, {command.settingsFile.value_or(""), command.date});
    } catch (const pw::x11::NoDisplay& e) {
        std::fprintf(stderr,
                     "pinewick: %s.\n"
                     "Pinewick is a desktop program for an X display. Run it from a terminal of your desktop,\n"
                     "or start a virtual display first:  Xvfb :5 -screen 0 1280x800x24 &  DISPLAY=:5 %s\n",
                     e.what(), program.c_str());
        return 1;
    }
}
