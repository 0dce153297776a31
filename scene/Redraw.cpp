// The two redraws: each canvas is composed whole from the scene's state.
#include <array>

#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "scene/Scene.h"

namespace pw {

using namespace mod_RGN_UserFunction;

void RedrawTree() {
    SceneStateRecord& s = SceneState();
    // The scene picture, then every ornament on the tree in slot order.
    std::array<PlacedPicture, 1 + kSlotCount> drawn;
    std::size_t n = 0;
    drawn[n++] = {double(s.ScenePicture), double(s.SceneX), double(s.SceneY)};
    for (const DecorationSlot& slot : DecorationTable())
        if (!slot.InBox)
            drawn[n++] = {double(slot.Picture + slot.BlinkPhase), double(s.SceneX) + slot.OffsetX,
                          double(s.SceneY) + slot.OffsetY};
    // A blink changes lights alone: only they are painted again.
    if (RecomposeInPlace(frmTree(), 1, std::span(drawn.data(), n))) return;
    BeginCanvas(frmTree(), 1);
    for (std::size_t i = 0; i < n; ++i) DrawPicture(drawn[i].picture, frmTree(), drawn[i].x, drawn[i].y);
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
