// The notification-area icon's pure parts: which bus, the icon's bytes, and the menu
// as the desktop is sent it.
#include "platform/os/posix/StatusNotifier.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <filesystem>
#include <string>

namespace pw::posix::sni {
namespace {

using posix::TrayPixmap;
using posix::TrayPixmapOf;

using Props = std::vector<std::pair<std::string, MenuValue>>;

MenuValue S(const char* s) { return {MenuValue::Type::Text, s, false, 0}; }
MenuValue B(bool b) { return {MenuValue::Type::Flag, "", b, 0}; }
MenuValue I(int i) { return {MenuValue::Type::Number, "", false, i}; }

MenuItemModel Item(int id, const char* caption, bool checked = false, bool enabled = true) {
    MenuItemModel m;
    m.id = id;
    m.caption = caption;
    m.checked = checked;
    m.enabled = enabled;
    return m;
}
// No id is set here or in Submenu, and the tree test expects modelId -1 for both, since choosing
// either reports nothing.
MenuItemModel Separator() {
    MenuItemModel m;
    m.caption = "-";
    m.separator = true;
    return m;
}
MenuItemModel Submenu(const char* caption, std::vector<MenuItemModel> children) {
    MenuItemModel m;
    m.caption = caption;
    m.children = std::move(children);
    return m;
}

TEST(StatusNotifierAddress, TheSessionBusIsTheEnvironmentsOrTheUsersSocketAndNeverOneThatWouldStart) {
    // The process id in the name keeps two runs of the test at the same time out of each other's
    // folders; bind would fail on a socket file that is already there.
    const std::string dir = testing::TempDir() + "pw_sni_bus_" + std::to_string(getpid());
    const std::string spaced = dir + "/with space";
    std::filesystem::create_directories(spaced);
    std::filesystem::create_directories(dir + "/file");
    // A socket at with space/bus; a plain folder at file/bus is no bus.
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = spaced + "/bus";
    // sun_path is a short fixed array and strcpy does not check its length. The strict less-than
    // leaves room for the ending null, so a very long temp folder fails here instead of writing
    // past the array.
    ASSERT_LT(sock.size(), sizeof(addr.sun_path));
    std::strcpy(addr.sun_path, sock.c_str());
    // bind alone creates the socket file. Nothing listens on it, yet the rows below expect its
    // address, so the lookup may not depend on being able to connect.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    std::filesystem::create_directories(dir + "/file/bus");

    // A null env stands for a variable that is not set, and an empty want for no bus at all. In
    // the second row the autolaunch entry is dropped from the middle of the list and its
    // neighbours are joined again in their order. An address made from the runtime folder has its
    // space escaped as %20.
    struct Case {
        const char* env;
        std::string runtime;
        std::string want;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", "", "unix:path=/run/user/1000/bus"},
        {"unix:path=/a;autolaunch:;tcp:host=localhost,port=1", spaced, "unix:path=/a;tcp:host=localhost,port=1"},
        {"autolaunch:", spaced, ""},  // set, even to nothing usable: the user's socket is not guessed
        {"", spaced, "unix:path=" + dir + "/with%20space/bus"},
        {nullptr, spaced, "unix:path=" + dir + "/with%20space/bus"},
        {nullptr, dir + "/file", ""},
        {nullptr, dir + "/none", ""},
        {nullptr, "relative", ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "(unset)") + " | " + c.runtime);
        // An empty runtime is passed as null, so those rows cover a folder variable that is
        // missing, not one set to an empty string.
        EXPECT_EQ(SessionBusAddress(c.env, c.runtime.empty() ? nullptr : c.runtime.c_str()), c.want);
    }
    close(s);
    // Closing a bound socket leaves its file behind; this removes it with the folders.
    std::filesystem::remove_all(dir);
}

TEST(StatusNotifierIcon, PixelsGoInNetworkOrderAlphaFirst) {
    // The highest byte goes first whatever the host's own order: 0x80FF2010 becomes 80 FF 20 10,
    // and 0x00000001 becomes 0 0 0 1.
    EXPECT_EQ(NetworkOrder({0x80FF2010u, 0x00000001u, 0xFFFFFFFFu}),
              (std::vector<std::uint8_t>{0x80, 0xFF, 0x20, 0x10, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(NetworkOrder({}).empty());
}

TEST(StatusNotifierIcon, AnIconsBackgroundIsSeeThroughAndTheRestOpaque) {
    // Pixels left at this fill colour come out as 0, fully see-through. The two set below gain
    // alpha 0xFF: (0, 0) is index 0 and (2, 1) is index 1 * 3 + 2 = 5. Black is chosen for the
    // second because, before alpha is added, it equals the see-through value and must still end up
    // as 0xFF000000.
    Surface icon(3, 2, 0x00FF00FFu);
    icon.setPixel(0, 0, 0x00102030u);
    icon.setPixel(2, 1, 0x00000000u);
    const TrayPixmap p = TrayPixmapOf(icon);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.argb, (std::vector<std::uint32_t>{0xFF102030u, 0, 0, 0, 0, 0xFF000000u}));
    EXPECT_TRUE(TrayPixmapOf(Surface()).argb.empty());
}

TEST(StatusNotifierMenu, TheTreeCarriesEveryItemWithItsIdAndOnlyTheNonDefaultProperties) {
    MenuModel model;
    model.items = {Item(0, "表示", true), Separator(),
                   Submenu("オプション", {Item(7, "A_b", true), Item(8, "B", false, false), Separator()}),
                   Item(9, "終了")};
    const MenuNode root = BuildMenuTree(model);
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.props, (Props{{"children-display", S("submenu")}}));
    ASSERT_EQ(root.children.size(), 4u);
    // A kept id is the model's id plus one, because 0 belongs to the root: 0 becomes 1 and 7
    // becomes 8. An underscore in a label is doubled, and "enabled" is sent only when false. The
    // nodes are held by reference, so root must stay alive and unchanged while the rows are in
    // use.
    struct Want {
        const MenuNode& node;
        std::int32_t id;  // -1: a fresh one, past every model id + 1
        Props props;
        int modelId;
    } wants[] = {
        {root.children[0], 1, {{"label", S("表示")}, {"toggle-type", S("checkmark")}, {"toggle-state", I(1)}}, 0},
        {root.children[1], -1, {{"type", S("separator")}}, -1},
        {root.children[2], -1, {{"label", S("オプション")}, {"children-display", S("submenu")}}, -1},
        {root.children[2].children[0],
         8,
         {{"label", S("A__b")}, {"toggle-type", S("checkmark")}, {"toggle-state", I(1)}},
         7},
        {root.children[2].children[1], 9, {{"label", S("B")}, {"enabled", B(false)}}, -1},  // disabled: not chosen
        {root.children[2].children[2], -1, {{"type", S("separator")}}, -1},
        {root.children[3], 10, {{"label", S("終了")}}, 9},
    };
    // Starting with the root's 0 makes a child that reuses it fail the insert below.
    std::set<std::int32_t> ids{0};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.props.front().second.s);
        // The largest id kept is 9 + 1 = 10, so a fresh one must be above it to stay clear of them
        // all.
        if (w.id >= 0)
            EXPECT_EQ(w.node.id, w.id);
        else
            EXPECT_GT(w.node.id, 10);
        EXPECT_TRUE(ids.insert(w.node.id).second) << "ids are unique: " << w.node.id;
        EXPECT_EQ(w.node.props, w.props);
        EXPECT_EQ(w.node.modelId, w.modelId);
        // Comparing addresses shows that the lookup returns the node inside the tree, not merely
        // one that looks equal.
        EXPECT_EQ(FindMenuNode(root, w.node.id), &w.node);
    }
    EXPECT_EQ(root.children[2].children.size(), 3u);
    EXPECT_EQ(FindMenuNode(root, 11 + 100), nullptr);
    EXPECT_EQ(FindMenuNode(root, -1), nullptr);
}

