// Less motion: when the desktop or the user asks for it, the lights stay lit and no
// snow falls; dragging the scene and its glide still move it.
#include "model/Pictures.h"
#include "scene/Scene.h"
#include "scene/SceneForms.h"
#include "settings/Settings.h"
#include "snow/Snow.h"

namespace pw {

namespace {

void LightTheLights() {
    for (DecorationSlot& slot : DecorationTable()) {
        if (slot.BlinkPeriod <= 0) continue;
        slot.BlinkPhase = 1;
        slot.BlinkElapsed = 0;
    }
}

}  // namespace

bool MotionShouldBeReduced() {
    frmMenuForm& menu = frmMenu();
    if (menu.mMotionChoice(1).Checked) return true;
    if (menu.mMotionChoice(2).Checked) return false;
    return Runtime::get().platform().desktopReducesMotion().value_or(false);
}

void StartSceneMotion() {
    if (SceneState().ReduceMotion) {
        LightTheLights();
        RedrawTree();
    } else {
        frmTree().Timer1.SetEnabled(true);
    }
}

void ResumeScene() {
    ResumeAnimation();
    if (SceneState().ReduceMotion) {
        LightTheLights();
        RedrawTree();
    }
}

void MotionPreferenceChanged() {
    SceneStateRecord& s = SceneState();
    const bool reduce = MotionShouldBeReduced();
    if (reduce == s.ReduceMotion) return;
    s.ReduceMotion = reduce;
    if (s.AnimationPaused) return;  // the end of the press or the toolbox's close applies it
    if (reduce) {
        StopMotion();
        LightTheLights();
        RedrawTree();
    } else {
        StartMotion();  // the lights blink on from lit, the flakes start afresh
    }
}

void MotionCommand(int choice) {
    for (int i = 0; i <= 2; ++i) frmMenu().mMotionChoice(i).Checked = i == choice;
    SaveOptions();
    MotionPreferenceChanged();
}

}  // namespace pw
