// The simulated desktop's screen: monitors and their work areas, the scale, and other
// programs' full-screen windows, each in device pixels and seen by the program divided
// by the scale.
#include "platform/sim/SimPlatform.h"

#include <algorithm>

namespace pw::sim {

namespace {

Rect Scaled(const Rect& r, int k) { return {r.left / k, r.top / k, r.right / k, r.bottom / k}; }

}  // namespace

std::vector<Monitor> SimPlatform::monitors() {
    if (config_.monitors.empty()) return Platform::monitors();
    std::vector<Monitor> out;
    for (const Monitor& m : config_.monitors)
        out.push_back({Scaled(m.area, scale_), Scaled(m.workArea, scale_), m.primary});
    return out;
}

void SimPlatform::setScale(int scale) {
    scaleAsked_ = scale;
    scale_ = scale >= 1 && scale <= 4 ? scale : std::max(1, config_.autoScale);
}

std::vector<Rect> SimPlatform::fullScreenAreas() {
    std::vector<Rect> out;
    for (const Rect& r : fullScreenAreas_) out.push_back(Scaled(r, scale_));
    return out;
}

void SimPlatform::changeScreen(int width, int height, int workAreaHeight, std::vector<Monitor> monitors) {
    config_.screenWidth = width;
    config_.screenHeight = height;
    config_.workAreaHeight = workAreaHeight;
    config_.monitors = std::move(monitors);
    if (client_) client_->screenChanged();
}

void SimPlatform::setFullScreenAreas(std::vector<Rect> areas) {
    fullScreenAreas_ = std::move(areas);
    if (client_) client_->fullScreenChanged();
}

}  // namespace pw::sim
