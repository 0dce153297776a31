// When the scene moves: never while nothing of it can be seen (stepped aside for a
// full-screen program, the screen locked or asleep), and with less motion asked for
// (the desktop's setting or the user's choice) the lights stay lit and no snow falls;
// dragging the scene and its glide still move it.
#include "model/Pictures.h"
#include "scene/Scene.h"
#include "scene/SceneForms.h"
#include "settings/Settings.h"
#include "snow/Snow.h"

namespace pw {

namespace {

bool LightTheLights() {
    bool changed = false;
    for (DecorationSlot& slot : DecorationTable()) {
        if (slot.BlinkPeriod <= 0) continue;
        changed = changed || (slot.BlinkPhase != 1 && !slot.InBox);
        slot.BlinkPhase = 1;
        slot.BlinkElapsed = 0;
    }
    return changed;
}

}  // namespace

bool MotionShouldBeReduced() {
    frmMenuForm& menu = frmMenu();
    if (menu.mMotionChoice(1).Checked) return true;
    if (menu.mMotionChoice(2).Checked) return false;
    return Runtime::get().platform().desktopReducesMotion().value_or(false);
}

bool SceneCannotBeSeen() { return Runtime::get().steppedAside() || Runtime::get().platform().sessionHidden(); }

// Starts or stops the lights and the snow as the scene's state asks now.
void UpdateMotion() {
    const SceneStateRecord& s = SceneState();
    if (s.AnimationPaused) return;  // the end of the press or the toolbox's close decides
    const bool wanted = !s.ReduceMotion && !s.Unseen;
    if (wanted != frmTree().Timer1.Enabled()) {
        if (wanted)
            StartMotion();  // the lights blink on from where they are, the flakes start afresh
        else
            StopMotion();
    }
    if (s.ReduceMotion && !s.Unseen && LightTheLights()) RedrawTree();
}

void StartSceneMotion() {
    SceneState().AnimationPaused = false;
    SceneState().Unseen = SceneCannotBeSeen();
    if (!SceneState().ReduceMotion && !SceneState().Unseen)
        frmTree().Timer1.SetEnabled(true);
    else
        UpdateMotion();
}

void ResumeScene() {
    ResumeAnimation();
    UpdateMotion();
}

void MotionPreferenceChanged() {
    SceneState().ReduceMotion = MotionShouldBeReduced();
    UpdateMotion();
}

void SceneVisibilityChanged() {
    SceneState().Unseen = SceneCannotBeSeen();
    UpdateMotion();
}

void MotionCommand(int choice) {
    for (int i = 0; i <= 2; ++i) frmMenu().mMotionChoice(i).Checked = i == choice;
    SaveOptions();
    MotionPreferenceChanged();
}

}  // namespace pw
