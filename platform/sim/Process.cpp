// Building the simulated backend, ending the program, and the settings file: the
// host's own file code in the test's folder, with the tests' scripted faults on top.
#include "platform/sim/SimPlatform.h"

#include "platform/sim/HostDisk.h"

namespace pw::sim {

std::unique_ptr<SimPlatform> CreatePlatform(const SimConfig& config) {
    return std::unique_ptr<SimPlatform>(new SimPlatform(config));
}

SimPlatform::SimPlatform(SimConfig config) : config_(std::move(config)), disk_(std::make_unique<HostDisk>()) {}
// Defaulted here, where HostDisk is a complete type, as deleting disk_ needs.
SimPlatform::~SimPlatform() = default;

// Never returns; the status is stored before the throw, so it is there once ProgramEnded is
// caught.
void SimPlatform::endProgram(int status) {
    ended_ = true;
    exitStatus_ = status;
    throw ProgramEnded{};
}

SettingsFileRead SimPlatform::readSettingsFile(const std::string& path) {
    SettingsFileRead r = disk_->read(path);
    // Only a read that worked is turned into a failure, so a missing file still reads as missing.
    // Resetting r drops the bytes already read.
    if (r.state == SettingsFileRead::State::kRead && failedReads_.count(path)) {
        r = SettingsFileRead{};
        r.state = SettingsFileRead::State::kFailed;
        r.reason = "another program holds " + path;
    }
    return r;
}

Result SimPlatform::replaceSettingsFile(const std::string& path, const std::string& bytes) {
    // Checked before the disk is touched, so a refused save leaves the old file as it was.
    if (refusedSaves_.count(path)) return Result::Failed("the disk refuses to replace " + path);
    Result result = disk_->replace(path, bytes);
    // Records successful saves only, a path once for each save.
    if (result.ok) savedFiles_.push_back(path);
    return result;
}

void SimPlatform::removeStaleTempFiles(const std::string& path) { disk_->removeStaleTempFiles(path); }

// The fault holds for reads of exactly this path until it is switched off with `fail` false.
void SimPlatform::failReads(const std::string& path, bool fail) {
    if (fail)
        failedReads_.insert(path);
    else
        failedReads_.erase(path);
}

void SimPlatform::refuseSaves(const std::string& path, bool refuse) {
    if (refuse)
        refusedSaves_.insert(path);
    else
        refusedSaves_.erase(path);
}

}  // namespace pw::sim
