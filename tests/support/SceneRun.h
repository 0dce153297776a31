#pragma once
// A run of Pinewick driven as a user decorates and moves the scene, with the
// places of things worked out from the picture shapes themselves (never from
// fixed pixel positions, so the tests hold whatever the art looks like).
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Harness.h"
#include "tests/support/RecordingPlatform.h"

namespace pw {
// Readable failures.
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "[" << r.left << ", " << r.top << " .. " << r.right << ", " << r.bottom << ")";
}
}  // namespace pw

namespace pw::test {

// --- shapes of the picture set --------------------------------------------------

// The stored region of a picture with its top-left corner at (x, y) pixels.
Region PictureShape(int picture, int x = 0, int y = 0);
Point Offset(Point p, int dx, int dy);
// The pixel of `box` for which `inside` holds that lies farthest from any pixel
// for which it does not (ties: the topmost, then leftmost); none when no pixel holds.
std::optional<Point> DeepestPixel(const Rect& box, const std::function<bool(int, int)>& inside);
// Top-left corners at which the picture's shape lies wholly inside `area`, those
// whose shape is nearest the middle of the area's bounding box first.
std::vector<Point> PlacesInside(int picture, const Region& area);
// The shapes overlap as the drop test counts it: in more than one rectangle.
bool CountsAsOverlap(const Region& a, const Region& b);
// Every pixel of the picture's shape, drawn with its corner at (x, y), shows on the screen.
bool ScreenShows(const Surface& screen, int picture, int x, int y);
// A pixel of the screen inside both shapes where the two pictures differ in colour.
std::optional<Point> PixelTellingApart(int lower, Point lowerAt, int upper, Point upperAt);

// The picture of a slot in the default tree layout.
int TreeLayoutPicture(int slot);

// --- settings files ---------------------------------------------------------------

// A settings file; a key given again replaces the earlier value.
class IniText {
public:
    IniText& main(const std::string& key, const std::string& value);           // [ItemTree]
    IniText& key(int slot, const std::string& key, const std::string& value);  // [Item<slot + 1>]
    IniText& treeSlot(int slot, bool inBox, int picture, int x, int y);        // INBOX, Type, X, Y
    IniText& wreathSlot(int slot, bool inBox, int picture, int x, int y);      // INBOX2, Type2, X2, Y2
    std::string str() const;

private:
    std::map<int, std::vector<std::pair<std::string, std::string>>> sections_;  // -1: [ItemTree]
};

// --- the run ------------------------------------------------------------------------

class SceneRun {
public:
    explicit SceneRun(RunConfig config = {}, const std::string& ini = "");
    ~SceneRun();  // the program's forms go while the recorder still stands

    PinewickRun& run() { return run_; }
    sim::SimPlatform& sim() { return run_.sim(); }
    RecordingPlatform& rec() { return rec_; }
    Surface screen() const { return run_.sim().screenshot(); }
    const sim::SimWindow& window(const std::string& formName) const { return run_.window(formName); }
    int tpp() const { return run_.sim().config().twipsPerPixel; }

    // Places on the screen, pixels.
    Point sceneAt() const;
    Point boxAt() const;
    Point slotAt(int slot) const;      // where the slot's ornament is drawn on its canvas
    Region slotShape(int slot) const;  // its shape there
    // The scene picture alone, and the toolbox picture alone, at their places, as
    // their windows show them: empty when the window does not show the picture there.
    Region sceneShape() const;
    Region boxShape() const;

    // The scene picture shows whole at the scene's place on the screen, but where a
    // falling flake (a window of its own) lies over it.
    bool sceneShows() const;

    // A pixel where a press reaches frmTree / frmBOX, on the bare scene or toolbox picture.
    Point bareScenePoint() const;
    Point bareBoxPoint() const;
    // A pixel where a press picks the slot: in its shape, under no higher slot of its
    // canvas and under no other window.
    Point pickPoint(int slot) const;

    // Right-click and choose; true when the program ended.
    bool chooseOnScene(std::vector<std::string> path, int holdMs = 0);
    bool chooseOnBox(std::vector<std::string> path, int holdMs = 0);
    void openToolbox();
    void closeToolbox(bool fromTheTreesMenu = true);

    // Presses on the slot's ornament and lets go with its corner at `corner` (pixels).
    // Returns the name of the window pressed.
    std::string dragSlot(int slot, Point corner);
    // Presses on the bare scene and drags by (dx, dy) pixels.
    std::string dragScene(int dx, int dy);

private:
    mutable PinewickRun run_;  // its sim() is not const, though reading the screen changes nothing
    RecordingPlatform rec_;
};

}  // namespace pw::test
