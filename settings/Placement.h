#pragma once
// Where things go: the scene's resting line and default place, and the scatter of
// ornaments in the toolbox. Twips throughout.
#include <cstdint>

namespace pw {

// The height the scene glides back to: the tree stands on the bottom of the work
// area, the wreath hangs 8 pixels below the top of the screen.
std::int32_t RestingLine(bool wreath);
// The scene's place when the settings give none that holds: near the right edge.
std::int32_t DefaultSceneX();

// A random whole-pixel offset inside the toolbox picture, 10 pixels in from its left
// and top and at least 20 from its right and bottom; each call draws one value.
// Where an ornament lies in the toolbox when the settings give it no place.
std::int32_t ToolboxScatterX();
std::int32_t ToolboxScatterY();

}  // namespace pw
