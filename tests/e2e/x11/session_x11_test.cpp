// The real program's life with the desktop around it: killed in the middle of a save,
// ended by the session (signals, the close request, --quit, the display going away),
// started a second time on the same settings, and how it names its windows.
// GoogleTest and our headers first: Xlib's macros (Complex, None, Bool) would break them.
#include <gtest/gtest.h>

#include "platform/os/posix/Autostart.h"
#include "runtime/Ini.h"
#include "runtime/Platform.h"
#include "tests/e2e/x11/E2eSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace pw::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kSlots = 32;

long WindowPid(Display* dpy, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1) {
        // Xlib hands out format 32 data as an array of long, even where long has 64 bits, so
        // reading it as a 32-bit type would be wrong in general. Without a matching property the
        // result stays 0, which no client process has.
        pid = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return pid;
}

std::string Property(Display* dpy, Window w, const char* name, const char* type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    // The length is counted in 32-bit units, so up to 16384 bytes are read. A missing property, or
    // one of another type, gives an empty string; the type is therefore checked along with the
    // text.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 4096, False, XInternAtom(dpy, type, False),
                           &actual, &format, &count, &after, &data) == Success &&
        data && format == 8) {
        out.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return out;
}

// A final newline adds no empty line and an empty text gives no lines, so a size of 1 means the
// program said exactly one thing.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class SessionOnX11 : public ProgramOnX11 {
protected:
    // Starts Pinewick from its own folder and waits until start-up has shown the tree.
    void start() {
        fs::remove(logPath());
        program_ = launch({"1224"}, logPath());
        waitUntilUp([&] { return cameUp(true); });
    }

    // Opens "オプション" and returns its item `caption` once shown.
    std::optional<MenuItemInfo> optionsItem(const std::string& caption) const {
        if (!openTreeMenu("mpop")) return std::nullopt;
        const auto options = menuItem("mpop", "オプション");
        if (!options || !xdo({"mousemove", std::to_string(options->centreX()), std::to_string(options->centreY())}) ||
            !WaitUntil([&] { return isMapped("mpop.1"); })) {
            return std::nullopt;
        }
        return menuItem("mpop.1", caption);
    }
    // "飾り付け" is the tree menu's first item.
    void openToolbox() const {
        ASSERT_TRUE(openTreeMenu("mpop"));
        ASSERT_TRUE(keys({"Down", "Return"}));
        ASSERT_TRUE(WaitUntil([&] { return isMapped("frmBOX") && !isMapped("mpop"); }));
    }
    // Drags the tree `dx` pixels sideways and waits until it rests on the bottom edge again.
    void moveTree(int dx) const {
        const auto from = PointAwayFromFlakes(dpy(), treeShape());
        ASSERT_TRUE(from);
        std::vector<std::string> args{
            "mousemove", std::to_string(from->x), std::to_string(from->y), "mousedown", "1", "sleep", "0.4"};
        for (int k = 1; k <= 10; ++k) {
            args.insert(args.end(), {"mousemove", std::to_string(from->x + dx * k / 10),
                                     std::to_string(from->y - 60 * k / 10), "sleep", "0.03"});
        }
        args.insert(args.end(), {"sleep", "0.2", "mouseup", "1"});
        ASSERT_TRUE(xdo(args));
        ASSERT_TRUE(WaitUntil([&] {
            return ScreenShape(window("frmTree")) == PictureRegion(28, kTreeX + dx, kTreeY) && window("frmTree").x == 0;
        })) << "the tree did not come to rest where it was let go";
    }
    std::vector<std::string> tempFiles(const std::string& folder = "") const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder.empty() ? dir_.path() : folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp-") != std::string::npos) out.push_back(name);
        }
        return out;
    }
};

// A settings file whose ornaments have no picture keys: closing the toolbox writes one
// into every slot, so a file with some of them and not others is a mixed save. The
// ballast makes each save take long enough to be killed in the middle.
std::string OldSettings() {
    std::string text = "[ItemTree]\nTYPE=Tree\nX=" + std::to_string(kTreeX * 15) +
                       "\nY=" + std::to_string(kTreeY * 15) + "\nFREE=OFF\n";
    for (int slot = 1; slot <= kSlots; ++slot) {
        text += "[Item" + std::to_string(slot) + "]\nINBOX=True\nX=" + std::to_string(40 + slot) +
                "\nY=" + std::to_string(30 + slot) + "\n";
    }
    text += "[Ballast]\n";
    const std::string filler(100, 'b');
    for (int i = 0; i < 20000; ++i) text += "K" + std::to_string(i) + "=" + filler + "\n";
    return text;
}

