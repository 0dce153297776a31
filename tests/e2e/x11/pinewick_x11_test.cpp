// The real program on a virtual X display with no window manager, driven with
// xdotool as a user would drive it, and checked by what the display shows: the
// windows' geometry, stacking and shapes, their pixels, and the settings file.
// GoogleTest and our headers first: Xlib's macros (Complex, None, Bool) would break them.
#include <gtest/gtest.h>

#include "runtime/Ini.h"
#include "runtime/Platform.h"
#include "platform/x11/Text.h"
#include "tests/e2e/x11/E2eSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace pw::e2e {
namespace {

namespace fs = std::filesystem;

std::string Describe(const Region& r) {
    const Rect b = r.bounds();
    return std::to_string(r.rects().size()) + " rects within " + std::to_string(b.left) + "," + std::to_string(b.top) +
           "-" + std::to_string(b.right) + "," + std::to_string(b.bottom);
}

// Pixels of the screen inside `region` that differ from `picture` drawn at `at`.
int PixelsNotOfPicture(const Surface& shot, Point shotAt, const Region& region, int picture, Point at) {
    int differing = 0;
    for (const Rect& r : region.rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if (shot.pixel(x - shotAt.x, y - shotAt.y) != PicturePixel(picture, x - at.x, y - at.y)) ++differing;
            }
        }
    }
    return differing;
}

bool Dark(std::uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r * 3 + g * 6 + b < 0x60 * 10;
}

class PinewickOnX11 : public ProgramOnX11 {
protected:
    // Starts Pinewick from its own folder (so its settings file lands there) and waits
    // until start-up has shown the tree and hidden the toolbox.
    void start(const std::string& argument) { startProgram({argument}); }

    // Whether the tree stands above another program's window `other` in the stacking order.
    bool treeAbove(Window other) const { return StandsAbove(dpy(), "frmTree", other); }

    bool chooseByMouse(const std::string& menu, const std::string& caption) const {
        for (const MenuItemInfo& item : MenuItems(dpy(), window(menu))) {
            if (item.caption == caption) return clickAt({item.centreX(), item.centreY()}, 1);
        }
        ADD_FAILURE() << "no item " << caption << " in " << menu;
        return false;
    }

    void setWorkArea(int height) const {
        const long area[4] = {0, 0, kScreenW, height};
        XChangeProperty(dpy(), DefaultRootWindow(dpy()), XInternAtom(dpy(), "_NET_WORKAREA", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
        XSync(dpy(), False);
    }
};

TEST_F(PinewickOnX11, FirstStartStandsTheSnowyTreeOnTheWorkAreaWithTwentyFallingFlakes) {
    setWorkArea(770);  // a panel of 30 pixels at the bottom
    start("1224");

    const TopWindow tree = window("frmTree");
    EXPECT_TRUE(tree.overrideRedirect);
    EXPECT_EQ(tree.cls, "Pinewick");
    EXPECT_EQ(tree.x, 0);
    EXPECT_EQ(tree.y, 0);
    EXPECT_EQ(tree.width, kScreenW);
    EXPECT_EQ(tree.height, 770);
    const Region expected = PictureRegion(kSnowyTree, kTreeX, 770 - kTreeH);
    EXPECT_TRUE(ScreenShape(tree) == expected)
        << "shape " << Describe(ScreenShape(tree)) << ", expected " << Describe(expected);

    const TopWindow box = window("frmBOX");
    EXPECT_NE(box.id, 0u);
    EXPECT_FALSE(box.mapped);

    std::map<Window, Point> first;
    ASSERT_TRUE(WaitUntil([&] {
        first.clear();
        for (const TopWindow& f : WindowsNamed(dpy(), "frmSNOW", false)) {
            if (f.mapped) first[f.id] = {f.x, f.y};
        }
        return first.size() == 20;
    })) << first.size()
        << " flakes shown";
    for (const TopWindow& f : WindowsNamed(dpy(), "frmSNOW", false)) {
        EXPECT_TRUE(f.overrideRedirect);
        EXPECT_GT(f.stackIndex, tree.stackIndex) << "a flake under the tree";
    }
    // Every flake moves on its own timer.
    std::set<Window> moved;
    EXPECT_TRUE(WaitUntil([&] {
        for (const TopWindow& f : WindowsNamed(dpy(), "frmSNOW", false)) {
            if (first.count(f.id) && first[f.id] != Point{f.x, f.y}) moved.insert(f.id);
        }
        return moved.size() == 20;
    })) << moved.size()
        << " of 20 flakes moved";
}

// The flakes move all the time on 24 December, and the watch of other windows does not
// hear our own moves; a raise of another window at any moment between them is still
// answered by putting the tree back above it.
TEST_F(PinewickOnX11, WhileSnowFallsEveryRaiseOfAnotherWindowIsAnswered) {
    start("1224");
    const Window other = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), 700, 500, 580, 300, 0, 0, 0xFFFFFF);
    XMapWindow(dpy(), other);
    XSync(dpy(), False);
    const auto treeAboveIt = [&] { return treeAbove(other); };
    ASSERT_TRUE(WaitUntil(treeAboveIt)) << "the tree stayed under a newly mapped window";
    std::mt19937 rng(7);
    for (int i = 0; i < 40; ++i) {
        // At every phase of the flakes' 100 ms steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 110)(rng)));
        XRaiseWindow(dpy(), other);
        XSync(dpy(), False);
        ASSERT_TRUE(WaitUntil(treeAboveIt)) << "raise " << i << ": the tree stayed under the raised window";
    }
}

