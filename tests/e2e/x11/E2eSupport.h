#pragma once
// What the X11 end-to-end tests stand on: a virtual display of their own (Xvfb
// -displayfd), child processes, xdotool, and Pinewick run from a fresh folder.
// GoogleTest and our headers first: Xlib's macros (Complex, None, Bool) would break them.
#include <gtest/gtest.h>

#include "tests/support/Harness.h"
#include "runtime/Platform.h"
#include "tests/e2e/x11/XProbe.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace pw::e2e {

// The pictures' sizes, in the program's pixels: the tree (27, and 28 the snowy one) and
// the toolbox (33).
inline constexpr int kTreeW = 45, kTreeH = 68;
inline constexpr int kBoxW = 121, kBoxH = 91;
inline constexpr int kSnowyTree = 28, kToolbox = 33;
// The screen most of these tests open, and the tree's default place on it: its right
// edge 180 pixels left of the screen's right edge, on the bottom edge.
inline constexpr int kScreenW = 1280, kScreenH = 800;
inline constexpr int kTreeX = kScreenW - kTreeW - 180;
inline constexpr int kTreeY = kScreenH - kTreeH;

// A child process; killed when dropped if it is still running.
class Child {
public:
    // argv[0] is looked up in PATH; `env` entries ("NAME=value") are added to ours.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logPath);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status (or 128 + signal) once it ended within timeoutMs, else nothing.
    std::optional<int> wait(int timeoutMs);
    void kill();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// An Xvfb server on a display number it picks itself, stopped when dropped.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1280x800x24");
    ~VirtualDisplay();
    const std::string& name() const { return name_; }  // ":N"
    Display* dpy() const { return dpy_; }
    pid_t serverPid() const { return server_ ? server_->pid() : -1; }
    // Ends the server now, as a session's end does (our connection goes first).
    void stop();

private:
    std::unique_ptr<Child> server_;
    std::string name_;
    Display* dpy_ = nullptr;
};

// Runs a program (looked up in PATH) with DISPLAY set; true when it exited with 0.
bool RunOnDisplay(const std::string& display, const std::vector<std::string>& argv, const std::string& logPath = "");

// `region` with every rectangle k times larger, as a scaled window shows it.
Region ScaledRegion(const Region& region, int k);

// An image file read through ImageMagick's convert (PNG and the rest); empty when it fails.
Surface ReadImageFile(const std::string& path);

// Polls `condition` every 20 ms until it holds or timeoutMs passed; the last answer.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 15000);

// Waits until one of the program's falling flakes has made `steps` more steps (each
// after a pass of the program's loop that read what came before it): a round trip
// through the running program, so that what it should have done by now, it has done.
// False when no flake moves.
bool WaitForFlakeSteps(const std::string& display, int steps = 3, int timeoutMs = 15000);

// The region of picture `picture` with its top-left corner at (x, y) pixels, from the
// program's own region table.
Region PictureRegion(int picture, int x, int y);
std::uint32_t PicturePixel(int picture, int x, int y);

// A point of `region` at least `margin` pixels away from every mapped flake window,
// preferring points near the region's centre; nothing when there is none.
std::optional<Point> PointAwayFromFlakes(Display* dpy, const Region& region, int margin = 8);

// A point in `area` that is not in `avoid` and away from the flakes.
std::optional<Point> PointOutside(Display* dpy, const Rect& area, const Region& avoid, int margin = 8);

void SaveShot(const Surface& s, const std::string& name);  // build/linux/test-shots/<name>.png

using test::ReadFile;
using test::TempDir;

// The base of the tests of the real program: a display of its own, Pinewick copied
// into a fresh folder (its settings file lands there, HOME and XDG_CONFIG_HOME are
// there too), started and waited for, and a user's hands on it through xdotool.
class ProgramOnX11 : public ::testing::Test {
protected:
    // An Xvfb with this screen ("WxHxDepth"); empty: none yet (openDisplay, or another
    // server whose name_ and dpy_ the test sets).
    explicit ProgramOnX11(const std::string& screen = "1280x800x24");
    void SetUp() override;  // copies the program into the folder

    void openDisplay(const std::string& screen);
    Display* dpy() const { return dpy_; }
    const std::string& displayName() const { return name_; }
    std::string exe() const { return dir_.path() + "/pinewick"; }
    std::string iniPath() const { return dir_.path() + "/pinewick.ini"; }
    std::string logPath() const { return dir_.path() + "/pinewick.log"; }
    std::string setting(const std::string& section, const std::string& key) const;

    // The program's environment: the display, HOME and XDG_CONFIG_HOME in the folder,
    // then `extra`.
    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const;
    // The program from its folder with these arguments, run through `prefix` (a
    // command such as setpriv) when there is one.
    std::unique_ptr<Child> launch(const std::vector<std::string>& args, const std::string& log,
                                  const std::vector<std::string>& env = {},
                                  const std::vector<std::string>& prefix = {}) const;
    // Starts the program (program_, logging to logPath()) and waits until it cameUp().
    void startProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    // Waits until `ready` holds; a failure shows the program's log.
    void waitUntilUp(const std::function<bool()>& ready);
    // Start-up has shown the tree (with its shape, when `shaped`), made the toolbox
    // hidden and the message window.
    bool cameUp(bool shaped = false) const;

    TopWindow window(const std::string& name) const;  // the first of that name; none: id 0
    int mappedCount(const std::string& name) const;
    bool isMapped(const std::string& name) const { return mappedCount(name) > 0; }
    std::optional<TopWindow> mapped(const std::string& name) const;  // the shown one of that name
    std::optional<TopWindow> waitMapped(const std::string& name) const;
    bool waitUnmapped(const std::string& name) const;
    Region treeShape() const { return ScreenShape(window("frmTree")); }
    Surface grab(const Rect& r) const { return GrabScreen(dpy(), r.left, r.top, r.width(), r.height()); }

    bool xdo(const std::vector<std::string>& args) const;
    bool clickAt(Point p, int button) const;
    bool keys(const std::vector<std::string>& names) const;  // 60 ms apart
    // Right-clicks the tree where no flake is in the way; where, once `menu` is open.
    std::optional<Point> openTreeMenu(const std::string& menu) const;
    std::optional<MenuItemInfo> menuItem(const std::string& menu, const std::string& caption) const;
    // Presses at `from`, moves to `to` in steps, releases: a user's drag. `lifted`: a
    // window that shows once the program has taken up what was pressed (the backdrop
    // of an ornament drag); the pointer moves only then, as a user's hand waits for
    // what it picked up, so that a loaded machine cannot lose the start of the drag.
    bool drag(Point from, Point to, const char* lifted = nullptr) const;

    std::unique_ptr<VirtualDisplay> display_;
    std::string name_;
    Display* dpy_ = nullptr;
    TempDir dir_;
    std::unique_ptr<Child> program_;
};

}  // namespace pw::e2e
