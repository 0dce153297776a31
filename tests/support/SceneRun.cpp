/*
 * Works out where things of the running scene lie, checks what the windows and the screen show
 * there, and plays the user's presses, drags and menu choices. Positions come from the program's
 * own state in twips and are turned into pixels, then joined with the stored picture shapes to
 * find a pixel worth pressing. Each action queues the scripted drag or menu answer first and
 * presses afterwards, because the press is what uses it. A small builder for settings text
 * supplies the state a run begins with.
 */
#include "tests/support/SceneRun.h"

#include <algorithm>
#include <stdexcept>

#include "engine/frm_RGN_Picture.h"
#include "runtime/Numeric.h"
#include "scene/Program.h"

namespace pw::test {

// --- shapes -------------------------------------------------------------------------

Region PictureShape(int picture, int x, int y) {
    // The number is used directly as an index, so it must be a valid picture of the table.
    const rgn_data::PictureRegion& r = rgn_data::kRegions[picture];
    std::vector<Rect> rects;
    for (std::uint32_t i = 0; i < r.header.nCount; ++i)
        rects.push_back({r.rects[i].left, r.rects[i].top, r.rects[i].right, r.rects[i].bottom});
    Region region = Region::fromRects(rects);
    region.offset(x, y);
    return region;
}

Point Offset(Point p, int dx, int dy) { return {p.x + dx, p.y + dy}; }

// Each pixel gets its distance to the outside, diagonal steps counting as one, and the largest
// wins. In a 3 by 3 box where every pixel holds, the centre gets 2 and the rest 1, so the centre
// is returned. Staying far from edges keeps a press clear of the shape's border.
std::optional<Point> DeepestPixel(const Rect& box, const std::function<bool(int, int)>& inside) {
    const int w = box.width(), h = box.height();
    if (w <= 0 || h <= 0) return std::nullopt;
    // Chessboard distance to the nearest pixel outside, in two passes; beyond the box is outside.
    std::vector<int> d(std::size_t(w) * h);
    auto at = [&](int x, int y) -> int& { return d[std::size_t(y) * w + x]; };
    // Reads beyond the box give 0, so pixels on the box's edge get a depth of at most 1.
    auto get = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : at(x, y); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!inside(box.left + x, box.top + y)) {
                at(x, y) = 0;
                continue;
            }
            // The first pass looks at the neighbours already visited, to the left and above; the
            // later pass runs backwards and lowers the value from the right and below.
            at(x, y) = 1 + std::min({get(x - 1, y), get(x - 1, y - 1), get(x, y - 1), get(x + 1, y - 1)});
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x)
            if (at(x, y) > 0)
                at(x, y) = std::min(at(x, y),
                                    1 + std::min({get(x + 1, y), get(x + 1, y + 1), get(x, y + 1), get(x - 1, y + 1)}));
    std::optional<Point> best;
    int bestDepth = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (at(x, y) > bestDepth) bestDepth = at(x, y), best = Point{box.left + x, box.top + y};
    return best;
}

// Tries every offset that keeps the shape's bounds within the area's bounds, then keeps those
// where the shape itself fits. The bounds alone are not enough, as the area may have holes or
// slanted edges.
std::vector<Point> PlacesInside(int picture, const Region& area) {
    const Rect box = area.bounds();
    const Region shape = PictureShape(picture);
    const Rect s = shape.bounds();
    std::vector<std::pair<long, Point>> found;
    // Doubled so that half pixels stay whole numbers. For a shape 3 wide in an area 10 wide, both
    // starting at 0, offsets 3 and 4 give -1 and 1 and are equally near.
    const int midX2 = box.left + box.right, midY2 = box.top + box.bottom;  // twice the middle
    for (int y = box.top - s.top; y + s.bottom <= box.bottom; ++y)
        for (int x = box.left - s.left; x + s.right <= box.right; ++x) {
            Region placed = shape;
            placed.offset(x, y);
            Region common = placed;
            common.intersect(area);
            // The shape lies inside exactly when cutting it with the area leaves it unchanged.
            if (common != placed) continue;
            const long dx = 2 * x + s.left + s.right - midX2, dy = 2 * y + s.top + s.bottom - midY2;
            found.push_back({dx * dx + dy * dy, {x, y}});
        }
    // The stable sort leaves equally near places in scan order, topmost then leftmost, so the
    // result is the same on each run.
    std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<Point> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
}

