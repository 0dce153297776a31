// Dragging ornaments between the toolbox and the tree. The pressed canvas itself
// becomes the ornament and is moved by the platform; frmDummy holds the rest of
// the scene in place meanwhile.
#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "runtime/Numeric.h"
#include "scene/Scene.h"
#include "scene/SceneForms.h"

namespace pw {

using namespace mod_RGN_UserFunction;

namespace {

struct CanvasSide {
    Form* window;
    bool inBox;  // the slots that lie on this canvas
    std::int32_t baseX, baseY;
};

CanvasSide TreeSide() { return {&frmTree(), false, SceneState().SceneX, SceneState().SceneY}; }
CanvasSide BoxSide() { return {&frmBOX(), true, SceneState().BoxX, SceneState().BoxY}; }

// Moves slot p to 31, the slots above it down by one; the blink counters stay put.
void MoveSlotToTop(int p) {
    auto& t = DecorationTable();
    const DecorationSlot kept = t[p];
    for (int i = p; i < kSlotCount - 1; ++i) {
        t[i].OffsetX = t[i + 1].OffsetX;
        t[i].OffsetY = t[i + 1].OffsetY;
        t[i].InBox = t[i + 1].InBox;
        t[i].Picture = t[i + 1].Picture;
        t[i].BlinkPeriod = t[i + 1].BlinkPeriod;
    }
    DecorationSlot& top = t[kSlotCount - 1];
    top.OffsetX = kept.OffsetX;
    top.OffsetY = kept.OffsetY;
    top.InBox = kept.InBox;
    top.Picture = kept.Picture;
    top.BlinkPeriod = kept.BlinkPeriod;
}

// Places slot p where `dropped` lies on `side`'s canvas. The toolbox keeps the
// corner at least 30 pixels inside its right and bottom edges.
void DropOnto(int p, Form& dropped, const CanvasSide& side) {
    if (side.inBox) {
        const double maxLeft = double(side.baseX) + PictureWidth(pictures::kToolbox) - PixelsToTwipsX(30);
        const double maxTop = double(side.baseY) + PictureHeight(pictures::kToolbox) - PixelsToTwipsY(30);
        if (dropped.Left() > maxLeft) dropped.SetLeft(maxLeft);
        if (dropped.Top() > maxTop) dropped.SetTop(maxTop);
    }
    DecorationSlot& slot = DecorationTable()[p];
    slot.OffsetX = ToInt32(dropped.Left() - side.baseX);
    slot.OffsetY = ToInt32(dropped.Top() - side.baseY);
    slot.InBox = side.inBox;
}

void MoveKazariFrom(const CanvasSide& home, const CanvasSide& far) {
    SceneStateRecord& s = SceneState();
    auto& t = DecorationTable();
    Form& homeWindow = *home.window;

    // Pick: the topmost slot whose shape holds the pointer.
    int p = -1;
    std::int32_t grabX = 0, grabY = 0;
    for (int i = kSlotCount - 1; i >= 0; --i) {
        if (t[i].InBox != home.inBox) continue;
        if (HitTestPicture(t[i].Picture, homeWindow, double(home.baseX) + t[i].OffsetX,
                           double(home.baseY) + t[i].OffsetY)) {
            p = i;
            grabX = ToInt32(double(CursorX()) - t[p].OffsetX - home.baseX);
            grabY = ToInt32(double(CursorY()) - t[p].OffsetY - home.baseY);
            break;
        }
    }
    if (p < 0) return;

    // Backdrop: the home scene less the picked ornament.
    DrawPicture(home.inBox ? pictures::kToolbox : s.ScenePicture, frmDummy(), home.baseX, home.baseY);
    for (int i = 0; i < kSlotCount; ++i)
        if (i != p && t[i].InBox == home.inBox)
            DrawPicture(t[i].Picture, frmDummy(), double(home.baseX) + t[i].OffsetX, double(home.baseY) + t[i].OffsetY);
    PresentCanvas(frmDummy());
    frmDummy().Show();

    // Lift: the pressed canvas becomes the ornament, held at the same point.
    ShapeWindowToPicture(t[p].Picture, homeWindow);
    homeWindow.Move(double(CursorX()) - grabX, double(CursorY()) - grabY);

    DragWindow(homeWindow);
    homeWindow.Hide();

    // Drop: the far canvas first, then the home scene; else it goes back.
    if (ShapesOverlap(frmTree(), frmBOX()))
        DropOnto(p, homeWindow, far);
    else if (ShapesOverlap(homeWindow, frmDummy()))
        DropOnto(p, homeWindow, home);

    MoveSlotToTop(p);

    if (t[kSlotCount - 1].InBox == far.inBox) far.inBox ? RedrawBox() : RedrawTree();
    home.inBox ? RedrawBox() : RedrawTree();
    homeWindow.Show();
    frmDummy().Hide();
}

}  // namespace

void TreeForm::MoveKazari() { MoveKazariFrom(TreeSide(), BoxSide()); }
void BoxForm::MoveKazari() { MoveKazariFrom(BoxSide(), TreeSide()); }

void BoxForm::OnMouseDown(int button, int, double, double) {
    BeginPress();
    if (button == kRightButton) PopupMenu(frmMenu().mpop2);
    if (button == kLeftButton) MoveKazari();
    EndPress();
}

}  // namespace pw
