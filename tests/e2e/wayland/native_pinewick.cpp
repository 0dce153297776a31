// Pinewick on the native Wayland backend, for the end-to-end tests: the command line
// as the program's own, the backend under it (no fallback to X11 here: a compositor
// without the layer shell is a failure of the test).
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/wayland/WaylandPlatform.h"
#include "runtime/Texts.h"
#include "scene/Program.h"

int main(int argc, char** argv) {
    const pw::CommandLine command = pw::ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
    if (command.action == pw::CommandLine::Action::Error) {
        std::fputs(pw::ErrorText(command).c_str(), stderr);
        return pw::kExitUsage;
    }
    if (command.action != pw::CommandLine::Action::Run) return 2;
    if (command.quit) return pw::wayland::QuitRunningCopies() > 0 ? 0 : 1;
    std::string program = argc > 0 ? argv[0] : "pinewick";
    std::string date = command.date;
    std::vector<char*> backendArgs{program.data()};
    if (!date.empty()) backendArgs.push_back(date.data());
    backendArgs.push_back(nullptr);
    std::string why;
    const auto platform =
        pw::wayland::CreatePlatform(static_cast<int>(backendArgs.size() - 1), backendArgs.data(), &why);
    if (!platform) {
        std::fprintf(stderr, "native_pinewick: %s\n", why.c_str());
        return 1;
    }
    return pw::RunPinewick(*platform, {command.settingsFile.value_or("")});
}
