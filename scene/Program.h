#pragma once
#include "runtime/Platform.h"

#include <string>

namespace pw {

struct StartOptions {
    std::string settingsFile;  // "": the usual one (beside the program, or the user's)
};

// Installs the backend, loads frmTree (whose Load handler is the whole start-up)
// and returns; the program then lives on the backend's events.
void StartPinewick(Platform& platform, const StartOptions& options = {});
// StartPinewick, then the backend's main loop; returns only if the loop does.
int RunPinewick(Platform& platform, const StartOptions& options = {});
// The options of the run under way.
const StartOptions& CurrentStartOptions();

}  // namespace pw
