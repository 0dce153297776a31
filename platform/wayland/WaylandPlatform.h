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
// then uses X11. `startedAs` names the program when its own path cannot be read.
std::unique_ptr<Platform> CreatePlatform(const std::string& startedAs, std::string* why = nullptr);
// Whether CreatePlatform would find what it needs, asked of the compositor and left.
bool Offered(std::string* why = nullptr);

// Asks every copy of the program running for this user (on any backend that listens
// on its copy socket) to save as the exit command does and end; how many were asked.
int QuitRunningCopies();

}  // namespace pw::wayland
