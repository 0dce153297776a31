// The blinking lights: each light slot has its own period, drawn at start-up.
#include "model/Pictures.h"
#include "runtime/Random.h"
#include "scene/Scene.h"
#include "scene/SceneForms.h"

namespace pw {

void ApplyBlinkPeriodRule(DecorationSlot& slot) {
    if (!pictures::IsLight(slot.Picture)) {
        slot.BlinkPeriod = 0;
        return;
    }
    slot.BlinkPeriod = 400 + 20 * int(10 * Rnd());
}

bool TreeForm::StepBlink() {
    bool changed = false;  // a light on the tree
    for (DecorationSlot& slot : DecorationTable()) {
        if (slot.BlinkPeriod <= 0) continue;
        if (slot.BlinkPeriod < slot.BlinkElapsed) {
            slot.BlinkPhase = slot.BlinkPhase == 1 ? 0 : 1;
            slot.BlinkElapsed = 0;
            changed = changed || !slot.InBox;  // the toolbox's lights show at its next redraw
        } else {
            slot.BlinkElapsed += Timer1.Interval();
        }
    }
    return changed;
}

}  // namespace pw