TEST_F(PinewickOnX11, ClicksOutsideTheShapeReachTheWindowBelowAndTheTreeStaysAboveIt) {
    start("1224");
    // An ordinary window of another program, mapped after the tree and so at first above it.
    const Rect belowRect{900, 600, 1280, 800};
    const Window below = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), belowRect.left, belowRect.top,
                                             belowRect.width(), belowRect.height(), 0, 0, 0xFFFFFF);
    XSelectInput(dpy(), below, ButtonPressMask);
    XMapWindow(dpy(), below);
    XSync(dpy(), False);
    const auto treeAboveBelow = [&] { return treeAbove(below); };
    EXPECT_TRUE(WaitUntil(treeAboveBelow)) << "the tree stayed under a newly mapped window";
    XRaiseWindow(dpy(), below);
    XSync(dpy(), False);
    EXPECT_TRUE(WaitUntil(treeAboveBelow)) << "the tree stayed under a raised window";

    const auto nextPress = [&]() -> std::optional<XButtonEvent> {
        XEvent e;
        std::optional<XButtonEvent> press;
        WaitUntil([&] {
            if (XCheckWindowEvent(dpy(), below, ButtonPressMask, &e)) press = e.xbutton;
            return press.has_value();
        });
        return press;
    };

    // A press inside the shape goes to the tree (the middle button only pauses the
    // animation); one beside it, inside the tree's bounding box, to the window below.
    const Region shape = treeShape();
    const auto inside = PointAwayFromFlakes(dpy(), shape);
    ASSERT_TRUE(inside);
    ASSERT_TRUE(clickAt(*inside, 2));
    const auto outside = PointOutside(dpy(), shape.bounds(), shape);
    ASSERT_TRUE(outside);
    ASSERT_TRUE(clickAt(*outside, 1));
    auto press = nextPress();
    ASSERT_TRUE(press);
    EXPECT_EQ(press->button, 1u) << "the press inside the tree's shape reached the window below";
    EXPECT_EQ(press->x_root, outside->x);
    EXPECT_EQ(press->y_root, outside->y);

    // With the menu open, a click outside closes it and reaches nothing below.
    ASSERT_TRUE(openTreeMenu("mpop"));
    const Point away{belowRect.left + 20, belowRect.top + 20};
    ASSERT_TRUE(clickAt(away, 1));
    EXPECT_TRUE(waitUnmapped("mpop"));
    ASSERT_TRUE(clickAt(away, 2));
    press = nextPress();
    ASSERT_TRUE(press);
    EXPECT_EQ(press->button, 2u) << "the click that closed the menu reached the window below";
    XDestroyWindow(dpy(), below);
    XSync(dpy(), False);
}

