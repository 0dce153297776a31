#include "platform/common/Scale.h"

#include <cmath>

namespace pw::common {

int ScaleForDpi(double dpi) {
    const double k = std::floor(dpi / 96.0 + 0.5);
    // Not a number (a resource that says nothing) is the usual display.
    if (!(k >= 1)) return 1;
    return k > 4 ? 4 : static_cast<int>(k);
}

int ScaleForFractional(int scale120) {
    if (scale120 <= 0) return 1;  // a compositor that says nothing useful: the usual display
    const int k = scale120 / 120 + (scale120 % 120 >= 60 ? 1 : 0);  // no overflow near INT_MAX
    return k < 1 ? 1 : k > 4 ? 4 : k;
}

std::vector<Monitor> DesignMonitors(const std::vector<Monitor>& device, const ScreenMap& map) {
    std::vector<Monitor> out;
    out.reserve(device.size());
    for (const Monitor& m : device) out.push_back(Monitor{map.toDesign(m.area), map.toDesign(m.workArea), m.primary});
    return out;
}

}  // namespace pw::common
