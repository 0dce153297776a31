#pragma once
// The simulated backend's disk is the host's: the settings file is read, replaced,
// locked and cleaned up by the host system's own code (platform/os/<os>), so that the
// scenarios run it. Each host's part is a few lines here.
#include <string>

#include "runtime/Platform.h"

#if defined(_WIN32)
#include <filesystem>
#include <fstream>

#include "runtime/IniDocument.h"
#else
#include <stdlib.h>

#include <filesystem>

#include "platform/os/posix/SettingsSeam.h"
#endif

namespace pw::sim {

#if defined(_WIN32)

// No platform/os/windows yet: standard C++ alone, replacing through a temporary file.
struct SimPlatform::HostDisk {
    SettingsFileRead read(const std::string& path) {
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
    Result replace(const std::string& path, const std::string& bytes) {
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
        return {};
    }
    bool lock(const std::string&) { return true; }
    void removeStaleTempFiles(const std::string& path) {
        std::error_code ec;
        std::filesystem::remove(path + ".tmp-sim", ec);
    }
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
