#pragma once
// The pictures the program names; the others are ornaments, known by number only.
#include "engine/mod_RGN_Data.h"

namespace pw::pictures {

constexpr int kTree = 27;
constexpr int kSnowyTree = 28;
constexpr int kWreath = 30;
constexpr int kSnowyWreath = 31;
constexpr int kToolbox = 33;
constexpr int kCount = rgn_data::kPictureCount;

// The four lights: an unlit picture at an odd number from kFirstLight, its lit form next.
constexpr int kFirstLight = 19;
constexpr int kLastLight = 26;
constexpr bool IsLight(int picture) { return picture >= kFirstLight && picture <= kLastLight; }
constexpr bool Exists(int picture) { return picture >= 0 && picture < kCount; }

// The scene pictures share one size: the tree's is the measure of both scenes.
constexpr int kScene = kTree;

}  // namespace pw::pictures
