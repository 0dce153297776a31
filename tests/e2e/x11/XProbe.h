#pragma once
// Looks at the top-level windows of an X display the way a test or a person needs
// to: WM_CLASS, geometry, mapped state, stacking and bounding shape; the items of an
// open Pinewick menu; a window's pixels. Used by the e2e tests and by x11_probe.
#include "runtime/Region.h"
#include "runtime/Surface.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace pw::e2e {

struct TopWindow {
    Window id = 0;
    std::string name, cls;  // WM_CLASS
    std::string title;      // _NET_WM_NAME, else WM_NAME
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false, overrideRedirect = false;
    int depth = 0;
    int stackIndex = 0;  // 0 is the lowest
    bool shaped = false;
    std::vector<Rect> shape;  // bounding shape, window-relative, when shaped
};

// Windows come and go while we look: call once per process so that a window gone
// between two requests is skipped instead of ending the process.
void IgnoreXErrors();

// Every child of the root, lowest first; shapes only when asked (they cost a round trip each).
std::vector<TopWindow> ListTopWindows(Display* dpy, bool withShapes);
// Whether our window of that name stands above window `other` in the stacking order.
bool StandsAbove(Display* dpy, const std::string& name, Window other);
// The windows whose WM_CLASS name is `name` (every flake shares one name).
std::vector<TopWindow> WindowsNamed(Display* dpy, const std::string& name, bool withShapes = true);
std::optional<TopWindow> WindowNamed(Display* dpy, const std::string& name, bool withShapes = true);

// The window's bounding shape as a region in screen coordinates; the whole window when unshaped.
Region ScreenShape(const TopWindow& w);
// The window's input shape (where presses reach it), in screen coordinates.
Region ScreenInputShape(Display* dpy, const TopWindow& w);

struct MenuItemInfo {
    int x = 0, y = 0, width = 0, height = 0;  // screen coordinates
    int id = -1;
    std::string kind;  // item, separator or submenu
    bool checked = false;
    std::string caption;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};
// The items an open menu window publishes (_PINEWICK_MENU_ITEMS).
std::vector<MenuItemInfo> MenuItems(Display* dpy, const TopWindow& menu);

// Pixels of a screen rectangle, as 0x00RRGGBB.
Surface GrabScreen(Display* dpy, int x, int y, int width, int height);

// Sends WM_DELETE_WINDOW, as a window manager's close box does.
void SendDeleteWindow(Display* dpy, Window w);

}  // namespace pw::e2e
