/*
 * Keeps the windows, timers and clock of a simulated desktop in memory and plays a scripted user
 * against the program. Calls from the program change this state, and time moves only through
 * sleep() and pass(), the latter firing timers into the client as it goes. Menus and drags run
 * pass() while they are open, so client code can run again inside them and change windows or
 * timers. The stacking order in order_ decides both which window a press reaches and what
 * screenshot() paints last.
 */
#include "platform/sim/SimPlatform.h"

#include <algorithm>
#include <climits>

#include "runtime/Ini.h"

namespace pw::sim {

bool SimWindow::contains(int sx, int sy) const {
    const int lx = sx - x, ly = sy - y;
    // The right and bottom edges lie outside: a window at x 5 with width 10 holds 5 to 14. A shape
    // reaching past the rectangle is cut off by this test.
    if (lx < 0 || ly < 0 || lx >= width || ly >= height) return false;
    return !shape || shape->contains(lx, ly);
}

SimPlatform::SimPlatform(SimConfig config) : config_(std::move(config)) {}
SimPlatform::~SimPlatform() = default;

SimWindow& SimPlatform::win(WindowId id) {
    auto it = windows_.find(id);
    // An unknown id ends the call with an exception instead of creating an empty window, as
    // windows_[id] would.
    if (it == windows_.end()) throw std::logic_error("sim: no such window");
    return it->second;
}

const SimWindow* SimPlatform::window(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

WindowId SimPlatform::createWindow(const std::string& formName, WindowKind kind) {
    // Ids count up and are not reused, so walking windows_ goes in creation order, which
    // windowsNamed() and windowNamed() rely on.
    const WindowId id = nextWindow_++;
    SimWindow w;
    w.id = id;
    w.name = formName;
    w.kind = kind;
    windows_[id] = std::move(w);
    order_.push_back(id);
    return id;
}

void SimPlatform::destroyWindow(WindowId window) {
    windows_.erase(window);
    order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
}

void SimPlatform::setWindowRect(WindowId window, int x, int y, int width, int height) {
    SimWindow& w = win(window);
    w.x = x, w.y = y, w.width = width, w.height = height;
}

// Topmost windows stay above the others; within its band a raised window goes on top.
void SimPlatform::raise(WindowId id) {
    // Taken out first, so that an id is never listed twice. With 1, 2 and a topmost 3, raising 1
    // gives 2, 1, 3.
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    if (win(id).topmost) {
        order_.push_back(id);
        return;
    }
    auto firstTopmost = std::find_if(order_.begin(), order_.end(),
                                     [&](WindowId o) { return windows_.at(o).topmost; });
    // With no topmost window the search ends at the end of the list, and the window goes on top of
    // all.
    order_.insert(firstTopmost, id);
}

void SimPlatform::setWindowVisible(WindowId window, bool visible) {
    SimWindow& w = win(window);
    if (w.kind == WindowKind::Hidden) return;
    // Only a change from hidden to visible raises; showing a window that is already visible leaves
    // its place alone.
    if (visible && !w.visible) raise(window);
    w.visible = visible;
}

void SimPlatform::makeTopmost(WindowId window) {
    SimWindow& w = win(window);
    if (w.kind == WindowKind::Hidden) return;
    // Set before raise(), which reads the flag to choose the band.
    w.topmost = true;
    w.visible = true;
    raise(window);
}

bool SimPlatform::setWindowShape(WindowId window, const Region* shape) {
    ++shapeCalls_;
    SimWindow& w = win(window);
    // A refused call has been counted, and the window keeps the shape it had.
    if (refuseShapes_) return false;
    if (shape)
        w.shape = *shape;
    else
        w.shape.reset();
    return true;
}

void SimPlatform::presentImage(WindowId window, const Surface& image) {
    ++imageCalls_;
    win(window).image = image;
}

Point SimPlatform::dragWindow(WindowId window) {
    // Without a script the window stays where it is and its position is returned at once.
    if (!dragScript_.empty()) {
        std::vector<Point> path = std::move(dragScript_.front());
        dragScript_.pop_front();
        for (const Point& p : path) {
            // Looked up anew for each point, because timers fired by pass() may destroy the
            // window; win() then throws.
            SimWindow& w = win(window);
            // The window moves by the pointer's step, which keeps the grabbed spot under the
            // pointer. With the pointer at 100 and the window at 40, a point at 130 moves the
            // window to 70. The old pointer position is needed here, so cursor_ changes
            // afterwards.
            w.x += p.x - cursor_.x;
            w.y += p.y - cursor_.y;
            cursor_ = p;
            pass(10);
        }
    }
    const SimWindow& w = win(window);
    return {w.x, w.y};
}

namespace {

const MenuItemModel* FindItem(const std::vector<MenuItemModel>& items, const std::vector<std::string>& path,
                              std::size_t depth) {
    for (const MenuItemModel& item : items) {
        if (item.separator || item.caption != path[depth]) continue;
        // A path must end on an enabled item without children. Ending on a disabled item or a
        // submenu gives null, which popupMenu() turns into an exception.
        if (depth + 1 == path.size()) return item.enabled && item.children.empty() ? &item : nullptr;
        return FindItem(item.children, path, depth + 1);
    }
    return nullptr;
}

}  // namespace

int SimPlatform::popupMenu(WindowId, const MenuModel& menu, Point) {
    menusShown_.push_back(menu);
    // -1 stands for a dismissed menu, here and for an empty path.
    if (menuScript_.empty()) return -1;
    MenuChoice choice = std::move(menuScript_.front());
    menuScript_.pop_front();
    // Virtual time runs while the menu is open, so timers tick before the choice is looked up.
    if (choice.holdMs > 0) pass(choice.holdMs);
    if (choice.path.empty()) return -1;
    const MenuItemModel* item = FindItem(menu.items, choice.path, 0);
    if (!item) throw std::logic_error("sim: the scripted menu item is not in menu " + menu.name);
    return item->id;
}

MessageAnswer SimPlatform::messageBox(const std::string& text, const std::string& title,
                                      MessageButtons buttons) {
    messagesShown_.push_back({text, title, buttons});
    // An unscripted box gets the agreeing answer, so tests need to queue only the others.
    if (messageScript_.empty()) return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    const MessageAnswer answer = messageScript_.front();
    messageScript_.pop_front();
    return answer;
}

void SimPlatform::showDialog(const DialogModel& dialog) { dialogsShown_.push_back(dialog); }

TimerId SimPlatform::createTimer() {
    const TimerId id = nextTimer_++;
    timers_[id] = SimTimer{};
    return id;
}

// At time 1000 an interval of 50 sets the due time to 1050; the same call at 1030 changes nothing,
// so repeated calls do not put the tick off. The old values are compared before they are
// overwritten.
void SimPlatform::setTimer(TimerId timer, int intervalMs, bool enabled) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    SimTimer& t = it->second;
    // Changing the interval or enabling starts a fresh interval, as SetTimer does.
    if (enabled && (!t.enabled || t.interval != intervalMs)) t.due = nowMs_ + std::uint64_t(std::max(1, intervalMs));
    t.interval = intervalMs;
    t.enabled = enabled;
}

void SimPlatform::destroyTimer(TimerId timer) { timers_.erase(timer); }

std::size_t SimPlatform::enabledTimers() const {
    return std::size_t(std::count_if(timers_.begin(), timers_.end(), [](auto& kv) { return kv.second.enabled; }));
}

bool SimPlatform::fireDueTimers() {
    // Each timer due now fires once per pass; an overdue timer is not caught up.
    std::vector<std::pair<std::uint64_t, TimerId>> due;
    // Due timers are gathered first, since a tick may create or destroy timers and so upset a walk
    // over the map.
    for (auto& [id, t] : timers_)
        if (t.enabled && !t.running && t.due <= nowMs_) due.emplace_back(t.due, id);
    // Earliest due time first, and the lower id first among equals, which makes the order
    // repeatable.
    std::sort(due.begin(), due.end());
    for (auto& [when, id] : due) {
        auto it = timers_.find(id);
        // Checked again because an earlier tick in this pass may have destroyed, stopped or
        // restarted this timer.
        if (it == timers_.end() || !it->second.enabled || it->second.running || it->second.due > nowMs_) continue;
        // Set before the tick, so that a setTimer() call from inside it has the last word.
        it->second.due = nowMs_ + std::uint64_t(std::max(1, it->second.interval));
        // A tick that opens a menu or calls doEvents() comes back into this function; the flag
        // keeps its own timer from firing inside itself.
        it->second.running = true;
        if (client_) client_->timerTick(id);
        it = timers_.find(id);  // the tick may have destroyed it
        if (it != timers_.end()) it->second.running = false;
    }
    return !due.empty();
}

void SimPlatform::doEvents() {
    if (client_) client_->flush();
    fireDueTimers();
}

void SimPlatform::sleep(int ms) {
    // Only the clock moves. Timers that fall due meanwhile fire at the next pass, once each.
    if (ms > 0) nowMs_ += std::uint64_t(ms);
}

void SimPlatform::pass(int ms) {
    const std::uint64_t end = nowMs_ + std::uint64_t(std::max(0, ms));
    // Jumps from one due time to the next instead of counting milliseconds: pass(100) with a 30 ms
    // timer just started stops at 30, 60, 90 and 100. A running timer is left out, since it cannot
    // fire and its past due time would hold the clock still forever. Even pass(0) handles events
    // once.
    while (true) {
        std::uint64_t next = end;
        for (auto& [id, t] : timers_)
            if (t.enabled && !t.running && t.due < next) next = std::max(t.due, nowMs_);
        nowMs_ = next;
        doEvents();
        if (nowMs_ >= end) break;
    }
}

void SimPlatform::advance(int ms) { pass(ms); }

void SimPlatform::run() { throw std::logic_error("sim: tests drive time with advance()"); }

// The virtual day starts at 36000 seconds, ten in the morning; 90500 ms later it reads 36090.5.
double SimPlatform::secondsSinceMidnight() { return 36000.0 + double(nowMs_) / 1000.0; }

void SimPlatform::endProgram() {
    ended_ = true;
    throw ProgramEnded{};
}

std::string SimPlatform::readProfileString(const std::string& path, const std::string& section,
                                           const std::string& key) {
    return ini::ReadProfileString(path, section, key);
}

bool SimPlatform::writeProfileString(const std::string& path, const std::string& section,
                                     const std::string& key, const std::string& value) {
    return ini::WriteProfileString(path, section, key, value);
}

std::string SimPlatform::press(int x, int y, int button) {
    cursor_ = {x, y};
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const SimWindow& w = windows_.at(*it);
        if (!w.visible || !w.contains(x, y)) continue;
        // Copied, because the handler may destroy the window and `w` with it.
        const std::string name = w.name;
        if (client_) client_->mouseDown(w.id, button, {x, y});
        if (client_) client_->flush();
        return name;
    }
    return "";
}

