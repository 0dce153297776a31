#pragma once
// The seam on a Wayland compositor that offers the wlr layer shell (wlroots desktops,
// KDE Plasma, Hyprland, COSMIC). No Wayland header leaks from here.
#include <memory>
#include <string>

#include "runtime/Platform.h"

namespace pw::wayland {

// The backend, for the UI thread that calls it; one per process. nullptr, with the
// reason in `why`, when $WAYLAND_DISPLAY is unset, cannot be reached, or the compositor
// lacks what the scene needs (zwlr_layer_shell_v1, wl_shm, wl_compositor): the caller
// then uses X11. The arguments after the program's name are its command line.
std::unique_ptr<Platform> CreatePlatform(int argc, char** argv, std::string* why = nullptr);

// Asks every copy of the program running for this user (on any backend that listens
// on its copy socket) to save as the exit command does and end; how many were asked.
int QuitRunningCopies();

}  // namespace pw::wayland
