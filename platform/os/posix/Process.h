#pragma once
// What every window system's backend on a POSIX system does alike for the process:
// where the program is, the desktop's end of the session as signals, and the XDG
// autostart entry that starts it when the user logs in.
#include <string>

#include "runtime/Result.h"

namespace pw::posix {

// The running program's own path (/proc/self/exe); "" when the system does not say.
std::string ExePath();

// Today's local date as month and day, two digits each ("1224").
std::string TodayMMDD();

// SIGTERM, SIGINT and SIGHUP (the session's end, Ctrl+C, the terminal gone) arrive as
// bytes on a pipe the event loop polls, instead of ending the program mid-save. Once a
// process; the descriptor is -1 until then.
void WatchTerminationSignals();
int TerminationSignalFd();
// Reads what the signals wrote; true when any came.
bool TakeTerminationSignals();

// Whether the user's autostart entry starts the program at log-in, and setting it (the
// entry runs `program`).
bool StartsWithDesktop();
Result SetStartWithDesktop(bool on, const std::string& program);

}  // namespace pw::posix
