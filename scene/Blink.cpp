// The blinking lights: each light slot has its own period, drawn at start-up.
#include <algorithm>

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

bool TreeForm::StepBlink(int& ticksToNext) {
    bool changed = false;  // a light on the tree
    const int step = Timer1.Interval();
    // Only a light on the tree shows its change; the toolbox's lights are caught up
    // tick by tick whenever the timer stops (or at least every second).
    ticksToNext = 50;
    for (DecorationSlot& slot : DecorationTable()) {
        if (slot.BlinkPeriod <= 0) continue;
        if (slot.BlinkPeriod < slot.BlinkElapsed) {
            slot.BlinkPhase = slot.BlinkPhase == 1 ? 0 : 1;
            slot.BlinkElapsed = 0;
            changed = changed || !slot.InBox;  // the toolbox's lights show at its next redraw
        } else {
            slot.BlinkElapsed += step;
        }
        if (slot.InBox || step <= 0) continue;
        // A light flips on the first tick at which its period is below its elapsed
        // time, adding a step at every tick before.
        const int due = slot.BlinkPeriod < slot.BlinkElapsed ? 1 : (slot.BlinkPeriod - slot.BlinkElapsed) / step + 2;
        ticksToNext = std::min(ticksToNext, due);
    }
    return changed;
}

}  // namespace pw
