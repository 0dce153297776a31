// The real program on the desktops people have: a HiDPI screen at each scale, a
// resolution change, a full-screen window of another program, an 8-bit display, a
// compositing manager, and a Wayland desktop through XWayland. Each test starts its
// own display (Xvfb, or sway's headless backend) and its own Pinewick.
// GoogleTest and our headers first: Xlib's macros (Complex, None, Bool) would break them.
#include <gtest/gtest.h>

#include "runtime/Ini.h"
#include "runtime/Platform.h"
#include "tests/e2e/x11/E2eSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace pw::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kTwips = 15;  // the program's pixel, on every display

Rect Scaled(const Rect& r, int k) { return {r.left * k, r.top * k, r.right * k, r.bottom * k}; }

std::string Describe(const Region& r) {
    const Rect b = r.bounds();
    return std::to_string(r.rects().size()) + " rects within " + std::to_string(b.left) + "," + std::to_string(b.top) +
           "-" + std::to_string(b.right) + "," + std::to_string(b.bottom);
}

// Pixels of `shot` (taken at `shotAt`) inside `region` that are not `picture`, drawn at
// design `at` and shown k times larger.
int PixelsNotOfScaledPicture(const Surface& shot, Point shotAt, const Region& region, int picture, Point at, int k) {
    int differing = 0;
    for (const Rect& r : region.rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if (shot.pixel(x - shotAt.x, y - shotAt.y) != PicturePixel(picture, x / k - at.x, y / k - at.y)) {
                    ++differing;
                }
            }
        }
    }
    return differing;
}

class DesktopOnX11 : public ProgramOnX11 {
protected:
    DesktopOnX11() : ProgramOnX11("") {}

    // A display of its own with this screen ("WxHxDepth") and Xft.dpi (0: none set).
    void open(const std::string& screen, int dpi) {
        openDisplay(screen);
        if (dpi > 0) setDpi(dpi);
    }
    void setDpi(int dpi) const {
        const std::string file = dir_.path() + "/resources";
        std::ofstream(file) << "Xft.dpi: " << dpi << "\n";
        ASSERT_TRUE(RunOnDisplay(name_, {"xrdb", "-merge", file}));
    }

    void start(const std::string& argument) { startProgram({argument}, {"LC_ALL=ja_JP.UTF-8"}); }

    // A new screen size through RandR, as a display's settings change it: Xvfb resizes
    // only within the 1920-wide screen these tests open, to modes a client adds.
    bool setMode(int w, int h) const {
        const std::string mode = std::to_string(w) + "x" + std::to_string(h);
        if (w != 1920) {
            RunOnDisplay(name_, {"xrandr", "--newmode", mode, "10", std::to_string(w), std::to_string(w + 8),
                                 std::to_string(w + 16), std::to_string(w + 24), std::to_string(h),
                                 std::to_string(h + 8), std::to_string(h + 16), std::to_string(h + 24)});
            RunOnDisplay(name_, {"xrandr", "--addmode", "screen", mode});
        }
        return RunOnDisplay(name_, {"xrandr", "--output", "screen", "--mode", mode});
    }
    // オプション → 大きさ → caption, through the menus as a user goes.
    void chooseSize(const std::string& caption) const {
        ASSERT_TRUE(openTreeMenu("mpop"));
        const auto options = menuItem("mpop", "オプション");
        ASSERT_TRUE(options);
        ASSERT_TRUE(xdo({"mousemove", std::to_string(options->centreX()), std::to_string(options->centreY())}));
        ASSERT_TRUE(waitMapped("mpop.1"));
        const auto size = menuItem("mpop.1", "大きさ");
        ASSERT_TRUE(size);
        ASSERT_TRUE(xdo({"mousemove", std::to_string(size->centreX()), std::to_string(size->centreY())}));
        ASSERT_TRUE(waitMapped("mpop.2"));
        const auto item = menuItem("mpop.2", caption);
        ASSERT_TRUE(item);
        ASSERT_TRUE(clickAt({item->centreX(), item->centreY()}, 1));
        ASSERT_TRUE(waitUnmapped("mpop"));
    }
    // Opens the toolbox from the tree's menu: the animation pauses, the flakes go.
    void openToolbox() const {
        ASSERT_TRUE(openTreeMenu("mpop"));
        ASSERT_TRUE(keys({"Down", "Return"}));  // "飾り付け"
        ASSERT_TRUE(waitMapped("frmBOX"));
        ASSERT_TRUE(WaitUntil([&] { return !isMapped("frmSNOW"); }));
    }
};

// --- the scale ------------------------------------------------------------------------

class ScaledDesktop : public DesktopOnX11, public ::testing::WithParamInterface<int> {};

// At 96 k dpi on a 3840x2160 screen the program works on a (3840/k)x(2160/k) screen
// of 15-twip pixels, and every pixel of it is k x k on the display.
TEST_P(ScaledDesktop, TheSceneIsItsPicturesScaledOnTheBottomEdgeAndAGlideEndsOnTheLine) {
    const int k = GetParam();
    open("3840x2160x24", 96 * k);
    start("1224");
    const int screenW = 3840 / k, screenH = 2160 / k;
    const int treeX = screenW - kTreeW - 180, treeY = screenH - kTreeH;
    const Region tree = ScaledRegion(PictureRegion(kSnowyTree, treeX, treeY), k);
    EXPECT_TRUE(WaitUntil([&] { return treeShape() == tree; }))
        << "tree shape " << Describe(treeShape()) << ", expected " << Describe(tree);

    // Paused with the toolbox open: the tree's pixels are exactly the picture's, k times larger.
    openToolbox();
    EXPECT_EQ(PixelsNotOfScaledPicture(grab(tree.bounds()), {tree.bounds().left, tree.bounds().top}, tree, kSnowyTree,
                                       {treeX, treeY}, k),
              0);
    // The toolbox opens above the tree, to its left; its ornaments stay inside its frame,
    // and each of its pixels is a whole k x k block.
    const Point boxAt{treeX - kBoxW, treeY - kBoxH};
    const Region panel = ScaledRegion(PictureRegion(kToolbox, boxAt.x, boxAt.y), k);
    const Region boxShape = ScreenShape(window("frmBOX"));
    Region covered = boxShape;
    covered.intersect(panel);
    EXPECT_TRUE(covered == panel) << "toolbox shape " << Describe(boxShape) << ", panel " << Describe(panel);
    Region inFrame = boxShape;
    inFrame.intersect(Region::fromRect(panel.bounds()));
    EXPECT_TRUE(inFrame == boxShape) << "the toolbox shows something outside its frame: " << Describe(boxShape);
    const Rect area = panel.bounds();
    const Surface box = grab(area);
    int blotched = 0;
    for (const Rect& r : boxShape.rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                blotched +=
                    box.pixel(x - area.left, y - area.top) != box.pixel(x / k * k - area.left, y / k * k - area.top);
            }
        }
    }
    EXPECT_EQ(blotched, 0) << "pixels that are not part of a " << k << "x" << k << " block";
    const Rect shotArea{boxAt.x * k - 20, boxAt.y * k - 20, 3840, 2160};
    SaveShot(grab(shotArea), "x11-scale-" + std::to_string(k));

    // Closed again (Up from nothing picks the last item), the tree lifted 200 design
    // pixels glides back down onto the line, which is what the settings file keeps.
    ASSERT_TRUE(openTreeMenu("mpop2"));
    ASSERT_TRUE(keys({"Up", "Return"}));
    ASSERT_TRUE(waitUnmapped("frmBOX"));
    const auto from = PointAwayFromFlakes(dpy(), treeShape());
    ASSERT_TRUE(from);
    ASSERT_TRUE(drag(*from, {from->x - 100 * k, from->y - 200 * k}));
    const Region landed = ScaledRegion(PictureRegion(kSnowyTree, treeX - 100, treeY), k);
    EXPECT_TRUE(WaitUntil([&] { return treeShape() == landed && window("frmTree").x == 0; }))
        << "tree shape " << Describe(treeShape()) << ", expected " << Describe(landed);
    ASSERT_TRUE(openTreeMenu("mpop"));
    ASSERT_TRUE(keys({"Up", "Return"}));  // "終了"
    EXPECT_EQ(program_->wait(15000), std::optional<int>(0));
    EXPECT_EQ(setting("ItemTree", "X"), std::to_string((treeX - 100) * kTwips));
    EXPECT_EQ(setting("ItemTree", "Y"), std::to_string(treeY * kTwips));
}

