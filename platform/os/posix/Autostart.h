#pragma once
// Starting the program when the user logs in, the XDG way: an entry
// "pinewick.desktop" in $XDG_CONFIG_HOME/autostart (by default ~/.config/autostart).
#include <optional>
#include <string>

namespace pw::posix {

// The entry's path; nullopt when neither variable gives an absolute folder.
std::optional<std::string> AutostartEntryPath(const char* xdgConfigHome, const char* home);

// The Exec= value that starts `program` (an absolute path) with no arguments, quoted as
// the Desktop Entry format asks; nullopt for a path it cannot carry (a line break).
std::optional<std::string> AutostartExec(const std::string& program);

// The text of an entry of ours that starts `program`.
std::optional<std::string> AutostartEntry(const std::string& program);

// What an entry's text says: whether it is one of ours (an application whose Exec
// starts a program named pinewick) and whether the desktop will start it (not
// Hidden=true, not X-GNOME-Autostart-enabled=false).
struct AutostartState {
    bool ours = false;
    bool enabled = false;
};
AutostartState ReadAutostartEntry(const std::string& text);

// Whether the entry at `path` is there, ours and enabled.
bool AutostartIsOn(const std::string& path);
// Writes (atomically) or removes the entry at `path`, making its folder when missing.
// An entry that is not ours is left alone, and so is a folder on the way that is a
// link owned by another user. False, with the reason, when it could not be done.
bool SetAutostart(const std::string& path, bool on, const std::string& program, std::string* reason = nullptr);

}  // namespace pw::posix
