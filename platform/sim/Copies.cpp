// Other copies of the program: the lock on the settings file (the host's own, and the
// files the test says another copy holds), and the wake-ups asked of that copy.
#include "platform/sim/SimPlatform.h"

#include <set>

#include "platform/sim/HostDisk.h"

namespace pw::sim {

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

bool SimPlatform::lockSettingsFile(const std::string& path) {
    return !HeldElsewhere().count(path) && disk_->lock(path);
}

}  // namespace pw::sim