INSTANTIATE_TEST_SUITE_P(AtEachScale, ScaledDesktop, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "k" + std::to_string(info.param); });

// Where k does not divide the screen's height (800 at k = 3 is 266 rows and 2 device
// pixels), the tree still stands on the device edge itself at every k, also on a dock
// whose height k does not divide, and a drag that glides back ends on that edge again.
struct RestingCase {
    const char* screen;
    int height, k, dock;  // the dock's height at the bottom, 0: none
};
void PrintTo(const RestingCase& c, std::ostream* os) { *os << c.screen << " at k = " << c.k << ", dock " << c.dock; }

class RestingLine : public DesktopOnX11, public ::testing::WithParamInterface<RestingCase> {};

TEST_P(RestingLine, TheTreeStandsOnTheDeviceEdgeAtEveryScale) {
    const RestingCase c = GetParam();
    open(c.screen, 96 * c.k);
    const Window root = DefaultRootWindow(dpy());
    if (c.dock > 0) {
        const int width = DisplayWidth(dpy(), DefaultScreen(dpy()));
        const Window dock = XCreateSimpleWindow(dpy(), root, 0, c.height - c.dock, static_cast<unsigned>(width),
                                                static_cast<unsigned>(c.dock), 0, 0, 0x404040);
        const long strut[12] = {0, 0, 0, c.dock, 0, 0, 0, 0, 0, 0, 0, width - 1};
        XChangeProperty(dpy(), dock, XInternAtom(dpy(), "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
        XMapWindow(dpy(), dock);
        XSync(dpy(), False);
    }
    start("1224");
    const int line = c.height - c.dock, k = c.k;
    const Region origin = ScaledRegion(PictureRegion(kSnowyTree, 0, 0), k);
    // The tree at scale k with its picture's bottom row on the line, wherever its X is.
    const auto onTheLine = [&] {
        const Region shape = treeShape();
        Region expected = origin;
        expected.offset(shape.bounds().left - origin.bounds().left, line - kTreeH * k);
        return shape == expected && (shape.bounds().left - origin.bounds().left) % k == 0;
    };
    EXPECT_TRUE(WaitUntil(onTheLine)) << "tree " << Describe(treeShape()) << ", the line at " << line;
    const auto from = PointAwayFromFlakes(dpy(), treeShape());
    ASSERT_TRUE(from);
    ASSERT_TRUE(drag(*from, {from->x - 40 * k, from->y - 100 * k}));
    EXPECT_TRUE(WaitUntil([&] { return onTheLine() && treeShape().bounds().left < from->x - 30 * k; }))
        << "after a glide: tree " << Describe(treeShape()) << ", the line at " << line;
}

INSTANTIATE_TEST_SUITE_P(WhereKDoesNotDivide, RestingLine,
                         ::testing::Values(RestingCase{"1280x800x24", 800, 3, 0},
                                           RestingCase{"2560x1600x24", 1600, 3, 0},
                                           RestingCase{"1280x800x24", 800, 1, 0}, RestingCase{"1280x802x24", 802, 4, 0},
                                           RestingCase{"1280x800x24", 800, 2, 31},
                                           RestingCase{"1280x800x24", 800, 3, 32}),
                         [](const ::testing::TestParamInfo<RestingCase>& info) {
                             return std::to_string(info.param.height) + "k" + std::to_string(info.param.k) + "dock" +
                                    std::to_string(info.param.dock);
                         });

// The automatic scale on the real program: Xft.dpi in whole 96ths, halves up.
class AutomaticScale : public DesktopOnX11, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(AutomaticScale, XftDpiGivesTheNearestWholeScale) {
    const auto [dpi, k] = GetParam();
    open("3840x2160x24", dpi);
    start("1224");
    const int treeX = 3840 / k - kTreeW - 180, treeY = 2160 / k - kTreeH;
    const Region tree = ScaledRegion(PictureRegion(kSnowyTree, treeX, treeY), k);
    EXPECT_TRUE(WaitUntil([&] { return treeShape() == tree; }))
        << dpi << " dpi: tree " << Describe(treeShape()) << ", expected " << Describe(tree) << " (k = " << k << ")";
    // Each flake is a k x k block of pixels per pixel of its own, as the tree is.
    for (const TopWindow& f : WindowsNamed(dpy(), "frmSNOW", false)) {
        EXPECT_EQ(f.width % k, 0) << dpi << " dpi: a flake " << f.width << " wide";
        EXPECT_EQ(f.height % k, 0) << dpi << " dpi: a flake " << f.height << " high";
    }
}

INSTANTIATE_TEST_SUITE_P(AtEachDpi, AutomaticScale,
                         ::testing::Values(std::pair{120, 1}, std::pair{143, 1}, std::pair{144, 2}, std::pair{192, 2},
                                           std::pair{239, 2}, std::pair{240, 3}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.first) + "dpi";
                         });

// While running, a new Xft.dpi rescales the scene (automatic size), and the size the
// user picks in "オプション" → "大きさ" wins over it and is kept in [Options].
TEST_F(DesktopOnX11, TheSceneTakesANewXftDpiAndTheSizeTheUserPicksWhileRunning) {
    open("3840x2160x24", 96);
    start("1224");
    const Region origin = PictureRegion(kSnowyTree, 0, 0);
    // The tree at scale k on the bottom edge of the (3840/k)-wide screen, wherever its X is.
    const auto restsAt = [&](int k) {
        const Rect b = treeShape().bounds();
        const int x = b.left / k - origin.bounds().left;
        return treeShape() == ScaledRegion(PictureRegion(kSnowyTree, x, 2160 / k - kTreeH), k) && x >= 0 &&
               x + kTreeW <= 3840 / k;
    };
    EXPECT_TRUE(WaitUntil([&] { return restsAt(1); })) << Describe(treeShape());
    setDpi(192);
    EXPECT_TRUE(WaitUntil([&] { return restsAt(2); })) << "after Xft.dpi 192: " << Describe(treeShape());

    chooseSize("3倍");
    EXPECT_TRUE(WaitUntil([&] { return restsAt(3); })) << "3倍: " << Describe(treeShape());
    // Saved once the choice is made, which may be a moment after the tree shows it.
    EXPECT_TRUE(WaitUntil([&] { return setting("Options", "Scale") == "3"; })) << setting("Options", "Scale");
    setDpi(96);
    // Passes of the program's loop after the new Xft.dpi came.
    ASSERT_TRUE(WaitForFlakeSteps(name_));
    EXPECT_TRUE(restsAt(3)) << "the user's size gave way to Xft.dpi: " << Describe(treeShape());
    chooseSize("自動");
    EXPECT_TRUE(WaitUntil([&] { return restsAt(1); })) << "自動 at 96 dpi: " << Describe(treeShape());
    EXPECT_TRUE(WaitUntil([&] { return setting("Options", "Scale") == "Auto"; })) << setting("Options", "Scale");
}

// A submenu goes on the way its menu went, as native menus do: at the default place
// the menu opens right of the pointer, "オプション" finds no room there and opens to the
// left, and "大きさ" goes on to the left, not back over the menu; with the tree at the
// left edge every level opens to the right, at the right edge every level to the left.
// Up on a menu's first item goes round to its last.
TEST_F(DesktopOnX11, SubmenusGoOnTheWayTheirMenuWentAndUpOnTheFirstItemGoesRoundToTheLast) {
    open("1280x800x24", 0);
    struct Case {
        const char* what;
        const char* settings;         // the file the program starts on
        bool rootLeftward, leftward;  // the menu, its submenus
    };
    const Case cases[] = {
        {"at the default place", "", false, true},
        {"at the left edge", "[ItemTree]\nX=0\nY=10980\n", false, false},
        {"at the right edge", "[ItemTree]\nX=18525\nY=10980\n", true, true},
    };
    for (const Case& c : cases) {
        std::ofstream(iniPath(), std::ios::trunc) << c.settings;
        start("1224");
        const auto at = openTreeMenu("mpop");
        ASSERT_TRUE(at) << c.what;
        const TopWindow root = window("mpop");
        if (c.rootLeftward) {
            EXPECT_EQ(root.x + root.width, at->x) << c.what << ": the menu does not open left of the pointer";
        } else {
            EXPECT_EQ(root.x, at->x) << c.what << ": the menu does not open right of the pointer";
        }
        // Hovering "オプション", then "大きさ".
        TopWindow below = root;
        std::string menu = "mpop";
        for (const char* caption : {"オプション", "大きさ"}) {
            const auto item = menuItem(menu, caption);
            ASSERT_TRUE(item) << c.what;
            ASSERT_TRUE(xdo({"mousemove", std::to_string(item->centreX()), std::to_string(item->centreY())}));
            const std::string next = "mpop." + std::to_string(menu == "mpop" ? 1 : 2);
            const auto sub = waitMapped(next);
            ASSERT_TRUE(sub) << c.what << ": " << caption;
            if (c.leftward) {
                EXPECT_LE(sub->x + sub->width, below.x + 8) << c.what << ": " << caption << " turned back to the right";
            } else {
                EXPECT_GE(sub->x, below.x + below.width - 8) << c.what << ": " << caption << " turned back to the left";
            }
            below = *sub;
            menu = next;
        }
        if (c.leftward) {
            // Into "大きさ" (its first item selected), Up goes round to the last: "4倍".
            const std::vector<MenuItemInfo> sizes = MenuItems(dpy(), window("mpop.2"));
            ASSERT_FALSE(sizes.empty());
            ASSERT_EQ(sizes.back().caption, "4倍");
            ASSERT_TRUE(keys({"Right", "Up", "Return"}));
            ASSERT_TRUE(waitUnmapped("mpop"));
            EXPECT_TRUE(WaitUntil([&] { return setting("Options", "Scale") == "4"; }))
                << "Up on the first item chose " << setting("Options", "Scale");
        } else {
            ASSERT_TRUE(keys({"Escape", "Escape", "Escape"}));
            ASSERT_TRUE(waitUnmapped("mpop"));
        }
        program_.reset();
    }
}

// Twelve lights blink on the tree at k = 2: each change reaches the screen as whole
// 2 x 2 blocks where the lights hang, and nowhere else.
TEST_F(DesktopOnX11, LightsBlinkInWholeBlocksAtTheirPlacesOnAScaledTree) {
    open("3840x2160x24", 192);
    constexpr int k = 2;
    std::vector<Point> lights;
    {
        std::ofstream ini(iniPath(), std::ios::binary);
        ini << "[ItemTree]\r\nTYPE=Tree\r\nFREE=OFF\r\n";
        for (int i = 0; i < 12; ++i) {
            lights.push_back({8 + (i % 4) * 7, 28 + (i / 4) * 11});
            ini << "[Item" << 20 + i << "]\r\nINBOX=False\r\nX=" << lights.back().x * kTwips
                << "\r\nY=" << lights.back().y * kTwips << "\r\n";
        }
    }
    start("1224");
    const int treeX = 1920 - kTreeW - 180, treeY = 1080 - kTreeH;
    const Rect area = Scaled(Rect{treeX, treeY, treeX + kTreeW, treeY + kTreeH}, k);
    // Each shot with the flakes around it (before and after), which fall over the tree.
    std::vector<Surface> shots;
    std::vector<std::vector<Rect>> flakes;
    const auto flakeRects = [&](std::vector<Rect>& into) {
        for (const TopWindow& f : WindowsNamed(dpy(), "frmSNOW", false)) {
            if (f.mapped)
                into.push_back({f.x - area.left, f.y - area.top, f.x + f.width - area.left, f.y + f.height - area.top});
        }
    };
    const auto looking = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::vector<Rect> around;
            flakeRects(around);
            const Surface shot = grab(area);
            flakeRects(around);
            if (shots.empty() || !shot.sameImage(shots.back())) {
                shots.push_back(shot);
                flakes.push_back(around);
            }
            // Flakes change the picture every 100 ms, a light only every 400 to 580: look
            // for long enough that several lights have changed too.
            return shots.size() >= 6 && std::chrono::steady_clock::now() - looking > std::chrono::milliseconds(1500);
        },
        20000))
        << "the lights changed " << shots.size() << " times";
    for (std::size_t n = 0; n < shots.size(); ++n) {
        const auto underFlake = [&](int x, int y) {
            for (const Rect& f : flakes[n]) {
                if (x >= f.left - k && x < f.right + k && y >= f.top - k && y < f.bottom + k) return true;
            }
            return false;
        };
        int blotched = 0, astray = 0;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                if (underFlake(x, y)) continue;
                const std::uint32_t p = shots[n].pixel(x, y);
                blotched += p != shots[n].pixel(x / k * k, y / k * k);
                // A pixel that is neither the tree's nor the desktop's belongs to a light.
                const Point d{x / k, y / k};
                bool nearLight = false;
                for (const Point& l : lights)
                    nearLight = nearLight || (std::abs(d.x - l.x - 4) <= 8 && std::abs(d.y - l.y - 4) <= 8);
                const bool tree = PictureRegion(kSnowyTree, 0, 0).contains(d.x, d.y);
                astray += !nearLight && tree && p != PicturePixel(kSnowyTree, d.x, d.y);
            }
        }
        EXPECT_EQ(blotched, 0) << "shot " << n;
        EXPECT_EQ(astray, 0) << "shot " << n;
    }
    // And the lights did blink, not only the flakes fall.
    int blinks = 0;
    for (std::size_t n = 1; n < shots.size(); ++n) {
        bool changed = false;
        for (int y = 0; y < area.height() && !changed; ++y) {
            for (int x = 0; x < area.width() && !changed; ++x) {
                bool flake = false;
                for (const auto* set : {&flakes[n - 1], &flakes[n]}) {
                    for (const Rect& f : *set) {
                        flake = flake || (x >= f.left - k && x < f.right + k && y >= f.top - k && y < f.bottom + k);
                    }
                }
                changed = !flake && shots[n].pixel(x, y) != shots[n - 1].pixel(x, y);
            }
        }
        blinks += changed;
    }
    EXPECT_GT(blinks, 0) << "no light changed in " << shots.size() << " shots";
}

