#pragma once
// The settings file part of the seam for the backends on a POSIX disk (X11 and the
// simulated one): reads, atomic replacements, the lock and the clean-up, over
// SettingsFile. Each backend owns one.
#include <map>
#include <string>
#include <utility>

#include "platform/os/posix/SettingsFile.h"
#include "runtime/Platform.h"

namespace pw::posix {

class SettingsSeam {
public:
    // The locks live in `lockFolder` ("": the user's own, DefaultLockFolder()).
    explicit SettingsSeam(std::string lockFolder = {}) : lockFolder_(std::move(lockFolder)) {}

    SettingsFileRead read(const std::string& path);
    Result replace(const std::string& path, const std::string& bytes);
    bool lock(const std::string& path);
    // The last settings file whose lock another copy holds, and that copy's process
    // id (0 when unknown); empty path when none was found busy.
    struct Busy {
        std::string path;
        long holder = 0;
    };
    const Busy& lastBusy() const { return lastBusy_; }
    void removeStaleTempFiles(const std::string& path) {
        if (!inProgramFolder(path)) RemoveStaleTempFiles(path);
    }
    // The per-user folder from the environment ($XDG_CONFIG_HOME, $HOME); "" when there
    // is none, or when its "<exeName>.ini" cannot be the user's file (a folder, another
    // user's link): the file beside the program is then the only one. Not made here,
    // nor by a lock: the first save of a file in it makes it (and locks the file).
    // An installed copy's own folder is noted: nothing is read, locked or written there
    // from then on (the file there reads as missing, a save there is refused).
    std::string userFolder(const std::string& exeFolder, const std::string& exeName);
    // Whether the program in `exeFolder` keeps its settings beside itself: not when it
    // is an installed copy.
    static bool besideProgram(const std::string& exeFolder) { return !IsInstalledCopy(exeFolder); }

private:
    // Makes the per-user folder when `path` is in it and it is missing.
    void makeFolderOf(const std::string& path);
    bool inProgramFolder(const std::string& path) const;

    SettingsLock acquire(const std::string& path) const {
        return lockFolder_.empty() ? SettingsLock::acquire(path) : SettingsLock::acquire(path, lockFolder_);
    }

    std::string lockFolder_, userFolder_, installedFolder_;
    std::map<std::string, SettingsLock> locks_;
    Busy lastBusy_;
};

}  // namespace pw::posix
