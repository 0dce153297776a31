#pragma once
#include "model/Program.h"
#include "runtime/Platform.h"

namespace pw {

// Installs the backend for a new run (the earlier run's state goes), loads frmTree
// (whose Load handler is the whole start-up) and returns; the program then lives on
// the backend's events.
void StartPinewick(Platform& platform, const StartOptions& options = {});
// StartPinewick, then the backend's main loop; returns only if the loop does.
int RunPinewick(Platform& platform, const StartOptions& options = {});

}  // namespace pw
