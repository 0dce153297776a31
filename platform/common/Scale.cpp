#include "platform/common/Scale.h"

#include <cmath>

namespace pw::common {

int ScaleForDpi(double dpi) {
    const double k = std::floor(dpi / 96.0 + 0.5);
    // Not a number (a resource that says nothing) is the usual display.
    if (!(k >= 1)) return 1;
    return k > 4 ? 4 : static_cast<int>(k);
}

std::vector<Monitor> DesignMonitors(const std::vector<Monitor>& device, const ScreenMap& map) {
    std::vector<Monitor> out;
    out.reserve(device.size());
    for (const Monitor& m : device) out.push_back(Monitor{map.toDesign(m.area), map.toDesign(m.workArea), m.primary});
    return out;
}

}  // namespace pw::common