TEST_F(SessionOnX11, AKillDuringAToolboxCloseLeavesTheOldOrTheNewFileAndTheNextStartIsClean) {
    const std::string old = OldSettings();
    int olds = 0, news = 0;
    constexpr int kTrials = 10;
    constexpr int kFirstKillMs = 4, kKillStepMs = 7;
    for (int trial = 0; trial <= kTrials; ++trial) {
        {
            std::ofstream out(iniPath(), std::ios::binary | std::ios::trunc);
            out << old;
        }
        start();
        // The start before it removed what the killed save left.
        EXPECT_EQ(tempFiles(), std::vector<std::string>{}) << "trial " << trial;
        if (trial == kTrials) break;
        openToolbox();
        ASSERT_TRUE(openTreeMenu("mpop2"));
        ASSERT_TRUE(keys({"Up"}));  // "道具箱を閉じる", the last item
        // Kills spread over the close: from before the key reaches the program (xdotool
        // takes a while to start) to after the save.
        Child press({"xdotool", "key", "Return"}, {"DISPLAY=" + displayName()}, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(kFirstKillMs + kKillStepMs * trial));
        program_->kill();
        press.wait(10000);

        const std::string now = ReadFile(iniPath());
        if (now == old) {
            ++olds;
            continue;
        }
        ++news;
        EXPECT_EQ(setting("ItemTree", "INBOX"), "False") << "trial " << trial;
        for (int slot = 1; slot <= kSlots; ++slot) {
            const std::string section = "Item" + std::to_string(slot);
            EXPECT_FALSE(setting(section, "Type").empty()) << "a mixed file in trial " << trial << ": " << section;
            EXPECT_EQ(setting(section, "X"), std::to_string(40 + slot)) << "trial " << trial;
            EXPECT_EQ(setting(section, "Y"), std::to_string(30 + slot)) << "trial " << trial;
        }
        EXPECT_EQ(setting("Ballast", "K19999"), std::string(100, 'b')) << "trial " << trial;
    }
    std::printf("kills during a toolbox close: %d found the old file, %d the new one\n", olds, news);
}

TEST_F(SessionOnX11, SigtermWithTheToolboxOpenSavesTheDecorationAndThePlace) {
    start();
    moveTree(-150);
    openToolbox();
    ::kill(program_->pid(), SIGTERM);
    // The exit status comes first: once the process has ended, the file can no longer change under
    // the checks. No settings file existed before this run, so every value read below was written
    // by it.
    EXPECT_EQ(program_->wait(15000), std::optional<int>(0));
    // (1055 - 150) * 15 = 13575 twips.
    EXPECT_EQ(setting("ItemTree", "X"), std::to_string((kTreeX - 150) * 15));
    EXPECT_EQ(setting("ItemTree", "Y"), std::to_string(kTreeY * 15));
    EXPECT_EQ(setting("ItemTree", "TYPE"), "Tree");
    EXPECT_EQ(setting("ItemTree", "INBOX"), "False");  // written by the decoration's save
    for (int slot = 1; slot <= kSlots; ++slot) {
        const std::string section = "Item" + std::to_string(slot);
        EXPECT_EQ(setting(section, "INBOX"), "True") << section;
        EXPECT_FALSE(setting(section, "Type").empty()) << section;
    }
}

