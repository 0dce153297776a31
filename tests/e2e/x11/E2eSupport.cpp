/*
 * Lets a test act as a user of the real program: child processes are forked, one of them an Xvfb
 * server, and Pinewick runs on it from a temporary folder. The fixture opens the display in its
 * constructor, SetUp copies the executable, and startProgram launches it and polls until its
 * windows stand. From then on input travels through short-lived xdotool processes, while results
 * are read back over the test's own X connection. Nothing signals the test when the program has
 * reacted, so the helpers poll against a deadline, and the random flakes are avoided when a point
 * to click is picked.
 */
#include "tests/e2e/x11/E2eSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/mod_RGN_Data.h"
#include "runtime/Ini.h"
#include "platform/sim/SimPlatform.h"

namespace pw::e2e {

namespace {

// An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137. The waitpid calls here do not
// ask for stopped children, so a status is one of these two kinds.
int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

// Returns in the parent as soon as the fork is done. A program that cannot be executed therefore
// raises nothing here; it shows up later as exit status 127.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logPath) {
    std::vector<std::string> envCopy = env;
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A test that dies (a crash, a timeout) leaves no Xvfb or Pinewick behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // putenv keeps the pointer it is given instead of copying, so the strings must be writable
        // and live until execvp; envCopy provides both.
        for (std::string& e : envCopy) putenv(e.data());
        // Appending keeps what an earlier run wrote to the same log. If the open fails, the child
        // goes on with the output streams it inherited.
        const int log = open(logPath.empty() ? "/dev/null" : logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
            close(log);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp failed. _exit skips the exit handlers and the stdio buffers
        // copied from the test process, which would otherwise run or be written a second time.
        _exit(127);
    }
}

// May block for up to three seconds: the process gets that long to end after SIGTERM before
// SIGKILL follows.
Child::~Child() {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    if (!wait(3000)) kill();
}

// Also collects the exit status. The system hands that out once per child, so it is kept in
// status_ and later calls answer from there without asking about a pid that may have been reused.
bool Child::running() {
    if (status_) return false;
    int raw = 0;
    const pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
        status_ = StatusOf(raw);
        return false;
    }
    return r == 0;
}

// Looks at the child before the clock, so one that has already ended gives its status even with a
// timeout of 0. Running out of time leaves the child alive.
std::optional<int> Child::wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

void Child::kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int raw = 0;
    // SIGKILL cannot be caught, so a blocking wait is enough here; it also keeps the dead child
    // from lingering as a zombie.
    if (waitpid(pid_, &raw, 0) == pid_) status_ = StatusOf(raw);
}

VirtualDisplay::VirtualDisplay(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // Only the read end is closed on exec. The write end has to survive it, because Xvfb reports
    // its display number through that descriptor.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    server_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                                               "0", screen, "-nolisten", "tcp", "-noreset"},
                                      std::vector<std::string>{}, "");
    // With our copy of the write end still open, read would never see end of file after Xvfb had
    // died.
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Short polls let the loop notice both a server that has ended and the 30 second limit
        // while no byte arrives.
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            if (!server_->running()) break;
            continue;
        }
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) break;
        // The newline completes the number: the bytes "99" and a newline make the name ":99".
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    // Throwing from here on still stops the server, since the already built server_ member is
    // destroyed with its Child.
    if (number.empty()) throw std::runtime_error("Xvfb did not start (is it installed? make deps)");
    name_ = ":" + number;
    dpy_ = XOpenDisplay(name_.c_str());
    if (!dpy_) throw std::runtime_error("cannot connect to Xvfb on " + name_);
    IgnoreXErrors();
}

VirtualDisplay::~VirtualDisplay() { stop(); }

// The connection closes before the server ends, because Xlib ends the whole process when it finds
// its server lost. Clearing both members lets the destructor call this again after a test has done
// so.
void VirtualDisplay::stop() {
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    server_.reset();
}

bool RunOnDisplay(const std::string& display, const std::vector<std::string>& argv, const std::string& logPath) {
    Child child(argv, {"DISPLAY=" + display}, logPath);
    // After 30 seconds without an end the answer is false, and the Child's destructor stops the
    // program on the way out.
    const std::optional<int> status = child.wait(30000);
    return status && *status == 0;
}

