#pragma once
// The simulated backend's disk is the host's: the settings file is read, replaced,
// locked and cleaned up by the host system's own code (platform/os/<os>), so that the
// scenarios run it. Each host's part is a few lines here.
#include <string>

#include "runtime/Platform.h"

#if defined(_WIN32)
#include "platform/os/windows/SettingsSeam.h"
#else
#include <stdlib.h>

#include <filesystem>

#include "platform/os/posix/SettingsSeam.h"
#endif

namespace pw::sim {

#if defined(_WIN32)

// The Windows settings file, as the Windows backend uses it: reads, atomic replace,
// stale temporary files. Not its lock: that is a named object of the whole session,
// where the simulated systems of tests running side by side would meet when one's
// removed folder comes back as another's (two simulated copies meet only where a
// test says so, SimPlatform::holdElsewhere).
struct SimPlatform::HostDisk : oswin::SettingsSeam {
    bool lock(const std::string&) { return true; }
};

#else

// The POSIX settings file, as X11 uses it: atomic replace, the lock, stale temporary
// files. Its locks are the real ones, in a folder of this simulated system's own: two
// simulated copies meet only where a test says so (SimPlatform::holdElsewhere), and
// nothing else on the machine running the tests meets them.
struct SimLockFolder {
    std::string path;
    SimLockFolder() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "pinewick-sim-locks-XXXXXX").string();
        if (!ec && ::mkdtemp(pattern.data()) != nullptr) path = pattern;  // else no locks: each copy alone
    }
    ~SimLockFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    SimLockFolder(const SimLockFolder&) = delete;
    SimLockFolder& operator=(const SimLockFolder&) = delete;
};

struct SimPlatform::HostDisk : private SimLockFolder, posix::SettingsSeam {
    HostDisk() : posix::SettingsSeam(SimLockFolder::path) {}
};

#endif

}  // namespace pw::sim
