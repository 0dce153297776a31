/*
 * Connects a backend's settings calls to the SettingsFile functions and keeps state per path
 * between them. A read leaves its result in lastReads_, which a later replace with keepRest uses
 * to carry over the part of a long file that was not loaded. Locks stay in locks_, while a busy
 * one is noted in lastBusy_ alone, so a later call tries it again.
 */
#include "platform/posix/SettingsSeam.h"

#include <sys/stat.h>

#include <cstdlib>

namespace pw::posix {

SettingsFileRead SettingsSeam::read(const std::string& path) {
    SettingsRead r = ReadSettingsFile(path);
    SettingsFileRead out;
    out.state = r.state == SettingsRead::State::kRead      ? SettingsFileRead::State::kRead
                : r.state == SettingsRead::State::kMissing ? SettingsFileRead::State::kMissing
                                                           : SettingsFileRead::State::kFailed;
    out.bytes = r.bytes;
    out.complete = r.complete;
    out.reason = r.reason;
    struct stat st {};
    // Tells a folder in the file's place from other failures.
    out.notAFile = out.state == SettingsFileRead::State::kFailed && !r.path.empty() &&
                   ::stat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (r.complete) r.bytes.clear();  // only an incomplete read is needed again
    lastReads_[path] = std::move(r);
    return out;
}

std::string SettingsSeam::replace(const std::string& path, const std::string& bytes, bool keepRest) {
    const auto it = lastReads_.find(path);
    // Null unless the last read of this path was cut short: a complete one left nothing to append.
    const SettingsRead* read = keepRest && it != lastReads_.end() && !it->second.complete ? &it->second : nullptr;
    const SaveResult result = ReplaceSettingsFile(path, bytes, read);
    // An empty string means success.
    return result.ok ? std::string() : result.reason;
}

bool SettingsSeam::lock(const std::string& path) {
    if (locks_.count(path)) return true;
    SettingsLock lock = SettingsLock::acquire(path);
    if (lock.busy()) {
        lastBusy_ = {path, lock.holder()};
        return false;
    }
    locks_.emplace(path, std::move(lock));  // one that could not be taken at all does not stop the program
    return true;
}

std::string SettingsSeam::userFolder() {
    return UserSettingsFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")).value_or("");
}

}  // namespace pw::posix
