#pragma once
// The message box and the fixed dialogs, drawn by us with Xft. Internal to platform/x11.
#include <string>

#include "platform/x11/XContext.h"
#include "platform/x11/XText.h"
#include "runtime/Platform.h"

namespace pw::x11 {

// A modal question or notice, centred on the screen. YesNo: Yes is the default
// button; Escape and the close box answer No. Ok: Return, Escape and the close box answer Ok.
MessageAnswer RunMessageBox(XContext& x, EventPump& pump, const Font& font, const std::string& text,
                            const std::string& title, MessageButtons buttons);

// A fixed, centred dialog built from `dialog` (twips scaled by twipsPerPixel). Returns
// when a button is pressed, the close box is used, or Escape or Return is pressed.
void RunDialog(XContext& x, EventPump& pump, const Font& font, const DialogModel& dialog,
               int twipsPerPixel);

}  // namespace pw::x11
