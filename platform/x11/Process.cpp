// The process: opening the display at start-up and the errors of the connection; the
// executable's folder and name, the start at log-in, the termination signals, ending
// at once.
#include "platform/x11/Backend.h"

#include "platform/os/posix/Process.h"
#include "runtime/Texts.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/sync.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pw::x11 {

namespace {

// The display went away (the server ended or the connection broke): nothing can be
// shown any more, and nothing can be saved that the program's state does not hold
// already. Xlib ends the process if we return, so we end it, and say why.
int OnXIOError(Display* dpy) {
    const char* name = dpy ? DisplayString(dpy) : nullptr;
    std::fprintf(stderr, "pinewick: lost the connection to the X display %s; ending.\n", name && *name ? name : "");
    std::fflush(stderr);
    std::_Exit(kExitDisplayLost);
}

}  // namespace

int OnXError(Display* dpy, XErrorEvent* error) {
    if (!Tracing() || !error) return 0;
    char text[256] = "";
    XGetErrorText(dpy, error->error_code, text, sizeof text);
    std::fprintf(stderr, "pinewick: X error: %s (error %d, request %d.%d, resource 0x%lx)\n", text, error->error_code,
                 error->request_code, error->minor_code, error->resourceid);
    return 0;
}

std::unique_ptr<Platform> CreatePlatform(const std::string& startedAs) {
    return std::make_unique<X11Platform>(startedAs);
}

bool RunsAsInstalledCopy() {
    const std::string exe = posix::ExePath();
    const std::size_t slash = exe.rfind('/');
    return slash != std::string::npos && !posix::SettingsSeam::besideProgram(exe.substr(0, slash == 0 ? 1 : slash));
}

void X11Platform::Impl::open(const std::string& startedAs) {
    const std::string exe = posix::ExePath();
    exePath = exe;
    const std::size_t slash = exe.rfind('/');
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : exe.substr(0, slash);
        name = exe.substr(slash + 1);
    } else {
        folder = ".";
        name = startedAs;
    }
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);

    XrmInitialize();
    x.dpy = XOpenDisplay(nullptr);
    if (!x.dpy) {
        const char* display = std::getenv("DISPLAY");
        throw NoDisplay(std::string("cannot open the X display ") +
                        (display && *display ? std::string("\"") + display + "\"" : "(DISPLAY is not set)"));
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIOError);
    x.screen = DefaultScreen(x.dpy);
    x.root = RootWindow(x.dpy, x.screen);
    x.visual = DefaultVisual(x.dpy, x.screen);
    x.colormap = DefaultColormap(x.dpy, x.screen);
    x.depth = DefaultDepth(x.dpy, x.screen);
    x.format.setUp(x.dpy, x.visual, x.depth, x.colormap);

    x.atoms = Atoms::Intern(x.dpy, x.screen);

    int eventBase, errorBase;
    hasShape = XShapeQueryExtension(x.dpy, &eventBase, &errorBase);
    gc = XCreateGC(x.dpy, x.root, 0, nullptr);
    if (XRRQueryExtension(x.dpy, &randrEvent, &errorBase)) {
        int major = 0, minor = 0;
        hasRandr = XRRQueryVersion(x.dpy, &major, &minor) != 0;
        randr15 = hasRandr && (major > 1 || (major == 1 && minor >= 5));
        if (hasRandr) {
            XRRSelectInput(x.dpy, x.root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        }
    }
    setUpCompositing();
    // Other windows being mapped or restacked (watched on a connection of their own),
    // the screen's size, the work area and the resources changing.
    // PINEWICK_X11_NO_WATCH=1 leaves the watch out (other windows may then cover the
    // scene) and PINEWICK_X11_NO_FENCES=1 lets it hear our own moves, to measure what
    // each costs (bench/).
    // The watch connection opens once the scene is on its way (openWatch): its opening
    // costs as much as the scene's own first showing.
    watchWanted = !EnvFlag("PINEWICK_X11_NO_WATCH");
    XSelectInput(x.dpy, x.root, StructureNotifyMask | PropertyChangeMask);
    readDpi(true);
    applyScale();
    refreshScreen();
    screenChangePending = false;
    followXSettingsOwner();
    saverWanted = true;  // pumpOnce
    posix::WatchTerminationSignals();
}