// --- screen changes ---------------------------------------------------------------------

TEST_F(DesktopOnX11, AfterAResolutionChangeTheSceneRestsOnItsNewLineAndStaysReachable) {
    // Xvfb resizes only within the screen it started with, to modes a client adds.
    open("1920x1200x24", 0);
    start("1224");
    EXPECT_TRUE(WaitUntil([&] { return treeShape() == PictureRegion(kSnowyTree, 1920 - kTreeW - 180, 1200 - kTreeH); }))
        << Describe(treeShape());
    // The scene stands within the new screen, on its bottom edge, whatever X it keeps.
    const auto onLine = [&](int w, int h) {
        const Rect b = treeShape().bounds();
        const int x = b.left - PictureRegion(kSnowyTree, 0, 0).bounds().left;
        return treeShape() == PictureRegion(kSnowyTree, x, h - kTreeH) && x >= 0 && x + kTreeW <= w;
    };
    const auto flakesInside = [&](int w, int h) {
        int inside = 0;
        for (const TopWindow& f : WindowsNamed(dpy(), "frmSNOW", false)) {
            if (!f.mapped) continue;
            if (f.x < 0 || f.x + f.width > w || f.y >= h) return false;
            ++inside;
        }
        return inside > 0;
    };
    for (const auto& size : std::vector<std::pair<int, int>>{{1280, 800}, {1920, 1200}}) {
        const int w = size.first, h = size.second;  // named, so that the lambdas below may take them
        ASSERT_TRUE(setMode(w, h)) << w << "x" << h;
        EXPECT_TRUE(WaitUntil([&] { return onLine(w, h); })) << w << "x" << h << ": tree " << Describe(treeShape());
        EXPECT_TRUE(WaitUntil([&] { return flakesInside(w, h); })) << w << "x" << h << ": flakes left outside";
        // The menu still opens, on the screen.
        const auto menu = openTreeMenu("mpop");
        ASSERT_TRUE(menu) << w << "x" << h;
        const TopWindow m = window("mpop");
        EXPECT_LE(m.x + m.width, w);
        EXPECT_LE(m.y + m.height, h);
        ASSERT_TRUE(keys({"Escape"}));
        ASSERT_TRUE(waitUnmapped("mpop"));
    }
    // A change while the menu is open: the menu does not stay where the old screen was,
    // and the scene comes onto the new one without waiting for the menu to be dismissed.
    for (const auto& size : std::vector<std::pair<int, int>>{{1280, 800}, {1920, 1200}}) {
        const int w = size.first, h = size.second;
        ASSERT_TRUE(openTreeMenu("mpop")) << w << "x" << h;
        ASSERT_TRUE(setMode(w, h)) << w << "x" << h;
        EXPECT_TRUE(WaitUntil([&] {
            const auto menu = WindowNamed(dpy(), "mpop", false);
            const bool menuOnScreen =
                !menu || !menu->mapped || (menu->x + menu->width <= w && menu->y + menu->height <= h);
            return menuOnScreen && onLine(w, h);
        })) << "with the menu open, "
            << w << "x" << h << ": tree " << Describe(treeShape()) << ", menu at " << window("mpop").x << ","
            << window("mpop").y << (isMapped("mpop") ? " (open)" : "");
        if (isMapped("mpop")) {
            ASSERT_TRUE(keys({"Escape"}));
            ASSERT_TRUE(waitUnmapped("mpop"));
        }
        // And the scene still answers: its menu opens on the new screen.
        ASSERT_TRUE(openTreeMenu("mpop")) << w << "x" << h;
        ASSERT_TRUE(keys({"Escape"}));
        ASSERT_TRUE(waitUnmapped("mpop"));
    }
}

