#pragma once
// The program's icon in a Linux desktop's notification area: a StatusNotifierItem on
// the session bus (org.kde.StatusNotifierItem, shown by KDE, by GNOME with the
// AppIndicator extension, by XFCE and others through their StatusNotifierWatcher),
// with its menu as com.canonical.dbusmenu. Shared by every Linux window system: the
// backend polls fd() in its event loop and calls dispatch().
//
// libdbus is opened (dlopen) only when the icon is asked for and a session bus exists:
// linked in, it and the libraries it brings cost every start about 1 ms and 1.3 MB.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Platform.h"

namespace pw::posix {

// One size of the icon: width x height pixels 0xAARRGGBB, rows top to bottom.
struct TrayPixmap {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
};

// An icon surface as the item shows it: its background colour see-through (as in an
// icon's mask), every other pixel opaque.
TrayPixmap TrayPixmapOf(const Surface& icon);

class StatusNotifier {
public:
    struct Callbacks {
        std::function<void(int x, int y)> activate;  // a left click on the icon
        std::function<MenuModel()> menu;             // the menu to show now
        std::function<void(int id)> chosen;          // a MenuItemModel's id was chosen
    };

    StatusNotifier();
    ~StatusNotifier();
    StatusNotifier(const StatusNotifier&) = delete;
    StatusNotifier& operator=(const StatusNotifier&) = delete;

    // Puts the icon up. False while there is no session bus or no watcher on it; with
    // a bus, it stays watching and the icon comes up when a watcher does (and again
    // whenever the watcher restarts). Called again, it takes the new callbacks and icon.
    bool show(Callbacks callbacks, std::vector<TrayPixmap> pixmaps);
    // Takes the icon away and leaves the bus.
    void hide();
    // The bus connection's descriptor to poll for reading; -1 while none.
    int fd() const;
    // Handles what came from the bus; call after poll says fd() is readable (harmless
    // at any other time). Callbacks run from here.
    void dispatch();
    // A watcher has the icon (registered, and the watcher still there).
    bool shown() const;

    // Callbacks that hand the clicks and the menu to whichever client is set then (none:
    // nothing happens). `later` defers a click to where the backend may call into the
    // program (none: at once); the menu is always asked for at once.
    static Callbacks ForClient(PlatformClient* const& client, std::function<void(std::function<void()>)> later = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// --- the pure parts, exposed for tests ---------------------------------------
namespace sni {

// The session bus to use: DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when it
// is a socket; "" for none. Never an autolaunch: address (that would start a bus).
std::string SessionBusAddress(const char* envAddress, const char* runtimeDir);

// The icon's pixels as the item's IconPixmap carries them: ARGB32 in network order.
std::vector<std::uint8_t> NetworkOrder(const std::vector<std::uint32_t>& argb);

// A dbusmenu property value: a string, a bool or an int32 (the names keep clear of
// the macros of Xlib, which includes this).
struct MenuValue {
    enum class Type { Text, Flag, Number } type = Type::Text;
    std::string s;
    bool b = false;
    std::int32_t i = 0;
    friend bool operator==(const MenuValue&, const MenuValue&) = default;
};
struct MenuNode {
    std::int32_t id = 0;
    std::vector<std::pair<std::string, MenuValue>> props;  // only those not at their default
    std::vector<MenuNode> children;
    int modelId = -1;  // the MenuItemModel's id when choosing this item reports one
    friend bool operator==(const MenuNode&, const MenuNode&) = default;
};

// The dbusmenu tree of a menu: root id 0; an item with a model id N is N + 1; separators,
// submenu headers and items whose id does not fit get ids past every such one.
MenuNode BuildMenuTree(const MenuModel& model);
// The node with that id, or nullptr.
const MenuNode* FindMenuNode(const MenuNode& root, std::int32_t id);
// What GetLayout sends of `node`: its children to `depth` levels (negative: all), and
// only the named properties (empty: all).
MenuNode LayoutOf(const MenuNode& node, std::int32_t depth, const std::vector<std::string>& names);

}  // namespace sni
}  // namespace pw::posix
