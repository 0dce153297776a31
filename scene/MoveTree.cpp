// Moving the scene: the whole scene is dragged, then glides back to its resting
// height unless free placement is on.
#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "runtime/Numeric.h"
#include "scene/Scene.h"
#include "scene/SceneForms.h"
#include "settings/Settings.h"

namespace pw {

using namespace mod_RGN_UserFunction;

void LiftScene() {
    const SceneStateRecord& s = SceneState();
    Form& tree = frmTree();
    DrawPicture(s.ScenePicture, tree, 0, 0);
    for (const DecorationSlot& slot : DecorationTable())
        if (!slot.InBox) DrawPicture(slot.Picture, tree, slot.OffsetX, slot.OffsetY);
    PresentCanvas(tree);
    tree.Move(s.SceneX, s.SceneY);
}

void SettleScene() {
    Form& tree = frmTree();
    const std::int32_t minStep = PixelsToTwipsY(2);
    if (IsTreeScene()) {
        const double target = WorkAreaHeight() - PictureHeight(pictures::kScene);
        while (tree.Top() < target) {
            const double step = std::max<double>(IntDiv(target - tree.Top(), 10), minStep);
            tree.SetTop(tree.Top() + step);
            Wait(50);
        }
        tree.SetTop(target);
    } else {
        const double target = PixelsToTwipsY(8);
        while (tree.Top() > target) {
            const double step = std::max<double>(IntDiv(tree.Top() - target, 10), minStep);
            tree.SetTop(tree.Top() - step);
            Wait(50);
        }
        tree.SetTop(target);
    }
}

void FinishMove() {
    SceneStateRecord& s = SceneState();
    s.SceneX = ToInt32(frmTree().Left());
    s.SceneY = ToInt32(frmTree().Top());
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
