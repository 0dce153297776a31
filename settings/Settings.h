#pragma once
// Loading and saving whole scenes to the settings file, and the single keys the
// commands write. The settings keys live here alone.
namespace pw {

void LoadSettings();
void LoadTreeScene();
void LoadWreathScene();
void SaveTreeScene();
void SaveWreathScene();

// The scene's place under the keys of its type (the wreath's carry a 2).
void SaveScenePlace(bool wreath);
// What the exit command keeps: the scene type, its place and free placement.
void SaveExitState();
void SaveFreePlacement(bool on);

// The options of their own section: the size and hiding in full-screen. Loading sets
// their check marks (a file without them: automatic size, hiding on).
void LoadOptions();
void SaveOptions();
int ChosenScale();  // the size checked: 0 automatic, 1 to 4

}  // namespace pw
