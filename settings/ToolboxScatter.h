#pragma once
#include <cstdint>

namespace pw {

// A random whole-pixel offset inside the toolbox picture, 10 pixels in from its left
// and top and at least 20 from its right and bottom; each call draws one value.
// Where an ornament lies in the toolbox when the settings give it no place.
std::int32_t ToolboxScatterX();
std::int32_t ToolboxScatterY();

}  // namespace pw