// Trying a size and going back leaves the tree where it stood; at each size, and on
// each new resolution, the snow falls about the tree at heights of its own (not in a
// row left over from the old place).
TEST_F(DesktopOnX11, TryingASizeAndGoingBackLeavesTheTreeWhereItStoodWithTheSnowAboutIt) {
    // Xvfb resizes only within the screen it started with, to modes a client adds.
    open("1920x1080x24", 96);
    start("1224");
    const int treeX = 1920 - kTreeW - 180, treeY = 1080 - kTreeH;
    ASSERT_TRUE(WaitUntil([&] { return treeShape() == PictureRegion(kSnowyTree, treeX, treeY); }))
        << Describe(treeShape());
    // Every flake inside the snow area about the tree (design x, y at scale k), and
    // the flakes at many heights.
    const auto snowAbout = [&](int x, int y, int k) {
        std::set<int> heights;
        int shown = 0;
        for (const TopWindow& f : WindowsNamed(dpy(), "frmSNOW", false)) {
            if (!f.mapped) continue;
            ++shown;
            if (f.x < (x - 6) * k || f.x > (x + kTreeW + 6) * k || f.y < (y - 6) * k || f.y >= (y + kTreeH) * k)
                return false;
            heights.insert(f.y / k);
        }
        return shown == 20 && heights.size() >= 8;
    };
    const struct {
        const char* caption;
        int k, x;  // x: the tree's middle on the same device column, 1717.5
    } sizes[] = {{"2倍", 2, 836}, {"自動", 1, treeX}, {"4倍", 4, 407}, {"1倍", 1, treeX}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.caption);
        chooseSize(c.caption);
        const int y = 1080 / c.k - kTreeH;
        const Region expected = ScaledRegion(PictureRegion(kSnowyTree, c.x, y), c.k);
        EXPECT_TRUE(WaitUntil([&] { return treeShape() == expected; }))
            << "tree " << Describe(treeShape()) << ", expected " << Describe(expected);
        EXPECT_TRUE(WaitUntil([&] { return snowAbout(c.x, y, c.k); }, 3000)) << "the snow is not about the tree";
    }
    // A resolution change moves the tree too, and the snow with it.
    const struct { int w, h, x; } screens[] = {{1280, 800, 1280 - kTreeW}, {1920, 1080, 1280 - kTreeW}};
    for (const auto& c : screens) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ASSERT_TRUE(setMode(c.w, c.h));
        const Region expected = PictureRegion(kSnowyTree, c.x, c.h - kTreeH);
        EXPECT_TRUE(WaitUntil([&] { return treeShape() == expected; }))
            << "tree " << Describe(treeShape()) << ", expected " << Describe(expected);
        EXPECT_TRUE(WaitUntil([&] { return snowAbout(c.x, c.h - kTreeH, 1); }, 3000))
            << "the snow is not about the tree";
    }
    ASSERT_TRUE(openTreeMenu("mpop"));
    ASSERT_TRUE(keys({"Up", "Return"}));  // "終了"
    EXPECT_EQ(program_->wait(15000), std::optional<int>(0));
    EXPECT_EQ(setting("ItemTree", "X"), std::to_string((1280 - kTreeW) * kTwips));
}

// --- monitors ----------------------------------------------------------------------------

