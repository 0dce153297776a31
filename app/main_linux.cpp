// Pinewick on Linux: the compositor's own backend on a Wayland desktop that offers the
// layer shell, else the X11 one (plain X, or XWayland where the compositor has none).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/x11/X11Platform.h"
#include "runtime/Texts.h"
#include "scene/Program.h"
#if PW_HAS_WAYLAND
#include "platform/wayland/WaylandPlatform.h"
#endif

namespace {

// Which window system a run without --backend gets: Wayland's where the compositor
// offers what the scene needs, X11 otherwise.
std::string ChosenBackend(const pw::CommandLine& command) {
    if (command.backend) return *command.backend;
#if PW_HAS_WAYLAND
    if (pw::wayland::Offered()) return "wayland";
#endif
    return "x11";
}

int RunOnX11(const pw::CommandLine& command, const std::string& program) {
    try {
        const auto platform = pw::x11::CreatePlatform(program);
        return pw::RunPinewick(*platform, {command.settingsFile.value_or(""), command.date});
    } catch (const pw::x11::NoDisplay& e) {
        std::fprintf(stderr,
                     "pinewick: %s.\n"
                     "Pinewick is a desktop program for an X display or a Wayland compositor. Run it from a\n"
                     "terminal of your desktop, or start a virtual display first:\n"
                     "  Xvfb :5 -screen 0 1280x800x24 &  DISPLAY=:5 %s\n",
                     e.what(), program.c_str());
        return 1;
    }
}

int Quit(const std::string& backend) {
    int asked = 0;
#if PW_HAS_WAYLAND
    // A copy on the compositor's own backend listens on its copy socket, on any display.
    asked += pw::wayland::QuitRunningCopies();
#endif
    if (backend == "wayland") {
        if (asked > 0) return 0;
        std::fputs("pinewick: no copy of Pinewick runs on this desktop.\n", stderr);
        return 1;
    }
    try {
        int stillRunning = 0;
        const int onX = pw::x11::QuitRunningCopies(&stillRunning);
        if (onX > 0) return stillRunning == 0 ? 0 : 1;
    } catch (const pw::x11::NoDisplay& e) {
        if (asked > 0) return 0;
        std::fprintf(stderr, "pinewick: %s.\n", e.what());
        return 1;
    }
    if (asked > 0) return 0;
    std::fputs("pinewick: no copy of Pinewick runs on this display.\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const pw::CommandLine command = pw::ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
    switch (command.action) {
        case pw::CommandLine::Action::Help:
            pw::SetLanguage(pw::EnvironmentLanguages(), "en");
            return pw::PrintText(
                stdout,
                pw::HelpText(pw::Text(pw::x11::RunsAsInstalledCopy() ? pw::TextId::HelpPlaceInstalledXdg
                                                                     : pw::TextId::HelpSettingsPlace),
                             ChosenBackend(command)),
                stderr);
        case pw::CommandLine::Action::Version:
            return pw::PrintText(stdout, pw::VersionText(), stderr);
        case pw::CommandLine::Action::Error:
            std::fputs(pw::ErrorText(command).c_str(), stderr);
            return pw::kExitUsage;
        case pw::CommandLine::Action::Run:
            break;
    }
    const std::string program = argc > 0 ? argv[0] : "pinewick";
    const std::string backend = ChosenBackend(command);
    if (command.quit) return Quit(backend);
    if (backend == "wayland") {
#if PW_HAS_WAYLAND
        std::string why;
        if (auto platform = pw::wayland::CreatePlatform(program, &why))
            return pw::RunPinewick(*platform, {command.settingsFile.value_or(""), command.date});
        // Asked for by name, it fails; chosen by itself, X11 stands in.
        if (command.backend) {
            std::fprintf(stderr, "pinewick: cannot use the Wayland backend: %s.\n", why.c_str());
            return 1;
        }
#else
        if (command.backend) {
            std::fputs("pinewick: this build has no Wayland backend; use --backend x11.\n", stderr);
            return 1;
        }
#endif
    }
    return RunOnX11(command, program);
}
