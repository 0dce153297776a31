#pragma once
// Starting the program when the user logs in, the Windows way: the value "Pinewick" of
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run.
#include <string>

#include "runtime/Result.h"

namespace pw::oswin {

// Whether the Run value names `program` (its full path, compared without regard to
// case), quoted or not.
bool AutostartIsOn(const std::wstring& program);

// Sets the Run value to `program`'s path in quotes, or removes it (gone already is
// done). Failed, with the key and the system's reason, when it could not be done.
Result SetAutostart(bool on, const std::wstring& program);

}  // namespace pw::oswin
