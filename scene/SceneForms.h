#pragma once
// The scene's forms: the model's forms with their handlers.
#include "model/Forms.h"

namespace pw {

class TreeForm final : public frmTreeForm {
public:
    TreeForm();
    void OnLoad() override;  // start-up
    void OnMouseDown(int button, int shift, double x, double y) override;
    void MoveKazari();
    void MoveTree();
    // One tick of the lights: true when a light on the tree changed state; ticksToNext
    // becomes the ticks of Timer1 until a light on the tree next changes (at most 50).
    bool StepBlink(int& ticksToNext);
};

class BoxForm final : public frmBOXForm {
public:
    void OnLoad() override;
    void OnMouseDown(int button, int shift, double x, double y) override;
    void MoveKazari();
};

class MenuForm final : public frmMenuForm {
public:
    MenuForm();  // wires the items to their commands
    void OnQueryUnload(bool& cancel) override;
};

}  // namespace pw