TEST_F(PinewickOnX11, DecoratesTheTreeByMenuAndMouseAndFindsItAgainAtTheNextStart) {
    start("1224");
    const int treeY = kScreenH - kTreeH;
    const Region bareTree = PictureRegion(kSnowyTree, kTreeX, treeY);
    const Rect treeArea{kTreeX - 40, treeY - 40, kTreeX + kTreeW + 40, kScreenH};

    // Open the toolbox by keyboard: Down from nothing selects the first item, "飾り付け".
    ASSERT_TRUE(openTreeMenu("mpop"));
    ASSERT_TRUE(keys({"Down", "Return"}));
    ASSERT_TRUE(waitMapped("frmBOX"));
    EXPECT_TRUE(waitUnmapped("mpop"));
    // The tree in the right half, on the bottom edge: the toolbox opens above it, to the left.
    const Point boxAt{kTreeX - kBoxW, treeY - kBoxH};
    const Region boxPanel = PictureRegion(kToolbox, boxAt.x, boxAt.y);
    Region covered = ScreenShape(window("frmBOX"));
    covered.intersect(boxPanel);
    EXPECT_TRUE(covered == boxPanel) << "toolbox shape " << Describe(ScreenShape(window("frmBOX")));
    // Animation paused, lights unlit, the tree bare: exactly the snowy tree's pixels.
    ASSERT_TRUE(WaitUntil([&] { return !isMapped("frmSNOW"); }));
    EXPECT_EQ(PixelsNotOfPicture(grab(bareTree.bounds()), {bareTree.bounds().left, bareTree.bounds().top}, bareTree,
                                 kSnowyTree, {kTreeX, treeY}),
              0);

    // Close it from the tree's menu by mouse, then open it again by mouse.
    ASSERT_TRUE(openTreeMenu("mpop2"));
    ASSERT_TRUE(chooseByMouse("mpop2", "道具箱を閉じる"));
    ASSERT_TRUE(waitUnmapped("frmBOX"));
    EXPECT_EQ(setting("Item1", "INBOX"), "True");
    ASSERT_TRUE(openTreeMenu("mpop"));
    ASSERT_TRUE(chooseByMouse("mpop", "飾り付け"));
    ASSERT_TRUE(waitMapped("frmBOX"));
    ASSERT_TRUE(WaitUntil([&] { return !isMapped("frmSNOW"); }));

    // Pick an ornament up from the toolbox (a pixel that is not the panel's) and drop it on the tree.
    const Surface boxShot = grab(boxPanel.bounds());
    const Point shotAt{boxPanel.bounds().left, boxPanel.bounds().top};
    std::optional<Point> ornament;
    for (const Rect& r : boxPanel.rects()) {
        for (int y = r.top + 1; y < r.bottom - 1 && !ornament; ++y) {
            for (int x = r.left + 1; x < r.right - 1 && !ornament; ++x) {
                bool solid = true;  // the pixel and its neighbours all belong to an ornament
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int px = x + dx, py = y + dy;
                        solid = solid && boxShot.pixel(px - shotAt.x, py - shotAt.y) !=
                                             PicturePixel(kToolbox, px - boxAt.x, py - boxAt.y);
                    }
                }
                if (solid) ornament = Point{x, y};
            }
        }
    }
    ASSERT_TRUE(ornament) << "no ornament seen in the toolbox";
    const Point treeMiddle{kTreeX + kTreeW / 2, treeY + kTreeH / 2 + 8};
    ASSERT_TRUE(drag(*ornament, treeMiddle));
    EXPECT_TRUE(WaitUntil([&] {
        return PixelsNotOfPicture(grab(bareTree.bounds()), {bareTree.bounds().left, bareTree.bounds().top}, bareTree,
                                  kSnowyTree, {kTreeX, treeY}) > 0;
    })) << "the tree shows no ornament after the drop";
    const Surface decorated = grab(treeArea);
    SaveShot(decorated, "x11-decorated-tree");

    // Close the toolbox by keyboard (Up from nothing selects the last item), which saves.
    ASSERT_TRUE(openTreeMenu("mpop2"));
    ASSERT_TRUE(keys({"Up", "Return"}));
    ASSERT_TRUE(waitUnmapped("frmBOX"));
    int onTree = 0;
    for (int slot = 1; slot <= 32; ++slot) onTree += setting("Item" + std::to_string(slot), "INBOX") == "False";
    EXPECT_EQ(onTree, 1);

    // Exit from the menu: the program ends and writes the scene.
    ASSERT_TRUE(openTreeMenu("mpop"));
    ASSERT_TRUE(chooseByMouse("mpop", "終了"));
    EXPECT_EQ(program_->wait(15000), std::optional<int>(0));
    EXPECT_EQ(setting("ItemTree", "TYPE"), "Tree");
    EXPECT_EQ(setting("ItemTree", "X"), std::to_string(kTreeX * 15));
    EXPECT_EQ(setting("ItemTree", "Y"), std::to_string(treeY * 15));
    EXPECT_EQ(setting("ItemTree", "FREE"), "OFF");

    // The next start shows the same decoration (seen with the toolbox open, lights unlit).
    program_.reset();
    start("1224");
    ASSERT_TRUE(openTreeMenu("mpop"));
    ASSERT_TRUE(keys({"Down", "Return"}));
    ASSERT_TRUE(waitMapped("frmBOX"));
    ASSERT_TRUE(WaitUntil([&] { return !isMapped("frmSNOW"); }));
    EXPECT_TRUE(WaitUntil([&] { return grab(treeArea).sameImage(decorated); })) << "the decoration was not restored";
}

