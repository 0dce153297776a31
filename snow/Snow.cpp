// Snowfall: each flake is a tiny window of its own with its own 100 ms timer.
#include "snow/Snow.h"

#include <cmath>
#include <optional>

#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "runtime/Numeric.h"
#include "runtime/Random.h"

namespace pw {

using namespace mod_RGN_UserFunction;

namespace {

int FlakeSize() { return int(5 * Rnd()) == 1 ? 2 : 1; }  // one flake in five is 2 pixels square

// All three colour bytes are equal, so the order of red, green and blue does not matter. c must
// lie in 0 to 255.
std::uint32_t Grey(int c) { return std::uint32_t(c) << 16 | std::uint32_t(c) << 8 | std::uint32_t(c); }

}  // namespace

SnowArea CurrentSnowArea() {
    const SceneStateRecord& s = SceneState();
    // Every flake step asks, and the area changes only with the scene's place or the
    // size of a pixel (the picture's size is the program's own).
    struct Known {
        std::int32_t x, y;
        int tx, ty;
        SnowArea area;
    };
    static std::optional<Known> known;
    const int tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    if (known && known->x == s.SceneX && known->y == s.SceneY && known->tx == tx && known->ty == ty) return known->area;
    const double marginX = PixelsToTwipsX(6);
    // The margin of 6 pixels applies to the left, right and top only; the bottom is the picture's
    // own edge, where StepFlake sends a flake back up.
    const SnowArea area{double(s.SceneX) - marginX, double(s.SceneX) + PictureWidth(pictures::kScene) + marginX,
                        double(s.SceneY) - PixelsToTwipsY(6), double(s.SceneY) + PictureHeight(pictures::kScene)};
    known = Known{s.SceneX, s.SceneY, tx, ty, area};
    return area;
}

void CreateSnowFlakes(float& count) {
    ProgramState& p = Program();
    p.SceneState.SnowFlakes.clear();
    for (int i = 1; i <= count; ++i) {
        // flakeForms owns the windows through unique_ptr, so a flake stays at its address when the
        // vector grows. The Tick lambda's reference and the pointer in SnowFlakes both depend on
        // that.
        p.flakeForms.push_back(std::make_unique<frmSNOW>());
        frmSNOW& flake = *p.flakeForms.back();
        flake.Timer1.Tick = [&flake] {
            if (!flake.Visible()) flake.Show();
            StepFlake(flake);
        };
        SeedFlake(flake);
        p.SceneState.SnowFlakes.push_back(&flake);
        if (p.SceneState.ReduceMotion || p.SceneState.Unseen) {
            // The flake is seeded but neither shown nor raised; StartMotion later does both.
            flake.Timer1.SetEnabled(false);  // shown when the motion may start
            continue;
        }
        flake.Show();
        MakeTopmost(flake);
        flake.raised = true;
    }
}

void SeedFlake(frmSNOW& flake) {
    Randomize();
    const int s = PixelsToTwipsY(FlakeSize());
    const double r1 = Rnd(), r2 = Rnd();
    const SnowArea a = CurrentSnowArea();
    flake.Move(a.L + std::floor(r1 * (PictureWidth(pictures::kScene) + PixelsToTwipsX(6))),
               a.T + std::floor(r2 * (PictureHeight(pictures::kScene) + PixelsToTwipsY(6))), s, s);
    // With Rnd below 1 this gives 200 to 254, a light grey.
    const int c = 200 + int(55 * Rnd());
    flake.SetBackColor(Grey(c));
    flake.xPos = flake.Left();
    flake.yPos = flake.Top();
    flake.xi = float(std::floor(100 * Rnd()) / 1000);
    // The limit xie is 18 to 53, and xis starts 0 to 17 below it, so the angle begins at 1 or more
    // and not past its limit.
    flake.xie = float(std::floor(36 * Rnd() + 18));
    flake.xis = flake.xie - std::floor(18 * Rnd());
}

void StepFlake(frmSNOW& flake) {
    Randomize();
    const double h = flake.Height(), w = flake.Width();
    const SnowArea a = CurrentSnowArea();

    // xis is the angle given to Cosine, and it grows by xi at each step. Once it passes xie, a new
    // swing is drawn with a step of 0.0030 to 0.0129, so the sideways drift keeps changing.
    flake.xis += flake.xi;
    if (flake.xis > flake.xie) {
        flake.xi = float(std::floor(100 * Rnd() + 30) / 10000);
        flake.xie = float(std::floor(36 * Rnd() + 18));
        flake.xis = flake.xie - std::floor(18 * Rnd());
    }
    // The sideways move is at most 49 twips either way, while the fall is exactly one pixel a
    // step.
    flake.xPos += std::floor(30 * Rnd() + 20) * Cosine(flake.xis);
    flake.yPos += PixelsToTwipsY(1);

    if (flake.yPos + h > a.B) {
        // Start again at the top, anywhere across the scene, on a whole twip.
        flake.xPos = a.L + std::floor(Rnd() * (PictureWidth(pictures::kScene) + PixelsToTwipsX(6)));
        flake.yPos = a.T;
        const int s = PixelsToTwipsY(FlakeSize());
        flake.SetHeight(s);
        flake.SetWidth(s);
    }
    // A flake leaving on the right comes back at the left edge. The next test does not undo this,
    // because a.L is not less than itself.
    if (flake.xPos + w > a.R) flake.xPos = a.L;
    if (flake.xPos < a.L) flake.xPos = a.R;

    flake.Move(flake.xPos, flake.yPos);
    // Other handlers may run in here, so it comes after the flake's position has been stored and
    // its window moved.
    DoEvents();
}

void SeedRunningFlakes() {
    for (frmSNOW* flake : SceneState().SnowFlakes)
        if (flake->Timer1.Enabled()) SeedFlake(*flake);
}

void PauseAnimation() {
    SceneState().AnimationPaused = true;
    StopMotion();
}

void ResumeAnimation() {
    // Cleared even when ReduceMotion or Unseen still holds the scene still, so the pause does not
    // outlast this call.
    SceneState().AnimationPaused = false;
    if (!SceneState().ReduceMotion && !SceneState().Unseen) StartMotion();
}

void StopMotion() {
    frmTree().Timer1.SetEnabled(false);
    for (frmSNOW* flake : SceneState().SnowFlakes) {
        // The timer stops before the window hides, since a tick shows a flake that is not visible.
        flake->Timer1.SetEnabled(false);
        flake->Hide();
    }
}

void StartMotion() {
    frmTree().Timer1.SetEnabled(true);
    for (frmSNOW* flake : SceneState().SnowFlakes) {
        flake->Timer1.SetEnabled(true);
        flake->Show();
        // raised makes this happen once a flake; those created while motion was off get it here.
        if (!flake->raised) MakeTopmost(*flake);
        flake->raised = true;
        SeedFlake(*flake);
    }
}

}  // namespace pw
