// frmTree's Load handler is the whole start-up; its timer drives the lights.
#include "engine/mod_RGN_UserFunction.h"
#include "scene/Program.h"
#include "scene/Scene.h"
#include "scene/SceneForms.h"
#include "settings/Settings.h"
#include "snow/Snow.h"

namespace pw {

using namespace mod_RGN_UserFunction;

TreeForm::TreeForm() {
    // Every state a redraw could show is redrawn by whatever changed it; a tick only
    // changes the lights, so a tick that changes none needs no composition.
    // Ticks that change no light need not wake the program: they run together with
    // the one that does.
    Timer1.Tick = [this] {
        int ticksToNext = 1;
        if (StepBlink(ticksToNext)) RedrawTree();
        Timer1.Batch(ticksToNext);
    };
}

void TreeForm::OnLoad() {
    // One copy a settings file: a second start shows the first copy's scene and ends.
    Platform& platform = Runtime::get().platform();
    const StartOptions& options = Program().options;
    if (Runtime::get().settings().open(platform, options.settingsFile) == SettingsStore::Opened::kHeldByAnother) {
        platform.wakeRunningCopy();
        End();
    }
    SceneStateRecord& s = SceneState();
    s.DefaultLayoutTree = kDefaultLayoutTree;
    s.DefaultLayoutWreath = kDefaultLayoutWreath;

    s.TodayMMDD = options.date.empty() ? TodayMMDD() : options.date;

    LoadSettings();
    s.ReduceMotion = MotionShouldBeReduced();
    s.Unseen = SceneCannotBeSeen();
    RedrawTree();
    mod_RGN_UserFunction::MakeTopmost(frmTree());

    for (DecorationSlot& slot : DecorationTable()) ApplyBlinkPeriodRule(slot);

    s.SnowCount = SnowCountFor(s.TodayMMDD);
    if (s.SnowCount > 0) CreateSnowFlakes(s.SnowCount);

    BeginCanvas(frmDummy(), 1);

    frmBOX().Load();
    mod_RGN_UserFunction::MakeTopmost(frmBOX());
    frmBOX().Hide();

    StartSceneMotion();
    ShowTrayIcon();
}

void BoxForm::OnLoad() { RedrawBox(); }

}  // namespace pw
