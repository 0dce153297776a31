// The two redraws: each canvas is composed whole from the scene's state.
#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "scene/Scene.h"

namespace pw {

using namespace mod_RGN_UserFunction;

// Slots are drawn in table order, so a higher slot covers a lower one; picking for a drag searches
// from the top down to match. BlinkPhase is added to the picture number: picture 19 in phase 1
// draws picture 20.
void RedrawTree() {
    SceneStateRecord& s = SceneState();
    BeginCanvas(frmTree(), 1);
    DrawPicture(s.ScenePicture, frmTree(), s.SceneX, s.SceneY);
    for (const DecorationSlot& slot : DecorationTable())
        if (!slot.InBox)
            DrawPicture(slot.Picture + slot.BlinkPhase, frmTree(), double(s.SceneX) + slot.OffsetX,
                        double(s.SceneY) + slot.OffsetY);
    PresentCanvas(frmTree());
}

// The toolbox's slots keep offsets from BoxX and BoxY, so moving the toolbox carries its ornaments
// along.
void RedrawBox() {
    SceneStateRecord& s = SceneState();
    BeginCanvas(frmBOX(), 1);
    DrawPicture(pictures::kToolbox, frmBOX(), s.BoxX, s.BoxY);
    for (const DecorationSlot& slot : DecorationTable())
        if (slot.InBox)
            DrawPicture(slot.Picture + slot.BlinkPhase, frmBOX(), double(s.BoxX) + slot.OffsetX,
                        double(s.BoxY) + slot.OffsetY);
    PresentCanvas(frmBOX());
}

}  // namespace pw
