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
    bool StepBlink();              // true when a light on the tree changed state
    int TicksToNextLightChange();  // ticks of Timer1 until StepBlink next changes a light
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
