// A desktop's XSETTINGS manager, as small as the tests need: owns _XSETTINGS_S<screen>,
// tells the root (MANAGER) and publishes Gtk/EnableAnimations beside a string and a
// colour setting, as the desktops do.
//   xsettings_owner 0|1|-   the first value (-: no Gtk/EnableAnimations at all)
// SIGUSR1 publishes 0, SIGUSR2 1; SIGTERM ends it (its window and selection go with it).
// Prints "owner <window>" once it owns the selection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xff));  // LSBFirst
}
void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
// Writes the header that precedes each value. The name is padded to a multiple of four, and the
// outer % 4 turns a pad of 4 into 0: the 13 bytes of "Net/ThemeName" get 3 zeros, the 20 of
// "Gtk/EnableAnimations" none.
void PutName(std::string& out, int type, const std::string& name, std::uint32_t serial) {
    out.push_back(static_cast<char>(type));
    out.push_back(0);
    Put16(out, static_cast<std::uint16_t>(name.size()));
    out += name;
    out.append((4 - name.size() % 4) % 4, '\0');
    Put32(out, serial);
}

// The property: byte order, serial, settings.
std::string Settings(std::uint32_t serial, int animations) {
    std::string body;
    int count = 2;
    const std::string theme = "Adwaita";
    // The string and the colour never change, so their own serial stays 0; only the animations
    // entry carries the current one.
    PutName(body, 1, "Net/ThemeName", 0);
    Put32(body, static_cast<std::uint32_t>(theme.size()));
    body += theme;
    body.append((4 - theme.size() % 4) % 4, '\0');
    PutName(body, 2, "Gtk/ColorPalette", 0);
    // Four 16-bit colour channels, each 0x7f7f.
    body.append(8, '\x7f');
    // A negative value leaves the entry out, and count has to match or a reader would run past the
    // last setting.
    if (animations >= 0) {
        PutName(body, 0, "Gtk/EnableAnimations", serial);
        Put32(body, static_cast<std::uint32_t>(animations));
        ++count;
    }
    std::string out;
    out.push_back(0);  // LSBFirst
    out.append(3, '\0');
    Put32(out, serial);
    Put32(out, static_cast<std::uint32_t>(count));
    return out + body;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xsettings_owner 0|1|-\n");
        return 2;
    }
    int animations = std::strcmp(argv[1], "-") == 0 ? -1 : std::atoi(argv[1]);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Blocked before anything else, so a signal sent during startup stays pending for sigwait
    // instead of killing the process.
    sigprocmask(SIG_BLOCK, &set, nullptr);

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    const Atom selection = XInternAtom(dpy, ("_XSETTINGS_S" + std::to_string(screen)).c_str(), False);
    const Atom settings = XInternAtom(dpy, "_XSETTINGS_SETTINGS", False);
    const Atom manager = XInternAtom(dpy, "MANAGER", False);
    // Never mapped: it only holds the property and the selection.
    const Window w = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    std::uint32_t serial = 0;
    // Reads animations and serial by reference, so set animations before calling. The first call
    // sends serial 0 and each later one a higher number, even when the value is unchanged.
    const auto publish = [&] {
        const std::string bytes = Settings(serial++, animations);
        XChangeProperty(dpy, w, settings, settings, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        XSync(dpy, False);
    };
    // The property goes up before the selection is taken, so a client that finds the owner can
    // already read the settings.
    publish();
    XSetSelectionOwner(dpy, selection, w, CurrentTime);
    // XSetSelectionOwner reports no result, hence the question back to the server.
    if (XGetSelectionOwner(dpy, selection) != w) return 1;
    XClientMessageEvent m{};
    m.type = ClientMessage;
    m.window = root;
    m.message_type = manager;
    m.format = 32;
    m.data.l[0] = CurrentTime;
    m.data.l[1] = static_cast<long>(selection);
    m.data.l[2] = static_cast<long>(w);
    XSendEvent(dpy, root, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&m));
    XSync(dpy, False);
    std::printf("owner 0x%lx\n", w);
    // A piped stdout is buffered, and the loop below would hold the line back from a waiting
    // reader.
    std::fflush(stdout);
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (sig == SIGUSR1 || sig == SIGUSR2) {
            // After a start with "-", this adds the setting for the first time.
            animations = sig == SIGUSR1 ? 0 : 1;
            publish();
        } else {
            break;
        }
    }
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
    return 0;
}