TEST_F(PinewickOnX11, TreeDraggedUpGlidesBackToTheBottomEdgeWhereItWasLetGo) {
    start("1224");
    const int treeY = kScreenH - kTreeH;
    const auto from = PointAwayFromFlakes(dpy(), treeShape());
    ASSERT_TRUE(from);
    ASSERT_TRUE(drag(*from, {from->x - 100, from->y - 200}));

    // Lifted, the window carries the scene at its own corner and stands where the scene
    // is; it steps down towards the bottom edge, then becomes the canvas at the origin again.
    const auto lifted = [&](const TopWindow& t) { return t.x != 0 || t.y != 0; };
    ASSERT_TRUE(WaitUntil([&] { return lifted(window("frmTree")); })) << "the tree was not lifted";
    std::vector<int> heights;
    ASSERT_TRUE(WaitUntil([&] {
        const TopWindow t = window("frmTree");
        if (lifted(t)) {
            EXPECT_EQ(t.x, kTreeX - 100);
            if (heights.empty() || heights.back() != t.y) heights.push_back(t.y);
        }
        return !lifted(t) && t.mapped;
    }));
    ASSERT_GE(heights.size(), 3u) << "no glide seen";
    EXPECT_LT(heights.front(), treeY - 100);
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end())) << "the tree did not glide steadily down";
    EXPECT_TRUE(WaitUntil([&] { return treeShape() == PictureRegion(kSnowyTree, kTreeX - 100, treeY); }))
        << "tree shape " << Describe(treeShape());
}

