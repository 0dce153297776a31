// The program's icon in the notification area: shown as the option says, a click
// brings the scene up, and its menu is the program's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Harness.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

// Lists one level of a menu in order, separators included as "-", without going into submenus.
// Comparing captions leaves the ids out of the check.
std::vector<std::string> Captions(const std::vector<MenuItemModel>& items) {
    std::vector<std::string> out;
    for (const MenuItemModel& item : items) out.push_back(item.caption);
    return out;
}

// The first match on the top level wins; children are not searched, and a missing caption gives
// -1.
int IdOf(const MenuModel& menu, const std::string& caption) {
    for (const MenuItemModel& item : menu.items)
        if (item.caption == caption) return item.id;
    return -1;
}

TEST(Tray, TheIconIsShownAsTheOptionOrTheSystemsCustomSays) {
    struct Case {
        const char* ini;
        bool byDefault, area, shown;
    } cases[] = {
        {"", false, true, false},
        {"", true, true, true},
        {"[Options]\nTrayIcon=OFF\n", true, true, false},
        {"[Options]\nTrayIcon=ON\n", false, true, true},
        {"[Options]\nTrayIcon=yes\n", false, true, false},  // anything else: the system's custom
        {"[Options]\nTrayIcon=ON\n", false, false, false},  // a desktop without a notification area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ini) + (c.byDefault ? " shown by default" : "") + (c.area ? "" : " no area"));
        sim::SimConfig config;
        config.trayIconByDefault = c.byDefault;
        config.trayArea = c.area;
        SceneRun r(config, c.ini);
        EXPECT_EQ(r.sim().trayShown(), c.shown);
    }
}

TEST(Tray, TheOptionShowsAndTakesAwayTheIconAndIsKept) {
    SceneRun r;
    ASSERT_FALSE(r.sim().trayShown());
    r.chooseOnScene({"オプション", "トレイにアイコンを表示"});
    EXPECT_TRUE(r.sim().trayShown());
    EXPECT_EQ(r.run().setting("Options", "TrayIcon"), "ON");
    // The empty path picks nothing; it has the scene show its menu again, so that back() is a menu
    // shown after the icon came on.
    r.chooseOnScene({});
    // Found by position: the fourth top entry and its last child. Moving entries in the program's
    // menu would point this check at another one.
    EXPECT_TRUE(r.sim().menusShown().back().items[3].children.back().checked);
    r.chooseOnScene({"オプション", "トレイにアイコンを表示"});
    EXPECT_FALSE(r.sim().trayShown());
    EXPECT_EQ(r.run().setting("Options", "TrayIcon"), "OFF");
}

TEST(Tray, ItsMenuIsTheTreesAndWithTheToolboxOpenTheToolboxsAndTheWayOut) {
    sim::SimConfig config;
    config.trayIconByDefault = true;
    SceneRun r(config);
    r.chooseOnScene({});
    // Both menus are held as copies, so their captions and ids stay at hand after the program has
    // changed its menu.
    const MenuModel tree = r.sim().menusShown().back();
    const MenuModel menu = r.sim().trayMenu();
    EXPECT_EQ(Captions(menu.items), Captions(tree.items));
    r.sim().chooseFromTray(IdOf(menu, "飾り付け"));
    EXPECT_TRUE(r.window("frmBOX").visible) << "the toolbox opens from the tray";
    const MenuModel box = r.sim().trayMenu();
    EXPECT_EQ(Captions(box.items), (std::vector<std::string>{"かたづける", "-", "道具箱を閉じる", "-", "終了"}));
    // A choice from a menu the desktop showed earlier, or twice, does nothing.
    r.sim().chooseFromTray(IdOf(menu, "バージョン情報") + 40);
    EXPECT_TRUE(r.window("frmBOX").visible);
    // Choosing the exit may leave by the ProgramEnded exception. The catch lets the test go on,
    // and ended() below decides whether the program really stopped.
    try {
        r.sim().chooseFromTray(IdOf(box, "終了"));
    } catch (const sim::ProgramEnded&) {}
    EXPECT_TRUE(r.run().ended());
    EXPECT_EQ(r.run().setting("ItemTree", "X").empty(), false) << "the exit saved the scene";
}

TEST(Tray, AClickBringsTheSceneAboveEverything) {
    SceneRun r;
    r.openToolbox();
    r.sim().clickTray();
    const auto order = r.sim().zOrder();
    // Checked before the indexing below, because size() is unsigned and size() - 2 would wrap
    // around for fewer than two windows.
    ASSERT_GE(order.size(), 2u);
    // The last id in the order is the topmost window: the toolbox stays in front and the scene
    // comes directly under it.
    EXPECT_EQ(order.back(), r.window("frmBOX").id);
    EXPECT_EQ(order[order.size() - 2], r.window("frmTree").id);
}

}  // namespace
}  // namespace pw::test
