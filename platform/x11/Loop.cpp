// The event loop and the timers: one poll on the X connection, the signal pipe and
// the watch connection; events dispatched to the program, timers on a 20 ms grid.
// Modal loops (the drag, menus, dialogs) run on the same pump.
#include "platform/x11/Backend.h"

#include "platform/os/posix/Process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/sync.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <optional>
#include <thread>

namespace pw::x11 {

namespace {

int MapButton(unsigned int xButton) {
    switch (xButton) {
        case Button1:
            return kLeftButton;
        case Button3:
            return kRightButton;
        case Button2:
            return kMiddleButton;
        default:
            return 0;  // wheel and extra buttons
    }
}

// The root's SubstructureNotify events would also report every move of our own
// flakes (hundreds a second). They come on a second connection, which does not hear
// the flakes' moves (see sendMoves): the wait wakes for it as for the main one. Where
// it hears them (no fences), it is read every kWatchPeriod while the timers keep us
// awake anyway, so that they never wake us up themselves; a foreign window is then
// put under ours at most that long after it rose.
constexpr auto kWatchPeriod = std::chrono::milliseconds(100);
constexpr auto kStackCheckPeriod = std::chrono::seconds(1);

}  // namespace

void X11Platform::setClient(PlatformClient* client) { impl_->client = client; }

// The notification-area icon: a StatusNotifierItem where the desktop has a watcher
// (KDE, GNOME with the AppIndicator extension, XFCE); libdbus is opened only now.
bool X11Platform::showTrayIcon(bool shown, const Surface& icon) {
    Impl& s = *impl_;
    if (!shown) {
        s.tray.hide();
        return true;
    }
    auto cb = posix::StatusNotifier::ForClient(s.client);
    return s.tray.show(std::move(cb), {posix::TrayPixmapOf(icon)});
}

// A change of another program's window that may change what fullScreenAreas() or the
// work areas say: a window mapped, unmapped, moved or gone, its state or struts set.
void X11Platform::Impl::noteForeignChange(const XEvent& e) {
    switch (e.type) {
        case CreateNotify:
            // Heard on the window itself from now on, its mapping does not depend on the
            // root's selection, which is dropped while our moves are made.
            if (e.xcreatewindow.parent == x.root && !e.xcreatewindow.override_redirect &&
                !isOurs(e.xcreatewindow.window)) {
                watchClient(e.xcreatewindow.window);
            }
            return;
        case MapNotify:
        case UnmapNotify:
        case DestroyNotify:
        case ReparentNotify: {
            const Window w = e.type == MapNotify       ? e.xmap.window
                             : e.type == UnmapNotify   ? e.xunmap.window
                             : e.type == DestroyNotify ? e.xdestroywindow.window
                                                       : e.xreparent.window;
            if (isOurs(w)) return;
            // Other programs' menus and tooltips (override-redirect) come and go all the
            // time; they are no clients, and a window we never saw as one is none either.
            const bool client = std::find(watchedClients.begin(), watchedClients.end(), w) != watchedClients.end();
            if (e.type == MapNotify ? e.xmap.override_redirect : !client && e.type != ReparentNotify) return;
            if (e.type == DestroyNotify) std::erase(watchedClients, w);
            fullScreenDirty = screenDirty = true;  // a dock may come or go
            return;
        }
        case ConfigureNotify:
            if (e.xconfigure.window != x.root && !e.xconfigure.override_redirect && !isOurs(e.xconfigure.window)) {
                fullScreenDirty = true;
            }
            return;
        case PropertyNotify:
            if (e.xproperty.window == x.root || isOurs(e.xproperty.window)) return;
            if (e.xproperty.atom == x.atoms.netWmState || e.xproperty.atom == x.atoms.netWmWindowType) {
                fullScreenDirty = true;
            } else if (e.xproperty.atom == x.atoms.netWmStrut || e.xproperty.atom == x.atoms.netWmStrutPartial) {
                screenDirty = true;
            }
            return;
        default:
            return;
    }
}

// The wake-up's moves go out together, and the watch does not hear them: it stops
// hearing the root's substructure just before the server makes them and hears it
// again just after. The server runs each connection's requests in order but the two
// connections' in any order, so two fences order them: the main connection waits for
// the watch to be deaf (watchDeaf), the watch for the moves to be made (movesDone).
// The watch's requests are written first, and nobody waits for a reply.
void X11Platform::Impl::sendMoves() {
    sendUnmaps();
    if (pendingMoves.empty()) return;
    XSyncAwaitFence(x.dpy, &watchDeaf, 1);
    XSyncResetFence(x.dpy, watchDeaf);
    for (Win* w : pendingMoves) {
        if (!w->movePending) continue;
        XMoveWindow(x.dpy, w->drawn, w->frame.left, w->frame.top);
        w->movePending = false;
    }
    pendingMoves.clear();
    XSyncTriggerFence(x.dpy, movesDone);
    XSelectInput(watch, x.root, NoEventMask);
    XSyncTriggerFence(watch, watchDeaf);
    XSyncAwaitFence(watch, &movesDone, 1);
    XSelectInput(watch, x.root, SubstructureNotifyMask);
    XSyncResetFence(watch, movesDone);
    XFlush(watch);
}

// Looks at the root's children in the server's own stacking order: true when a shown
// window of another program stands above one of our shown topmost ones. A child not
// there at the last look may have been made and mapped while the watch was deaf: it is
// watched from now on, and the work areas and full-screen windows are read again.
bool X11Platform::Impl::lookAtChildren() {
    clientsAsked.reset();  // what it may find, the next look at the clients sees too
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x.dpy, x.root, &rootReturn, &parent, &children, &n)) return false;
    std::vector<Window> now(children, children + n);
    if (children) XFree(children);
    std::vector<Window> before = std::move(knownChildren);
    std::sort(before.begin(), before.end());
    bool oursBelow = false, covered = false;
    for (const Window c : now) {  // bottom to top
        const auto it = byXid.find(c);
        if (it != byXid.end()) {
            const Win* w = find(it->second);
            oursBelow =
                oursBelow || (w && w->mapped &&
                              std::find(topmostOrder.begin(), topmostOrder.end(), it->second) != topmostOrder.end());
            continue;
        }
        if (isOurs(c)) continue;
        const bool fresh = !std::binary_search(before.begin(), before.end(), c);
        if (!fresh && (covered || !oursBelow)) continue;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(x.dpy, c, &a) || a.override_redirect) continue;
        if (fresh) {
            watchClient(c);
            fullScreenDirty = screenDirty = true;
        }
        covered = covered || (oursBelow && a.map_state == IsViewable);
    }
    knownChildren = std::move(now);
    return covered;
}

