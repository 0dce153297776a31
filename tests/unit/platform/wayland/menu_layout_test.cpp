// The native Wayland menus' layout and keyboard walk, apart from any compositor.
#include <gtest/gtest.h>

#include "platform/wayland/Menus.h"

namespace pw::wayland {
namespace {

MenuItemModel Item(const std::string& caption, bool enabled = true) {
    MenuItemModel m;
    m.id = static_cast<int>(caption.size());
    m.caption = caption;
    m.enabled = enabled;
    return m;
}
// The flag alone marks a separator; the caption stays empty.
MenuItemModel Separator() {
    MenuItemModel m;
    m.separator = true;
    return m;
}

// Each caption one unit a byte wide.
int Width(const std::string& s) { return static_cast<int>(s.size()); }

TEST(WaylandMenuLayout, RowsStackAndTheWidestCaptionSetsTheWidth) {
    const std::vector<MenuItemModel> items{Item("ab"), Separator(), Item("abcdef")};
    // Text is measured by Width and is 10 high, so the expected sizes follow from the constants
    // without a font.
    const MenuLayout l = LayoutMenu(items, Width, 10);
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0], (Rect{kMenuPad, kMenuPad, l.width - kMenuPad, kMenuPad + 10 + 2 * kItemPad}));
    EXPECT_EQ(l.rows[1].top, l.rows[0].bottom);
    EXPECT_EQ(l.rows[1].height(), kSeparatorHeight);
    EXPECT_EQ(l.rows[2].top, l.rows[1].bottom);
    EXPECT_EQ(l.height, l.rows[2].bottom + kMenuPad);
    // 6 is the length of "abcdef". The check and arrow columns are counted although no item here
    // is checked or has a submenu.
    EXPECT_EQ(l.width, 2 * kMenuPad + kCheckColumn + 6 + kArrowColumn);
}

TEST(WaylandMenuLayout, ItemAtFindsRowsButNeitherSeparatorsNorTheEdges) {
    const std::vector<MenuItemModel> items{Item("ab"), Separator(), Item("abcdef")};
    const MenuLayout l = LayoutMenu(items, Width, 10);
    // Rows are half-open: the point at right - 1, bottom - 1 still hits, while right or bottom
    // itself is already outside. The answer is the index in items, so the row after the separator
    // is 2, not 1.
    struct Case {
        Point p;
        int want;
    } cases[] = {
        {{l.rows[0].left, l.rows[0].top}, 0},          {{l.rows[0].right - 1, l.rows[0].bottom - 1}, 0},
        {{l.rows[1].left + 1, l.rows[1].top + 1}, -1},                // the separator
        {{l.rows[2].left + 2, l.rows[2].top}, 2},      {{0, 0}, -1},  // the frame
        {{l.rows[0].right, l.rows[0].top}, -1},        {{l.rows[2].left, l.rows[2].bottom}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ItemAt(l, items, c.p), c.want) << c.p.x << "," << c.p.y;
}

TEST(WaylandMenuLayout, TheKeyboardSkipsSeparatorsAndDisabledItemsRoundTheEnds) {
    const std::vector<MenuItemModel> items{Item("a"), Separator(), Item("b", false), Item("c"), Item("d")};
    // From -1, nothing selected, a step forward lands on the first item that can be chosen and a
    // step back on the last. From 0 forward the walk passes the separator at 1 and the disabled
    // item at 2, and stops at 3.
    struct Case {
        int from, step, want;
    } cases[] = {
        {-1, 1, 0}, {-1, -1, 4}, {0, 1, 3}, {3, 1, 4}, {4, 1, 0}, {0, -1, 4}, {3, -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(NextSelectable(items, c.from, c.step), c.want) << c.from << " " << c.step;
    const std::vector<MenuItemModel> none{Separator(), Item("x", false)};
    // With nothing to choose the walk must still end, and it reports -1.
    EXPECT_EQ(NextSelectable(none, -1, 1), -1);
}

}  // namespace
}  // namespace pw::wayland