std::vector<const SimWindow*> SimPlatform::windowsNamed(const std::string& name) const {
    // The pointers lead into windows_ and hold until their window is destroyed.
    std::vector<const SimWindow*> out;
    for (auto& [id, w] : windows_)
        if (w.name == name) out.push_back(&w);
    return out;
}

const SimWindow* SimPlatform::windowNamed(const std::string& name) const {
    for (auto& [id, w] : windows_)
        if (w.name == name) return &w;
    return nullptr;
}

std::vector<WindowId> SimPlatform::zOrder() const { return order_; }

std::string SimPlatform::windowAt(int x, int y) const {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const SimWindow& w = windows_.at(*it);
        if (w.visible && w.contains(x, y)) return w.name;
    }
    return "";
}

Surface SimPlatform::screenshot() const {
    Surface screen(config_.screenWidth, config_.screenHeight, config_.desktopColour);
    // Fill the whole box once, so that the per-pixel writes below never grow it.
    const std::vector<std::uint32_t> desktop(std::size_t(config_.screenWidth) * config_.screenHeight,
                                             config_.desktopColour);
    screen.paint(desktop.data(), config_.screenWidth, config_.screenHeight, 0, 0, nullptr);
    // Bottom to top, so that higher windows paint over lower ones.
    for (WindowId id : order_) {
        const SimWindow& w = windows_.at(id);
        if (!w.visible) continue;
        const Rect whole{0, 0, w.width, w.height};
        Region shape = w.shape ? *w.shape : Region::fromRect(whole);
        // The shape is cut to the window while still in window coordinates, then moved to the
        // screen and cut again, so no pixel outside the screen is written.
        shape.intersect(Region::fromRect(whole));
        shape.offset(w.x, w.y);
        shape.intersect(Region::fromRect({0, 0, config_.screenWidth, config_.screenHeight}));
        for (const Rect& r : shape.rects())
            for (int sy = r.top; sy < r.bottom; ++sy)
                for (int sx = r.left; sx < r.right; ++sx) screen.setPixel(sx, sy, w.image.pixel(sx - w.x, sy - w.y));
    }
    return screen;
}

bool SimPlatform::saveScreenshot(const std::string& path) const {
    const Surface s = screenshot();
    // The ending is compared exactly: "a.ppm" gives PPM, while "a.PPM" and a bare ".ppm" give PNG.
    if (path.size() > 4 && path.substr(path.size() - 4) == ".ppm") return SavePpm(s, path);
    return SavePng(s, path);
}

}  // namespace pw::sim