Region ScaledRegion(const Region& region, int k) {
    std::vector<Rect> rects;
    // Right and bottom edges are exclusive, so multiplying all four keeps neighbours touching:
    // with k = 2, {1, 0, 3, 1} becomes {2, 0, 6, 2}.
    for (const Rect& r : region.rects()) rects.push_back({r.left * k, r.top * k, r.right * k, r.bottom * k});
    return Region::fromRects(rects);
}

// The converted copy is written beside the source as path + ".ppm", so that folder must be
// writable.
Surface ReadImageFile(const std::string& path) {
    const std::string ppm = path + ".ppm";
    Child convert({"convert", path, "-depth", "8", "ppm:" + ppm}, {}, "");
    if (convert.wait(60000) != std::optional<int>(0)) return {};
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one whitespace byte parts the header from the pixels. Skipping more could swallow
    // pixel bytes that happen to look like whitespace.
    in.get();
    if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Packs three bytes as 0xRRGGBB: 255, 128, 0 gives 0xFF8000.
        pixels[i] = std::uint32_t(bytes[3 * i]) << 16 | std::uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    }
    Surface s(w, h, 0);
    s.paint(pixels.data(), w, h, 0, 0, nullptr);
    std::filesystem::remove(ppm);
    return s;
}

// Uses a connection of its own, so the events selected here do not land in the queue of the test's
// connection. Each ConfigureNotify of a watched flake counts as one step; flakes shown after the
// start are not watched.
bool WaitForFlakeSteps(const std::string& display, int steps, int timeoutMs) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    std::map<Window, int> moves;
    for (const TopWindow& f : WindowsNamed(dpy, "frmSNOW", false)) {
        if (!f.mapped) continue;
        XSelectInput(dpy, f.id, StructureNotifyMask);
        moves[f.id] = 0;
    }
    // Makes the server process the event selections before the waiting starts.
    XSync(dpy, False);
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done && !moves.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        // Xlib may already have read events into its own queue, where poll on the socket cannot
        // see them; hence XPending is asked first.
        if (XPending(dpy) == 0) poll(&fd, 1, 50);
        while (!done && XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == ConfigureNotify && moves.count(e.xconfigure.window)) {
                // One flake has to make all the steps itself: with steps = 3, two moves of one and
                // one of another are not enough.
                done = ++moves[e.xconfigure.window] >= steps;
            }
        }
    }
    XCloseDisplay(dpy);
    return done;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last look after the deadline, so a condition that came true during the final sleep still
    // counts, and a timeout of 0 tests it once.
    return condition();
}

// The table's rectangles are relative to the picture's corner. The picture number is used directly
// as an index, so it must be one the table holds.
Region PictureRegion(int picture, int x, int y) {
    const rgn_data::PictureRegion& r = rgn_data::kRegions[picture];
    std::vector<Rect> rects;
    for (std::uint32_t i = 0; i < r.header.nCount; ++i) {
        rects.push_back({r.rects[i].left + x, r.rects[i].top + y, r.rects[i].right + x, r.rects[i].bottom + y});
    }
    return Region::fromRects(rects);
}

std::uint32_t PicturePixel(int picture, int x, int y) {
    const rgn_data::PictureBits& p = rgn_data::kPictures[picture];
    // Pixels lie row by row: in a picture 45 wide, (3, 2) is at index 2 * 45 + 3 = 93.
    return p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)];
}

