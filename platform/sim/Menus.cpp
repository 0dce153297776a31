// The pop-up menus, answered by the script: a path of captions, or none to dismiss.
#include "platform/sim/SimPlatform.h"

namespace pw::sim {

namespace {

// Matches one caption per menu level. The path {"Options", "Sound"} finds "Options" at depth 0,
// then looks for "Sound" among its children at depth 1. `path` must be longer than `depth`, as the
// entry is read unchecked.
const MenuItemModel* FindItem(const std::vector<MenuItemModel>& items, const std::vector<std::string>& path,
                              std::size_t depth) {
    for (const MenuItemModel& item : items) {
        if (item.separator || item.caption != path[depth]) continue;
        if (depth + 1 == path.size()) return item.enabled && item.children.empty() ? &item : nullptr;
        // The first matching caption decides; a later sibling with the same caption is not tried.
        return FindItem(item.children, path, depth + 1);
    }
    return nullptr;
}

}  // namespace

int SimPlatform::popupMenu(WindowId, const MenuModel& menu, Point) {
    menusShown_.push_back(menu);
    if (menuScript_.empty()) return -1;
    MenuChoice choice = std::move(menuScript_.front());
    menuScript_.pop_front();
    // The choice is already off the queue, so a menu opened by a timer during the hold takes the
    // next one.
    if (choice.holdMs > 0) pass(choice.holdMs);
    if (choice.path.empty()) return -1;
    const MenuItemModel* item = FindItem(menu.items, choice.path, 0);
    if (!item) throw std::logic_error("sim: the scripted menu item is not in menu " + menu.name);
    return item->id;
}

}  // namespace pw::sim
