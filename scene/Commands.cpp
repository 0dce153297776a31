// The press handler of the tree, the menus and the commands behind them.
#include <string>

#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "runtime/Numeric.h"
#include "runtime/Texts.h"
#include "scene/Scene.h"
#include "scene/SceneForms.h"
#include "scene/Version.h"
#include "settings/Settings.h"
#include "settings/Placement.h"
#include "snow/Snow.h"

namespace pw {

using namespace mod_RGN_UserFunction;

// Ties the menu items to free functions that change the shared decoration slots and check marks,
// then redraw the canvases concerned. A press on the tree pauses the animation while its menu or
// drag runs; with the toolbox open the pause outlasts the press, until CloseToolboxCommand saves
// the decoration and resumes. Leaving by ExitCommand or SessionEndCommand saves first and then
// unloads the menu form, whose unload handler ends the program.
MenuForm::MenuForm() {
    mkazarituke.Click = DecorateCommand;
    mFree.Click = FreePlacementCommand;
    mt0.Click = [] { TypeCommand(0); };
    mt1.Click = [] { TypeCommand(1); };
    mver.Click = VersionCommand;
    mend.Click = ExitCommand;
    mnainai.Click = TidyCommand;
    mClose.Click = CloseToolboxCommand;
    // k is captured by value, so each item keeps its own index after the loop ends.
    for (int k = 0; k <= 4; ++k) mScale(k).Click = [k] { ScaleCommand(k); };
    mFullScreen.Click = FullScreenOptionCommand;
    mAutostart.Click = StartWithDesktopCommand;
    for (int i = 0; i <= 2; ++i) mMotionChoice(i).Click = [i] { MotionCommand(i); };
    mTray.Click = TrayIconCommand;
}

void MenuForm::OnQueryUnload(bool&) {
    // Unloading the menu form, for whatever reason, ends the program.
    UnloadAll(Name());
    End();
}

void TreeForm::OnMouseDown(int button, int, double, double) {
    BeginPress();
    PauseAnimation();
    if (button == kRightButton) {
        ShowWhatStartsWithTheDesktop();
        PopupMenu(frmBOX().Visible() ? frmMenu().mpop2 : frmMenu().mpop);
    }
    if (button == kLeftButton) {
        if (frmBOX().Visible())
            MoveKazari();
        else
            MoveTree();
    }
    // Asked afresh, since the menu may just have opened the toolbox; the scene then stays paused.
    if (!frmBOX().Visible()) ResumeScene();
    EndPress();
}

void DecorateCommand() {
    // Phase 0 matters beyond the look: a drag draws its backdrop from Picture alone, while the
    // redraws add BlinkPhase.
    for (DecorationSlot& slot : DecorationTable()) slot.BlinkElapsed = slot.BlinkPhase = 0;
    // Sets BoxX and BoxY, which RedrawBox draws at, so it comes before the redraw.
    PlaceToolbox();

    RedrawTree();
    RedrawBox();
    frmBOX().Show();
}

namespace {

void SaveDecoration() {
    if (IsTreeScene())
        SaveTreeScene();
    else
        SaveWreathScene();
}

}  // namespace

void CloseToolboxCommand() {
    frmBOX().Hide();
    frmDummy().Hide();
    SaveDecoration();
    ResumeScene();
}

void SessionEndCommand() {
    if (frmBOX().Visible()) SaveDecoration();
    SaveExitState();
    frmMenu().Unload();
}

void ShowSceneCommand() {
    mod_RGN_UserFunction::MakeTopmost(frmTree());
    if (frmBOX().Visible()) mod_RGN_UserFunction::MakeTopmost(frmBOX());
}

void TidyCommand() {
    const MessageAnswer answer = MsgBox(Text(TextId::TidyQuestion), MessageButtons::YesNo);
    if (answer == MessageAnswer::Yes) {
        for (DecorationSlot& slot : DecorationTable()) {
            // Offsets count from the toolbox's corner once InBox is set, so a slot coming off the
            // tree needs new ones; slots already in the box are scattered again too.
            slot.OffsetX = ToolboxScatterX();
            slot.OffsetY = ToolboxScatterY();
            slot.InBox = true;
        }
    }
    RedrawTree();
    RedrawBox();
}

void TypeCommand(int index) {
    frmMenuForm& menu = frmMenu();
    // Choosing the type already shown matches neither branch: nothing is saved or loaded, yet the
    // lights below still restart with new periods.
    if (index == 1 && menu.mt(0).Checked) {
        menu.mt(0).Checked = false;
        menu.mt(1).Checked = true;
        SaveScenePlace(false);
        LoadWreathScene();
    } else if (index == 0 && menu.mt(1).Checked) {
        menu.mt(0).Checked = true;
        menu.mt(1).Checked = false;
        SaveScenePlace(true);
        LoadTreeScene();
    }
    for (DecorationSlot& slot : DecorationTable()) {
        slot.BlinkElapsed = slot.BlinkPhase = 0;
        // A light draws a new period, e.g. Rnd() at 0.37 gives 400 + 20 * 3 = 460; other pictures
        // get 0, which StepBlink skips.
        ApplyBlinkPeriodRule(slot);
    }
    RedrawTree();
}

void VersionCommand() { ShowVersionDialog(); }

void ExitCommand() {
    SaveExitState();
    frmMenu().Unload();
}

}  // namespace pw
