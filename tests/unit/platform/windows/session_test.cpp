// The backend's watch of the session on real windows, under Wine with a display:
// what Windows sends the host window when the session is locked and the display
// sleeps, sent here as it would be (Wine sends neither).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>

#include "platform/win32/Win32Platform.h"

namespace pw::win32 {
namespace {

// The scene is unseen while either holds, and the program is told each time that
// changes, once.
struct SessionClient final : PlatformClient {
    int told = 0;
    void mouseDown(WindowId, int, Point) override {}
    void timerTick(TimerId) override {}
    void closeRequested() override {}
    void flush() override {}
    void sessionHiddenChanged() override { ++told; }
};

BOOL CALLBACK FindHost(HWND hwnd, LPARAM lp) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != GetCurrentProcessId()) return TRUE;
    wchar_t cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    if (lstrcmpW(cls, L"PinewickHost") != 0) return TRUE;
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
}

TEST(Win32Session, TheLockAndTheDisplaysSleepHideTheScene) {
    constexpr GUID kConsoleDisplay = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
    constexpr GUID kMonitorPower = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
    constexpr GUID kOther = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    enum What { kLock, kUnlock, kDisplay };
    struct Step {
        What what;
        GUID setting;
        DWORD state;  // kDisplay: 0 off, 1 on, 2 dimmed
        bool hidden;
        int told;  // notices so far
    };
    const Step steps[] = {
        {kLock, {}, 0, true, 1},
        {kLock, {}, 0, true, 1},  // told once
        {kUnlock, {}, 0, false, 2},
        {kDisplay, kConsoleDisplay, 0, true, 3},
        {kDisplay, kConsoleDisplay, 2, false, 4},  // dimmed is still seen
        {kDisplay, kMonitorPower, 0, true, 5},
        {kLock, {}, 0, true, 5},                // asleep and locked
        {kDisplay, kMonitorPower, 1, true, 5},  // awake, still locked
        {kDisplay, kOther, 0, true, 5},         // another setting: nothing
        {kUnlock, {}, 0, false, 6},
        {kDisplay, kOther, 0, false, 6},
    };
    auto platform = CreatePlatform();
    SessionClient client;
    platform->setClient(&client);
    HWND host = nullptr;
    EnumWindows(FindHost, reinterpret_cast<LPARAM>(&host));
    ASSERT_NE(host, nullptr);
    ASSERT_FALSE(platform->sessionHidden());
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        if (s.what == kDisplay) {
            struct {
                POWERBROADCAST_SETTING head;
                BYTE rest[sizeof(DWORD)];
            } notice{};
            notice.head.PowerSetting = s.setting;
            notice.head.DataLength = sizeof(DWORD);
            CopyMemory(notice.head.Data, &s.state, sizeof(DWORD));
            SendMessageW(host, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&notice));
        } else {
            SendMessageW(host, 0x02B1 /* WM_WTSSESSION_CHANGE */, s.what == kLock ? 0x7 : 0x8, 1);
        }
        EXPECT_EQ(platform->sessionHidden(), s.hidden) << "step " << i;
        EXPECT_EQ(client.told, s.told) << "step " << i;
    }
    platform->setClient(nullptr);
}

}  // namespace
}  // namespace pw::win32
