// Building the simulated backend, ending the program, and the settings file.
#include "platform/sim/SimPlatform.h"

#include <algorithm>

#include "runtime/Ini.h"

namespace pw::sim {

std::unique_ptr<SimPlatform> CreatePlatform(const SimConfig& config) {
    return std::unique_ptr<SimPlatform>(new SimPlatform(config));
}

SimPlatform::SimPlatform(SimConfig config) : config_(std::move(config)) {}
SimPlatform::~SimPlatform() = default;

namespace {

Rect Scaled(const Rect& r, int k) { return {r.left / k, r.top / k, r.right / k, r.bottom / k}; }

}  // namespace

std::vector<Monitor> SimPlatform::monitors() {
    if (config_.monitors.empty()) return Platform::monitors();
    std::vector<Monitor> out;
    for (const Monitor& m : config_.monitors) out.push_back({Scaled(m.area, scale_), Scaled(m.workArea, scale_), m.primary});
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

void SimPlatform::endProgram() {
    ended_ = true;
    throw ProgramEnded{};
}

std::string SimPlatform::readProfileString(const std::string& path, const std::string& section,
                                           const std::string& key) {
    return ini::ReadProfileString(path, section, key);
}

bool SimPlatform::writeProfileString(const std::string& path, const std::string& section,
                                     const std::string& key, const std::string& value) {
    return ini::WriteProfileString(path, section, key, value);
}

}  // namespace pw::sim