namespace {

bool AwayFrom(const std::vector<Rect>& flakes, int x, int y, int margin) {
    for (const Rect& f : flakes) {
        // The flake grows by the margin on each side: one spanning x from 100 to 110 with margin 8
        // blocks 92 up to and including 117.
        if (x >= f.left - margin && x < f.right + margin && y >= f.top - margin && y < f.bottom + margin) return false;
    }
    return true;
}

// A snapshot of where the flakes are now. They keep falling afterwards, which is why the callers
// add a margin.
std::vector<Rect> FlakeRects(Display* dpy) {
    std::vector<Rect> rects;
    for (const TopWindow& w : WindowsNamed(dpy, "frmSNOW", false)) {
        if (w.mapped) rects.push_back({w.x, w.y, w.x + w.width, w.y + w.height});
    }
    return rects;
}

// Squared distances order the points just as well as real ones, without a root. Of equally near
// points the first in the list wins.
std::optional<Point> Nearest(std::vector<Point> candidates, Point centre) {
    if (candidates.empty()) return std::nullopt;
    const auto d = [&](const Point& p) {
        return (p.x - centre.x) * (p.x - centre.x) + (p.y - centre.y) * (p.y - centre.y);
    };
    return *std::min_element(candidates.begin(), candidates.end(),
                             [&](const Point& a, const Point& b) { return d(a) < d(b); });
}

}  // namespace

// Tries each pixel of the region. The centre of the bounds may itself lie in a hole or under a
// flake; then the nearest free pixel is taken.
std::optional<Point> PointAwayFromFlakes(Display* dpy, const Region& region, int margin) {
    const std::vector<Rect> flakes = FlakeRects(dpy);
    std::vector<Point> candidates;
    for (const Rect& r : region.rects()) {
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if (AwayFrom(flakes, x, y, margin)) candidates.push_back({x, y});
            }
        }
    }
    const Rect b = region.bounds();
    return Nearest(std::move(candidates), {(b.left + b.right) / 2, (b.top + b.bottom) / 2});
}

std::optional<Point> PointOutside(Display* dpy, const Rect& area, const Region& avoid, int margin) {
    const std::vector<Rect> flakes = FlakeRects(dpy);
    std::vector<Point> candidates;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (!avoid.contains(x, y) && AwayFrom(flakes, x, y, margin)) candidates.push_back({x, y});
        }
    }
    return Nearest(std::move(candidates), {(area.left + area.right) / 2, (area.top + area.bottom) / 2});
}

// An error in making the folder is not raised here; it goes into ec, which is not looked at.
void SaveShot(const Surface& s, const std::string& name) {
    const std::string folder = PW_SHOTS_DIR;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    sim::SavePng(s, folder + "/" + name + ".png");
}

// --- the base of the program's tests -----------------------------------------------

ProgramOnX11::ProgramOnX11(const std::string& screen) {
    if (!screen.empty()) openDisplay(screen);
}

void ProgramOnX11::SetUp() {
    // Readable and runnable by others too: some tests run it as nobody.
    std::filesystem::copy_file(PW_PINEWICK_EXE, exe(), std::filesystem::copy_options::overwrite_existing);
    // Sets the mode to exactly 0755, whatever the source file or the umask gave.
    std::filesystem::permissions(exe(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                            std::filesystem::perms::others_exec);
}

void ProgramOnX11::openDisplay(const std::string& screen) {
    display_ = std::make_unique<VirtualDisplay>(screen);
    name_ = display_->name();
    // Borrowed from display_, so it is good only until that display is stopped or replaced.
    dpy_ = display_->dpy();
}

std::string ProgramOnX11::setting(const std::string& section, const std::string& key) const {
    return ini::ReadProfileString(iniPath(), section, key);
}

std::vector<std::string> ProgramOnX11::environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env{"DISPLAY=" + name_, "HOME=" + dir_.path(),
                                 "XDG_CONFIG_HOME=" + dir_.path() + "/config"};
    // Child applies the entries in order, so one in `extra` replaces ours of the same name, for
    // instance another HOME.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::unique_ptr<Child> ProgramOnX11::launch(const std::vector<std::string>& args, const std::string& log,
                                            const std::vector<std::string>& env,
                                            const std::vector<std::string>& prefix) const {
    // The prefix comes first and so becomes the command to run, with the program as its argument:
    // prefix {a, b} and args {c} run "a b exe c".
    std::vector<std::string> argv = prefix;
    argv.push_back(exe());
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Child>(argv, environment(env), log);
}

void ProgramOnX11::startProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // The new process starts before the Child held until now is destroyed, so a test that must not
    // have two at once resets program_ first.
    program_ = launch(args, logPath(), env);
    waitUntilUp([&] { return cameUp(); });
}