bool CountsAsOverlap(const Region& a, const Region& b) {
    // Copied because intersect changes the region it is called on. An overlap that is one plain
    // rectangle gives false here, even a large one.
    Region common = a;
    return common.intersect(b) == RegionKind::Complex;
}

bool ScreenShows(const Surface& screen, int picture, int x, int y) {
    const Region shape = PictureShape(picture);
    for (const Rect& r : shape.rects())
        for (int py = r.top; py < r.bottom; ++py)
            for (int px = r.left; px < r.right; ++px)
                if (screen.pixel(x + px, y + py) != PicturePixel(picture, px, py)) return false;
    return true;
}

// Each shared screen pixel is taken back into both pictures' own coordinates by subtracting their
// corners. The result is empty both when the shapes do not meet and when the pictures agree
// wherever they do.
std::optional<Point> PixelTellingApart(int lower, Point lowerAt, int upper, Point upperAt) {
    Region both = PictureShape(lower, lowerAt.x, lowerAt.y);
    both.intersect(PictureShape(upper, upperAt.x, upperAt.y));
    for (const Rect& r : both.rects())
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (PicturePixel(lower, x - lowerAt.x, y - lowerAt.y) !=
                    PicturePixel(upper, x - upperAt.x, y - upperAt.y))
                    return Point{x, y};
    return std::nullopt;
}

int TreeLayoutPicture(int slot) {
    // The layout holds two decimal digits per slot: slot 3 reads characters 6 and 7, and '1'
    // followed by '4' gives 14.
    return (kDefaultLayoutTree[2 * slot] - '0') * 10 + (kDefaultLayoutTree[2 * slot + 1] - '0');
}

// --- settings files --------------------------------------------------------------------

IniText& IniText::main(const std::string& key, const std::string& value) { return this->key(-1, key, value); }

IniText& IniText::key(int slot, const std::string& key, const std::string& value) {
    // Creates the section on first use. Keys stay in the order they were first given, and a
    // replaced value keeps its place.
    auto& keys = sections_[slot];
    for (auto& [k, v] : keys)
        if (k == key) {
            v = value;
            return *this;
        }
    keys.push_back({key, value});
    return *this;
}

IniText& IniText::treeSlot(int slot, bool inBox, int picture, int x, int y) {
    return key(slot, "INBOX", inBox ? "True" : "False")
        .key(slot, "Type", std::to_string(picture))
        .key(slot, "X", std::to_string(x))
        .key(slot, "Y", std::to_string(y));
}

IniText& IniText::wreathSlot(int slot, bool inBox, int picture, int x, int y) {
    return key(slot, "INBOX2", inBox ? "True" : "False")
        .key(slot, "Type2", std::to_string(picture))
        .key(slot, "X2", std::to_string(x))
        .key(slot, "Y2", std::to_string(y));
}

std::string IniText::str() const {
    std::string out;
    // The map is ordered by slot, so -1 puts [ItemTree] first and the items follow in rising
    // order. Slots count from 0 but sections from 1, so slot 0 is written as [Item1].
    for (const auto& [slot, keys] : sections_) {
        out += slot < 0 ? "[ItemTree]\n" : "[Item" + std::to_string(slot + 1) + "]\n";
        for (const auto& [k, v] : keys) out += k + "=" + v + "\n";
    }
    return out;
}

// --- the run -----------------------------------------------------------------------------

SceneRun::SceneRun(RunConfig config, const std::string& ini) : run_(config, ini, false), rec_(run_.sim()) {
    // The program is started on the recorder rather than on the simulator, so its requests are
    // logged. The recorder refers to the simulator inside run_, which is why run_ has to be
    // declared before it.
    StartPinewick(rec_, config.start);
}

// The body runs before any member is destroyed, so whatever the program asks for while ending
// still reaches a live recorder and simulator.
SceneRun::~SceneRun() { Runtime::get().endRun(); }

