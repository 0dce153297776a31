#pragma once
// The settings file part of the seam for the backends on a POSIX disk (X11 and the
// simulated one): reads, atomic replacements, the lock and the clean-up, over
// SettingsFile. Each backend owns one.
#include <map>
#include <string>

#include "platform/posix/SettingsFile.h"
#include "runtime/Platform.h"

namespace pw::posix {

class SettingsSeam {
public:
    SettingsFileRead read(const std::string& path);
    std::string replace(const std::string& path, const std::string& bytes, bool keepRest);
    bool lock(const std::string& path);
    // The last settings file whose lock another copy holds, and that copy's process
    // id (0 when unknown); empty path when none was found busy.
    struct Busy {
        std::string path;
        long holder = 0;
    };
    const Busy& lastBusy() const { return lastBusy_; }
    void removeStaleTempFiles(const std::string& path) { RemoveStaleTempFiles(path); }
    // The per-user folder from the environment ($XDG_CONFIG_HOME, $HOME).
    static std::string userFolder();

private:
    std::map<std::string, SettingsRead> lastReads_;  // for a replacement that keeps a long file's rest
    std::map<std::string, SettingsLock> locks_;
    Busy lastBusy_;
};

}  // namespace pw::posix