TEST(StatusNotifierMenu, LabelsAreUtf8AsTheBusWantsAndKeepTheirUnderscores) {
    // This is U+FFFD in UTF-8. One stands in for each byte that cannot be used, not for each
    // broken sequence, so the three bytes of a surrogate give three.
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        std::string caption, label;
    } cases[] = {
        {"終了", "終了"},
        {"a_b_", "a__b__"},
        {"x\xFFy", "x" + bad + "y"},
        {"\xC0\xAF", bad + bad},                      // an overlong '/'
        {"\xED\xA0\x80", bad + bad + bad},            // a surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // past U+10FFFF
        {"\xE7\xB5", bad + bad},                      // cut short
        {"\xF0\x9F\x8E\x84", "\xF0\x9F\x8E\x84"},     // a tree, outside the BMP
        {std::string("a\0b", 3), "a" + bad + "b"},
    };
    for (const Case& c : cases) {
        MenuModel model;
        model.items = {Item(1, "")};
        // Item takes a C string, which would end at the null inside the last caption, so the
        // std::string is assigned afterwards.
        model.items[0].caption = c.caption;
        const MenuNode root = BuildMenuTree(model);
        EXPECT_EQ(root.children.at(0).props.at(0).second.s, c.label) << c.caption;
    }
}

