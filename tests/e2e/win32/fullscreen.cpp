// pwfullscreen: another program's full-screen window, for the end-to-end tests
// under Wine. A borderless popup as large as the primary monitor, dark grey, that
// takes the foreground; a left click on it (or the given time) closes it.
//   pwfullscreen [milliseconds]
//   pwfullscreen --box X Y WIDTH HEIGHT
//                 instead a topmost window of that place and size, above what is there
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr COLORREF kColour = RGB(0x20, 0x20, 0x20);

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            HBRUSH brush = CreateSolidBrush(kColour);
            FillRect(dc, &ps.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_TIMER:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"PwFullScreen";
    RegisterClassW(&wc);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
    RECT r = mi.rcMonitor;
    const bool box = argc > 5 && std::wcscmp(argv[1], L"--box") == 0;
    if (box) {
        r.left = std::wcstol(argv[2], nullptr, 10);
        r.top = std::wcstol(argv[3], nullptr, 10);
        r.right = r.left + std::wcstol(argv[4], nullptr, 10);
        r.bottom = r.top + std::wcstol(argv[5], nullptr, 10);
    }
    HWND hwnd = CreateWindowExW(box ? WS_EX_TOPMOST : 0, L"PwFullScreen", L"full screen", WS_POPUP, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, inst, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);
    if (argc > 1 && !box) SetTimer(hwnd, 1, static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10)), nullptr);
    std::printf("shown %ld %ld %ld %ld foreground %d\n", r.left, r.top, r.right, r.bottom,
                GetForegroundWindow() == hwnd ? 1 : 0);
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::printf("closed\n");
    return 0;
}
