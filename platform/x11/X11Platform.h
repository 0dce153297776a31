#pragma once
// The seam on Linux: plain Xlib, the Shape extension, Xft and fontconfig. No X
// header leaks from here: the program sees only the Platform interface.
#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/Platform.h"

namespace pw::x11 {

// $DISPLAY could not be opened; what() says which display.
struct NoDisplay : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The backend, for the UI thread that calls it. One per process. Opens $DISPLAY
// (throws NoDisplay when it cannot). `startedAs` is the name the program was started
// by (argv[0]): its name when the system cannot tell which file runs.
std::unique_ptr<Platform> CreatePlatform(const std::string& startedAs);

// Whether this program is an installed copy (the install's marker beside it), which
// keeps its settings in the per-user folder alone; asks no display.
bool RunsAsInstalledCopy();

// The exit status when the display goes away while the program runs.
inline constexpr int kExitDisplayLost = 3;

// The exit status when another copy holds the settings and none can be brought up.
inline constexpr int kExitHeldElsewhere = 4;

// Asks every copy of the program running on $DISPLAY to save as the exit command does
// and end, and waits 10 s for them to go. The number of copies asked (0: none runs),
// and in `stillRunning` how many had not ended (each is named on stderr); throws
// NoDisplay when $DISPLAY cannot be opened.
int QuitRunningCopies(int* stillRunning = nullptr);

}  // namespace pw::x11