void ProgramOnX11::waitUntilUp(const std::function<bool()>& ready) {
    // ASSERT_TRUE leaves only this function, so the caller goes on after a failure unless it
    // checks for one.
    ASSERT_TRUE(WaitUntil(ready)) << "Pinewick did not come up; its log: " << ReadFile(logPath());
}

bool ProgramOnX11::cameUp(bool shaped) const {
    const auto tree = WindowNamed(dpy(), "frmTree", false);
    const auto box = WindowNamed(dpy(), "frmBOX", false);
    // Shaped: the menu is opened by a press on the shape.
    return tree && tree->mapped && (!shaped || !ScreenShape(*tree).empty()) && box && !box->mapped &&
           WindowNamed(dpy(), "frmDummy", false);
}

TopWindow ProgramOnX11::window(const std::string& name) const {
    const auto w = WindowNamed(dpy(), name);
    return w ? *w : TopWindow{};
}

int ProgramOnX11::mappedCount(const std::string& name) const {
    int n = 0;
    for (const TopWindow& w : WindowsNamed(dpy(), name, false)) n += w.mapped;
    return n;
}

// Differs from window(), which takes the first of the name even if it is hidden.
std::optional<TopWindow> ProgramOnX11::mapped(const std::string& name) const {
    for (const TopWindow& w : WindowsNamed(dpy(), name)) {
        if (w.mapped) return w;
    }
    return std::nullopt;
}

std::optional<TopWindow> ProgramOnX11::waitMapped(const std::string& name) const {
    std::optional<TopWindow> w;
    // Keeps the very snapshot that met the condition; after a timeout the last try has left it
    // empty.
    WaitUntil([&] { return (w = mapped(name)).has_value(); });
    return w;
}

// Also true at once when no window of that name exists.
bool ProgramOnX11::waitUnmapped(const std::string& name) const {
    return WaitUntil([&] { return !isMapped(name); });
}

// True means that xdotool ended well, not that the program has reacted; callers wait for the
// effect themselves.
bool ProgramOnX11::xdo(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunOnDisplay(name_, argv);
}

bool ProgramOnX11::clickAt(Point p, int button) const {
    return xdo({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", std::to_string(button)});
}

bool ProgramOnX11::keys(const std::vector<std::string>& names) const {
    std::vector<std::string> args{"key", "--delay", "60"};
    args.insert(args.end(), names.begin(), names.end());
    return xdo(args);
}

std::optional<Point> ProgramOnX11::openTreeMenu(const std::string& menu) const {
    const auto at = PointAwayFromFlakes(dpy(), treeShape());
    // The steps depend on each other: without a free point nothing is clicked, and a flake over
    // the tree could take the click instead.
    if (!at || !clickAt(*at, 3) || !waitMapped(menu)) return std::nullopt;
    return at;
}

// The caption must match exactly. The item's position is already in screen coordinates, ready for
// clickAt.
std::optional<MenuItemInfo> ProgramOnX11::menuItem(const std::string& menu, const std::string& caption) const {
    for (const MenuItemInfo& item : MenuItems(dpy(), window(menu))) {
        if (item.caption == caption) return item;
    }
    return std::nullopt;
}

bool ProgramOnX11::drag(Point from, Point to, const char* lifted) const {
    std::vector<std::string> args{"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"};
    if (lifted) {
        if (!xdo(args) || !waitMapped(lifted)) return false;
        // The press has been sent, so the list restarts without it. The server keeps the button
        // down between the two xdotool runs.
        args.clear();
    }
    args.insert(args.end(), {"sleep", "0.4"});
    for (int k = 1; k <= 10; ++k) {
        // Multiplying before dividing makes the tenth step land exactly on the target: from 100 to
        // 145 the first is 104 and the last 145, where dividing first would stop at 140.
        args.insert(args.end(), {"mousemove", std::to_string(from.x + (to.x - from.x) * k / 10),
                                 std::to_string(from.y + (to.y - from.y) * k / 10), "sleep", "0.03"});
    }
    args.insert(args.end(), {"sleep", "0.2", "mouseup", "1"});
    return xdo(args);
}

}  // namespace pw::e2e
