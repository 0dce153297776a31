// x11_probe: what Pinewick shows on $DISPLAY, for people and scripts.
//   x11_probe                 every top-level window of class "Pinewick", lowest first
//   x11_probe all             every top-level window
//   x11_probe shape NAME      the bounding-shape rectangles of the first window named NAME
//   x11_probe menu NAME       the items of the open menu window NAME (e.g. mpop)
//   x11_probe close NAME      asks the window NAME to close (WM_DELETE_WINDOW)
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/e2e/x11/XProbe.h"

using namespace pw;
using namespace pw::e2e;

int main(int argc, char** argv) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "x11_probe: cannot open the display (is DISPLAY set?)\n");
        return 2;
    }
    IgnoreXErrors();
    const std::string command = argc > 1 ? argv[1] : "";
    const std::string name = argc > 2 ? argv[2] : "";
    int status = 0;
    if (command.empty() || command == "all") {
        for (const TopWindow& w : ListTopWindows(dpy, true)) {
            if (command.empty() && w.cls != "Pinewick") continue;
            const Rect b = ScreenShape(w).bounds();
            std::printf("0x%08lx %-12s %-9s %4dx%-4d %+5d%+5d %-8s%s shape %zu rects %d,%d-%d,%d  \"%s\"\n", w.id,
                        w.name.c_str(), w.cls.c_str(), w.width, w.height, w.x, w.y, w.mapped ? "mapped" : "unmapped",
                        w.overrideRedirect ? " override" : "", w.shaped ? w.shape.size() : 0, b.left, b.top, b.right,
                        b.bottom, w.title.c_str());
        }
    } else if (command == "shape" || command == "menu" || command == "close") {
        const auto w = WindowNamed(dpy, name, command == "shape");
        if (!w) {
            std::fprintf(stderr, "x11_probe: no window named %s\n", name.c_str());
            status = 1;
        } else if (command == "shape") {
            for (const Rect& r : w->shape) std::printf("%d %d %d %d\n", r.left, r.top, r.right, r.bottom);
        } else if (command == "menu") {
            for (const MenuItemInfo& i : MenuItems(dpy, *w)) {
                std::printf("%d %d %d %d %d %s %d %s\n", i.x, i.y, i.width, i.height, i.id, i.kind.c_str(),
                            i.checked ? 1 : 0, i.caption.c_str());
            }
        } else {
            SendDeleteWindow(dpy, w->id);
        }
    } else {
        std::fprintf(stderr, "usage: x11_probe [all | shape NAME | menu NAME | close NAME]\n");
        status = 2;
    }
    XCloseDisplay(dpy);
    return status;
}
