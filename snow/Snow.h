#pragma once
// The snowfall: flake windows over the scene, and pausing and resuming all animation.
#include <string>

#include "model/Program.h"

namespace pw {

// The area the flakes move in, in twips, derived afresh from the scene's place.
struct SnowArea {
    double L, R, T, B;
};
SnowArea CurrentSnowArea();

// The December table: flakes for an effective date "MMDD" (0 outside 10..25 December).
float SnowCountFor(const std::string& mmdd);

void CreateSnowFlakes(float& count);
void SeedFlake(frmSNOW& flake);
void StepFlake(frmSNOW& flake);
// The scene has moved under falling snow (a screen change, a new size): every
// running flake starts afresh around its new place, as at start; paused ones are
// seeded when the animation resumes.
void SeedRunningFlakes();
void PauseAnimation();
void ResumeAnimation();
// The lights' timer and the flakes, stopped (flakes hidden) or started afresh, whatever
// holds the animation; with less motion asked for, ResumeAnimation starts nothing.
void StopMotion();
void StartMotion();

}  // namespace pw
