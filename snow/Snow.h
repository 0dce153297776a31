#pragma once
#include "scene/Scene.h"

namespace pw {

// The area the flakes move in, in twips, derived afresh from the scene's place.
struct SnowArea {
    double L, R, T, B;
};
SnowArea CurrentSnowArea();

void CreateSnowFlakes(float& count);
void SeedFlake(frmSNOW& flake);
void StepFlake(frmSNOW& flake);
void PauseAnimation();
void ResumeAnimation();

}  // namespace pw
