#pragma once
// Which outputs other programs' full-screen windows fill, from what either protocol
// tells of them (wlroots' foreign toplevels name their outputs; KDE's windows give
// their geometry): apart from the compositor so it can be tested.
#include <string>
#include <vector>

#include "runtime/Platform.h"

namespace pw::wayland {

struct ForeignWindow {
    bool fullscreen = false;
    bool minimized = false;
    std::vector<int> outputs;  // indices of the outputs the compositor says it is on
    Rect geometry{};           // logical, compositor's coordinates; empty when not told
    // The virtual desktops it is on (KDE's ids); none told, or on all of them: shown on any.
    std::vector<std::string> desktops;
    bool allDesktops = false;
};

// The areas (logical) of the outputs that a full-screen window that is not minimized
// fills, each once, in a stable order. A window is on the outputs the compositor names;
// else on those its geometry covers; else (its full-screen size not given yet) on the
// output it is mostly on, as the X11 backend takes it. Empty output areas never count.
// A window on none of the virtual desktops shown (`shownDesktops`, when known) hides
// nothing, as the X11 window managers unmap such windows.
std::vector<Rect> FullScreenOutputs(const std::vector<ForeignWindow>& windows, const std::vector<Rect>& outputs,
                                    const std::vector<std::string>& shownDesktops = {});

}  // namespace pw::wayland
