// Pinewick on Windows: the Win32 backend under the program.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/Win32Platform.h"
#include "scene/Program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const auto platform = pw::win32::CreatePlatform();
    return pw::RunPinewick(*platform);
}