// Two monitors of different sizes (RandR 1.5), the smaller one primary with a dock at
// its bottom: the scene rests on the dock, follows the dock's strut when it changes,
// and rests on the other monitor's own line once dragged there.
TEST_F(DesktopOnX11, TheSceneRestsOnTheWorkAreaOfTheMonitorItStandsOn) {
    open("3200x1200x24", 0);
    ASSERT_TRUE(RunOnDisplay(name_, {"xrandr", "--setmonitor", "left", "1920/500x1200/310+0+0", "screen"}));
    ASSERT_TRUE(RunOnDisplay(name_, {"xrandr", "--setmonitor", "*right", "1280/330x800/210+1920+0", "none"}));
    const Window root = DefaultRootWindow(dpy());
    const Window dock = XCreateSimpleWindow(dpy(), root, 1920, 770, 1280, 30, 0, 0, 0x404040);
    const Atom strutPartial = XInternAtom(dpy(), "_NET_WM_STRUT_PARTIAL", False);
    const auto setDockHeight = [&](int h) {
        // left, right, top, bottom, then each edge's stretch; the bottom one is the right monitor's width
        const long strut[12] = {0, 0, 0, 1200 - (800 - h), 0, 0, 0, 0, 0, 0, 1920, 3199};
        XChangeProperty(dpy(), dock, strutPartial, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 12);
        XMoveResizeWindow(dpy(), dock, 1920, 800 - h, 1280, static_cast<unsigned>(h));
        XSync(dpy(), False);
    };
    setDockHeight(30);
    XMapWindow(dpy(), dock);
    XSync(dpy(), False);
    start("1224");

    const Region origin = PictureRegion(kSnowyTree, 0, 0);
    const auto treeAt = [&]() {
        return Point{treeShape().bounds().left - origin.bounds().left, treeShape().bounds().top - origin.bounds().top};
    };
    const auto restsOn = [&](const Rect& monitor, int line) {
        const Point at = treeAt();
        return treeShape() == PictureRegion(kSnowyTree, at.x, line - kTreeH) && at.x >= monitor.left &&
               at.x + kTreeW <= monitor.right;
    };
    const Rect left{0, 0, 1920, 1200}, right{1920, 0, 3200, 800};
    EXPECT_TRUE(WaitUntil([&] { return restsOn(right, 770); })) << "first start: tree " << Describe(treeShape());
    setDockHeight(60);
    EXPECT_TRUE(WaitUntil([&] { return restsOn(right, 740); })) << "a taller dock: tree " << Describe(treeShape());

    // The menu stays on the monitor it opens on (flipped above the pointer at its bottom,
    // not hanging into the strip below it that no monitor shows).
    ASSERT_TRUE(openTreeMenu("mpop"));
    const TopWindow menu = window("mpop");
    EXPECT_GE(menu.x, right.left);
    EXPECT_LE(menu.x + menu.width, right.right);
    EXPECT_LE(menu.y + menu.height, right.bottom);
    const auto version = menuItem("mpop", "バージョン情報");
    ASSERT_TRUE(version);
    ASSERT_TRUE(clickAt({version->centreX(), version->centreY()}, 1));
    // The dialog opens in the middle of the primary monitor.
    const auto dialog = waitMapped("frm_Version");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->x, right.left + (right.width() - dialog->width) / 2);
    EXPECT_EQ(dialog->y, right.top + (right.height() - dialog->height) / 2);
    ASSERT_TRUE(keys({"Return"}));
    ASSERT_TRUE(waitUnmapped("frm_Version"));

    const auto from = PointAwayFromFlakes(dpy(), treeShape());
    ASSERT_TRUE(from);
    ASSERT_TRUE(drag(*from, {from->x - 1400, from->y - 300}));
    EXPECT_TRUE(WaitUntil([&] { return restsOn(left, 1200) && window("frmTree").x == 0; }))
        << "dragged onto the left monitor: tree " << Describe(treeShape());
}

// A dock may publish any numbers: a bottom strut whose stretch runs to 0x7FFFFFFF (as
// far as a 32-bit cardinal reaches, past every screen) still keeps its 40 pixels from
// the work area, and nothing overflows on the way.
TEST_F(DesktopOnX11, AStrutStretchingPastEveryScreenStillKeepsItsEdge) {
    open("1280x800x24", 0);
    const Window dock = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), 0, 760, 1280, 40, 0, 0, 0x404040);
    const long strut[12] = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFFF};
    XChangeProperty(dpy(), dock, XInternAtom(dpy(), "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 12);
    XMapWindow(dpy(), dock);
    XSync(dpy(), False);
    start("1224");
    EXPECT_TRUE(WaitUntil([&] { return treeShape() == PictureRegion(kSnowyTree, 1280 - kTreeW - 180, 760 - kTreeH); }))
        << "tree " << Describe(treeShape());
    EXPECT_FALSE(program_->wait(0)) << ReadFile(dir_.path() + "/pinewick.log");
}

// --- full-screen windows of others --------------------------------------------------------

TEST_F(DesktopOnX11, AFullScreenWindowOfAnotherProgramHidesTheSceneAndFlakesUntilItGoes) {
    open("1280x800x24", 0);
    start("1224");
    ASSERT_TRUE(WaitUntil([&] { return mappedCount("frmSNOW") == 20; }));
    const Region shape = treeShape();
    const Window root = DefaultRootWindow(dpy());
    const Atom state = XInternAtom(dpy(), "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(dpy(), "_NET_WM_STATE_FULLSCREEN", False);
    const auto setFullScreenState = [&](Window w, bool on) {
        if (on) {
            XChangeProperty(dpy(), w, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&fullScreen), 1);
        } else {
            XDeleteProperty(dpy(), w, state);
        }
        XSync(dpy(), False);
    };
    const auto newWindow = [&](int x, int y, int w, int h) {
        const Window win =
            XCreateSimpleWindow(dpy(), root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, 0x202020);
        return win;
    };
    const auto hidden = [&] { return !isMapped("frmTree") && !isMapped("frmSNOW"); };
    const auto back = [&] { return isMapped("frmTree") && treeShape() == shape && mappedCount("frmSNOW") == 20; };

    // A window over half the screen is no full-screen program.
    const Window half = newWindow(0, 0, 640, 800);
    XMapWindow(dpy(), half);
    XSync(dpy(), False);
    // Heard (the scene rose over it), and the program's loop went on past it.
    ASSERT_TRUE(WaitUntil([&] { return StandsAbove(dpy(), "frmTree", half); })) << "the new window went unheard";
    ASSERT_TRUE(WaitForFlakeSteps(name_));
    EXPECT_TRUE(isMapped("frmTree")) << "a window over half the screen hid the scene";

    // Covering the whole screen, or put into full-screen state, it is.
    struct Case {
        const char* what;
        std::function<Window()> arrive;
        std::function<void(Window)> leave;
    };
    const std::vector<Case> cases = {
        {"a window covering the screen, mapped and destroyed",
         [&] {
             const Window w = newWindow(0, 0, 1280, 800);
             XMapWindow(dpy(), w);
             XSync(dpy(), False);
             return w;
         },
         [&](Window w) {
             XDestroyWindow(dpy(), w);
             XSync(dpy(), False);
         }},
        {"a window put into full-screen state and out of it",
         [&] {
             setFullScreenState(half, true);
             return half;
         },
         [&](Window w) { setFullScreenState(w, false); }},
        {"a full-screen window mapped and unmapped",
         [&] {
             const Window w = newWindow(100, 100, 400, 300);
             setFullScreenState(w, true);
             XMapWindow(dpy(), w);
             XSync(dpy(), False);
             return w;
         },
         [&](Window w) {
             XUnmapWindow(dpy(), w);
             XSync(dpy(), False);
         }},
    };
    for (const Case& c : cases) {
        const Window w = c.arrive();
        EXPECT_TRUE(WaitUntil(hidden)) << c.what << ": the scene stayed";
        c.leave(w);
        EXPECT_TRUE(WaitUntil(back)) << c.what << ": the scene did not come back whole; tree " << Describe(treeShape())
                                     << ", " << mappedCount("frmSNOW") << " flakes";
    }

    // The user's choice keeps the scene on top: "オプション" → "全画面表示中は隠す" unchecked.
    ASSERT_TRUE(openTreeMenu("mpop"));
    const auto options = menuItem("mpop", "オプション");
    ASSERT_TRUE(options);
    ASSERT_TRUE(xdo({"mousemove", std::to_string(options->centreX()), std::to_string(options->centreY())}));
    ASSERT_TRUE(waitMapped("mpop.1"));
    const auto hide = menuItem("mpop.1", "全画面表示中は隠す");
    ASSERT_TRUE(hide);
    EXPECT_TRUE(hide->checked);
    ASSERT_TRUE(clickAt({hide->centreX(), hide->centreY()}, 1));
    ASSERT_TRUE(waitUnmapped("mpop"));
    const Window cover = cases[0].arrive();
    ASSERT_TRUE(WaitUntil([&] { return StandsAbove(dpy(), "frmTree", cover); })) << "the new window went unheard";
    ASSERT_TRUE(WaitForFlakeSteps(name_));
    EXPECT_TRUE(isMapped("frmTree")) << "the scene stepped aside against the user's choice";
    cases[0].leave(cover);
}

// While the snow falls, the watch of other windows does not hear our own moves; a
// full-screen window mapped at any moment between them is still seen, every time.
// `misses` counts the trials where the scene stayed up.
TEST_F(DesktopOnX11, AFullScreenWindowMappedAtAnyMomentWhileSnowFallsHidesTheScene) {
    open("1280x800x24", 0);
    start("1224");
    ASSERT_TRUE(WaitUntil([&] { return mappedCount("frmSNOW") == 20; }));
    const Region shape = treeShape();
    const auto hidden = [&] { return !isMapped("frmTree") && !isMapped("frmSNOW"); };
    const auto back = [&] { return isMapped("frmTree") && treeShape() == shape && mappedCount("frmSNOW") == 20; };
    const Atom state = XInternAtom(dpy(), "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(dpy(), "_NET_WM_STATE_FULLSCREEN", False);
    // One program's window, in full-screen state, shown and hidden again and again; and
    // new windows covering the monitor, made and mapped at once.
    const Window again = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), 100, 100, 400, 300, 0, 0, 0x202020);
    XChangeProperty(dpy(), again, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&fullScreen), 1);
    XSync(dpy(), False);
    std::mt19937 rng(11);
    constexpr int kTrials = 100;
    int misses = 0;
    for (int i = 0; i < kTrials; ++i) {
        // At every phase of the flakes' 100 ms steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 110)(rng)));
        const bool same = i % 2 == 0;
        const Window w =
            same ? again : XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), 0, 0, 1280, 800, 0, 0, 0x202020);
        XMapWindow(dpy(), w);
        XSync(dpy(), False);
        if (!WaitUntil(hidden, 8000)) ++misses;
        if (same) {
            XUnmapWindow(dpy(), w);
        } else {
            XDestroyWindow(dpy(), w);
        }
        XSync(dpy(), False);
        ASSERT_TRUE(WaitUntil(back)) << "trial " << i << ": the scene did not come back";
    }
    EXPECT_EQ(misses, 0) << misses << " of " << kTrials << " full-screen windows went unseen";
}

