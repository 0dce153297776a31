// The window procedure, the timers (one system timer on the host window, set for the
// earliest due of common::TimerQueue) and the message loop.
#include "platform/win32/Backend.h"

#include <optional>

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
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
            if (MenuItemMessage(msg, lp)) return TRUE;
            break;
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
            const int button = msg == WM_LBUTTONDOWN   ? kLeftButton
                               : msg == WM_RBUTTONDOWN ? kRightButton
                                                       : kMiddleButton;
            client_->mouseDown(id, button, screenDesign(p));
            return 0;
        }
        case WM_TIMER:
            if (hwnd == host_ && wp == kFullScreenPoll) {
                pollFullScreen();
                return 0;
            }
            if (hwnd == host_ && wp == kTimerWake) {
                tickDueTimers();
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
            forgetDisplay();
            postScreenChange(true);
            break;
        case WM_SETTINGCHANGE:
            forgetDisplay();
            // Any other setting may still be a new DPI (a changed text size).
            postScreenChange(wp == SPI_SETWORKAREA);
            if (hwnd == host_) settingChanged();
            break;
        case WM_DPICHANGED:
            forgetDisplay();
            // Not the suggested rectangle: the program places its windows itself.
            postScreenChange(false);
            return 0;
        case kScreenMessage:
            if (hwnd == host_) {
                screenMessage(screenChangedPending_);
                return 0;
            }
            break;
        case WM_WTSSESSION_CHANGE:
            if (hwnd == host_) sessionChange(wp);
            return 0;
        case WM_POWERBROADCAST:
            if (hwnd == host_ && wp == PBT_POWERSETTINGCHANGE && lp)
                powerSetting(*reinterpret_cast<const POWERBROADCAST_SETTING*>(lp));
            return TRUE;
        case kTrayMessage:
            if (hwnd == host_) {
                trayMessage(wp, lp);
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
                if (lp == kAskHolder) return holdsLockTagged(wp) ? kHolderAnswer : 0;
                if (holdsLockTagged(wp) && client_) client_->wakeRequested();
                return 0;
            }
            if (msg == TaskbarCreatedMessage() && msg != 0) {
                // Explorer started anew with an empty notification area.
                if (hwnd == host_ && trayWanted_) {
                    trayShown_ = false;
                    addTrayIcon();
                }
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

namespace {

std::int64_t Now() { return static_cast<std::int64_t>(GetTickCount64()); }

}  // namespace

TimerId Win32Platform::createTimer() { return timers_.create(); }

void Win32Platform::setTimer(TimerId timer, int intervalMs, bool enabled) {
    // Unchanged: the running timer is left alone, so its cadence is kept. A timer of no
    // interval does not run.
    const std::optional<std::int64_t> was = timers_.due(timer);
    timers_.set(timer, intervalMs, enabled && intervalMs > 0, Now());
    if (timers_.due(timer) != was) scheduleTimers();
}

void Win32Platform::destroyTimer(TimerId timer) {
    const std::size_t live = timers_.live();
    timers_.destroy(timer);
    if (timers_.live() != live) scheduleTimers();
}

// One system timer, for the earliest due: a wake-up per moment something is due, not
// a timer message per timer.
void Win32Platform::scheduleTimers() {
    // A wake-up's ticks re-arm once, at its end (or before a modal loop waits).
    if (deferSchedule_) {
        scheduleWanted_ = true;
        return;
    }
    scheduleWanted_ = false;
    // Not a timer in its tick: a tick handler that yields is not entered again by its own timer.
    const std::optional<std::int64_t> next = timers_.nextDue();
    if (!next) {
        KillTimer(host_, kTimerWake);
        return;
    }
    const std::int64_t now = Now();
    const UINT wait = *next > now ? static_cast<UINT>(*next - now) : USER_TIMER_MINIMUM;
    SetTimer(host_, kTimerWake, wait < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : wait, nullptr);
}

void Win32Platform::tickDueTimers() {
    ++batching_;
    const bool outer = deferSchedule_;
    deferSchedule_ = true;
    // Ticks missed while the program was busy are dropped, as a system timer drops them.
    timers_.fireDue(Now(), [this](TimerId id) {
        if (client_) client_->timerTick(id);
    });
    deferSchedule_ = false;
    if (--batching_ == 0) applyMoves();
    scheduleTimers();
    deferSchedule_ = outer;
}

void Win32Platform::doEvents() {
    // A flake's step yields; the moves of the wake-up still go out together at its end.
    if (client_) client_->flush();
    if (batching_ == 0) applyMoves();
    // Every flake's step yields. A timer message comes only when nothing else is
    // queued, so while a wake-up's ticks run the queue is not looked at again: what
    // comes meanwhile waits the moment until they end.
    if (batching_ > 0) return;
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
        // Before every wait, not only before those on an empty queue: a flush with
        // nothing to hand over costs nothing, while asking whether the queue is empty
        // is a server round trip under Wine (and a yield), once per wake-up.
        flush();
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
