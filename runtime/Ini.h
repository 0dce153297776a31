#pragma once
// Profile strings read and written by file path, one key per call: how the tests and
// tools look into a settings file (the program itself keeps it in a SettingsStore). The text is an IniDocument; the file
// access is plain standard C++: a read takes at most the document's cap, a write
// replaces the file through a temporary file in the same folder and a rename, so a
// failed write leaves the old file whole. Unlike IniDocument::value(), a read gives
// the first line of the name that has an '=', its value whole and with its quotes.
#include <string>

namespace pw::ini {

std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key);
// False when the file could not be written; the old file is then left as it was.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace pw::ini
