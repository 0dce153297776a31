// Building the simulated backend, ending the program, and the settings file.
#include "platform/sim/SimPlatform.h"

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <set>

#include "runtime/IniDocument.h"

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

void SimPlatform::endProgram(int status) {
    ended_ = true;
    exitStatus_ = status;
    throw ProgramEnded{};
}

// The simulated disk is the real one, reached with standard C++ alone: what the
// program saves lands in the test's folder, where the test reads it.

namespace {

std::set<std::string>& HeldElsewhere() {
    static std::set<std::string> held;
    return held;
}

}  // namespace

void SimPlatform::holdElsewhere(const std::string& path, bool held) {
    if (held)
        HeldElsewhere().insert(path);
    else
        HeldElsewhere().erase(path);
}

SettingsFileRead SimPlatform::readSettingsFile(const std::string& path) {
    namespace fs = std::filesystem;
    SettingsFileRead r;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return r;
    if (fs::is_directory(path, ec)) {
        r.state = SettingsFileRead::State::kFailed;
        r.reason = path + " is a folder";
        r.notAFile = true;
        return r;
    }
    if (failedReads_.count(path)) {
        r.state = SettingsFileRead::State::kFailed;
        r.reason = "another program holds " + path;
        return r;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.state = SettingsFileRead::State::kFailed;
        r.reason = "cannot read " + path;
        return r;
    }
    r.state = SettingsFileRead::State::kRead;
    const std::size_t cap = ini::IniDocument::kReadCap + 4;
    r.bytes.resize(cap);
    in.read(r.bytes.data(), std::streamsize(cap));
    r.bytes.resize(std::size_t(in.gcount()));
    r.complete = in.peek() == std::char_traits<char>::eof();
    return r;
}

Result SimPlatform::replaceSettingsFile(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    const std::string temp = path + ".tmp-sim";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
            std::error_code ec;
            fs::remove(temp, ec);
            return Result::Failed("cannot write " + temp);
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Result::Failed("cannot replace " + path);
    }
    savedFiles_.push_back(path);
    return {};
}

void SimPlatform::failReads(const std::string& path, bool fail) {
    if (fail)
        failedReads_.insert(path);
    else
        failedReads_.erase(path);
}

bool SimPlatform::lockSettingsFile(const std::string& path) { return !HeldElsewhere().count(path); }

void SimPlatform::removeStaleTempFiles(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path + ".tmp-sim", ec);
}

}  // namespace pw::sim