// State is kept in twips: at 15 twips per pixel, 1500 becomes 100.
Point SceneRun::sceneAt() const { return {IntDiv(SceneState().SceneX, tpp()), IntDiv(SceneState().SceneY, tpp())}; }

Point SceneRun::boxAt() const { return {IntDiv(SceneState().BoxX, tpp()), IntDiv(SceneState().BoxY, tpp())}; }

Point SceneRun::slotAt(int slot) const {
    const DecorationSlot& s = DecorationTable()[slot];
    const SceneStateRecord& st = SceneState();
    // An ornament's offset counts from the toolbox or from the scene, depending on where it lies
    // now. The sum is made in twips and divided once, so that two separate roundings cannot add
    // up.
    const double baseX = s.InBox ? st.BoxX : st.SceneX, baseY = s.InBox ? st.BoxY : st.SceneY;
    return {IntDiv(baseX + s.OffsetX, tpp()), IntDiv(baseY + s.OffsetY, tpp())};
}

Region SceneRun::slotShape(int slot) const {
    const Point p = slotAt(slot);
    return PictureShape(DecorationTable()[slot].Picture, p.x, p.y);
}

namespace {

bool UnderAnyOrnament(const SceneRun& run, bool inBox, int above, int x, int y) {
    // Higher slots lie over lower ones, so the search starts just above the given slot; -1 takes
    // in all slots. Ornaments of the other canvas are ignored.
    for (int i = above + 1; i < kSlotCount; ++i)
        if (DecorationTable()[i].InBox == inBox && run.slotShape(i).contains(x, y)) return true;
    return false;
}

// The picture's shape at `at` (screen pixels) where the window shows it there: shown,
// its shape holding the picture's, its image the picture's wherever no ornament of its
// canvas lies over it (and the window reaches). Empty when the window does not show it so.
Region AsTheWindowShows(const SceneRun& run, const std::string& form, int picture, Point at, bool inBox) {
    const sim::SimWindow& w = run.window(form);
    const Region shape = PictureShape(picture, at.x, at.y);
    if (!w.visible) return {};
    if (w.shape) {
        // The window's shape is relative to the window, so a copy is moved to screen coordinates
        // before the two are compared. A window without a shape skips this test.
        Region onScreen = *w.shape;
        onScreen.offset(w.x, w.y);
        Region common = shape;
        common.intersect(onScreen);
        if (common != shape) return {};
    }
    for (const Rect& r : shape.rects())
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                if (x < w.x || y < w.y || x >= w.x + w.width || y >= w.y + w.height) continue;  // off its window
                // The colours are compared first, so the search through the ornaments runs just
                // for pixels that differ.
                if (w.image.pixel(x - w.x, y - w.y) != PicturePixel(picture, x - at.x, y - at.y) &&
                    !UnderAnyOrnament(run, inBox, -1, x, y))
                    return {};
            }
    return shape;
}

}  // namespace

Region SceneRun::sceneShape() const {
    return AsTheWindowShows(*this, "frmTree", SceneState().ScenePicture, sceneAt(), false);
}

Region SceneRun::boxShape() const { return AsTheWindowShows(*this, "frmBOX", 33, boxAt(), true); }

// Looks at the finished screenshot, not at the window's own image, so an ornament or another
// window that changes a pixel of the scene makes this false. Just flakes are excused, by their
// whole window rectangle.
bool SceneRun::sceneShows() const {
    const Surface shot = screen();
    const Point at = sceneAt();
    const int picture = SceneState().ScenePicture;
    const auto flakes = run_.sim().windowsNamed("frmSNOW");
    const auto underAFlake = [&](int x, int y) {
        for (const sim::SimWindow* f : flakes)
            if (f->visible && x >= f->x && x < f->x + f->width && y >= f->y && y < f->y + f->height) return true;
        return false;
    };
    const Region shape = PictureShape(picture);
    for (const Rect& r : shape.rects())
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (shot.pixel(at.x + x, at.y + y) != PicturePixel(picture, x, y) && !underAFlake(at.x + x, at.y + y))
                    return false;
    return true;
}

