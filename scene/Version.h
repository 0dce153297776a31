#pragma once
// The version dialog (frm_Version), described once for the program and the backend demos.
#include "runtime/Platform.h"

namespace pw {

// The dialog's controls, with the program's icon and its version.
const DialogModel& VersionDialog();
void ShowVersionDialog();
// The program's 32 x 32 icon; its background colour is its see-through colour.
Surface IconSurface();

}  // namespace pw
