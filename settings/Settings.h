#pragma once
// Loading and saving whole scenes to the settings file.
namespace pw {

void LoadSettings();
void LoadTreeScene();
void LoadWreathScene();
void SaveTreeScene();
void SaveWreathScene();

}  // namespace pw