// Every way the session ends the program saves the place the user gave the tree.
TEST_F(SessionOnX11, SigintSighupAndTheCloseRequestEachSaveThePlace) {
    struct Ending {
        const char* name;
        int signal;  // 0: WM_DELETE_WINDOW to the tree
    };
    const Ending endings[] = {{"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"WM_DELETE_WINDOW", 0}};
    // Each ending moves the tree by a different amount, -60, -120 and -180, so the place saved by
    // the one before cannot pass for this one's.
    int dx = -60;
    for (const Ending& ending : endings) {
        // Without the file the tree starts at kTreeX again, which moveTree counts on.
        fs::remove(iniPath());
        start();
        moveTree(dx);
        // No signal has the number 0, so it is free to stand for the close request.
        if (ending.signal) {
            ::kill(program_->pid(), ending.signal);
        } else {
            SendDeleteWindow(dpy(), window("frmTree").id);
        }
        EXPECT_EQ(program_->wait(15000), std::optional<int>(0)) << ending.name;
        EXPECT_EQ(setting("ItemTree", "X"), std::to_string((kTreeX + dx) * 15)) << ending.name;
        EXPECT_EQ(setting("ItemTree", "FREE"), "OFF") << ending.name;
        dx -= 60;
    }
}

TEST_F(SessionOnX11, ASecondStartOnTheSameSettingsRaisesTheFirstCopysTreeAndEnds) {
    start();
    const pid_t first = program_->pid();
    // A window the program does not restack itself over (override-redirect, as a menu).
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x336699;
    const Window cover =
        XCreateWindow(dpy(), DefaultRootWindow(dpy()), kTreeX - 20, kTreeY - 20, kTreeW + 40, kTreeH + 20, 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(dpy(), cover);
    XSync(dpy(), False);
    const auto treeAboveCover = [&] { return StandsAbove(dpy(), "frmTree", cover); };
    // Passes of the program's loop after the cover came, and past its look at the
    // stacking order, once a second.
    ASSERT_TRUE(WaitForFlakeSteps(displayName(), 15));
    ASSERT_FALSE(treeAboveCover()) << "the tree rose over the cover by itself";

    const std::string secondLog = dir_.path() + "/second.log";
    auto second = launch({"1224"}, secondLog);
    EXPECT_EQ(second->wait(15000), std::optional<int>(0));
    const std::vector<std::string> said = Lines(ReadFile(secondLog));
    ASSERT_EQ(said.size(), 1u) << ReadFile(secondLog);
    EXPECT_NE(said[0].find("another copy (process " + std::to_string(first) + ")"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(iniPath()), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("brought up"), std::string::npos) << said[0];
    EXPECT_TRUE(WaitUntil(treeAboveCover, 5000)) << "the first copy's tree was not raised";
    EXPECT_TRUE(program_->running());
    EXPECT_EQ(WindowsNamed(dpy(), "frmTree", false).size(), 1u);
    XDestroyWindow(dpy(), cover);
    XSync(dpy(), False);
}

TEST_F(SessionOnX11, QuitEndsTheRunningCopyWithItsSceneSavedAndSaysWhenNoneRuns) {
    start();
    moveTree(-90);
    const std::string quitLog = dir_.path() + "/quit.log";
    auto quit = launch({"--quit"}, quitLog);
    EXPECT_EQ(quit->wait(15000), std::optional<int>(0)) << ReadFile(quitLog);
    // --quit returns once the copy has gone: its save is on the disk by then.
    EXPECT_FALSE(program_->running());
    EXPECT_EQ(program_->wait(5000), std::optional<int>(0));
    EXPECT_EQ(setting("ItemTree", "X"), std::to_string((kTreeX - 90) * 15));
    EXPECT_EQ(setting("ItemTree", "TYPE"), "Tree");

    // The log is cleared between the two runs, so the single line counted below belongs to the
    // second one. Exit status 0 means a copy was ended, 1 that there was none to end.
    fs::remove(quitLog);
    quit = launch({"--quit"}, quitLog);
    EXPECT_EQ(quit->wait(15000), std::optional<int>(1));
    const std::vector<std::string> said = Lines(ReadFile(quitLog));
    ASSERT_EQ(said.size(), 1u) << ReadFile(quitLog);
    EXPECT_NE(said[0].find("no copy"), std::string::npos) << said[0];
}

TEST_F(SessionOnX11, WindowsHaveHumanTitlesTheFormNameAsClassAndTheProcessId) {
    start();
    openToolbox();
    // The title is checked in both _NET_WM_NAME and the older WM_NAME, as desktop tools may read
    // either one.
    EXPECT_EQ(Property(dpy(), window("frmTree").id, "_NET_WM_NAME", "UTF8_STRING"), "Pinewick");
    EXPECT_EQ(Property(dpy(), window("frmBOX").id, "_NET_WM_NAME", "UTF8_STRING"), "Pinewick \u2014 toolbox");
    EXPECT_EQ(Property(dpy(), window("frmTree").id, "WM_NAME", "UTF8_STRING"), "Pinewick");
    EXPECT_EQ(Property(dpy(), window("frmBOX").id, "WM_NAME", "UTF8_STRING"), "Pinewick \u2014 toolbox");
    int ours = 0;
    for (const TopWindow& w : ListTopWindows(dpy(), false)) {
        // The display may hold windows of other programs, so only those with our class are counted
        // and compared.
        if (w.cls != "Pinewick") continue;
        ++ours;
        EXPECT_EQ(WindowPid(dpy(), w.id), program_->pid()) << w.name;
    }
    EXPECT_GE(ours, 4 + 20);  // the tree, the toolbox, the backdrop, the hidden menu owner, the flakes
}

TEST_F(SessionOnX11, StartAtLoginWritesAndRemovesTheAutostartEntryAndItsCheckMarkShowsWhatIsThere) {
    const std::string entry = dir_.path() + "/config/autostart/pinewick.desktop";
    start();
    const auto toggle = [&](bool expectChecked) {
        const auto item = optionsItem("ログイン時に起動");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->checked, expectChecked);
        ASSERT_TRUE(xdo({"mousemove", std::to_string(item->centreX()), std::to_string(item->centreY()), "click", "1"}));
        ASSERT_TRUE(WaitUntil([&] { return !isMapped("mpop"); }));
    };
    toggle(false);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(entry); }));
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("\nExec=" + dir_.path() + "/pinewick\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTryExec=" + dir_.path() + "/pinewick\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
    EXPECT_EQ(tempFiles(dir_.path() + "/config/autostart"), std::vector<std::string>{});
    // The entry is the desktop's: it outlives the program, and a new start shows it checked.
    program_->kill();
    start();
    toggle(true);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(entry); }));

    // The desktop's own switch turns it off: the check mark follows what the file says.
    {
        std::ofstream out(entry);
        out << "[Desktop Entry]\nType=Application\nExec=" << dir_.path() << "/pinewick\nHidden=true\n";
    }
    const auto item = optionsItem("ログイン時に起動");
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->checked);
    ASSERT_TRUE(keys({"Escape", "Escape"}));
}