// The watch stops hearing the root's children while the server makes the flakes' moves.
// A window mapped at just that moment (the server held for us while the root's masks
// show it deaf) is still seen: made then, or made before and mapped then.
TEST_F(DesktopOnX11, AFullScreenWindowMappedWhileTheWatchIsDeafIsStillSeen) {
    open("1280x800x24", 0);
    start("1224");
    ASSERT_TRUE(WaitUntil([&] { return mappedCount("frmSNOW") == 20; }));
    const Region shape = treeShape();
    const Window root = DefaultRootWindow(dpy());
    const auto hidden = [&] { return !isMapped("frmTree") && !isMapped("frmSNOW"); };
    const auto back = [&] { return isMapped("frmTree") && treeShape() == shape && mappedCount("frmSNOW") == 20; };
    const auto cover = [&] { return XCreateSimpleWindow(dpy(), root, 0, 0, 1280, 800, 0, 0, 0x202020); };
    // Runs `act` inside a server grab at a moment when no client hears the root's
    // substructure; false when no such moment came.
    const auto whileDeaf = [&](const std::function<void()>& act) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            XGrabServer(dpy());
            XWindowAttributes a{};
            const bool deaf = XGetWindowAttributes(dpy(), root, &a) && !(a.all_event_masks & SubstructureNotifyMask);
            if (deaf) act();
            XUngrabServer(dpy());
            XSync(dpy(), False);
            if (deaf) return true;
        }
        return false;
    };
    struct Case {
        const char* what;
        bool madeBefore;
    };
    for (const Case& c : {Case{"made and mapped while deaf", false}, Case{"made before, mapped while deaf", true}}) {
        Window w = c.madeBefore ? cover() : 0;
        XSync(dpy(), False);
        if (c.madeBefore) {
            ASSERT_TRUE(WaitForFlakeSteps(name_));  // its making was heard
        }
        ASSERT_TRUE(whileDeaf([&] {
            if (!w) w = cover();
            XMapWindow(dpy(), w);
        })) << c.what
            << ": the watch was never deaf";
        EXPECT_TRUE(WaitUntil(hidden)) << c.what << ": the scene stayed over the full-screen window";
        XDestroyWindow(dpy(), w);
        XSync(dpy(), False);
        ASSERT_TRUE(WaitUntil(back)) << c.what << ": the scene did not come back";
    }
}

// --- 8-bit displays -------------------------------------------------------------------

TEST_F(DesktopOnX11, APseudoColorDisplayShowsThePicturesInTheirColours) {
    open("1280x800x8", 0);
    ASSERT_EQ(DefaultVisual(dpy(), DefaultScreen(dpy()))->c_class, PseudoColor);
    start("1224");
    const int treeX = 1280 - kTreeW - 180, treeY = 800 - kTreeH;
    const Region tree = PictureRegion(kSnowyTree, treeX, treeY);
    ASSERT_TRUE(WaitUntil([&] { return treeShape() == tree; })) << Describe(treeShape());
    openToolbox();
    const Rect b = tree.bounds();
    const Surface shot = grab(b);
    EXPECT_EQ(PixelsNotOfScaledPicture(shot, {b.left, b.top}, tree, kSnowyTree, {treeX, treeY}, 1), 0);
    SaveShot(grab({treeX - kBoxW - 20, treeY - kBoxH - 20, 1280, 800}), "x11-pseudocolor");
}

// --- compositing desktops ---------------------------------------------------------------

// With a compositing manager each canvas window is only as large as its shape's
// bounding box, on a 32-bit visual, and takes presses only inside its pictures.
TEST_F(DesktopOnX11, UnderACompositingManagerCanvasesAreTheirShapesBoundingBoxesOnA32BitVisual) {
    open("1280x800x24", 0);
    // We stand in for the compositing manager: the program asks who owns the selection.
    const Window manager = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy(), XInternAtom(dpy(), "_NET_WM_CM_S0", False), manager, CurrentTime);
    XSync(dpy(), False);
    start("1224");
    const int treeX = 1280 - kTreeW - 180, treeY = 800 - kTreeH;
    const Region tree = PictureRegion(kSnowyTree, treeX, treeY);
    ASSERT_TRUE(WaitUntil([&] { return treeShape() == tree; })) << Describe(treeShape());
    const auto compact = [&](const TopWindow& w) {
        const Rect b = ScreenShape(w).bounds();
        return w.x == b.left && w.y == b.top && w.width == b.width() && w.height == b.height();
    };
    const TopWindow t = window("frmTree");
    EXPECT_TRUE(compact(t)) << "frmTree " << t.width << "x" << t.height << "+" << t.x << "+" << t.y;
    EXPECT_EQ(t.depth, 32);
    EXPECT_TRUE(ScreenInputShape(dpy(), t) == tree) << Describe(ScreenInputShape(dpy(), t));

    // Presses beside the pictures reach the window below.
    const Rect belowRect{treeX - 40, treeY - 40, treeX + kTreeW + 40, 800};
    const Window below = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), belowRect.left, belowRect.top,
                                             belowRect.width(), belowRect.height(), 0, 0, 0xFFFFFF);
    XSelectInput(dpy(), below, ButtonPressMask);
    XMapWindow(dpy(), below);
    XSync(dpy(), False);
    ASSERT_TRUE(WaitUntil([&] { return StandsAbove(dpy(), "frmTree", below); })) << "the tree stayed under it";
    const auto beside = PointOutside(dpy(), tree.bounds(), tree);
    ASSERT_TRUE(beside);
    ASSERT_TRUE(clickAt(*beside, 1));
    XEvent e;
    EXPECT_TRUE(WaitUntil([&] { return XCheckWindowEvent(dpy(), below, ButtonPressMask, &e) == True; }))
        << "a press beside the tree did not reach the window below";
    XDestroyWindow(dpy(), below);
    XSync(dpy(), False);

    // The toolbox too; the scene's pixels are the pictures'.
    openToolbox();
    const TopWindow box = window("frmBOX");
    EXPECT_TRUE(compact(box)) << "frmBOX " << box.width << "x" << box.height << "+" << box.x << "+" << box.y;
    EXPECT_EQ(box.depth, 32);
    EXPECT_EQ(PixelsNotOfScaledPicture(grab(tree.bounds()), {tree.bounds().left, tree.bounds().top}, tree, kSnowyTree,
                                       {treeX, treeY}, 1),
              0);
    // Lifted and glided back, the window follows the scene.
    ASSERT_TRUE(openTreeMenu("mpop2"));
    ASSERT_TRUE(keys({"Up", "Return"}));
    ASSERT_TRUE(waitUnmapped("frmBOX"));
    const auto from = PointAwayFromFlakes(dpy(), treeShape());
    ASSERT_TRUE(from);
    ASSERT_TRUE(drag(*from, {from->x - 100, from->y - 200}));
    const Region landed = PictureRegion(kSnowyTree, treeX - 100, treeY);
    EXPECT_TRUE(WaitUntil([&] { return treeShape() == landed && compact(window("frmTree")); }))
        << Describe(treeShape());
}