TEST_F(PinewickOnX11, MenusQuestionAndVersionDialogWorkByMouseAndKeyboard) {
    start("1224");
    const auto at = openTreeMenu("mpop");
    ASSERT_TRUE(at);
    const TopWindow menu = window("mpop");
    EXPECT_TRUE(menu.overrideRedirect);
    // At the pointer, flipped above it where the screen ends below.
    EXPECT_EQ(menu.x, at->x + menu.width > kScreenW ? at->x - menu.width : at->x);
    EXPECT_EQ(menu.y, at->y + menu.height > kScreenH ? at->y - menu.height : at->y);

    std::vector<std::string> captions, kinds;
    const std::vector<MenuItemInfo> items = MenuItems(dpy(), menu);
    for (const MenuItemInfo& i : items) {
        captions.push_back(i.caption);
        kinds.push_back(i.kind);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"飾り付け", "配置Ｆｒｅｅ", "種類", "オプション", "-",
                                                  "バージョン情報", "-", "終了"}));
    EXPECT_EQ(kinds, (std::vector<std::string>{"item", "item", "submenu", "submenu", "separator", "item", "separator",
                                               "item"}));

    // The captions on the screen are Japanese glyphs of a face that has them, each as wide as its text.
    Surface shot;
    ASSERT_TRUE(WaitUntil([&] {
        shot = grab({menu.x, menu.y, menu.x + menu.width, menu.y + menu.height});
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (Dark(shot.pixel(x, y))) return true;
            }
        }
        return false;
    })) << "the menu was never painted";
    SaveShot(shot, "x11-menu-mpop");
    x11::XContext x;
    x.dpy = dpy();
    x.screen = DefaultScreen(dpy());
    x.root = DefaultRootWindow(dpy());
    x.visual = DefaultVisual(dpy(), x.screen);
    x.colormap = DefaultColormap(dpy(), x.screen);
    x.depth = DefaultDepth(dpy(), x.screen);
    const auto font = x11::OpenUiFont(x, 9.75);
    for (const MenuItemInfo& item : items) {
        if (item.kind == "separator") continue;
        for (std::size_t i = 0; i < item.caption.size();) {
            const std::uint32_t cp = x11::NextCodepoint(item.caption, i);
            EXPECT_TRUE(font->covers(cp)) << font->family() << " lacks U+" << std::hex << cp;
        }
        const int textW = font->textWidth(item.caption);
        int left = -1, right = -1;
        for (int xx = 0; xx < item.width; ++xx) {
            for (int yy = item.y - menu.y; yy < item.y - menu.y + item.height; ++yy) {
                if (!Dark(shot.pixel(item.x - menu.x + xx, yy))) continue;
                if (left < 0) left = xx;
                if (xx <= left + textW + 2) right = xx;
            }
        }
        ASSERT_GE(left, 0) << "no text in the row of " << item.caption;
        // The inked part of a text is its advance less the glyphs' side bearings.
        EXPECT_LE(right - left + 1, textW + 2) << item.caption;
        EXPECT_GE(right - left + 1, textW * 3 / 4) << item.caption;
    }

    // Hovering "種類" opens its submenu with the tree checked; Escape closes one level at a time.
    const MenuItemInfo& kind = items[2];
    ASSERT_TRUE(xdo({"mousemove", std::to_string(kind.centreX()), std::to_string(kind.centreY())}));
    const auto sub = waitMapped("mpop.1");
    ASSERT_TRUE(sub);
    const std::vector<MenuItemInfo> subItems = MenuItems(dpy(), *sub);
    ASSERT_EQ(subItems.size(), 2u);
    EXPECT_EQ(subItems[0].caption, "ツリー");
    EXPECT_TRUE(subItems[0].checked);
    EXPECT_EQ(subItems[1].caption, "リース");
    EXPECT_FALSE(subItems[1].checked);
    // Beside its item: to the right, or to the left where the screen ends.
    const bool right = sub->x + sub->width <= kScreenW && sub->x >= menu.x + menu.width - 8;
    const bool left = menu.x + menu.width + sub->width > kScreenW && sub->x + sub->width <= menu.x + 8;
    EXPECT_TRUE(right || left) << "submenu at " << sub->x << ", menu " << menu.x << "+" << menu.width;
    EXPECT_LE(std::abs(sub->y - kind.y), 8) << "the submenu does not open at its item";
    const Surface hovered = grab({menu.x, kind.y, menu.x + menu.width, kind.y + kind.height});
    EXPECT_NE(hovered.pixel(4, kind.height / 2), shot.pixel(4, kind.y - menu.y + kind.height / 2))
        << "the hovered item is not highlighted";
    ASSERT_TRUE(keys({"Escape"}));
    EXPECT_TRUE(waitUnmapped("mpop.1"));
    EXPECT_TRUE(isMapped("mpop"));
    ASSERT_TRUE(keys({"Escape"}));
    EXPECT_TRUE(waitUnmapped("mpop"));

    // The version dialog: managed, titled, centred, fixed; the close box and Return close it.
    for (const std::string close : {"close box", "Return"}) {
        ASSERT_TRUE(openTreeMenu("mpop"));
        ASSERT_TRUE(chooseByMouse("mpop", "バージョン情報"));
        const auto dialog = waitMapped("frm_Version");
        ASSERT_TRUE(dialog) << close;
        EXPECT_FALSE(dialog->overrideRedirect);
        EXPECT_EQ(dialog->title, "バージョン情報");
        EXPECT_EQ(dialog->width, 3945 / 15);
        EXPECT_EQ(dialog->height, 1125 / 15);
        EXPECT_EQ(dialog->x, (kScreenW - dialog->width) / 2);
        EXPECT_EQ(dialog->y, (kScreenH - dialog->height) / 2);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(dpy(), dialog->id, &hints, &supplied));
        EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
        EXPECT_EQ(hints.min_width, dialog->width);
        EXPECT_EQ(hints.max_width, dialog->width);
        EXPECT_EQ(hints.min_height, dialog->height);
        EXPECT_EQ(hints.max_height, dialog->height);
        SaveShot(grab({dialog->x, dialog->y, dialog->x + dialog->width, dialog->y + dialog->height}),
                 "x11-version-dialog");
        if (close == "Return") {
            ASSERT_TRUE(keys({"Return"}));
        } else {
            SendDeleteWindow(dpy(), dialog->id);
        }
        EXPECT_TRUE(waitUnmapped("frm_Version")) << close;
    }

    // The tidy question, with the toolbox open: Escape answers No, Return Yes (the default).
    ASSERT_TRUE(openTreeMenu("mpop"));
    ASSERT_TRUE(keys({"Down", "Return"}));
    ASSERT_TRUE(waitMapped("frmBOX"));
    ASSERT_TRUE(WaitUntil([&] { return !isMapped("frmSNOW"); }));
    const Rect boxArea = PictureRegion(kToolbox, kTreeX - kBoxW, kScreenH - kTreeH - kBoxH).bounds();
    const Surface before = grab(boxArea);
    for (const std::string answer : {"Escape", "Return"}) {
        ASSERT_TRUE(openTreeMenu("mpop2"));
        ASSERT_TRUE(chooseByMouse("mpop2", "かたづける"));
        const auto question = waitMapped("MsgBox");
        ASSERT_TRUE(question) << answer;
        EXPECT_EQ(question->title, "PWK");
        if (answer == "Return") {
            SaveShot(grab({question->x, question->y, question->x + question->width, question->y + question->height}),
                     "x11-question");
        }
        ASSERT_TRUE(keys({answer}));
        EXPECT_TRUE(waitUnmapped("MsgBox"));
        if (answer == "Escape") {
            EXPECT_TRUE(grab(boxArea).sameImage(before)) << "No moved the ornaments";
        } else {
            EXPECT_TRUE(WaitUntil([&] { return !grab(boxArea).sameImage(before); })) << "Yes left the ornaments";
        }
    }
    EXPECT_TRUE(program_->running());
}

}  // namespace
}  // namespace pw::e2e
