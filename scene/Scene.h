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

// The three sequences of moving the scene.
void LiftScene();
void SettleScene();
void FinishMove();

}  // namespace pw
