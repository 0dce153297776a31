#pragma once
#include "runtime/Platform.h"

namespace pw {

// Installs the backend, loads frmTree (whose Load handler is the whole start-up)
// and returns; the program then lives on the backend's events.
void StartPinewick(Platform& platform);
// StartPinewick, then the backend's main loop; returns only if the loop does.
int RunPinewick(Platform& platform);

}  // namespace pw
