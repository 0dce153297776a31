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

double SceneLeft() { return frmTree().Left() + Program().liftX; }
double SceneTop() { return frmTree().Top() + Program().liftY; }
// The resting line of the monitor the moving scene is over.
std::int32_t RestingLineHere() { return RestingLineOn(MonitorOf(SceneLeft(), SceneTop()), !IsTreeScene()); }
void SetSceneTop(double top) { frmTree().SetTop(top - Program().liftY); }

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
    ProgramState& p = Program();
    p.liftX = PixelsToTwipsX(-left);
    p.liftY = PixelsToTwipsY(-top);

    DrawPicture(s.ScenePicture, tree, p.liftX, p.liftY);
    for (const DecorationSlot& slot : DecorationTable())
        if (!slot.InBox) DrawPicture(slot.Picture, tree, p.liftX + slot.OffsetX, p.liftY + slot.OffsetY);
    PresentCanvas(tree);
    tree.Move(s.SceneX - p.liftX, s.SceneY - p.liftY);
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
    Program().liftX = Program().liftY = 0;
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