// --- Wayland ----------------------------------------------------------------------------

bool Installed(const std::string& program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        if (access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

constexpr std::uint32_t kWallpaper = 0x3366AA;

// sway's headless backend with XWayland, run as an ordinary user (sway refuses root):
// the program runs on XWayland, grim takes the output's picture.
class WaylandDesktop : public DesktopOnX11 {
protected:
    void SetUp() override {
        for (const char* tool : {"sway", "Xwayland", "grim", "xhost", "setpriv"}) {
            if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed (make deps)";
        }
        constexpr uid_t kNobody = 65534;
        runtime_ = dir_.path() + "/wayland";
        fs::create_directories(runtime_);
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
        ASSERT_EQ(chown(runtime_.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod(runtime_.c_str(), 0700), 0);
        const std::string config = dir_.path() + "/sway.conf";
        std::ofstream(config)
            << "output HEADLESS-1 resolution 1280x800 position 0 0 bg #3366aa solid_color\n"
               "xwayland enable\n"
               // Root may use this XWayland too; then say where it is.
               "exec sh -c 'xhost +si:localuser:root && echo $DISPLAY > $XDG_RUNTIME_DIR/x-display'\n";
        ASSERT_EQ(chmod(config.c_str(), 0644), 0);
        asNobody_ = {"setpriv",
                     "--reuid=65534",
                     "--regid=65534",
                     "--clear-groups",
                     "--pdeathsig",
                     "TERM",
                     "env",
                     "-i",
                     "PATH=/usr/bin:/bin",
                     "XDG_RUNTIME_DIR=" + runtime_,
                     "HOME=" + runtime_};
        std::vector<std::string> sway = asNobody_;
        sway.insert(sway.end(), {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "sway",
                                 "-c", config});
        compositor_ = std::make_unique<Child>(sway, std::vector<std::string>{}, dir_.path() + "/sway.log");
        std::string xDisplay;
        ASSERT_TRUE(WaitUntil(
            [&] {
                xDisplay = ReadFile(runtime_ + "/x-display");
                while (!xDisplay.empty() && std::isspace(static_cast<unsigned char>(xDisplay.back())))
                    xDisplay.pop_back();
                return !xDisplay.empty();
            },
            30000))
            << "XWayland did not come up; sway's log: " << ReadFile(dir_.path() + "/sway.log");
        for (const auto& entry : fs::directory_iterator(runtime_)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind("wayland-", 0) == 0 && file.find('.') == std::string::npos) socket_ = file;
        }
        ASSERT_FALSE(socket_.empty()) << "no Wayland socket in " << runtime_;
        name_ = xDisplay;
        dpy_ = XOpenDisplay(name_.c_str());
        ASSERT_NE(dpy_, nullptr) << "cannot connect to XWayland on " << name_;
        IgnoreXErrors();
        ProgramOnX11::SetUp();
    }
    void TearDown() override {
        program_.reset();
        if (dpy_) XCloseDisplay(dpy_);
        dpy_ = nullptr;
        compositor_.reset();
    }

    // What the program shows: the shapes of its mapped windows (the flakes a little larger:
    // they may step while the output is taken).
    Region sceneRegion() const {
        Region scene;
        for (const TopWindow& w : ListTopWindows(dpy(), true)) {
            if (w.cls != "Pinewick" || !w.mapped) continue;
            if (w.name == "frmSNOW")
                scene.unite(Region::fromRect({w.x - 2, w.y - 2, w.x + w.width + 2, w.y + w.height + 2}));
            else
                scene.unite(ScreenShape(w));
        }
        return scene;
    }
    // The output as grim sees it, and what the program showed meanwhile.
    Surface output(const std::string& name, Region* scene) const {
        const std::string file = runtime_ + "/output.png";
        std::vector<std::string> grim = asNobody_;
        grim.insert(grim.end(), {"WAYLAND_DISPLAY=" + socket_, "grim", file});
        Surface shot;
        *scene = sceneRegion();
        EXPECT_TRUE(WaitUntil([&] {
            Child take(grim, {}, dir_.path() + "/grim.log");
            if (take.wait(30000) != std::optional<int>(0)) return false;
            shot = ReadImageFile(file);
            return shot.width() == 1280 && shot.height() == 800;
        })) << ReadFile(dir_.path() + "/grim.log");
        scene->unite(sceneRegion());
        SaveShot(shot, name);
        return shot;
    }
    // The first output that shows `picture` at `at` within `region`: the compositor has
    // shown the program's latest frame, and what that frame holds is what it left.
    Surface outputShowing(const std::string& name, Region* scene, const Region& region, int picture, Point at) const {
        Surface shot;
        EXPECT_TRUE(WaitUntil([&] {
            shot = output(name, scene);
            return PixelsNotOfScaledPicture(shot, {0, 0}, region, picture, at, 1) == 0;
        })) << name
            << ": the output never showed the scene's new frame";
        return shot;
    }
    // Pixels of the output outside what the program showed that are not the wallpaper.
    static int StrayPixels(const Surface& shot, const Region& scene) {
        int stray = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) stray += !scene.contains(x, y) && shot.pixel(x, y) != kWallpaper;
        }
        return stray;
    }

    std::string runtime_, socket_;
    std::vector<std::string> asNobody_;
    std::unique_ptr<Child> compositor_;
};

