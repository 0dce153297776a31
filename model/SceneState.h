#pragma once
// The scene's one record and its 32 decoration slots.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pw {

class frmSNOW;

constexpr int kSlotCount = 32;

struct DecorationSlot {
    std::int32_t Picture = 0;
    std::int32_t OffsetX = 0, OffsetY = 0;  // twips from the origin of the picture it lies on
    bool InBox = false;
    std::int32_t BlinkPeriod = 0;  // ms; 0: does not blink
    std::int32_t BlinkElapsed = 0;
    std::int32_t BlinkPhase = 0;  // added to Picture when drawn
};

using DecorationTableArray = std::array<DecorationSlot, kSlotCount>;

struct SceneStateRecord {
    std::int32_t ScenePicture = 0;
    std::int32_t SceneX = 0, SceneY = 0;
    std::int32_t BoxX = 0, BoxY = 0;
    std::string TodayMMDD;
    float SnowCount = 0;
    std::string DefaultLayoutTree, DefaultLayoutWreath;
    bool LegacyPositions = false;
    std::vector<frmSNOW*> SnowFlakes;
    // The desktop or the user asks for less motion: the lights stay lit and no snow falls.
    bool ReduceMotion = false;
    // A press, a menu, a drag or the open toolbox holds the lights and the snow (and
    // start-up, until its end starts them).
    bool AnimationPaused = true;
    // Nothing of the scene can be seen (stepped aside, the screen locked or asleep):
    // nothing moves, and nothing wakes the program for it.
    bool Unseen = false;
};

// Two digits a slot: the picture each slot holds at the very first start.
inline constexpr const char* kDefaultLayoutTree = "0001020304050607080910111213141516171819212325192123251921232529";
inline constexpr const char* kDefaultLayoutWreath = "0001020304050632080910111213141516171819212325192123251921232529";

}  // namespace pw
