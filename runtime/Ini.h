#pragma once
// A portable reader and writer of INI settings files, behaving as the Windows
// profile functions do for what Pinewick relies on: section and key names match
// without regard to ASCII case; values are trimmed of spaces; a missing file,
// section or key reads as ""; an existing value is replaced in place; a new key is
// appended at the end of its section and a new section at the end of the file.
// A write replaces the file atomically (temporary file in the same folder, then a
// rename), so a crash never leaves a truncated settings file.
#include <string>

namespace pw::ini {

std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key);
// False when the file could not be written; the old file is then left as it was.
bool WriteProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value);

// Where a POSIX build keeps "<exeName>.ini": beside the executable when that folder
// is writable or already holds the file, else $XDG_CONFIG_HOME/pinewick (default
// ~/.config/pinewick), created when missing. xdgConfigHome and home may be null.
std::string PosixSettingsFolder(const std::string& exeFolder, const std::string& exeName,
                                const char* xdgConfigHome, const char* home);

}  // namespace pw::ini
