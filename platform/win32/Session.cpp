// The desktop's state that decides whether the scene moves: the wish for less motion
// (client-area animation off), and whether anything of it can be seen (the session
// locked, the display asleep, the screensaver running). Each is told by the system,
// so that a hidden program sleeps.
#include "platform/win32/Backend.h"

#include <wtsapi32.h>

namespace pw::win32 {

std::optional<bool> ReducesMotionInMask(const std::string& mask) {
    if (mask.size() < 5) return std::nullopt;
    return (static_cast<unsigned char>(mask[4]) & 0x02) == 0;
}

std::optional<bool> ReducesMotionAfterNotice(const MotionSources& last, const MotionSources& now,
                                             std::optional<bool> wish) {
    if (now.system != last.system) return now.system;
    if (now.registry != last.registry && now.registry) return now.registry;
    return wish;
}

namespace {

// Animations inside windows turned off ("Show animations in Windows" off) is the
// desktop's reduce-motion setting; nothing when the system cannot say.
std::optional<bool> SystemReducesMotion() {
    BOOL animate = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) return std::nullopt;
    return animate == FALSE;
}

std::optional<bool> RegistryReducesMotion() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::string mask(16, '\0');
    DWORD type = 0, size = static_cast<DWORD>(mask.size());
    const LONG read =
        RegQueryValueExW(key, L"UserPreferencesMask", nullptr, &type, reinterpret_cast<BYTE*>(mask.data()), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_BINARY) return std::nullopt;
    mask.resize(size);
    return ReducesMotionInMask(mask);
}

MotionSources ReadMotionSources() { return {SystemReducesMotion(), RegistryReducesMotion()}; }

// wtsapi32 is not among the DLLs the program links with: asked for when first needed.
using RegisterSessionFn = BOOL(WINAPI*)(HWND, DWORD);
using UnregisterSessionFn = BOOL(WINAPI*)(HWND);

// GUID_CONSOLE_DISPLAY_STATE (Windows 8 on): 0 off, 1 on, 2 dimmed;
// GUID_MONITOR_POWER_ON before it: 0 off, 1 on.
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr GUID kMonitorPowerOn = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};

}  // namespace

std::optional<bool> Win32Platform::desktopReducesMotion() {
    return sessionWatched_ ? reducesMotion_ : SystemReducesMotion();
}

void Win32Platform::watchSession() {
    if (sessionWatched_ || !host_) return;
    sessionWatched_ = true;
    motionSources_ = ReadMotionSources();
    reducesMotion_ = motionSources_.system;
    static const auto registerSession =
        SystemFunction<RegisterSessionFn>(L"wtsapi32.dll", "WTSRegisterSessionNotification");
    if (registerSession) registerSession(host_, NOTIFY_FOR_THIS_SESSION);
    // The current state comes at once, then each change.
    displayNotify_ = RegisterPowerSettingNotification(host_, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!displayNotify_)
        displayNotify_ = RegisterPowerSettingNotification(host_, &kMonitorPowerOn, DEVICE_NOTIFY_WINDOW_HANDLE);
    checkScreensaver();
}

void Win32Platform::unwatchSession() {
    if (!sessionWatched_) return;
    sessionWatched_ = false;
    static const auto unregisterSession =
        SystemFunction<UnregisterSessionFn>(L"wtsapi32.dll", "WTSUnRegisterSessionNotification");
    if (unregisterSession && host_) unregisterSession(host_);
    if (displayNotify_) UnregisterPowerSettingNotification(displayNotify_);
    displayNotify_ = nullptr;
}

void Win32Platform::settingChanged() {
    // Any setting: the notice names SPI_SETCLIENTAREAANIMATION, or nothing at all when
    // it comes from a change in the registry.
    const MotionSources sources = ReadMotionSources();
    const std::optional<bool> now = ReducesMotionAfterNotice(motionSources_, sources, reducesMotion_);
    motionSources_ = sources;
    if (now != reducesMotion_) {
        reducesMotion_ = now;
        if (client_) client_->motionPreferenceChanged();
    }
    checkScreensaver();
}

void Win32Platform::sessionChange(WPARAM event) {
    if (event == WTS_SESSION_LOCK) setHidden(locked_, true);
    if (event == WTS_SESSION_UNLOCK) setHidden(locked_, false);
}

void Win32Platform::powerSetting(const POWERBROADCAST_SETTING& setting) {
    if (setting.DataLength < sizeof(DWORD)) return;
    if (!IsEqualGUID(setting.PowerSetting, kConsoleDisplayState) && !IsEqualGUID(setting.PowerSetting, kMonitorPowerOn))
        return;
    DWORD state = 0;
    CopyMemory(&state, setting.Data, sizeof(state));
    setHidden(displayOff_, state == 0);  // dimmed is still seen
}

// The screensaver tells no window that it starts; it takes the foreground, which the
// full-screen watch hears of (or polls for), and that asks here.
void Win32Platform::checkScreensaver() {
    BOOL running = FALSE;
    if (SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0)) setHidden(screensaver_, running != FALSE);
}

void Win32Platform::setHidden(bool& flag, bool value) {
    if (flag == value) return;
    const bool was = sessionHidden();
    flag = value;
    // Locked or asleep, the system says when it ends: the full-screen poll waits too.
    if (polling_ && host_) {
        if (locked_ || displayOff_)
            KillTimer(host_, kFullScreenPoll);
        else
            SetTimer(host_, kFullScreenPoll, kFullScreenPollMs, nullptr);
    }
    if (sessionHidden() != was && client_) client_->sessionHiddenChanged();
    // What filled a monitor may have gone meanwhile.
    if (!sessionHidden() && host_ && !fullScreenPosted_)
        fullScreenPosted_ = PostMessageW(host_, kFullScreenMessage, 0, 0) != 0;
}

}  // namespace pw::win32
