// Pinewick on Linux: the X11 backend under the program.
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/x11/X11Platform.h"
#include "scene/Program.h"

namespace {

constexpr const char* kSettingsPlace =
    "$XDG_CONFIG_HOME/pinewick/ (by default ~/.config/pinewick/) when the file is\n"
    "there, otherwise beside the program; a save that the program's folder will not\n"
    "take goes to the per-user folder. With --settings FILE the run uses FILE alone.\n";

}  // namespace

int main(int argc, char** argv) {
    const pw::CommandLine command = pw::ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
    switch (command.action) {
        case pw::CommandLine::Action::Help:
            return pw::PrintText(stdout, pw::HelpText(kSettingsPlace), stderr);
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
            if (pw::x11::QuitRunningCopies() > 0) return 0;
            std::fputs("pinewick: no copy of Pinewick runs on this display.\n", stderr);
        } catch (const pw::x11::NoDisplay& e) {
            std::fprintf(stderr, "pinewick: %s.\n", e.what());
        }
        return 1;
    }
    // The backend reads the date as the text of its arguments: give it only the date.
    std::string program = argc > 0 ? argv[0] : "pinewick";
    std::string date = command.date;
    std::vector<char*> backendArgs{program.data()};
    if (!date.empty()) backendArgs.push_back(date.data());
    backendArgs.push_back(nullptr);
    try {
        const auto platform = pw::x11::CreatePlatform(static_cast<int>(backendArgs.size() - 1), backendArgs.data());
        return pw::RunPinewick(*platform, {command.settingsFile.value_or("")});
    } catch (const pw::x11::NoDisplay& e) {
        std::fprintf(stderr,
                     "pinewick: %s.\n"
                     "Pinewick is a desktop program for an X display. Run it from a terminal of your desktop,\n"
                     "or start a virtual display first:  Xvfb :5 -screen 0 1280x800x24 &  DISPLAY=:5 %s\n",
                     e.what(), program.c_str());
        return 1;
    }
}
