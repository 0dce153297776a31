// Another program of the session in the program's way, for the end-to-end tests:
//   pwlockholder lock <settings file>  holds the mutex a copy of the program takes for it
//   pwlockholder open <settings file>  holds the file open and shares it with no one,
//                                      as backup, sync and antivirus programs do
// It prints "held" once it holds it, then waits until its input closes.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/SettingsFile.h"
#include "platform/win32/Win32Platform.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pwlockholder lock|open <settings file>\n");
        return 2;
    }
    const std::wstring what = argv[1];
    const std::string path = pw::win32::Narrow(argv[2]);
    HANDLE held = nullptr;
    if (what == L"lock") {
        held = CreateMutexW(nullptr, TRUE, pw::win32::SettingsLock::mutexName(path).c_str());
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
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n == 1) {
    }
    CloseHandle(held);
    return 0;
}
