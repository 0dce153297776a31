#pragma once
// The seam on plain Win32 USER and GDI. No Windows header leaks from here: the
// program and the tests see only the Platform interface and a few pure helpers.
#include <memory>
#include <string>

#include "runtime/Platform.h"

namespace pw::win32 {

// The backend, for the UI thread that calls it. One per process.
std::unique_ptr<Platform> CreatePlatform();

// UTF-8 <-> UTF-16; invalid input becomes U+FFFD rather than failing.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// The arguments of a command line after the program's name, parsed as
// CommandLineToArgvW does and joined with single spaces; "" when there are none.
std::string ArgumentsText(const wchar_t* commandLine);

// A module's full path split into its folder (no trailing separator unless it is
// a root such as "C:\") and its file name without the extension.
struct ModulePath {
    std::string folder, name;
};
ModulePath SplitModulePath(const std::wstring& path);

}  // namespace pw::win32
