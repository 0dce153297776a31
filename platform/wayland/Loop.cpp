// The event loop and the timers: one poll on the compositor's connection, the signal
// pipe and the copy socket; events read and dispatched the libwayland way (prepare,
// read, dispatch pending), requests flushed before every wait; timers on the common
// queue, on a 20 ms grid. What events ask of the program runs after dispatching.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/wayland/Backend.h"

#include "platform/os/posix/Process.h"
#include "platform/wayland/WaylandPlatform.h"

namespace pw::wayland {

namespace {

// The exit status when the compositor goes away while the program runs.
constexpr int kExitDisplayLost = 3;

}  // namespace

bool Tracing() {
    static const bool on = [] {
        const char* v = std::getenv("PINEWICK_WAYLAND_TRACE");
        return v && *v && *v != '0';
    }();
    return on;
}

void Trace(const char* format, ...) {
    if (!Tracing()) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

void Impl::runPosted() {
    // A posted call may run a modal loop, which posts and runs more: take one at a time.
    while (!posted.empty()) {
        auto call = std::move(posted.front());
        posted.pop_front();
        call();
    }
}

std::int64_t Impl::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int Impl::msUntilTimer() { return timers.msUntilWake(nowMs()); }

void Impl::fireTimers() {
    const bool outer = !firingTimers;
    firingTimers = true;
    timers.fireDue(nowMs(), [this](TimerId id) {
        if (client) client->timerTick(id);
    });
    if (outer) firingTimers = false;
}

void Impl::roundTrip() {
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "pinewick: the Wayland compositor went away.\n");
        std::_Exit(kExitDisplayLost);
    }
}

void Impl::dispatchOnce(int timeoutMs) {
    // A tick's own yield (a flake's step ends with one) draws and sends nothing: the whole
    // wake-up's changes go out in one commit a surface and one write, before a wait (a
    // write a step woke the compositor 20 times a tick for a flake's move each).
    const bool yieldInTick = firingTimers && timeoutMs == 0;
    if (!yieldInTick) {
        const bool firing = firingTimers;
        firingTimers = false;
        drawAll();
        firingTimers = firing;
    }
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    // Flush all; a full socket is waited for with the rest.
    bool writable = true;
    while (!yieldInTick && wl_display_flush(display) < 0) {
        if (errno != EAGAIN) break;
        writable = false;
        break;
    }
    // poll() passes over the entries of descriptor -1 (no icon shown).
    pollfd fds[4] = {{wl_display_get_fd(display), static_cast<short>(POLLIN | (writable ? 0 : POLLOUT)), 0},
                     {posix::TerminationSignalFd(), POLLIN, 0},
                     {copies.fd(), POLLIN, 0},
                     {tray.fd(), POLLIN, 0}};
    if (!posted.empty()) timeoutMs = 0;
    const int n = poll(fds, 4, timeoutMs);
    lastLook = nowMs();
    if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
        if (wl_display_read_events(display) < 0) {
            std::fprintf(stderr, "pinewick: the Wayland compositor went away.\n");
            std::_Exit(kExitDisplayLost);
        }
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) {
        std::fprintf(stderr, "pinewick: the Wayland connection failed (%d).\n", wl_display_get_error(display));
        std::_Exit(kExitDisplayLost);
    }
    if (n > 0 && (fds[1].revents & POLLIN)) {
        if (posix::TakeTerminationSignals())
            posted.push_back([this] {
                if (client) client->closeRequested();
            });
    }
    if (n > 0 && (fds[2].revents & POLLIN)) {
        for (const std::string& message : copies.receive()) {
            Trace("copy %s", message.c_str());
            if (message == "wake")
                posted.push_back([this] {
                    if (client) client->wakeRequested();
                });
            if (message == "quit")
                posted.push_back([this] {
                    if (client) client->closeRequested();
                });
        }
    }
    // The icon's clicks and choices are posted, as the rest, to run outside the bus's
    // dispatch (a choice may take the icon away); the menu is asked for at once.
    if (n > 0 && fds[3].revents) tray.dispatch();
    deliverChanges();
    runPosted();
}

// The notification-area icon: a StatusNotifierItem where the desktop has a watcher
// (KDE, GNOME with the AppIndicator extension); libdbus is opened only now.
bool WaylandPlatform::showTrayIcon(bool shown, const Surface& icon) {
    Impl& s = *impl_;
    if (!shown) {
        s.tray.hide();
        return true;
    }
    // Clicks are handled after the dispatch: a choice may take the icon away.
    auto cb = posix::StatusNotifier::ForClient(
        s.client, [&s](std::function<void()> call) { s.posted.push_back(std::move(call)); });
    return s.tray.show(std::move(cb), {posix::TrayPixmapOf(icon)});
}

void WaylandPlatform::setTimer(TimerId timer, int intervalMs, bool enabled) {
    impl_->timers.set(timer, intervalMs, enabled, Impl::nowMs());
}

void WaylandPlatform::doEvents() {
    Impl& m = *impl_;
    if (m.client) m.client->flush();
    // Inside the timers' ticks the connection is looked at only every few milliseconds:
    // every flake step yields, and most of those yields find nothing new.
    if (!m.firingTimers || Impl::nowMs() - m.lastLook >= 10) m.dispatchOnce(0);
    m.fireTimers();
}

void WaylandPlatform::sleep(int ms) {
    wl_display_flush(impl_->display);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void WaylandPlatform::run() {
    Impl& m = *impl_;
    for (;;) {
        if (m.client) m.client->flush();
        m.dispatchOnce(m.msUntilTimer());
        m.fireTimers();
    }
}

double WaylandPlatform::secondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

std::string WaylandPlatform::todayMMDD() { return posix::TodayMMDD(); }

}  // namespace pw::wayland
