#pragma once
// What the program asks of the settings file's place before it starts (an installed
// copy keeps its settings in the per-user folder only); the file itself is the Windows
// services' (platform/os/windows).
#include "platform/os/windows/SettingsFile.h"

namespace pw::win32 {

using oswin::InstalledIn;

}  // namespace pw::win32
