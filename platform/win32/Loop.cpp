// The window procedure, the timers (system timers on the host window) and the
// message loop.
#include "platform/win32/Backend.h"

namespace pw::win32 {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->windowMessage(hwnd, msg, wp, lp);
}

LRESULT Win32Platform::windowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        const WindowId id = idOf(hwnd);
        if (Win* w = find(id)) {
            paint(hwnd, *w);
            return 0;
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        const WindowId id = idOf(hwnd);
        if (!id || !client_) return 0;
        POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        ClientToScreen(hwnd, &p);
        const int button = msg == WM_LBUTTONDOWN ? kLeftButton : msg == WM_RBUTTONDOWN ? kRightButton : kMiddleButton;
        client_->mouseDown(id, button, Point{FloorDiv(p.x, k_), FloorDiv(p.y, k_)});
        return 0;
    }
    case WM_TIMER:
        if (hwnd == host_ && wp == kFullScreenPoll) {
            checkFullScreen();
            return 0;
        }
        if (hwnd == host_) {
            timerMessage(static_cast<TimerId>(wp));
            return 0;
        }
        break;
    case WM_ENTERIDLE:
    case WM_ENTERSIZEMOVE:
        // A system modal loop (menu, dialog, move) is about to wait for input.
        flush();
        return 0;
    case WM_CLOSE:
        // Never DefWindowProc: that would destroy a form behind the program's back.
        endRequested();
        return 0;
    // The desktop changed. These come to every top-level window, the hidden host
    // among them; each only posts a note to the host, so the program hears once.
    case WM_DISPLAYCHANGE:
        postScreenChange(true);
        break;
    case WM_SETTINGCHANGE:
        // Any other setting may still be a new DPI (a changed text size).
        postScreenChange(wp == SPI_SETWORKAREA);
        break;
    case WM_DPICHANGED:
        // Not the suggested rectangle: the program places its windows itself.
        postScreenChange(false);
        return 0;
    case kScreenMessage:
        if (hwnd == host_) {
            screenMessage(screenChangedPending_);
            return 0;
        }
        break;
    case kFullScreenMessage:
        if (hwnd == host_) {
            fullScreenPosted_ = false;
            checkFullScreen();
            return 0;
        }
        break;
    // The session ends (log-off, shutdown): yes, and the scene is saved as the exit
    // command saves it before the process goes. Every top-level window hears it; the
    // host answers for the program.
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wp && hwnd == host_) endRequested();
        return 0;
    default:
        if (msg == WakeMessage() && msg != 0) {
            if (holdsLockTagged(wp) && client_) client_->wakeRequested();
            return 0;
        }
        if (msg == QuitMessage() && msg != 0) {
            endRequested();
            return 0;
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// --- time and the loop --------------------------------------------------------------

TimerId Win32Platform::createTimer() {
    const TimerId id = nextTimer_++;
    timers_[id] = TimerState{};
    return id;
}

void Win32Platform::setTimer(TimerId timer, int intervalMs, bool enabled) {
    const auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    TimerState& t = it->second;
    const bool run = enabled && intervalMs > 0;
    // Unchanged: leave the running timer alone, so its cadence is kept.
    if (run == t.running && (!run || intervalMs == t.interval)) return;
    t.interval = intervalMs;
    if (run) SetTimer(host_, timer, static_cast<UINT>(intervalMs), nullptr);
    else KillTimer(host_, timer);
    t.running = run;
}

void Win32Platform::destroyTimer(TimerId timer) {
    const auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    if (it->second.running) KillTimer(host_, timer);
    timers_.erase(it);
}

void Win32Platform::timerMessage(TimerId id) {
    auto it = timers_.find(id);
    // A WM_TIMER may still be queued after KillTimer; and a tick handler that
    // yields must not be entered again by its own timer.
    if (it == timers_.end() || !it->second.running || it->second.inTick || !client_) return;
    it->second.inTick = true;
    client_->timerTick(id);
    it = timers_.find(id);  // the handler may have destroyed it
    if (it != timers_.end()) it->second.inTick = false;
}

void Win32Platform::doEvents() {
    flush();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Win32Platform::run() {
    MSG msg;
    for (;;) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) flush();
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

double Win32Platform::secondsSinceMidnight() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
}

std::string Win32Platform::todayMMDD() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    const char text[5] = {static_cast<char>('0' + t.wMonth / 10), static_cast<char>('0' + t.wMonth % 10),
                          static_cast<char>('0' + t.wDay / 10), static_cast<char>('0' + t.wDay % 10), '\0'};
    return text;
}

}  // namespace pw::win32
