// The real program's icon in the notification area, on a private session bus with a
// watcher of our own standing in for the desktop: it takes the registration, reads
// the icon and its menu, clicks menu items and the icon, as a desktop's tray does.
// GoogleTest and our headers first: Xlib's macros (Complex, None, Bool) would break them.
#include <gtest/gtest.h>

#include "tests/e2e/posix/BusDesktop.h"
#include "tests/e2e/x11/E2eSupport.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pw::e2e {
namespace {

using namespace desk;

const char* const kItem = "/StatusNotifierItem";
const char* const kMenu = "/MenuBar";
const char* const kSni = "org.kde.StatusNotifierItem";
const char* const kDbusmenu = "com.canonical.dbusmenu";

// Whether the process has libdbus mapped.
bool MapsLibdbus(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("libdbus-1") != std::string::npos) return true;
    }
    return false;
}

class TrayOnX11 : public ProgramOnX11 {
protected:
    void SetUp() override {
        ProgramOnX11::SetUp();
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    }
    // The program in Japanese on our bus, with `options` as its settings file's [Options].
    void start(const std::string& options) {
        if (!options.empty()) std::ofstream(iniPath(), std::ios::binary) << "[Options]\r\n" << options << "\r\n";
        startProgram({"1220"}, {"LC_ALL=ja_JP.UTF-8", "DBUS_SESSION_BUS_ADDRESS=" + bus_.address()});
    }
    std::string itemName() const { return "org.kde.StatusNotifierItem-" + std::to_string(program_->pid()) + "-1"; }

    Reply property(Watcher& w, const char* name) const {
        return w.call(kItem, DBUS_INTERFACE_PROPERTIES, "Get", [name](DBusMessageIter* it) {
            AppendStr(it, kSni);
            AppendStr(it, name);
        });
    }
    // The whole menu as the desktop reads it before showing it: its top labels, and
    // every label's id.
    std::vector<std::string> layout(Watcher& w, std::map<std::string, int>* ids, std::string* outline = nullptr) const {
        w.call(kMenu, kDbusmenu, "AboutToShow", [](DBusMessageIter* it) { AppendInt(it, 0); });
        Reply r = w.call(kMenu, kDbusmenu, "GetLayout", [](DBusMessageIter* it) {
            AppendInt(it, 0);
            AppendInt(it, -1);
            AppendStrings(it, {});
        });
        EXPECT_EQ(r.error, "");
        if (!r.error.empty() || r.args.size() < 2) return {};
        std::string text;
        ids->clear();
        Outline(r.args[1], -1, text, ids);
        if (outline) *outline = text;
        return TopLabels(r.args[1]);
    }
    // A click on the item of that label in the tray's menu.
    void click(Watcher& w, const std::string& label) const {
        std::map<std::string, int> ids;
        layout(w, &ids);
        ASSERT_TRUE(ids.count(label)) << label;
        Reply r = w.call(kMenu, kDbusmenu, "Event", EventArgs(ids[label], "clicked"));
        ASSERT_EQ(r.error, "") << label;
    }
    // オプション → トレイにアイコンを表示 from the tree's own menu, with the mouse.
    void chooseTrayOption() const {
        ASSERT_TRUE(openTreeMenu("mpop"));
        const auto options = menuItem("mpop", "オプション");
        ASSERT_TRUE(options);
        ASSERT_TRUE(xdo({"mousemove", std::to_string(options->centreX()), std::to_string(options->centreY())}));
        ASSERT_TRUE(waitMapped("mpop.1"));
        const auto tray = menuItem("mpop.1", "トレイにアイコンを表示");
        ASSERT_TRUE(tray);
        ASSERT_TRUE(clickAt({tray->centreX(), tray->centreY()}, 1));
        ASSERT_TRUE(waitUnmapped("mpop"));
    }

    PrivateBus bus_;
};

