#pragma once
// The menus' layout, in logical units, apart from the compositor so it can be tested.
#include <functional>
#include <string>
#include <vector>

#include "runtime/Platform.h"

namespace pw::wayland {

constexpr int kMenuPad = 3, kItemPad = 3, kSeparatorHeight = 7, kCheckColumn = 20, kArrowColumn = 18;

struct MenuLayout {
    int width = 0, height = 0;
    std::vector<Rect> rows;  // one per item, separators too
};

// Rows one below the other (separators thin), as wide as the widest caption by `width`.
MenuLayout LayoutMenu(const std::vector<MenuItemModel>& items, const std::function<int(const std::string&)>& width,
                      int lineHeight);
// The item under `p` (a separator is none); -1 for none.
int ItemAt(const MenuLayout& layout, const std::vector<MenuItemModel>& items, Point p);
// The next enabled item that is no separator, `step` (+1 or -1) from `from`, round the
// end; from -1 down starts at the first. -1 when there is none.
int NextSelectable(const std::vector<MenuItemModel>& items, int from, int step);

}  // namespace pw::wayland
