#include "platform/os/posix/SettingsSeam.h"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

namespace pw::posix {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

bool SettingsSeam::inProgramFolder(const std::string& path) const {
    return !installedFolder_.empty() && FolderOf(path) == installedFolder_;
}

SettingsFileRead SettingsSeam::read(const std::string& path) {
    if (inProgramFolder(path)) return {};  // missing: an installed copy's settings are the user's
    SettingsRead r = ReadSettingsFile(path);
    struct stat st {};
    const bool folder = !r.path.empty() && ::stat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return std::move(r).forSeam(folder);
}

void SettingsSeam::makeFolderOf(const std::string& path) {
    if (userFolder_.empty() || FolderOf(path) != userFolder_) return;
    MakeUserFolder(userFolder_);  // when it cannot, the save says why
}

Result SettingsSeam::replace(const std::string& path, const std::string& bytes) {
    if (inProgramFolder(path))
        return Result::Failed("an installed copy keeps its settings in the per-user folder only");
    makeFolderOf(path);
    // A file is written only by the copy that holds it: one not locked before (the
    // per-user file whose folder was not there yet) is locked now.
    auto held = locks_.find(path);
    if (held == locks_.end()) {
        SettingsLock lock = acquire(path);
        if (lock.busy()) return Result::Failed(lock.reason());
        if (lock.held()) held = locks_.emplace(path, std::move(lock)).first;
    }
    // The new file is this copy's before it takes the old one's place.
    const auto follow = [&](const FileIdentity& now) {
        if (held != locks_.end()) held->second.follow(now);
    };
    Result result = ReplaceSettingsFile(path, bytes, nullptr, follow);
    if (held != locks_.end()) held->second.settle(result.ok);
    return result;
}

bool SettingsSeam::lock(const std::string& path) {
    if (locks_.count(path) || inProgramFolder(path)) return true;
    // The per-user folder is made by the first save that goes there, not by a start:
    // that save takes the lock.
    if (!userFolder_.empty() && FolderOf(path) == userFolder_ && !FolderTakesFiles(userFolder_)) return true;
    SettingsLock lock = acquire(path);
    if (lock.busy()) {
        lastBusy_ = {lock.filePath(), lock.holder()};
        return false;
    }
    locks_.emplace(path, std::move(lock));  // one that could not be taken at all does not stop the program
    return true;
}

std::string SettingsSeam::userFolder(const std::string& exeFolder, const std::string& exeName) {
    if (IsInstalledCopy(exeFolder)) installedFolder_ = exeFolder;
    userFolder_ = UserSettingsFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")).value_or("");
    if (!userFolder_.empty() && !UsableAsUserFile(userFolder_ + "/" + exeName + ".ini")) userFolder_.clear();
    return userFolder_;
}

}  // namespace pw::posix
