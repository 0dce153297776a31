#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/os/windows/Autostart.h"

#include "platform/os/windows/SettingsFile.h"
#include "platform/os/windows/Utf16.h"

namespace pw::oswin {

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"Pinewick";

}  // namespace

bool AutostartIsOn(const std::wstring& program) {
    wchar_t data[2 * MAX_PATH + 8] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type,
                     data, &size) != ERROR_SUCCESS)
        return false;
    std::wstring path(data);
    if (!path.empty() && path[0] == L'"') {
        const std::size_t close = path.find(L'"', 1);
        path = path.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    }
    return CompareStringOrdinal(path.c_str(), -1, program.c_str(), -1, TRUE) == CSTR_EQUAL;
}

Result SetAutostart(bool on, const std::wstring& program) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        if (on) {
            // Quoted: a path with blanks must not be taken for a program and its arguments.
            const std::wstring command = L"\"" + program + L"\"";
            status = RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        } else {
            status = RegDeleteValueW(key, kRunValue);
            if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
        }
        RegCloseKey(key);
    }
    if (status == ERROR_SUCCESS) return {};
    return Result::Failed("HKEY_CURRENT_USER\\" + Narrow(kRunKey) + "\n" + ErrorText(static_cast<DWORD>(status)));
}

}  // namespace pw::oswin