void X11Platform::Impl::checkWatch(bool force, std::optional<Clock::time_point> at) {
    const auto now = at ? *at : Clock::now();
    // The watch is deaf to the root while the server makes our moves, and another
    // program's window made, mapped or raised at that moment goes unheard there: once a
    // second the root's children themselves are looked at.
    if (watchFences && now - lastStackCheck >= kStackCheckPeriod) {
        lastStackCheck = now;
        if (lookAtChildren() && anyTopmostMapped()) restack();
    }
    if (!watch) return;
    int pending = 0;
    if (watchFences) {
        // Deaf to our own moves, the watch hears next to nothing: it is read when the
        // wait finds data on it (force), and otherwise only what Xlib already holds.
        pending = force ? XEventsQueued(watch, QueuedAfterReading) : XQLength(watch);
    } else {
        if (!force && now - lastWatch < kWatchPeriod) return;
        lastWatch = now;
        pending = XEventsQueued(watch, QueuedAfterReading);
    }
    bool rose = false;
    if (pending > 0) clientsAsked.reset();
    while (pending-- > 0) {
        XEvent e;
        XNextEvent(watch, &e);
        rose = foreignWindowRose(e) || rose;
        noteForeignChange(e);
    }
    if (rose && anyTopmostMapped()) restack();
}

