#pragma once
// The pop-up menus, drawn by us with Xft. Internal to platform/x11.
#include "platform/x11/XContext.h"
#include "platform/x11/XText.h"
#include "runtime/Platform.h"

namespace pw::x11 {

// Shows `menu` with its top-left corner at `at` (flipped to the other side of the
// pointer where the screen ends), grabs the pointer and keyboard, and returns the
// id of the chosen item, or -1 when dismissed. Runs nothing itself.
int RunPopupMenu(XContext& x, EventPump& pump, const Font& font, const MenuModel& menu, Point at);

}  // namespace pw::x11