TEST(StatusNotifierMenu, IdsThatCannotBeKeptGetFreshOnesAndNoneIsZero) {
    MenuModel model;
    // Only the first 4 can become 5. The second would repeat it, 2147483647 + 1 does not fit in 32
    // bits, and -1 + 1 would be the root's 0.
    model.items = {Item(4, "a"), Item(4, "twice"), Item(2147483647, "huge"), Item(-1, "no id")};
    const MenuNode root = BuildMenuTree(model);
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(root.children[0].id, 5);
    std::set<std::int32_t> ids{0};
    for (const MenuNode& n : root.children) {
        EXPECT_TRUE(ids.insert(n.id).second) << n.id;
        EXPECT_GT(n.id, 0);
    }
    // Both copies report the same choice; the one without an id reports none.
    EXPECT_EQ(root.children[1].modelId, 4);
    // The model's own id survives even where the tree's id had to be a fresh one.
    EXPECT_EQ(root.children[2].modelId, 2147483647);
    EXPECT_EQ(root.children[3].modelId, -1);
}

TEST(StatusNotifierMenu, ALayoutGoesToTheDepthAskedWithThePropertiesAsked) {
    MenuModel model;
    model.items = {Submenu("outer", {Submenu("inner", {Item(3, "leaf", true)})}), Item(1, "top")};
    const MenuNode root = BuildMenuTree(model);
    // Depth 0 gives the node alone, 1 adds its items, and a negative depth has no limit. The
    // largest and smallest int are there so that counting the depth down may not overflow. No
    // names means all properties, three for the checked leaf; a name the node lacks adds nothing.
    struct Case {
        std::int32_t depth;
        std::vector<std::string> names;
        std::size_t rootChildren, outerChildren, innerChildren;
        std::size_t leafProps;
    } cases[] = {
        {0, {}, 0, 0, 0, 0},
        {1, {}, 2, 0, 0, 0},
        {2, {}, 2, 1, 0, 0},
        {3, {}, 2, 1, 1, 3},
        {-1, {}, 2, 1, 1, 3},
        {2147483647, {}, 2, 1, 1, 3},
        {-2147483647 - 1, {"label"}, 2, 1, 1, 1},
        {-1, {"toggle-state", "nothing"}, 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const MenuNode l = LayoutOf(root, c.depth, c.names);
        // The sizes are asserted before the next level is indexed, and the loop moves on where a
        // level is expected to be empty.
        ASSERT_EQ(l.children.size(), c.rootChildren);
        if (!c.rootChildren) continue;
        ASSERT_EQ(l.children[0].children.size(), c.outerChildren);
        if (!c.outerChildren) continue;
        ASSERT_EQ(l.children[0].children[0].children.size(), c.innerChildren);
        if (!c.innerChildren) continue;
        const MenuNode& leaf = l.children[0].children[0].children[0];
        // The leaf's model id 3 is 4 in the tree, and cutting a layout out of the tree does not
        // renumber it.
        EXPECT_EQ(leaf.id, 4);
        EXPECT_EQ(leaf.props.size(), c.leafProps);
        for (const auto& p : leaf.props)
            if (!c.names.empty()) EXPECT_NE(std::find(c.names.begin(), c.names.end(), p.first), c.names.end());
    }
    // From a submenu: that node and its own items.
    const MenuNode* outer = FindMenuNode(root, root.children[0].id);
    ASSERT_NE(outer, nullptr);
    // Depth counts from the node given, not from the root, so 1 reaches "inner" but not its leaf.
    const MenuNode sub = LayoutOf(*outer, 1, {});
    EXPECT_EQ(sub.id, outer->id);
    ASSERT_EQ(sub.children.size(), 1u);
    EXPECT_EQ(sub.children[0].props.front().second.s, "inner");
}

}  // namespace
}  // namespace pw::posix::sni