TEST(AutostartEntry, ExecIsQuotedAsDesktopEntriesAskAndOnlyOurEnabledEntriesCountAsOn) {
    struct Quote {
        const char* program;
        const char* exec;
        const char* tryExec;  // a plain string value: only the backslash is escaped
    };
    const Quote quotes[] = {
        {"/usr/games/pinewick", "/usr/games/pinewick", "/usr/games/pinewick"},
        {"/home/a b/pinewick", R"("/home/a b/pinewick")", "/home/a b/pinewick"},
        {"/opt/100%/pinewick", "/opt/100%%/pinewick", "/opt/100%/pinewick"},
        {"/x/\"q\"/pinewick", R"("/x/\\"q\\"/pinewick")", "/x/\"q\"/pinewick"},
        {"/x/$HOME`/pinewick", R"("/x/\\$HOME\\`/pinewick")", "/x/$HOME`/pinewick"},
        {"/x/back\\slash/pinewick", R"("/x/back\\\\slash/pinewick")", R"(/x/back\\slash/pinewick)"},
    };
    for (const Quote& q : quotes) {
        EXPECT_EQ(posix::AutostartExec(q.program).value_or("(none)"), q.exec) << q.program;
        // What we write reads back as ours and on, whatever the path holds.
        const auto entry = posix::AutostartEntry(q.program);
        ASSERT_TRUE(entry);
        EXPECT_NE(entry->find(std::string("\nTryExec=") + q.tryExec + "\n"), std::string::npos) << *entry;
        const posix::AutostartState state = posix::ReadAutostartEntry(*entry);
        EXPECT_TRUE(state.ours && state.enabled) << *entry;
    }
    EXPECT_FALSE(posix::AutostartExec("/x/new\nline/pinewick"));

    struct Case {
        const char* text;
        bool ours, enabled;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/pinewick\n", true, true},
        {"[Desktop Entry]\nType=Application\nExec=pinewick --settings x.ini\n", true, true},
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/pinewick\nHidden=true\n", true, false},
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/pinewick\nX-GNOME-Autostart-enabled=false\n", true, false},
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/pinewick\nHidden=false\n", true, true},
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/xeyes\n", false, false},
        {"[Desktop Entry]\nType=Link\nExec=/usr/bin/pinewick\n", false, false},
        {"[Other]\nType=Application\nExec=/usr/bin/pinewick\n", false, false},
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/pinewick\n[Desktop Action x]\nHidden=true\n", true, true},
        {"", false, false},
    };
    for (const Case& c : cases) {
        const posix::AutostartState state = posix::ReadAutostartEntry(c.text);
        EXPECT_EQ(state.ours, c.ours) << c.text;
        EXPECT_EQ(state.enabled, c.enabled) << c.text;
    }

    // Another program's entry under our name is neither reported as ours nor replaced.
    TempDir dir;
    const std::string path = dir.path() + "/autostart/pinewick.desktop";
    EXPECT_EQ(posix::AutostartEntryPath(dir.path().c_str(), "/home/h"), path);
    EXPECT_EQ(posix::AutostartEntryPath("relative", "/home/h"), "/home/h/.config/autostart/pinewick.desktop");
    EXPECT_FALSE(posix::AutostartEntryPath(nullptr, nullptr));
    EXPECT_TRUE(posix::SetAutostart(path, true, "/usr/games/pinewick"));
    EXPECT_TRUE(posix::AutostartIsOn(path));
    EXPECT_TRUE(posix::SetAutostart(path, false, "/usr/games/pinewick"));
    EXPECT_FALSE(fs::exists(path));
    {
        std::ofstream out(path);
        out << "[Desktop Entry]\nType=Application\nExec=/usr/bin/xeyes\n";
    }
    EXPECT_FALSE(posix::AutostartIsOn(path));
    EXPECT_FALSE(posix::SetAutostart(path, true, "/usr/games/pinewick"));
    EXPECT_FALSE(posix::SetAutostart(path, false, "/usr/games/pinewick"));
    EXPECT_EQ(ReadFile(path), "[Desktop Entry]\nType=Application\nExec=/usr/bin/xeyes\n");
}

// Text ink: near black and grey (the default button's accent border is not).
bool TextInk(std::uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return std::max({r, g, b}) < 0x70 && std::max({r, g, b}) - std::min({r, g, b}) < 0x20;
}

// The ink of `shot` within `area`, as its bounding box (empty: none).
Rect InkBounds(const Surface& shot, const Rect& area) {
    Rect ink{};
    for (int y = std::max(0, area.top); y < std::min(shot.height(), area.bottom); ++y) {
        for (int x = std::max(0, area.left); x < std::min(shot.width(), area.right); ++x) {
            if (TextInk(shot.pixel(x, y))) ink = BoundingUnion(ink, {x, y, x + 1, y + 1});
        }
    }
    return ink;
}

// The version dialog grows with its fonts as Xft.dpi does (set while the program
// runs): its version line stays whole on one line, "OK" inside its button, and the
// notice, whose box reaches past the dialog's bottom edge, drawn whole above that edge.
TEST_F(SessionOnX11, TheVersionDialogGrowsWithItsFontsAndShowsEveryLineWhole) {
    start();
    int versionWidth96 = 0;
    for (const int dpi : {96, 144, 192, 288}) {
        const std::string resources = dir_.path() + "/resources";
        std::ofstream(resources, std::ios::trunc) << "Xft.dpi: " << dpi << "\n";
        ASSERT_TRUE(RunOnDisplay(displayName(), {"xrdb", "-merge", resources}));
        const int k = (dpi + 48) / 96;
        // The scene takes the new scale first: then the dialog is made at the new dpi too.
        ASSERT_TRUE(WaitUntil([&] {
            return ScreenShape(window("frmTree")).bounds().height() == PictureRegion(28, 0, 0).bounds().height() * k;
        })) << dpi
            << " dpi: the scene did not take its scale";
        ASSERT_TRUE(openTreeMenu("mpop")) << dpi;
        const auto about = menuItem("mpop", "バージョン情報");
        ASSERT_TRUE(about);
        ASSERT_TRUE(
            xdo({"mousemove", std::to_string(about->centreX()), std::to_string(about->centreY()), "click", "1"}));
        ASSERT_TRUE(WaitUntil([&] { return isMapped("frm_Version"); })) << dpi;
        const TopWindow dialog = window("frm_Version");
        // Twips to this dialog's pixels.
        const auto px = [dpi](int twips) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); };
        EXPECT_EQ(dialog.width, px(3945)) << dpi << " dpi";
        EXPECT_EQ(dialog.height, px(1125)) << dpi << " dpi";
        const Rect notice{px(780), px(930), px(780 + 2775), dialog.height};
        Surface shot;
        // Painted once the notice has ink.
        ASSERT_TRUE(WaitUntil([&] {
            shot = GrabScreen(dpy(), dialog.x, dialog.y, dialog.width, dialog.height);
            return !InkBounds(shot, notice).empty();
        })) << dpi
            << " dpi: no notice drawn";
        SaveShot(shot, "x11-version-dialog-" + std::to_string(dpi) + "dpi");
        const std::uint32_t face = shot.pixel(1, dialog.height - 1);
        int onTheEdge = 0;
        for (int x = notice.left; x < notice.right; ++x) onTheEdge += shot.pixel(x, dialog.height - 1) != face;
        EXPECT_EQ(onTheEdge, 0) << dpi << " dpi: the notice's ink runs into the dialog's edge";

        // "Version …": one line, as wide as its text is at this size (not cut at a wrap).
        const Rect versionBox{px(1515), px(525), px(1515 + 1515), px(525 + 285)};
        const Rect version = InkBounds(shot, versionBox);
        ASSERT_FALSE(version.empty()) << dpi << " dpi: no version line";
        if (dpi == 96) versionWidth96 = version.width();
        EXPECT_GE(version.width(), versionWidth96 * dpi / 96 * 85 / 100) << dpi << " dpi: the version line is cut";
        EXPECT_LE(version.height(), px(285)) << dpi << " dpi: the version line wrapped";

        // "OK" inside its button: no ink around it, some within.
        const Rect button{px(3075), px(120), px(3075 + 795), px(120 + 345)};
        const Rect around{button.left - px(90), 0, dialog.width, px(870)};
        const Rect ok = InkBounds(shot, around);
        ASSERT_FALSE(ok.empty()) << dpi << " dpi: no OK";
        EXPECT_EQ(Intersect(ok, button), ok) << dpi << " dpi: OK at " << ok.left << "," << ok.top << "-" << ok.right
                                             << "," << ok.bottom << " spills over its button " << button.left << ","
                                             << button.top << "-" << button.right << "," << button.bottom;
        ASSERT_TRUE(keys({"Return"}));
        ASSERT_TRUE(WaitUntil([&] { return !isMapped("frm_Version"); })) << dpi;
    }
}

