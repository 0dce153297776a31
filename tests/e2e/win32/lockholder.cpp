// Another program of the session in the program's way, for the end-to-end tests:
//   pwlockholder lock <settings file>  holds the mutex a copy of the program takes for it
//   pwlockholder open <settings file>  holds the file open and shares it with no one,
//                                      as backup, sync and antivirus programs do
//   pwlockholder runkey deny|allow     takes the user's right to change the Run key
//                                      away (as a policy does), or gives it back
// It prints "held" once it holds it, then waits until its input closes.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>

#include <cstdio>
#include <string>

#include "platform/os/windows/SettingsFile.h"
#include "platform/os/windows/Utf16.h"

// Everyone may read the Run key; writing it is denied or allowed to everyone.
int RunKey(bool deny) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                        READ_CONTROL | WRITE_DAC, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    EXPLICIT_ACCESSW access[2] = {};
    access[0].grfAccessPermissions = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE;
    access[0].grfAccessMode = deny ? DENY_ACCESS : GRANT_ACCESS;
    access[1].grfAccessPermissions = KEY_ALL_ACCESS & ~(deny ? KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE : 0);
    access[1].grfAccessMode = GRANT_ACCESS;
    for (EXPLICIT_ACCESSW& a : access) {
        a.grfInheritance = NO_INHERITANCE;
        a.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        a.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        a.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    }
    PACL acl = nullptr;
    DWORD status = SetEntriesInAclW(2, access, nullptr, &acl);
    if (status == ERROR_SUCCESS)
        status = SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, acl, nullptr);
    if (acl) LocalFree(acl);
    FreeSid(everyone);
    RegCloseKey(key);
    std::printf("%s\n", status == ERROR_SUCCESS ? "done" : "failed");
    return status == ERROR_SUCCESS ? 0 : 1;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"runkey") return RunKey(std::wstring(argv[2]) == L"deny");
    if (argc != 3) {
        std::fprintf(stderr, "usage: pwlockholder lock|open <settings file>\n");
        return 2;
    }
    const std::wstring what = argv[1];
    const std::string path = pw::oswin::Narrow(argv[2]);
    HANDLE held = nullptr;
    if (what == L"lock") {
        held = CreateMutexW(nullptr, TRUE, pw::oswin::SettingsLock::mutexName(path).c_str());
    } else if (what == L"open") {
        held = CreateFileW(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE) held = nullptr;
    }
    if (held == nullptr) {
        std::fprintf(stderr, "pwlockholder: cannot %ls %s (error %lu)\n", what.c_str(), path.c_str(), GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char c;
    DWORD n = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n == 1) {}
    CloseHandle(held);
    return 0;
}