TEST_F(WaylandDesktop, TheWallpaperShowsEverywhereOutsideTheSceneAndTheMenus) {
    start("1224");

    // Still: the toolbox open (no flakes, lights unlit) and the tree's menu open over it.
    openToolbox();
    ASSERT_TRUE(openTreeMenu("mpop2"));
    Region scene;
    const Surface shot = output("wayland-output", &scene);
    EXPECT_EQ(StrayPixels(shot, scene), 0) << "pixels outside the scene and the menus that are not the wallpaper";

    // The tree's pixels, where the menu does not cover them.
    const int treeX = 1280 - kTreeW - 180, treeY = 800 - kTreeH;
    const TopWindow menu = window("mpop2");
    const Rect menuRect{menu.x, menu.y, menu.x + menu.width, menu.y + menu.height};
    int differing = 0;
    const Region tree = PictureRegion(kSnowyTree, treeX, treeY);
    for (const Rect& r : tree.rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                const bool covered =
                    x >= menuRect.left && x < menuRect.right && y >= menuRect.top && y < menuRect.bottom;
                differing += !covered && shot.pixel(x, y) != PicturePixel(kSnowyTree, x - treeX, y - treeY);
            }
        }
    }
    EXPECT_EQ(differing, 0) << "the tree's pixels on the output";

    // An X program asks sway (its window manager here) for full screen: the scene steps
    // aside until the window goes.
    ASSERT_TRUE(keys({"Escape"}));
    ASSERT_TRUE(waitUnmapped("mpop2"));
    const Window root = DefaultRootWindow(dpy());
    const Window player = XCreateSimpleWindow(dpy(), root, 100, 100, 320, 240, 0, 0, 0x000000);
    XMapWindow(dpy(), player);
    XSync(dpy(), False);
    ASSERT_TRUE(WaitUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy(), player, &a) && a.map_state == IsViewable;
    }));
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = player;
    request.xclient.message_type = XInternAtom(dpy(), "_NET_WM_STATE", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1;  // add
    request.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy(), "_NET_WM_STATE_FULLSCREEN", False));
    request.xclient.data.l[3] = 1;  // from an application
    XSendEvent(dpy(), root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(dpy(), False);
    EXPECT_TRUE(WaitUntil([&] { return !isMapped("frmTree") && !isMapped("frmBOX"); }))
        << "the scene stayed over a full-screen window";
    XDestroyWindow(dpy(), player);
    XSync(dpy(), False);
    EXPECT_TRUE(WaitUntil([&] { return isMapped("frmTree") && isMapped("frmBOX"); })) << "the scene did not come back";
}

// An ornament hung on the tree, then tidied away: the tree's window shrinks back
// (to a smaller box, or within the same one) and the output keeps no trace of it.
TEST_F(WaylandDesktop, AnOrnamentTidiedAwayFromTheTreeLeavesNoTrace) {
    start("1224");
    const int treeX = 1280 - kTreeW - 180, treeY = 800 - kTreeH;
    openToolbox();
    const Point boxAt{treeX - kBoxW, treeY - kBoxH};
    const Region panel = PictureRegion(kToolbox, boxAt.x, boxAt.y);
    const Region bare = treeShape();
    const Rect tip = bare.rects().front();
    const int middle = (bare.bounds().top + bare.bounds().bottom) / 2;
    Point edge{};
    for (const Rect& r : bare.rects()) {
        if (r.top <= middle && middle < r.bottom && edge.x == 0) edge = {r.left + 1, middle};
    }
    struct Case {
        const char* where;
        Point drop;
        std::function<bool(const Region&)> hung;
    };
    const std::vector<Case> cases = {
        {"on the tip, sticking out above the tree",
         {(tip.left + tip.right) / 2, tip.top},
         [&](const Region& shape) { return shape.bounds().top < bare.bounds().top; }},
        {"at the left end of the middle row, within the tree's box", edge,
         [&](const Region& shape) { return shape != bare && shape.bounds() == bare.bounds(); }},
    };
    for (const Case& c : cases) {
        // NOTE(x11): XWayland's root window has no pixels of its own; the output has them.
        Region shown;
        const Surface screen = output("wayland-toolbox", &shown);
        std::optional<Point> ornament;
        for (const Rect& r : panel.rects()) {
            for (int y = r.top + 1; y < r.bottom - 1 && !ornament; ++y) {
                for (int x = r.left + 1; x < r.right - 1 && !ornament; ++x) {
                    bool solid = true;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            solid = solid && screen.pixel(x + dx, y + dy) !=
                                                 PicturePixel(kToolbox, x + dx - boxAt.x, y + dy - boxAt.y);
                        }
                    }
                    if (solid) ornament = Point{x, y};
                }
            }
        }
        ASSERT_TRUE(ornament) << c.where << ": no ornament seen in the toolbox";
        ASSERT_TRUE(drag(*ornament, c.drop, "frmDummy"));
        ASSERT_TRUE(WaitUntil([&] { return c.hung(treeShape()); })) << c.where << ": " << Describe(treeShape());

        ASSERT_TRUE(openTreeMenu("mpop2"));
        const auto tidy = menuItem("mpop2", "かたづける");
        ASSERT_TRUE(tidy);
        ASSERT_TRUE(clickAt({tidy->centreX(), tidy->centreY()}, 1));
        ASSERT_TRUE(waitMapped("MsgBox"));
        ASSERT_TRUE(keys({"Return"}));  // Yes
        ASSERT_TRUE(waitUnmapped("MsgBox"));
        ASSERT_TRUE(WaitUntil([&] { return treeShape() == bare; })) << c.where << ": " << Describe(treeShape());
        Region scene;
        const Surface shot = outputShowing("wayland-tidied", &scene, bare, kSnowyTree, {treeX, treeY});
        EXPECT_EQ(StrayPixels(shot, scene), 0) << c.where << ": pixels left where the ornament hung";
    }
}

// Dragged and glided back, the scene leaves nothing behind on the output, and presses
// beside its pictures reach the X window below.
TEST_F(WaylandDesktop, TheMovedSceneLeavesNothingBehindAndPressesBesideItReachTheWindowBelow) {
    start("1224");
    const int treeX = 1280 - kTreeW - 180, treeY = 800 - kTreeH;
    // The middle button pauses the animation: the flakes stand still for the pictures.
    const auto middle = PointAwayFromFlakes(dpy(), treeShape());
    ASSERT_TRUE(middle);
    ASSERT_TRUE(clickAt(*middle, 2));
    const auto from = PointAwayFromFlakes(dpy(), treeShape());
    ASSERT_TRUE(from);
    ASSERT_TRUE(drag(*from, {from->x - 300, from->y - 300}));
    const Region landed = PictureRegion(kSnowyTree, treeX - 300, treeY);
    ASSERT_TRUE(WaitUntil([&] { return treeShape() == landed; })) << Describe(treeShape());
    Region scene;
    const Surface shot = outputShowing("wayland-moved", &scene, landed, kSnowyTree, {treeX - 300, treeY});
    EXPECT_EQ(StrayPixels(shot, scene), 0) << "pixels left where the scene was, or around it";

    const Rect belowRect{treeX - 340, treeY - 40, treeX - 300 + kTreeW + 40, 800};
    const Window below = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), belowRect.left, belowRect.top,
                                             belowRect.width(), belowRect.height(), 0, 0, 0xFFFFFF);
    XSelectInput(dpy(), below, ButtonPressMask);
    XMapWindow(dpy(), below);
    XSync(dpy(), False);
    ASSERT_TRUE(WaitUntil([&] {
        int tree = -1, other = -1;
        for (const TopWindow& w : ListTopWindows(dpy(), false)) {
            if (w.name == "frmTree") tree = w.stackIndex;
            if (w.id == below && w.mapped) other = w.stackIndex;
        }
        return other >= 0 && tree > other;
    })) << "the tree did not come above the new window";
    const auto beside = PointOutside(dpy(), landed.bounds(), landed);
    ASSERT_TRUE(beside);
    ASSERT_TRUE(clickAt(*beside, 1));
    XEvent e;
    EXPECT_TRUE(WaitUntil([&] { return XCheckWindowEvent(dpy(), below, ButtonPressMask, &e) == True; }))
        << "a press beside the tree did not reach the window below";
}

}  // namespace
}  // namespace pw::e2e
