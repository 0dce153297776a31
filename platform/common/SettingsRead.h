#pragma once
// A read of the settings file from a disk, whatever the system: what the seam hands
// the program, and what the file code keeps to write the file back safely (the file
// read once the user's own links are followed, and its identity, so that a replace
// can tell the file was swapped meanwhile).
#include <cstddef>
#include <string>
#include <utility>

#include "runtime/IniDocument.h"
#include "runtime/Platform.h"

namespace pw::common {

// A read takes the document's cap and a few bytes more, so that a line break the cap
// splits is seen whole.
constexpr std::size_t kSettingsReadLimit = ini::IniDocument::kReadCap + 4;

template <class FileIdentity>
struct SettingsRead {
    using State = SettingsFileRead::State;
    State state = State::kMissing;
    std::string bytes;     // the file's first kSettingsReadLimit bytes (all of a smaller file)
    bool complete = true;  // false: the file goes on past `bytes`
    std::string path;      // the file read: the path asked for, or the target of the user's link
    FileIdentity identity;
    std::string reason;  // kFailed: why

    // What the program is told; `folder`: what stands at `path` is a folder (a failed
    // read of one holds no settings).
    SettingsFileRead forSeam(bool folder) && {
        SettingsFileRead out;
        out.state = state;
        out.bytes = std::move(bytes);
        out.complete = complete;
        out.reason = std::move(reason);
        out.notAFile = state == State::kFailed && folder;
        return out;
    }
};

}  // namespace pw::common