TEST_F(TrayOnX11, TheIconShowsTheTreesOrTheToolboxsMenuRaisesTheSceneAndQuits) {
    Watcher watcher;
    ASSERT_TRUE(watcher.ready());
    start("TrayIcon=ON");
    ASSERT_TRUE(watcher.awaitRegistration()) << ReadFile(logPath());
    EXPECT_EQ(watcher.registered, std::vector<std::string>{itemName()});
    EXPECT_TRUE(MapsLibdbus(program_->pid()));

    // What the tray shows: the program's name, and its 32 x 32 icon with a see-through
    // background.
    const std::pair<const char*, const char*> names[] = {{"Id", "pinewick"}, {"Title", "Pinewick"}};
    for (const auto& [name, value] : names) {
        Reply r = property(watcher, name);
        ASSERT_EQ(r.error, "") << name;
        EXPECT_EQ(r.args.at(0).items.at(0).s, value) << name;
    }
    Reply menuPath = property(watcher, "Menu");
    ASSERT_EQ(menuPath.error, "");
    EXPECT_EQ(menuPath.args.at(0).items.at(0).s, kMenu);
    Reply icon = property(watcher, "IconPixmap");
    ASSERT_EQ(icon.error, "");
    const Value& sizes = icon.args.at(0).items.at(0);
    ASSERT_EQ(sizes.items.size(), 1u);
    const Value& pixmap = sizes.items[0];
    EXPECT_EQ(pixmap.items.at(0).n, 32);
    EXPECT_EQ(pixmap.items.at(1).n, 32);
    const std::vector<Value>& bytes = pixmap.items.at(2).items;
    ASSERT_EQ(bytes.size(), 32u * 32u * 4u);
    std::set<long long> alphas;
    for (std::size_t i = 0; i < bytes.size(); i += 4) alphas.insert(bytes[i].n);
    EXPECT_EQ(alphas, (std::set<long long>{0, 0xFF})) << "a see-through background and an opaque picture";

    // The tree's menu, with the option that shows the icon ticked.
    std::map<std::string, int> ids;
    std::string outline;
    EXPECT_EQ(layout(watcher, &ids, &outline),
              (std::vector<std::string>{"飾り付け", "配置Ｆｒｅｅ", "種類", "オプション", "バージョン情報", "終了"}));
    EXPECT_NE(outline.find("label=トレイにアイコンを表示 toggle-state=1 toggle-type=checkmark"), std::string::npos)
        << outline;

    // 飾り付け opens the toolbox; the menu is then the toolbox's, with the way out.
    click(watcher, "飾り付け");
    const auto box = waitMapped("frmBOX");
    ASSERT_TRUE(box);
    EXPECT_EQ(layout(watcher, &ids), (std::vector<std::string>{"かたづける", "道具箱を閉じる", "終了"}));

    // A click on the icon brings the scene above a window that covered it (one the
    // program does not restack itself over, as a menu).
    const auto tree = mapped("frmTree");
    ASSERT_TRUE(tree);
    const int left = std::min(tree->x, box->x) - 10, top = std::min(tree->y, box->y) - 10;
    const int right = std::max(tree->x + tree->width, box->x + box->width) + 10;
    const int bottom = std::max(tree->y + tree->height, box->y + box->height);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x336699;
    const Window cover =
        XCreateWindow(dpy(), DefaultRootWindow(dpy()), left, top, unsigned(right - left), unsigned(bottom - top), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(dpy(), cover);
    XSync(dpy(), False);
    // Passes of the program's loop after the cover came, and past its look at the
    // stacking order, once a second.
    ASSERT_TRUE(WaitForFlakeSteps(displayName(), 15));
    ASSERT_FALSE(StandsAbove(dpy(), "frmTree", cover)) << "the tree rose over the cover by itself";
    ASSERT_FALSE(StandsAbove(dpy(), "frmBOX", cover)) << "the toolbox rose over the cover by itself";
    Reply activate = watcher.call(kItem, kSni, "Activate", [](DBusMessageIter* it) {
        AppendInt(it, 1200);
        AppendInt(it, 10);
    });
    ASSERT_EQ(activate.error, "");
    EXPECT_TRUE(WaitUntil([&] { return StandsAbove(dpy(), "frmTree", cover) && StandsAbove(dpy(), "frmBOX", cover); }))
        << "the scene stayed under the cover";
    XDestroyWindow(dpy(), cover);
    XSync(dpy(), False);

    // 終了 from the tray ends the program, its scene saved, and the icon leaves the bus.
    click(watcher, "終了");
    EXPECT_EQ(program_->wait(15000), std::optional<int>(0)) << ReadFile(logPath());
    EXPECT_EQ(setting("ItemTree", "X"), std::to_string(kTreeX * 15));
    EXPECT_EQ(setting("Options", "TrayIcon"), "ON");
    EXPECT_TRUE(
        watcher.pumpUntil([&] { return std::count(watcher.gone.begin(), watcher.gone.end(), itemName()) > 0; }));
}

// Off (Linux's default), the program never loads libdbus; the option from the tree's
// menu puts the icon up, and taken away again (from the tray's own menu too) the item
// leaves the bus.
TEST_F(TrayOnX11, TheOptionPutsTheIconUpAndTakesItOffTheBusAndOffLibdbusIsNeverLoaded) {
    Watcher watcher;
    ASSERT_TRUE(watcher.ready());
    start("");
    ASSERT_TRUE(WaitForFlakeSteps(displayName()));
    watcher.drain();
    EXPECT_TRUE(watcher.registered.empty());
    EXPECT_FALSE(MapsLibdbus(program_->pid())) << "libdbus loaded with the icon off";

    chooseTrayOption();
    ASSERT_TRUE(watcher.awaitRegistration()) << ReadFile(logPath());
    EXPECT_EQ(watcher.registered, std::vector<std::string>{itemName()});
    EXPECT_TRUE(MapsLibdbus(program_->pid()));
    EXPECT_TRUE(WaitUntil([&] { return setting("Options", "TrayIcon") == "ON"; }));

    struct Case {
        const char* how;
        bool fromTray;
    } cases[] = {{"from the tray's menu", true}, {"from the tree's menu", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::size_t goneBefore = watcher.gone.size();
        if (c.fromTray)
            click(watcher, "トレイにアイコンを表示");
        else
            chooseTrayOption();
        ASSERT_TRUE(watcher.pumpUntil([&] {
            return std::count(watcher.gone.begin() + long(goneBefore), watcher.gone.end(), itemName()) > 0;
        })) << "the item stayed on the bus";
        // The settings file is written once the loop has done what came in.
        EXPECT_TRUE(WaitUntil([&] { return setting("Options", "TrayIcon") == "OFF"; }));
        EXPECT_TRUE(program_->running());
        // And back: it registers again.
        const std::size_t before = watcher.registered.size();
        chooseTrayOption();
        ASSERT_TRUE(watcher.awaitRegistration(before + 1));
        EXPECT_EQ(watcher.registered.back(), itemName());
        EXPECT_TRUE(WaitUntil([&] { return setting("Options", "TrayIcon") == "ON"; }));
    }
}

TEST_F(TrayOnX11, WithoutAWatcherTheProgramRunsAndTheIconComesUpWhenOneComes) {
    start("TrayIcon=ON");
    ASSERT_TRUE(WaitForFlakeSteps(displayName()));
    ASSERT_TRUE(openTreeMenu("mpop")) << "the program does not answer the mouse";
    ASSERT_TRUE(keys({"Escape"}));
    ASSERT_TRUE(waitUnmapped("mpop"));

    Watcher watcher;
    ASSERT_TRUE(watcher.ready());
    ASSERT_TRUE(watcher.awaitRegistration()) << ReadFile(logPath());
    EXPECT_EQ(watcher.registered, std::vector<std::string>{itemName()});
    std::map<std::string, int> ids;
    EXPECT_EQ(layout(watcher, &ids).front(), "飾り付け");
    EXPECT_TRUE(program_->running());
}

}  // namespace
}  // namespace pw::e2e
