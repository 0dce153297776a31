// The simulated windows: a z-ordered list of windows with shapes and images, the
// scripted pointer that presses and drags them, and the virtual screen they make.
#include "platform/sim/SimPlatform.h"

#include <algorithm>

namespace pw::sim {

// The shape is tested in window-relative coordinates, after the rectangle, so a shape reaching
// past the window's edge gains nothing there. Right and bottom edges are outside: at x 10 with
// width 5 a window holds 10 to 14, and one of zero size holds no point.
bool SimWindow::contains(int sx, int sy) const {
    const int lx = sx - x, ly = sy - y;
    if (lx < 0 || ly < 0 || lx >= width || ly >= height) return false;
    return !shape || shape->contains(lx, ly);
}

// Throws for an unknown or destroyed id, so a call on a dead window fails the test instead of
// passing quietly; window() answers null for the same id.
SimWindow& SimPlatform::win(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) throw std::logic_error("sim: no such window");
    return it->second;
}

const SimWindow* SimPlatform::window(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

// Ids only grow, which is what makes the map's order the creation order. The new window is
// invisible, of zero size and last in order_, even above topmost ones; raise() puts it in its band
// when it is first shown.
WindowId SimPlatform::createWindow(const std::string& formName, WindowKind kind) {
    const WindowId id = nextWindow_++;
    SimWindow w;
    w.id = id;
    w.name = formName;
    w.kind = kind;
    windows_[id] = std::move(w);
    order_.push_back(id);
    return id;
}

// Both containers must lose the id: the walks over order_ look each one up with at(), which throws
// for a missing window. An unknown id is ignored.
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
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    if (win(id).topmost) {
        order_.push_back(id);
        return;
    }
    // With order 1, 2, 9 and only 9 topmost, raising 1 leaves 2, 9 and then gives 2, 1, 9. With no
    // topmost window this is the end of the list.
    auto firstTopmost = std::find_if(order_.begin(), order_.end(), [&](WindowId o) { return windows_.at(o).topmost; });
    order_.insert(firstTopmost, id);
}

void SimPlatform::setWindowVisible(WindowId window, bool visible) {
    SimWindow& w = win(window);
    if (w.kind == WindowKind::Hidden) return;
    // Only a change from hidden to shown raises; showing a visible window again keeps its place.
    if (visible && !w.visible) raise(window);
    w.visible = visible;
}

void SimPlatform::makeTopmost(WindowId window) {
    SimWindow& w = win(window);
    if (w.kind == WindowKind::Hidden) return;
    // Set before raise(), which reads it to choose the band.
    w.topmost = true;
    w.visible = true;
    raise(window);
}

bool SimPlatform::setWindowShape(WindowId window, const Region* shape) {
    ++shapeCalls_;
    SimWindow& w = win(window);
    // A refused call is still counted, and the window keeps the shape it had.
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

void SimPlatform::presentChanged(WindowId window, const Surface& image, const Rect& changed) {
    ++imageCalls_;
    changedRects_.push_back(changed);
    SimWindow& w = win(window);
    // Only the rectangle reaches the window: what lies outside it must already be right.
    if (w.image.width() != image.width() || w.image.height() != image.height() ||
        w.image.background() != image.background())
        w.image = image;
    else {
        // Patching a copy of the old image leaves stale pixels outside a rectangle that was too
        // small, so a screenshot shows the mistake.
        Surface patched = w.image;
        patched.copyRect(image, changed);
        // Where the rectangle told the truth the window holds the new image itself.
        w.image = patched.sameImage(image) ? image : std::move(patched);
    }
}

Point SimPlatform::dragWindow(WindowId window) {
    if (!dragScript_.empty()) {
        std::vector<Point> path = std::move(dragScript_.front());
        // Taken off the queue before the moves, since events handled during them could start
        // another drag, which then gets the next path.
        dragScript_.pop_front();
        for (const Point& p : path) {
            // Looked up afresh at each point, because the program may destroy the window while
            // time passes. The window moves by the pointer's step: from pointer (100, 100) to
            // (110, 105), a window at (40, 50) goes to (50, 55).
            SimWindow& w = win(window);
            w.x += p.x - cursor_.x;
            w.y += p.y - cursor_.y;
            cursor_ = p;
            pass(10);
        }
    }
    const SimWindow& w = win(window);
    return {w.x, w.y};
}

std::string SimPlatform::press(int x, int y, int button) {
    cursor_ = {x, y};
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const SimWindow& w = windows_.at(*it);
        if (!w.visible || !w.contains(x, y)) continue;
        // Copied first: the press may make the program destroy the window, leaving w dangling.
        const std::string name = w.name;
        if (client_) client_->mouseDown(w.id, button, {x, y});
        if (client_) client_->flush();
        return name;
    }
    return "";
}

std::vector<const SimWindow*> SimPlatform::windowsNamed(const std::string& name) const {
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

// The same search as press(), without moving the pointer or telling the program.
std::string SimPlatform::windowAt(int x, int y) const {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const SimWindow& w = windows_.at(*it);
        if (w.visible && w.contains(x, y)) return w.name;
    }
    return "";
}

Surface SimPlatform::screenshot() const {
    const int width = config_.screenWidth / scale_, height = config_.screenHeight / scale_;
    Surface screen(width, height, config_.desktopColour);
    // Fill the whole box once, so that the per-pixel writes below never grow it.
    const std::vector<std::uint32_t> desktop(std::size_t(width) * height, config_.desktopColour);
    screen.paint(desktop.data(), width, height, 0, 0, nullptr);
    // Bottom to top, so higher windows overwrite lower ones.
    for (WindowId id : order_) {
        const SimWindow& w = windows_.at(id);
        if (!w.visible) continue;
        const Rect whole{0, 0, w.width, w.height};
        Region shape = w.shape ? *w.shape : Region::fromRect(whole);
        // Clipped to the window's rectangle, to agree with contains(), and later to the screen: a
        // window at x -5 is drawn from its image column 5.
        shape.intersect(Region::fromRect(whole));
        shape.offset(w.x, w.y);
        shape.intersect(Region::fromRect({0, 0, width, height}));
        for (const Rect& r : shape.rects())
            for (int sy = r.top; sy < r.bottom; ++sy)
                for (int sx = r.left; sx < r.right; ++sx) screen.setPixel(sx, sy, w.image.pixel(sx - w.x, sy - w.y));
    }
    return screen;
}

Surface SimPlatform::deviceScreenshot() const {
    const Surface design = screenshot();
    if (scale_ == 1) return design;
    const int width = design.width() * scale_, height = design.height() * scale_;
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    // At scale 2, program pixel (3, 1) fills device columns 6 and 7 of rows 2 and 3.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[std::size_t(y) * width + x] = design.pixel(x / scale_, y / scale_);
    Surface device(width, height, config_.desktopColour);
    device.paint(pixels.data(), width, height, 0, 0, nullptr);
    return device;
}

bool SimPlatform::saveScreenshot(const std::string& path) const {
    const Surface s = deviceScreenshot();
    // The match is case-sensitive and needs a name before the extension; any other path gets PNG
    // data.
    if (path.size() > 4 && path.substr(path.size() - 4) == ".ppm") return SavePpm(s, path);
    return SavePng(s, path);
}

}  // namespace pw::sim