void X11Platform::Impl::dispatch(XEvent& e) {
    if (desktopEvent(e)) return;
    if (hasRandr && e.type == randrEvent + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&e);  // so that the display's size is the new one
        screenDirty = true;
        return;
    }
    if (hasRandr && e.type == randrEvent + RRNotify) {
        screenDirty = true;
        return;
    }
    switch (e.type) {
        case Expose: {
            auto it = byXid.find(e.xexpose.window);
            if (it == byXid.end()) break;
            if (Win* w = find(it->second)) putContent(*w, e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
            break;
        }
        case ButtonPress: {
            auto it = byXid.find(e.xbutton.window);
            if (it == byXid.end() || modalDepth > 0 || !client) break;
            const int button = MapButton(e.xbutton.button);
            if (button) client->mouseDown(it->second, button, map.toDesign(Point{e.xbutton.x_root, e.xbutton.y_root}));
            break;
        }
        case ConfigureNotify:
            if (e.xconfigure.window == x.root) {
                XRRUpdateConfiguration(&e);
                screenDirty = true;
                break;
            }
            [[fallthrough]];
        case MapNotify:
        case UnmapNotify:
        case CirculateNotify:
        case DestroyNotify:
        case ReparentNotify:
        case CreateNotify:
            // Only when the root is watched on this connection (no second one).
            if (foreignWindowRose(e) && anyTopmostMapped()) restack();
            noteForeignChange(e);
            break;
        case PropertyNotify:
            if (e.xproperty.window == x.root) {
                const Atom a = e.xproperty.atom;
                if (a == x.atoms.netWorkarea || a == x.atoms.netCurrentDesktop) screenDirty = true;
                if (a == x.atoms.netClientList) fullScreenDirty = screenDirty = true;
                if (a == x.atoms.resourceManager) {
                    readDpi();
                    screenDirty = true;
                }
            } else {
                noteForeignChange(e);
            }
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&e.xmapping);
            break;
        case ClientMessage: {
            if (!client || !byXid.count(e.xclient.window) || e.xclient.format != 32) break;
            const Atom type = e.xclient.message_type;
            if (type == x.atoms.pinewickWake) {
                client->wakeRequested();
            } else if (type == x.atoms.pinewickQuit ||
                       (type == x.atoms.wmProtocols &&
                        static_cast<Atom>(e.xclient.data.l[0]) == x.atoms.wmDeleteWindow)) {
                client->closeRequested();
            }
            break;
        }
        default:
            break;
    }
}

// Handles the events queued now (not those that arrive meanwhile, so a stream of
// events cannot keep us here), offering each to `filter` first. Reads the
// connection only when it has data: an idle wake-up then costs no system call here.
bool X11Platform::Impl::processEvents(const std::function<bool(XEvent&)>* filter, bool readable) {
    // XQLength is what XEventsQueued(QueuedAlready) answers, without taking Xlib's
    // lock: every yield of every flake step asks.
    int pending = readable ? XEventsQueued(x.dpy, QueuedAfterReading) : XQLength(x.dpy);
    const bool any = pending > 0;
    if (any) clientsAsked.reset();  // whatever happened since, the next look asks again
    while (pending-- > 0) {
        XEvent e;
        XNextEvent(x.dpy, &e);
        if (filter && *filter && (*filter)(e)) continue;
        dispatch(e);
    }
    return any;
}

void X11Platform::Impl::processTimers(std::optional<Clock::time_point> at) {
    timers.fireDue(timerNow(at), [this](TimerId id) {
        if (client) client->timerTick(id);
    });
}