// Called by the loop before its first wait, when what the program has shown so far has
// gone out.
void X11Platform::Impl::openWatch() {
    watchWanted = false;
    XFlush(x.dpy);
    // The watch reads no keys: without the keyboard extension it opens two round trips
    // sooner.
    XkbIgnoreExtension(True);
    watch = XOpenDisplay(DisplayString(x.dpy));
    XkbIgnoreExtension(False);
    if (!watch) {
        // The root's substructure is heard on the main connection then.
        XSelectInput(x.dpy, x.root, SubstructureNotifyMask | StructureNotifyMask | PropertyChangeMask);
        for (const Window c : watchedClients) XSelectInput(x.dpy, c, PropertyChangeMask | StructureNotifyMask);
        lookAtChildren();
        return;
    }
    XSelectInput(watch, x.root, SubstructureNotifyMask);
    for (const Window c : watchedClients) XSelectInput(watch, c, PropertyChangeMask | StructureNotifyMask);
    int syncEvent = 0, syncError = 0, major = 0, minor = 0;
    // Fences came with SYNC 3.1. NOTE(x11): under XWayland (sway 1.7, Xwayland 22.1)
    // the compositor then showed some flakes at stale places on a loaded machine; there
    // the watch hears our moves as well.
    if (!EnvFlag("PINEWICK_X11_NO_FENCES") && !xwayland && XSyncQueryExtension(x.dpy, &syncEvent, &syncError) &&
        XSyncInitialize(x.dpy, &major, &minor) && (major > 3 || (major == 3 && minor >= 1)) &&
        XSyncInitialize(watch, &major, &minor)) {
        watchDeaf = XSyncCreateFence(x.dpy, x.root, False);
        movesDone = XSyncCreateFence(x.dpy, x.root, False);
        watchFences = watchDeaf && movesDone;
    }
    // What came up before the watch listened is looked at once, its selections in
    // effect.
    XSync(watch, False);
    lastStackCheck = Clock::now();
    if (lookAtChildren() && anyTopmostMapped()) restack();
}

namespace {

// XWayland names its outputs XWAYLAND0, XWAYLAND1...
bool RunsOnXWayland(Display* dpy, Window root) {
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, root);
    if (!resources) return false;
    bool found = false;
    for (int i = 0; i < resources->noutput && !found; ++i) {
        if (XRROutputInfo* info = XRRGetOutputInfo(dpy, resources, resources->outputs[i])) {
            found = info->name && std::strncmp(info->name, "XWAYLAND", 8) == 0;
            XRRFreeOutputInfo(info);
        }
    }
    XRRFreeScreenResources(resources);
    return found;
}

}  // namespace

void X11Platform::Impl::setUpCompositing() {
    xwayland = hasRandr && RunsOnXWayland(x.dpy, x.root);
    compositing = XGetSelectionOwner(x.dpy, x.atoms.compositingManager) != None || xwayland;
    x.coverScreen = xwayland || EnvFlag("PINEWICK_X11_COVER");
    if (!compositing) return;
    XVisualInfo info{};
    if (!XMatchVisualInfo(x.dpy, x.screen, 32, TrueColor, &info)) return;
    argbVisual = info.visual;
    argbColormap = XCreateColormap(x.dpy, x.root, argbVisual, AllocNone);
    x.coverVisual = argbVisual;
    x.coverColormap = argbColormap;
    argbFormat.setUp(x.dpy, argbVisual, 32, argbColormap);
    // A GC draws only on drawables of its own depth.
    const Pixmap one = XCreatePixmap(x.dpy, x.root, 1, 1, 32);
    argbGc = XCreateGC(x.dpy, one, 0, nullptr);
    XFreePixmap(x.dpy, one);
}

X11Platform::X11Platform(const std::string& startedAs) : impl_(std::make_unique<Impl>()) { impl_->open(startedAs); }

X11Platform::~X11Platform() {
    if (impl_->x.dpy) {
        // The connection's end frees what the server holds, not Xlib's own GC records.
        if (impl_->gc) XFreeGC(impl_->x.dpy, impl_->gc);
        if (impl_->argbGc) XFreeGC(impl_->x.dpy, impl_->argbGc);
        if (impl_->watch) XCloseDisplay(impl_->watch);
        XCloseDisplay(impl_->x.dpy);
    }
}

bool X11Platform::startsWithDesktop() { return posix::StartsWithDesktop(); }

Result X11Platform::setStartWithDesktop(bool on) { return posix::SetStartWithDesktop(on, impl_->exePath); }

std::string X11Platform::userLanguage() { return EnvironmentLanguages(); }

// --- process --------------------------------------------------------------------

std::string X11Platform::exeFolder() { return impl_->folder; }
std::string X11Platform::exeName() { return impl_->name; }

void X11Platform::endProgram(int status) {
    if (impl_->x.dpy) XSync(impl_->x.dpy, False);
    std::_Exit(status);
}

void X11Platform::Impl::handleSignals() {
    if (!client) return;  // read once the program listens
    if (posix::TakeTerminationSignals()) client->closeRequested();
}

}  // namespace pw::x11
