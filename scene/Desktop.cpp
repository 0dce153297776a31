// The scene on the desktop: screen changes, full-screen windows of others, and the
// options that govern them.
#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "runtime/Numeric.h"
#include "runtime/Texts.h"
#include "scene/Scene.h"
#include "settings/Placement.h"
#include "settings/Settings.h"
#include "snow/Snow.h"

namespace pw {

using namespace mod_RGN_UserFunction;

namespace {

// A press runs modal loops (menus, drags, the glide) that handle events; what the
// desktop asks for meanwhile waits for the press to end.
int g_pressDepth = 0;
// Flags, not counters: however often a request comes during a press, it runs once at the end.
bool g_placePending = false, g_asidePending = false;

// The right and bottom edges are outside, so a point on the border of two adjoining areas lies in
// just one.
bool Covers(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Where the user left the scene, and the monitor it stood on then. Each size shows it
// at that spot of the monitor, as near as the monitor allows, so that trying a size
// and going back leaves it where it was; until the scene is moved otherwise.
struct ChosenPlace {
    bool known = false;
    std::int32_t x = 0, y = 0;  // twips
    std::size_t monitor = 0;    // among the monitors
    Monitor then;               // that monitor, at the size it was left at
    Point shown;                // where the last new size put the scene
    bool sizeChanging = false;  // a placement for a new size is under way
} g_chosen;

void NoteChosenPlace() {
    const SceneStateRecord& s = SceneState();
    if (g_chosen.known && s.SceneX == g_chosen.shown.x && s.SceneY == g_chosen.shown.y) return;
    const std::vector<Monitor> monitors = Screen::Monitors();
    const Monitor on = SceneMonitor();
    std::size_t index = 0;
    while (index < monitors.size() && monitors[index].area != on.area) ++index;
    g_chosen = {index < monitors.size(), s.SceneX, s.SceneY, index, on, {}, false};
}

}  // namespace

void ForgetPresses() {
    g_pressDepth = 0;
    g_placePending = g_asidePending = false;
    g_chosen = {};
}

void ForgetChosenPlace() { g_chosen.known = false; }

void BeginPress() { ++g_pressDepth; }

// Presses can nest, and only the outermost end runs what was held back. PlaceOnScreen goes first
// because it finishes with UpdateStepAside, which clears its own flag and so spares the second
// call.
void EndPress() {
    if (--g_pressDepth > 0) return;
    if (g_placePending) PlaceOnScreen();
    if (g_asidePending) UpdateStepAside();
}

// The scene's left and top edges, not its middle, are compared with half the monitor. On an area
// from 0 to 28800 twips, a scene at X 3000 is below 14400, so the toolbox goes to its right; at
// 20000 it goes to its left.
void PlaceToolbox() {
    SceneStateRecord& s = SceneState();
    using namespace pictures;
    const Rect area = SceneMonitor().area;
    const std::int32_t left = PixelsToTwipsX(area.left), top = PixelsToTwipsY(area.top);
    const std::int32_t w = PixelsToTwipsX(area.width()), h = PixelsToTwipsY(area.height());
    s.BoxX = s.SceneX - left < w / 2 ? s.SceneX + PictureWidth(kScene) : s.SceneX - PictureWidth(kToolbox);
    s.BoxY = s.SceneY - top < h / 2 ? s.SceneY + PictureHeight(kScene) : s.SceneY - PictureHeight(kToolbox);
}

void PlaceOnScreen() {
    g_placePending = g_pressDepth > 0;
    if (g_placePending) return;
    frmTree().Timer1.CatchUp();  // the lights as they are now
    SceneStateRecord& s = SceneState();
    const SnowArea snow = CurrentSnowArea();
    const Point inside = InsideMonitor(s.SceneX, s.SceneY);
    s.SceneX = inside.x;
    s.SceneY = inside.y;
    if (!frmMenu().mFree.Checked) s.SceneY = RestingLine(!IsTreeScene());
    // Flakes left in the old area would all restart together, a row across the scene.
    const SnowArea now = CurrentSnowArea();
    if (now.L != snow.L || now.T != snow.T) SeedRunningFlakes();
    RedrawTree();
    if (frmBOX().Visible()) PlaceToolbox();
    RedrawBox();
    BeginCanvas(frmDummy(), 1);  // the backdrop keeps the screen's size
    // A new screen is no new size: what the user chose is taken from where the scene is.
    if (!g_chosen.sizeChanging) g_chosen.known = false;
    g_chosen.sizeChanging = false;
    g_chosen.shown = {s.SceneX, s.SceneY};
    UpdateStepAside();
}

void UpdateStepAside() {
    g_asidePending = g_pressDepth > 0;
    if (g_asidePending) return;
    bool covered = false;
    if (frmMenu().mFullScreen.Checked) {
        const SceneStateRecord& s = SceneState();
        const Point middle{TwipsToPixelsX(s.SceneX + PictureWidth(pictures::kScene) / 2.0),
                           TwipsToPixelsY(s.SceneY + PictureHeight(pictures::kScene) / 2.0)};
        for (const Rect& area : Screen::FullScreenAreas())
            if (Covers(area, middle)) covered = true;
    }
    Runtime::get().StepAside(covered);
    SceneVisibilityChanged();
}

void ScaleCommand(int scale) {
    for (int k = 0; k <= 4; ++k) frmMenu().mScale(k).Checked = k == scale;
    SaveOptions();
    NoteChosenPlace();
    Screen::SetScale(scale);
    if (g_chosen.known) {
        const std::vector<Monitor> monitors = Screen::Monitors();
        if (g_chosen.monitor < monitors.size()) {
            const Point spot = SameSpotOn(g_chosen.x, g_chosen.y, g_chosen.then, monitors[g_chosen.monitor]);
            SceneState().SceneX = spot.x;
            SceneState().SceneY = spot.y;
        }
        g_chosen.sizeChanging = true;
    }
    PlaceOnScreen();
}

void ShowWhatStartsWithTheDesktop() { frmMenu().mAutostart.Checked = Runtime::get().platform().startsWithDesktop(); }

void StartWithDesktopCommand() {
    Platform& p = Runtime::get().platform();
    const bool on = !p.startsWithDesktop();
    // The menu's check mark alone would not tell that nothing changed.
    if (const Result set = p.setStartWithDesktop(on); !set)
        MsgBox(std::string(Text(on ? TextId::AutostartOnFailed : TextId::AutostartOffFailed)) + "\n\n" + set.reason,
               MessageButtons::Ok);
    ShowWhatStartsWithTheDesktop();
}

void FullScreenOptionCommand() {
    MenuItem& item = frmMenu().mFullScreen;
    item.Checked = !item.Checked;
    SaveOptions();
    UpdateStepAside();
}

}  // namespace pw
