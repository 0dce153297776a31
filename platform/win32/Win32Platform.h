#pragma once
// The seam on plain Win32 USER and GDI. No Windows header leaks from here: the
// program and the tests see only the Platform interface and a few pure helpers.
#include <memory>
#include <optional>
#include <string>

#include "platform/os/windows/Utf16.h"
#include "runtime/Platform.h"

namespace pw::win32 {

// The backend, for the UI thread that calls it. One per process.
std::unique_ptr<Platform> CreatePlatform();

// UTF-8 <-> UTF-16; invalid input becomes U+FFFD rather than failing.
using oswin::Narrow;
using oswin::Widen;

// A module's full path split into its folder (no trailing separator unless it is
// a root such as "C:\") and its file name without the extension.
struct ModulePath {
    std::string folder, name;
};
ModulePath SplitModulePath(const std::wstring& path);

// A GUI program has no console of its own, so the text goes where its reader is:
// into a redirection (a script's pipe or file) as UTF-8, else into the console of
// the command prompt that started us, else (Explorer, a shortcut) a message box.
// False when it could not be told at all (a redirection that refused it).
bool Tell(const std::string& text, bool error);

// The user's display languages, best first, as a ':' list ("de-DE:en-US"), from
// GetUserPreferredUILanguages, else GetUserDefaultUILanguage; "" when neither answers.
std::string UserUiLanguages();

// Asks every running copy of the program in this session to save as the exit command
// does and end (a registered message to each copy's hidden "frmMenu" window), and
// waits up to `waitMs` for them to go.
struct QuitResult {
    int asked = 0;  // copies asked to quit
    int left = 0;   // of them, still running when the wait ended
};
QuitResult QuitRunningCopies(int waitMs = 10000);

// The desktop's wish for less motion: "animate controls and elements inside windows"
// off. The system keeps it in the user's UserPreferencesMask (byte 4, bit 0x02);
// nothing when the mask is too short to hold it.
std::optional<bool> ReducesMotionInMask(const std::string& mask);

// What the wish is after a setting-change notice, from what SystemParametersInfo
// answers and what the registry holds, now and at the last look. The system's answer
// counts when it changed. NOTE(win32): Wine keeps a process's answers from its first
// question, so another program's change shows only in the registry: a changed
// registry value counts next. Else the wish stays what it was.
struct MotionSources {
    std::optional<bool> system, registry;  // nothing: could not be read
};
std::optional<bool> ReducesMotionAfterNotice(const MotionSources& last, const MotionSources& now,
                                             std::optional<bool> wish);

}  // namespace pw::win32
