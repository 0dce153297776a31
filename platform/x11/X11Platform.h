#pragma once
// The seam on Linux: plain Xlib, the Shape extension, Xft and fontconfig. No X
// header leaks from here: the program sees only the Platform interface.
#include <memory>
#include <stdexcept>

#include "runtime/Platform.h"

namespace pw::x11 {

// $DISPLAY could not be opened; what() says which display.
struct NoDisplay : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The backend, for the UI thread that calls it. One per process. Opens $DISPLAY
// (throws NoDisplay when it cannot); the arguments after the program's name are
// its command line.
std::unique_ptr<Platform> CreatePlatform(int argc, char** argv);

}  // namespace pw::x11
