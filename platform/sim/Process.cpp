// Building the simulated backend, ending the program, and the settings file.
#include "platform/sim/SimPlatform.h"

#include "runtime/Ini.h"

namespace pw::sim {

std::unique_ptr<SimPlatform> CreatePlatform(const SimConfig& config) {
    return std::unique_ptr<SimPlatform>(new SimPlatform(config));
}

SimPlatform::SimPlatform(SimConfig config) : config_(std::move(config)) {}
SimPlatform::~SimPlatform() = default;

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
