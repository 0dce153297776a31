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

bool Covers(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void NoteChosenPlace() {
    const SceneStateRecord& s = SceneState();
    ChosenPlace& chosen = Program().chosenPlace;
    if (chosen.known && s.SceneX == chosen.shown.x && s.SceneY == chosen.shown.y) return;
    const std::vector<Monitor> monitors = Screen::Monitors();
    const Monitor on = SceneMonitor();
    std::size_t index = 0;
    while (index < monitors.size() && monitors[index].area != on.area) ++index;
    chosen = {index < monitors.size(), s.SceneX, s.SceneY, index, on, {}, false};
}

}  // namespace

void ForgetChosenPlace() { Program().chosenPlace.known = false; }

void BeginPress() { ++Program().pressDepth; }

void EndPress() {
    ProgramState& p = Program();
    if (--p.pressDepth > 0) return;
    if (p.placePending) PlaceOnScreen();
    if (p.asidePending) UpdateStepAside();
}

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
    ProgramState& p = Program();
    p.placePending = p.pressDepth > 0;
    if (p.placePending) return;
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
    ChosenPlace& chosen = p.chosenPlace;
    if (!chosen.sizeChanging) chosen.known = false;
    chosen.sizeChanging = false;
    chosen.shown = {s.SceneX, s.SceneY};
    UpdateStepAside();
}

void UpdateStepAside() {
    ProgramState& p = Program();
    p.asidePending = p.pressDepth > 0;
    if (p.asidePending) return;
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
    if (ChosenPlace& chosen = Program().chosenPlace; chosen.known) {
        const std::vector<Monitor> monitors = Screen::Monitors();
        if (chosen.monitor < monitors.size()) {
            const Point spot = SameSpotOn(chosen.x, chosen.y, chosen.then, monitors[chosen.monitor]);
            SceneState().SceneX = spot.x;
            SceneState().SceneY = spot.y;
        }
        chosen.sizeChanging = true;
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
