// Start-up (the connection and the compositor's globals), the process, starting with
// the desktop, the settings file's lock.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/posix/Process.h"
#include "platform/wayland/Backend.h"
#include "platform/wayland/Libraries.h"
#include "platform/wayland/WaylandPlatform.h"
#include "runtime/Texts.h"

namespace pw::wayland {

namespace {

// The compositor pings to learn whether the program still answers. The pong must carry the same
// serial, or its windows may be taken for hung.
void WmPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBase{WmPing};

// Called for each global the compositor announces: first during the roundtrip in CreatePlatform,
// later for what appears while running, such as an output plugged in. The order is the
// compositor's, so a branch must not count on another global being bound already; what depends on
// two of them waits for outputDone or watchToplevels.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    Impl& m = *static_cast<Impl*>(data);
    // Binds the lower of the offered version and the one this backend handles: with upTo 4, an
    // offer of 6 gives 4 and an offer of 3 gives 3. Asking for more than is offered is a protocol
    // error that ends the connection.
    auto bind = [&](const wl_interface* iface, std::uint32_t upTo) {
        return wl_registry_bind(registry, name, iface, version < upTo ? version : upTo);
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        m.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
        m.subcompositor = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        m.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !m.seat) {
        // The first seat announced is kept. A further one fails the test on m.seat, matches no
        // later branch and is ignored.
        m.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        static const wl_seat_listener listener{
            [](void* d, wl_seat*, std::uint32_t caps) { static_cast<Impl*>(d)->seatCapabilities(caps); },
            [](void*, wl_seat*, const char*) {}};
        wl_seat_add_listener(m.seat, &listener, &m);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        // The registry's number goes along because a removal names the output by that number
        // alone.
        m.addOutput(name, version);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        m.xdgOutputs = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        m.layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        m.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
        xdg_wm_base_add_listener(m.wmBase, &kWmBase, &m);
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
        m.viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
        m.fractionalScales =
            static_cast<wp_fractional_scale_manager_v1*>(bind(&wp_fractional_scale_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
        m.decorations = static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
        // Noted, not bound: watchToplevels chooses between this and KDE's management once the
        // whole list is known, whatever order they came in.
        m.toplevelsGlobal = {name, version};
    }
#if PW_WL_PLASMA
    else if (std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0) {
        m.plasmaGlobal = {name, version};
    } else if (std::strcmp(interface, org_kde_plasma_virtual_desktop_management_interface.name) == 0) {
        m.plasmaDesktopsGlobal = {name, version};
    }
#endif
}

// Removals of other kinds of global arrive here too; removeOutput ignores a number that belongs to
// no output.
void GlobalRemove(void* data, wl_registry*, std::uint32_t name) { static_cast<Impl*>(data)->removeOutput(name); }

const wl_registry_listener kRegistry{Global, GlobalRemove};

}  // namespace

// A trial run: it connects, looks at the list of globals and disconnects, leaving just the loaded
// libraries behind. `why` may be null and is written on failure.
bool Offered(std::string* why) {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (!socket || !*socket) {
        if (why) *why = "WAYLAND_DISPLAY is not set";
        return false;
    }
    // A desktop that has no such library is a broken installation, not a choice: say so.
    std::string missing;
    // Returns false so that it can stand in a return expression: `LoadXkb(&missing) ||
    // noLibrary()` is true when the library loads, and otherwise reports and gives false. It holds
    // `missing` by reference, so it reads the text as it is when called.
    auto noLibrary = [&] {
        std::fprintf(stderr, "pinewick: %s; using X11.\n", missing.c_str());
        if (why) *why = missing;
        return false;
    };
    if (!LoadWaylandClient(&missing)) return noLibrary();
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        if (why) *why = "cannot connect to the Wayland compositor";
        return false;
    }
    // Each flag is ORed with its old value in the listener, so a later global of another name does
    // not clear it.
    struct Seen {
        bool compositor = false, shm = false, layerShell = false;
    } seen;
    static const wl_registry_listener listener{
        [](void* data, wl_registry*, std::uint32_t, const char* name, std::uint32_t) {
            Seen& s = *static_cast<Seen*>(data);
            const std::string_view n = name;
            s.compositor = s.compositor || n == wl_compositor_interface.name;
            s.shm = s.shm || n == wl_shm_interface.name;
            s.layerShell = s.layerShell || n == zwlr_layer_shell_v1_interface.name;
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seen);
    // Returns when the compositor has answered what was sent before, so the list of globals has
    // been through the listener and `seen` is filled. The listener has to be added first.
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    // The keyboard library is tried last, so its absence is reported only where the compositor
    // would otherwise do.
    if (seen.compositor && seen.shm && seen.layerShell) return LoadXkb(&missing) || noLibrary();
    if (why)
        *why = seen.layerShell ? "the compositor offers no wl_compositor or wl_shm"
                               : "the compositor offers no zwlr_layer_shell_v1";
    return false;
}

// Makes the lasting connection and goes through the checks of Offered again for itself. Returns
// null with the reason in `why` when one fails; otherwise the Impl, with its globals, outputs and
// scale ready, passes to the WaylandPlatform.
std::unique_ptr<Platform> CreatePlatform(const std::string& startedAs, std::string* why) {
    auto fail = [&](const char* reason) -> std::unique_ptr<Platform> {
        if (why) *why = reason;
        return nullptr;
    };
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (!socket || !*socket) return fail("WAYLAND_DISPLAY is not set");
    std::string missing;
    if (!LoadWaylandClient(&missing) || !LoadXkb(&missing)) return fail(missing.c_str());
    auto m = std::make_unique<Impl>();
    m->display = wl_display_connect(nullptr);
    if (!m->display) return fail("cannot connect to the Wayland compositor");
    m->exePath = posix::ExePath();
    // "/opt/games/pinewick.bin" gives the folder "/opt/games" and the name "pinewick.bin";
    // "/pinewick" has its slash at 0 and keeps "/" as its folder instead of an empty string.
    const std::size_t slash = m->exePath.rfind('/');
    if (slash != std::string::npos) {
        m->folder = slash == 0 ? "/" : m->exePath.substr(0, slash);
        m->name = m->exePath.substr(slash + 1);
    } else {
        m->folder = ".";
        m->name = startedAs.empty() ? "pinewick" : startedAs;
    }
    // Takes off the last extension: "pinewick.bin" becomes "pinewick". The test for a dot above 0
    // keeps a name such as ".pinewick" from becoming empty.
    if (const std::size_t dot = m->name.rfind('.'); dot != std::string::npos && dot > 0) m->name.resize(dot);

    m->registry = wl_display_get_registry(m->display);
    wl_registry_add_listener(m->registry, &kRegistry, m.get());
    wl_display_roundtrip(m->display);  // the globals
    if (!m->compositor || !m->shm) {
        // The WaylandPlatform whose destructor disconnects does not exist yet, so the failing
        // paths from here on close the connection themselves.
        wl_display_disconnect(m->display);
        return fail("the compositor offers no wl_compositor or wl_shm");
    }
    if (!m->layerShell) {
        wl_display_disconnect(m->display);
        return fail("the compositor offers no zwlr_layer_shell_v1");
    }
    m->xkb = Xkb().xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The outputs' xdg_output (bound after the manager came), then their names, places
    // and the first configure of each work-area surface.
    for (auto& o : m->outputs) m->outputDone(*o);
    // Two roundtrips, because handlers that run in the first may send requests of their own, and
    // the second brings the answers to those.
    wl_display_roundtrip(m->display);
    wl_display_roundtrip(m->display);
    m->watchToplevels();
    wl_display_roundtrip(m->display);
#if PW_WL_PLASMA
    if (m->plasmaWindows) wl_display_roundtrip(m->display);  // each window's and desktop's state, asked for at its news
#endif
    m->recompute();
    // The program starts with this state, so there is no change to tell it; left set, the flag
    // would post a screenChanged.
    m->screenDirty = false;
    // A full-screen window there before the start is told at the loop's first turn, as
    // any later one (the program asks for none while it loads).
    m->fullScreenDirty = true;
    m->copies.listen();
    posix::WatchTerminationSignals();
    return std::make_unique<WaylandPlatform>(std::move(m));
}

WaylandPlatform::WaylandPlatform(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WaylandPlatform::~WaylandPlatform() {
    // Requests still queued in the client are sent by the flush; disconnecting alone does not send
    // them.
    if (impl_->display) {
        wl_display_flush(impl_->display);
        wl_display_disconnect(impl_->display);
    }
}

// Does not return. _Exit runs no destructors and flushes no streams, so the requests still queued
// and the text in stdout are sent by hand first.
void WaylandPlatform::endProgram(int status) {
    impl_->copies.close();
    if (impl_->display) wl_display_flush(impl_->display);
    std::fflush(stdout);
    std::_Exit(status);
}

std::string WaylandPlatform::userLanguage() { return EnvironmentLanguages(); }

bool WaylandPlatform::lockSettingsFile(const std::string& path) { return settingsFile_.lock(path); }

bool WaylandPlatform::startsWithDesktop() { return posix::StartsWithDesktop(); }

Result WaylandPlatform::setStartWithDesktop(bool on) { return posix::SetStartWithDesktop(on, impl_->exePath); }

}  // namespace pw::wayland
