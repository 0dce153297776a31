/*
 * Forwards window requests to the simulated platform and logs those that move, show, shape, redraw
 * or ask something. Plain window requests are forwarded first and logged after, so a hook sees
 * their result. Modal ones are logged before the simulator takes over, and a drag or menu is
 * logged again when it returns. Tests search the shared event list from an index they noted
 * earlier.
 */
#include "tests/support/RecordingPlatform.h"

namespace pw::test {

using Kind = PlatformEvent::Kind;

std::vector<PlatformEvent> RecordingPlatform::since(std::size_t from, Kind kind, const std::string& window) const {
    std::vector<PlatformEvent> out;
    // A start at or past the end gives an empty list, and an empty window name matches every
    // window.
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i].kind == kind && (window.empty() || events[i].window == window)) out.push_back(events[i]);
    return out;
}

std::size_t RecordingPlatform::find(std::size_t from, Kind kind) const {
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i].kind == kind) return i;
    return events.size();
}

std::string RecordingPlatform::nameOf(WindowId window) const {
    const sim::SimWindow* w = sim_.window(window);
    return w ? w->name : "";
}

void RecordingPlatform::log(Kind kind, WindowId window, Rect rect, bool visible) {
    // Handle 0 means no window and is logged with an empty name. The clock is read here, so a
    // request forwarded first is stamped with the moment it finished.
    events.push_back({kind, window ? nameOf(window) : "", rect, visible, sim_.now()});
    if (afterEach) afterEach(events.back());
}

WindowId RecordingPlatform::createWindow(const std::string& formName, WindowKind kind) {
    return sim_.createWindow(formName, kind);
}

void RecordingPlatform::setWindowRect(WindowId window, int x, int y, int width, int height) {
    sim_.setWindowRect(window, x, y, width, height);
    // The log keeps edges, not sizes: x 10 and width 30 give left 10 and right 40.
    log(Kind::Rect, window, {x, y, x + width, y + height});
}

void RecordingPlatform::setWindowVisible(WindowId window, bool visible) {
    sim_.setWindowVisible(window, visible);
    log(Kind::Visible, window, {}, visible);
}

void RecordingPlatform::makeTopmost(WindowId window) {
    sim_.makeTopmost(window);
    // Logged as a Visible event with true, so a search for that kind finds these requests among
    // the show and hide ones.
    log(Kind::Visible, window, {}, true);
}

bool RecordingPlatform::setWindowShape(WindowId window, const Region* shape) {
    const bool ok = sim_.setWindowShape(window, shape);
    // Just the bounds of the shape are kept; a null shape logs a default rectangle.
    log(Kind::Shape, window, shape ? shape->bounds() : Rect{});
    return ok;
}

void RecordingPlatform::presentImage(WindowId window, const Surface& image) {
    sim_.presentImage(window, image);
    log(Kind::Image, window);
}

void RecordingPlatform::presentChanged(WindowId window, const Surface& image, const Rect& changed) {
    sim_.presentChanged(window, image, changed);
    // The same kind as a whole redraw; the changed rectangle is not recorded.
    log(Kind::Image, window);
}

Point RecordingPlatform::dragWindow(WindowId window) {
    log(Kind::DragStart, window);
    if (whileDragging) whileDragging(nameOf(window));
    const Point p = sim_.dragWindow(window);
    log(Kind::DragEnd, window);
    return p;
}

int RecordingPlatform::popupMenu(WindowId owner, const MenuModel& menu, Point at) {
    log(Kind::MenuOpen, owner);
    if (whileMenuOpen) whileMenuOpen(menu);
    const int chosen = sim_.popupMenu(owner, menu, at);
    log(Kind::MenuClosed, owner);
    return chosen;
}

MessageAnswer RecordingPlatform::messageBox(const std::string& text, const std::string& title, MessageButtons buttons) {
    log(Kind::Message, 0);
    return sim_.messageBox(text, title, buttons);
}

void RecordingPlatform::showDialog(const DialogModel& dialog) {
    log(Kind::Dialog, 0);
    sim_.showDialog(dialog);
}

}  // namespace pw::test