// Where to press goes by the program's own idea of its places; the press itself then
// shows whether the window is there.
Point SceneRun::bareScenePoint() const {
    const Region scene = PictureShape(SceneState().ScenePicture, sceneAt().x, sceneAt().y);
    // A pixel counts when it is in the picture, under no ornament of the tree and when the
    // simulator finds frmTree on top there. The last test rules out pixels covered by other
    // windows.
    const auto p = DeepestPixel(scene.bounds(), [&](int x, int y) {
        return scene.contains(x, y) && !UnderAnyOrnament(*this, false, -1, x, y) &&
               run_.sim().windowAt(x, y) == "frmTree";
    });
    if (!p) throw std::runtime_error("no bare point of the scene can be pressed");
    return *p;
}

Point SceneRun::bareBoxPoint() const {
    const Region box = PictureShape(33, boxAt().x, boxAt().y);
    const auto p = DeepestPixel(box.bounds(), [&](int x, int y) {
        return box.contains(x, y) && !UnderAnyOrnament(*this, true, -1, x, y) && run_.sim().windowAt(x, y) == "frmBOX";
    });
    if (!p) throw std::runtime_error("no bare point of the toolbox can be pressed");
    return *p;
}

Point SceneRun::pickPoint(int slot) const {
    const Region shape = slotShape(slot);
    const bool inBox = DecorationTable()[slot].InBox;
    const char* canvas = inBox ? "frmBOX" : "frmTree";
    // Passing the slot itself as the lower limit means that just higher slots can hide it;
    // ornaments below it do not matter.
    const auto p = DeepestPixel(shape.bounds(), [&](int x, int y) {
        return shape.contains(x, y) && !UnderAnyOrnament(*this, inBox, slot, x, y) &&
               run_.sim().windowAt(x, y) == canvas;
    });
    if (!p) throw std::runtime_error("slot " + std::to_string(slot) + " is covered everywhere");
    return *p;
}

bool SceneRun::chooseOnScene(std::vector<std::string> path, int holdMs) {
    // Found before the choice is queued, so that a failure here leaves no unused answer behind for
    // a later menu.
    const Point p = bareScenePoint();
    // Has to be queued before the press, since the menu opens and is answered while the press is
    // being handled.
    sim().queueMenuChoice(sim::MenuChoice{std::move(path), holdMs});
    return run_.press(p.x, p.y, kRightButton);
}

bool SceneRun::chooseOnBox(std::vector<std::string> path, int holdMs) {
    const Point p = bareBoxPoint();
    sim().queueMenuChoice(sim::MenuChoice{std::move(path), holdMs});
    return run_.press(p.x, p.y, kRightButton);
}

void SceneRun::openToolbox() {
    // The caption is read from the live menu, so the choice follows whatever text the program
    // shows there. The check afterwards stops the test at once instead of letting later steps fail
    // obscurely.
    chooseOnScene({frmMenu().mkazarituke.Caption});
    if (!frmBOX().Visible()) throw std::runtime_error("the toolbox did not open");
}

void SceneRun::closeToolbox(bool fromTheTreesMenu) {
    if (fromTheTreesMenu)
        chooseOnScene({frmMenu().mClose.Caption});
    else
        chooseOnBox({frmMenu().mClose.Caption});
    if (frmBOX().Visible()) throw std::runtime_error("the toolbox did not close");
}

std::string SceneRun::dragSlot(int slot, Point corner) {
    const Point press = pickPoint(slot), from = slotAt(slot);
    // The pointer moves by as much as the corner must. With the slot at (100, 80), a press at
    // (120, 90) and a wanted corner of (200, 60), it ends at (220, 70).
    const Point end = Offset(press, corner.x - from.x, corner.y - from.y);
    // Stops halfway first, so the move has a step in the middle: in that example at (170, 80).
    sim().queueDrag({Offset(press, (end.x - press.x) / 2, (end.y - press.y) / 2), end});
    return sim().press(press.x, press.y, kLeftButton);
}

std::string SceneRun::dragScene(int dx, int dy) {
    const Point press = bareScenePoint();
    // Both points are measured from the press, not from each other, so the total is exactly (dx,
    // dy); a dx of 7 goes through 3 and ends at 7.
    sim().queueDrag({Offset(press, dx / 2, dy / 2), Offset(press, dx, dy)});
    return sim().press(press.x, press.y, kLeftButton);
}

}  // namespace pw::test
