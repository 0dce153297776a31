// Moving the scene: the whole scene is dragged, then glides back to its resting
// height unless free placement is on.
#include <algorithm>

#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "runtime/Numeric.h"
#include "scene/Scene.h"
#include "scene/SceneForms.h"
#include "settings/Placement.h"
#include "settings/Settings.h"

namespace pw {

using namespace mod_RGN_UserFunction;

namespace {

// While lifted, the scene stands this far (whole pixels, in twips) inside the tree
// window, so that ornaments hanging past its left or top edge are drawn whole.
struct LiftShift {
    double x = 0, y = 0;
} g_lift;

double SceneLeft() { return frmTree().Left() + g_lift.x; }
double SceneTop() { return frmTree().Top() + g_lift.y; }
// The resting line of the monitor the moving scene is over.
std::int32_t RestingLineHere() { return RestingLineOn(MonitorOf(SceneLeft(), SceneTop()), !IsTreeScene()); }
void SetSceneTop(double top) { frmTree().SetTop(top - g_lift.y); }

}  // namespace

void LiftScene() {
    const SceneStateRecord& s = SceneState();
    Form& tree = frmTree();
    std::int32_t left = 0, top = 0;  // pixels the ornaments reach left of and above the scene
    for (const DecorationSlot& slot : DecorationTable())
        if (!slot.InBox) {
            left = std::min(left, TwipsToPixelsX(double(s.SceneX) + slot.OffsetX) - TwipsToPixelsX(s.SceneX));
            top = std::min(top, TwipsToPixelsY(double(s.SceneY) + slot.OffsetY) - TwipsToPixelsY(s.SceneY));
        }
    g_lift = {double(PixelsToTwipsX(-left)), double(PixelsToTwipsY(-top))};

    DrawPicture(s.ScenePicture, tree, g_lift.x, g_lift.y);
    for (const DecorationSlot& slot : DecorationTable())
        if (!slot.InBox) DrawPicture(slot.Picture, tree, g_lift.x + slot.OffsetX, g_lift.y + slot.OffsetY);
    PresentCanvas(tree);
    tree.Move(s.SceneX - g_lift.x, s.SceneY - g_lift.y);
}

void SettleScene() {
    const std::int32_t minStep = PixelsToTwipsY(2);
    const double target = RestingLineHere();
    if (IsTreeScene()) {
        while (SceneTop() < target) {
            const double step = std::max<double>(IntDiv(target - SceneTop(), 10), minStep);
            SetSceneTop(SceneTop() + step);
            Wait(50);
        }
    } else {
        while (SceneTop() > target) {
            const double step = std::max<double>(IntDiv(SceneTop() - target, 10), minStep);
            SetSceneTop(SceneTop() - step);
            Wait(50);
        }
    }
    SetSceneTop(target);
}

void FinishMove() {
    SceneStateRecord& s = SceneState();
    // A window keeps whole pixels: on the resting line's pixel the scene is on the line,
    // even where the line is no whole number of pixels (8 or 13 twips a pixel), so the
    // place saved is the one the next start recognises.
    const std::int32_t resting = RestingLineHere();
    s.SceneX = ToInt32(SceneLeft());
    const double top = SceneTop();
    s.SceneY = TwipsToPixelsY(top) == TwipsToPixelsY(resting) ? resting : ToInt32(top);
    g_lift = {};
    ForgetChosenPlace();
    frmTree().Hide();
    RedrawTree();
    frmTree().Show();
}

void TreeForm::MoveTree() {
    LiftScene();
    DragWindow(*this);
    if (!frmMenu().mFree.Checked) SettleScene();
    FinishMove();
}

void FreePlacementCommand() {
    MenuItem& item = frmMenu().mFree;
    if (!item.Checked) {
        SaveFreePlacement(true);
        item.Checked = true;
        return;
    }
    SaveFreePlacement(false);
    item.Checked = false;
    LiftScene();
    SettleScene();
    FinishMove();
}

}  // namespace pw