TEST_F(SessionOnX11, LosingTheDisplayEndsWithAFailureAndOneLine) {
    start();
    display_->stop();
    EXPECT_EQ(program_->wait(15000), std::optional<int>(3));
    const std::vector<std::string> said = Lines(ReadFile(logPath()));
    ASSERT_EQ(said.size(), 1u) << ReadFile(logPath());
    EXPECT_NE(said[0].find("lost the connection to the X display " + displayName()), std::string::npos) << said[0];
}

// Another client may destroy one of the program's windows under it: the program's next
// requests on it fail, and it lets them go as before. Under the trace switch each one
// is told on stderr (what failed, on which resource); without it nothing is said.
TEST_F(SessionOnX11, AFailingRequestIsToldUnderTheTraceSwitchAndOtherwiseLetGo) {
    struct Case {
        const char* trace;
        bool told;
    };
    for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"", false}}) {
        SCOPED_TRACE(std::string("PINEWICK_X11_TRACE=") + c.trace);
        fs::remove(logPath());
        program_ = launch({"1224"}, logPath(), {std::string("PINEWICK_X11_TRACE=") + c.trace});
        waitUntilUp([&] { return cameUp(true); });
        Window flake = 0;
        ASSERT_TRUE(WaitUntil([&] {
            for (const TopWindow& f : WindowsNamed(dpy(), "frmSNOW", false)) {
                if (f.mapped) flake = f.id;
            }
            return flake != 0;
        }));
        XDestroyWindow(dpy(), flake);
        XSync(dpy(), False);
        // The other flakes' steps: the destroyed one was asked to move with them.
        ASSERT_TRUE(WaitForFlakeSteps(displayName(), 10));
        char resource[32];
        std::snprintf(resource, sizeof resource, "resource 0x%lx)", flake);
        const auto toldOf = [&] {
            for (const std::string& line : Lines(ReadFile(logPath()))) {
                if (line.rfind("pinewick: X error: BadWindow", 0) == 0 && line.find(resource) != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        if (c.told) {
            EXPECT_TRUE(WaitUntil(toldOf)) << "no X error told of the destroyed flake 0x" << std::hex << flake;
        } else {
            EXPECT_FALSE(toldOf());
            EXPECT_EQ(ReadFile(logPath()).find("X error"), std::string::npos) << ReadFile(logPath());
        }
        EXPECT_TRUE(program_->running());
        ::kill(program_->pid(), SIGTERM);
        EXPECT_EQ(program_->wait(15000), std::optional<int>(0));
    }
}

}  // namespace
}  // namespace pw::e2e
