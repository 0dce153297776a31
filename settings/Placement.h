#pragma once
// Where things go: the scene's resting line and default place, and the scatter of
// ornaments in the toolbox. Twips throughout.
#include <cstdint>

#include "runtime/Platform.h"

namespace pw {

// The monitor the scene stands on: the one under the middle of the scene picture,
// the primary one when it is on none.
Monitor SceneMonitor();
Monitor MonitorOf(double x, double y);  // for a scene at (x, y) twips
Monitor PrimaryMonitor();
// A scene at (x, y) twips has its middle on some monitor.
bool OnAMonitor(double x, double y);
// The height the scene glides back to on its monitor: the tree stands on the bottom
// of the work area, the wreath hangs 8 pixels below its top.
std::int32_t RestingLine(bool wreath);
std::int32_t RestingLineOn(const Monitor& monitor, bool wreath);
// The scene's place when the settings give none that holds: near the right edge of
// the primary monitor.
std::int32_t DefaultSceneX();
// The place nearest (x, y) at which the scene lies inside a monitor's work area.
Point InsideMonitor(double x, double y);
// A scene at (x, y) on monitor `from`, brought to the same spot of `to` (the same
// monitor seen at another size): its middle at the same fraction of the monitor, on
// whole pixels. The same monitor gives (x, y) back exactly.
Point SameSpotOn(double x, double y, const Monitor& from, const Monitor& to);

// A random whole-pixel offset inside the toolbox picture, 10 pixels in from its left
// and top and at least 20 from its right and bottom; each call draws one value.
// Where an ornament lies in the toolbox when the settings give it no place.
std::int32_t ToolboxScatterX();
std::int32_t ToolboxScatterY();

}  // namespace pw
