#pragma once
// The scene's routines: the two redraws, the lights, the commands behind the menus
// and the moving of the scene. The state they work on is the model's.
#include "model/Program.h"

namespace pw {

void RedrawTree();
void RedrawBox();
void ApplyBlinkPeriodRule(DecorationSlot& slot);

// Commands behind the menus.
void DecorateCommand();
void CloseToolboxCommand();
void TidyCommand();
void TypeCommand(int index);
void VersionCommand();
void ExitCommand();
void FreePlacementCommand();
// The desktop ends the session (log-off, shutdown, a signal, a close request): keep
// what the exit command keeps and, with the toolbox open, what closing it keeps.
void SessionEndCommand();
// A second start on the same settings: the scene comes up above every window.
void ShowSceneCommand();

// The desktop: screen changes and full-screen windows of others.
void PlaceOnScreen();    // the scene back on its resting line (or inside a monitor), the toolbox beside it
void UpdateStepAside();  // hidden while another program's full-screen window covers the scene's monitor
void PlaceToolbox();     // BoxX, BoxY beside the scene, towards the middle of its monitor
void ScaleCommand(int scale);
void FullScreenOptionCommand();
void StartWithDesktopCommand();
// Less motion (the desktop's setting or the user's choice): lights lit, no snow.
bool MotionShouldBeReduced();
bool SceneCannotBeSeen();
void MotionCommand(int choice);  // 0 follows the desktop, 1 always, 2 never
void MotionPreferenceChanged();
// The tray icon: shown as the option says; its menu is the tree's (the toolbox's and
// the way out while it is open).
void ShowTrayIcon();
void TrayIconCommand();
MenuItem* TrayMenu();
void SceneVisibilityChanged();  // stepped aside or back, the screen locked or unlocked
void StartSceneMotion();        // the end of start-up: the lights' timer, or lit lights
void ResumeScene();             // the end of a press or of decorating
// The check mark of starting with the desktop, from what the desktop really holds.
void ShowWhatStartsWithTheDesktop();
// A press holds back what the desktop asks for until it ends.
void BeginPress();
void EndPress();
void ForgetPresses();  // a new run: no press is under way (an earlier run may have ended in one)
// The user moved the scene: the next size starts from its place now.
void ForgetChosenPlace();

// The three sequences of moving the scene.
void LiftScene();
void SettleScene();
void FinishMove();

}  // namespace pw