// Waits until the X connection has data, a signal came or timeoutMs passed (-1:
// forever; 0: just look). True when the connection has data to read. The wait also
// wakes for the watch connection: always when it is deaf to our moves, else only a
// long one (the clock reads it otherwise).
bool X11Platform::Impl::waitForActivity(int timeoutMs) {
    if (XQLength(x.dpy) > 0) timeoutMs = 0;
    // Xlib may have read the watch's events while it flushed it.
    if (watch && watchFences && XQLength(watch) > 0) timeoutMs = 0;
    const bool watchToo = watch && (watchFences || timeoutMs < 0 || timeoutMs > kWatchPeriod.count());
    // poll() passes over the entries of descriptor -1.
    pollfd fds[4] = {{ConnectionNumber(x.dpy), POLLIN, 0},
                     {posix::TerminationSignalFd(), POLLIN, 0},
                     {watchToo ? ConnectionNumber(watch) : -1, POLLIN, 0},
                     {tray.fd(), POLLIN, 0}};
    if (poll(fds, 4, timeoutMs) <= 0) return false;
    if (fds[1].revents & POLLIN) handleSignals();
    if (fds[2].revents) checkWatch(true);
    if (fds[3].revents) tray.dispatch();
    return fds[0].revents != 0;
}

void X11Platform::Impl::pumpOnce(const std::function<bool(XEvent&)>& filter, int maxWaitMs) {
    if (client) client->flush();
    const int units = timers.msUntilWake(timerNow());
    int timeout = units < 0 ? -1 : units / kTimerUnitsPerMs + (units % kTimerUnitsPerMs != 0);
    if (maxWaitMs >= 0 && (timeout < 0 || maxWaitMs < timeout)) timeout = maxWaitMs;
    sendMoves();
    if (watchWanted) openWatch();
    if (saverWanted) {
        saverWanted = false;
        watchScreenSaver();
        if (saverOn && client) client->sessionHiddenChanged();
    }
    XFlush(x.dpy);
    const bool readable = waitForActivity(timeout);
    lastLook = Clock::now();  // the yields of the ticks that follow need not look again
    processEvents(&filter, readable);
    checkWatch(false);
    deliverChanges();
    processTimers();
}

// --- time and the loop ----------------------------------------------------------

TimerId X11Platform::createTimer() { return impl_->timers.create(); }

void X11Platform::setTimer(TimerId timer, int intervalMs, bool enabled) {
    impl_->timers.set(timer, TimerUnits(intervalMs), enabled, impl_->timerNow());
}

void X11Platform::destroyTimer(TimerId timer) { impl_->timers.destroy(timer); }

void X11Platform::doEvents() {
    Impl& m = *impl_;
    if (m.client) m.client->flush();
    // Requests go out when we next wait. The connection is looked at only every few
    // milliseconds: every flake step yields, and most yields find nothing new.
    const auto now = Clock::now();
    bool readable = false;
    if (now - m.lastLook >= std::chrono::milliseconds(10)) {
        m.lastLook = now;
        readable = m.waitForActivity(0);
    }
    // One look at the clock for the whole yield, unless an event or a change was
    // handed to the program, which may have taken its time.
    bool handled = m.processEvents(nullptr, readable);
    m.checkWatch(false, now);
    handled = handled || m.screenDirty || m.fullScreenDirty || m.screenChangePending || m.fullScreenChangePending;
    m.deliverChanges();
    m.processTimers(handled ? std::nullopt : std::optional<Clock::time_point>(now));
}

void X11Platform::sleep(int ms) {
    impl_->sendMoves();
    XFlush(impl_->x.dpy);
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void X11Platform::run() {
    Impl& m = *impl_;
    const std::function<bool(XEvent&)> none;
    for (;;) m.pumpOnce(none, -1);
}

double X11Platform::secondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Every flake step asks; the local time of a second is worked out once (localtime
    // looks at the time zone each call).
    Impl& m = *impl_;
    if (now.tv_sec != m.localSecond) {
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        m.localSecond = now.tv_sec;
        m.localSecondsAtIt = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    }
    return m.localSecondsAtIt + now.tv_nsec / 1e9;
}

std::string X11Platform::todayMMDD() { return posix::TodayMMDD(); }
}  // namespace pw::x11
