#pragma once
// UTF-8, the program's text, and UTF-16, the system's wide-character functions'.
#include <string>

namespace pw::oswin {

// Invalid input becomes U+FFFD rather than failing.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace pw::oswin
