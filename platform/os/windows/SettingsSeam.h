#pragma once
// The settings file part of the seam for the backends on a Windows disk: reads, atomic
// replacements, the lock and the clean-up, over SettingsFile. Each backend owns one.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/os/windows/SettingsFile.h"
#include "runtime/Platform.h"

namespace pw::oswin {

// A lock's name in one word (FNV-1a, never 0), for a message's wParam: what one copy
// asks another about a lock by.
std::uintptr_t LockTag(const std::wstring& mutexName);

class SettingsSeam {
public:
    SettingsFileRead read(const std::string& path);
    // Makes the per-user folder when `path` is in it and it is missing; once the file
    // is there, its own ID is locked too.
    Result replace(const std::string& path, const std::string& bytes);
    bool lock(const std::string& path);
    // The last settings file whose lock another copy holds, that lock's mutex and its
    // tag; tag 0 when none was found busy.
    struct Busy {
        std::string path;
        std::wstring name;
        std::uintptr_t tag = 0;
    };
    const Busy& lastBusy() const { return lastBusy_; }
    // Whether this copy holds the lock of that tag.
    bool holdsLockTagged(std::uintptr_t tag) const { return tags_.count(tag) != 0; }
    static void removeStaleTempFiles(const std::string& path) { RemoveStaleTempFiles(path); }
    // %APPDATA%\Pinewick, named, not made: the first save there makes it.
    static std::string userFolder() { return UserSettingsFolder().value_or(""); }
    // Whether the program in `exeFolder` keeps its settings beside itself: not when it
    // is an installed copy.
    static bool besideProgram(const std::string& exeFolder) { return !InstalledIn(exeFolder); }

private:
    std::map<std::string, SettingsLock> locks_;
    std::set<std::uintptr_t> tags_;  // of the locks held
    Busy lastBusy_;
};

}  // namespace pw::oswin
