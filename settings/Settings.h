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

}  // namespace pw
