// Talking to other copies of the program on the same display: a second start brings
// the running copy's scene up, --quit ends every running copy. Each copy's hidden
// window frmMenu is its mailbox; the messages are client messages of our own atoms.
#include "platform/x11/Backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/Texts.h"

namespace pw::x11 {

namespace {

long WindowPid(Display* dpy, Window w, Atom netWmPid) {
    const std::vector<long> pid = LongProperty(dpy, w, netWmPid, XA_CARDINAL, 1);
    return pid.size() == 1 ? pid[0] : 0;
}

bool IsMessageWindow(Display* dpy, Window w) {
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint)) return false;
    const bool ours = hint.res_name && hint.res_class && std::strcmp(hint.res_name, kMessageWindow) == 0 &&
                      std::strcmp(hint.res_class, kClassName) == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return ours;
}

}  // namespace

std::vector<Window> RunningCopies(Display* dpy, Atom netWmPid, long pid) {
    std::vector<Window> found;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &rootReturn, &parent, &children, &count)) return found;
    const long self = static_cast<long>(::getpid());
    for (unsigned int i = 0; i < count; ++i) {
        if (!IsMessageWindow(dpy, children[i])) continue;
        const long owner = WindowPid(dpy, children[i], netWmPid);
        if (owner == self || (pid != 0 && owner != pid)) continue;
        found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
}

void SendToCopy(Display* dpy, Window w, Atom message) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = message;
    e.xclient.format = 32;
    // No event mask: the server hands the event to the client that made the window.
    XSendEvent(dpy, w, False, NoEventMask, &e);
}

void X11Platform::wakeRunningCopy() {
    Impl& m = *impl_;
    const posix::SettingsSeam::Busy& busy = settingsFile_.lastBusy();
    std::vector<Window> copies = RunningCopies(m.x.dpy, m.x.atoms.netWmPid, busy.holder);
    for (Window w : copies) SendToCopy(m.x.dpy, w, m.x.atoms.pinewickWake);
    XSync(m.x.dpy, False);
    const std::string file = busy.path.empty() ? std::string("its settings file") : busy.path;
    const std::string process = busy.holder > 0 ? " (process " + std::to_string(busy.holder) + ")" : std::string();
    if (!copies.empty()) {
        std::fprintf(stderr, "pinewick: another copy%s runs on %s; its scene was brought up.\n", process.c_str(),
                     file.c_str());
        return;
    }
    // Nothing the user can see came of this start: it failed, and says so.
    std::fprintf(stderr, "pinewick: another copy%s runs on %s, not on this display; this one does not start.\n",
                 process.c_str(), file.c_str());
    const std::string text = std::string(Text(TextId::CopyOnOtherDisplay)) + "\n\n" + file + process + "\n\n" +
                             Text(TextId::ThisCopyDoesNotStart);
    // Nothing to save here: a logout or kill while the message is up ends it at once.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
    messageBox(text, "PWK", MessageButtons::Ok);
    XSync(m.x.dpy, False);
    std::_Exit(kExitHeldElsewhere);
}

int QuitRunningCopies(int* stillRunning) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        const char* display = std::getenv("DISPLAY");
        throw NoDisplay(std::string("cannot open the X display ") +
                        (display && *display ? std::string("\"") + display + "\"" : "(DISPLAY is not set)"));
    }
    // A copy may end while we look at its windows.
    XSetErrorHandler(OnXError);
    const Atom netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    const Atom quit = XInternAtom(dpy, kQuitAtom, False);
    std::vector<Window> copies = RunningCopies(dpy, netWmPid, 0);
    for (Window w : copies) {
        XSelectInput(dpy, w, StructureNotifyMask);  // to see it destroyed
        SendToCopy(dpy, w, quit);
    }
    XSync(dpy, False);
    // Each copy saves and ends; its windows go with its connection.
    std::vector<Window> left = copies;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!left.empty() && std::chrono::steady_clock::now() < until) {
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == DestroyNotify) std::erase(left, e.xdestroywindow.window);
        }
        // A window gone before we selected its events told us nothing.
        std::erase_if(left, [&](Window w) {
            XWindowAttributes attributes;
            return !XGetWindowAttributes(dpy, w, &attributes);
        });
        if (!left.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (Window w : left) {
        const long pid = WindowPid(dpy, w, netWmPid);
        std::fprintf(stderr, "pinewick: the copy%s did not end within 10 s; it still runs.\n",
                     pid > 0 ? (" (process " + std::to_string(pid) + ")").c_str() : "");
    }
    if (stillRunning != nullptr) *stillRunning = static_cast<int>(left.size());
    XCloseDisplay(dpy);
    return static_cast<int>(copies.size());
}

}  // namespace pw::x11
