/*
 * Runs a backend's settings reads, saves and locks on the SettingsFile functions, and keeps what
 * another copy may ask about. A lock taken for a path stays in locks_, and its mutex names go into
 * tags_ as numbers. A save adds the file's own mutex only for a path locked earlier, so lock
 * belongs before replace. A busy lock is noted in lastBusy_ alone, so a later call tries it again.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/os/windows/SettingsSeam.h"

#include <utility>

#include "platform/os/windows/Utf16.h"

namespace pw::oswin {

// Mixes in one UTF-16 unit at a time; a hash of 0 becomes 1 because Busy keeps 0 for no busy lock.
std::uintptr_t LockTag(const std::wstring& mutexName) {
    std::uint32_t h = 2166136261u;
    for (wchar_t c : mutexName) {
        h ^= static_cast<std::uint16_t>(c);
        h *= 16777619u;
    }
    return static_cast<std::uintptr_t>(h ? h : 1);
}

SettingsFileRead SettingsSeam::read(const std::string& path) {
    SettingsRead r = ReadSettingsFile(path);
    // Looked up before r is moved from below, since the path goes with it.
    const DWORD attributes = r.path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Widen(r.path).c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return std::move(r).forSeam(folder);
}

Result SettingsSeam::replace(const std::string& path, const std::string& bytes) {
    // The per-user folder is made only now, when a file is written into it.
    if (const auto user = UserSettingsFolder()) {
        const std::wstring wide = Widen(path);
        const std::size_t slash = wide.find_last_of(L"\\/");
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : wide.substr(0, slash);
        std::string reason;
        // Matches only a file directly in the per-user folder, letter case aside; a bare file name
        // leaves `folder` empty.
        if (CompareStringOrdinal(folder.c_str(), -1, Widen(*user).c_str(), -1, TRUE) == CSTR_EQUAL &&
            !MakeUserSettingsFolder(*user, &reason))
            return Result::Failed(reason);
    }
    Result result = ReplaceSettingsFile(path, bytes);
    if (!result.ok) return result;
    // The first save made the file: from now on its own ID is locked too.
    if (const auto lock = locks_.find(path); lock != locks_.end()) {
        lock->second.addFileLock(path);
        for (const std::wstring& name : lock->second.names()) tags_.insert(LockTag(name));
    }
    return {};
}

bool SettingsSeam::lock(const std::string& path) {
    if (locks_.count(path)) return true;
    SettingsLock lock = SettingsLock::acquire(path);
    if (lock.busy()) {
        lastBusy_ = {path, lock.busyName(), LockTag(lock.busyName())};
        return false;
    }
    for (const std::wstring& name : lock.names()) tags_.insert(LockTag(name));
    locks_.emplace(path, std::move(lock));
    return true;
}

}  // namespace pw::oswin
