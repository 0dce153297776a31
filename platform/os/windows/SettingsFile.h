#pragma once
// The settings file on a Windows disk: reading it whole (up to the document's cap),
// replacing it whole and atomically, cleaning up after saves that were killed, the
// per-user settings folder (%APPDATA%\Pinewick) and the one-writer lock (a named
// mutex). Paths are UTF-8 here and go to the system's wide-character functions. Every
// failure comes with a reason, in the system's words, for a message box.
//
// A read-only file is never replaced; a symbolic link in place of the file is followed
// only when the user owns it, and a link owned by anyone else is refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/IniDocument.h"
#include "platform/common/SettingsRead.h"
#include "runtime/Result.h"

namespace pw::oswin {

constexpr std::size_t kReadLimit = common::kSettingsReadLimit;

struct FileIdentity {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

using SettingsRead = common::SettingsRead<FileIdentity>;

SettingsRead ReadSettingsFile(const std::string& path);

// Replaces the file with `bytes`: a temporary file in the same folder
// (".<name>.tmp-<pid>-<start>-<n>", start: the process's creation time, so that a
// later process given the same pid does not take a dead save's file for its own)
// is written and flushed, then moved over the file with
// MoveFileExW (replace, write-through). A kill at any moment leaves the old file or
// the new one. When `read` is the incomplete read the bytes came from, the rest of the
// old file past read->bytes is appended unchanged.
Result ReplaceSettingsFile(const std::string& path, std::string_view bytes, const SettingsRead* read = nullptr);

// Removes the temporary files that saves of `path` left behind when their process
// died; returns how many.
int RemoveStaleTempFiles(const std::string& path);

// The name part a process puts in its temporary files: "<pid>-<creation time>".
std::wstring TempFileOwner(unsigned long pid);

// "<appData>\Pinewick"; nullopt with a reason when APPDATA names no folder. Nothing
// is made here: MakeUserSettingsFolder makes it when a file is written there.
std::optional<std::string> UserSettingsFolderIn(const std::string& appData, std::string* reason = nullptr);
// The same under %APPDATA%.
std::optional<std::string> UserSettingsFolder(std::string* reason = nullptr);
// Makes `folder` (the per-user folder; its parent must be there) when missing.
bool MakeUserSettingsFolder(const std::string& folder, std::string* reason = nullptr);

// The marker an installer leaves beside the program: that copy keeps its settings
// in the per-user folder only.
constexpr const char* kInstalledMarker = "pinewick.installed";
bool InstalledIn(const std::string& exeFolder);

// Whether this process can create files in `folder` (tried, not guessed from ACLs).
bool FolderTakesFiles(const std::string& folder);

// The system's text for an error code, e.g. "Access denied."
std::string ErrorText(unsigned long error);

// One writer per settings file: named mutexes of this session, named after the user
// and the file itself, not its path, so that two drive letters, a --settings path and
// a hard link to one file meet: its file ID (volume serial and file index) when it
// exists, and always its folder's file ID with its name (for a file not yet made),
// or the full path when the folder is not there either.
class SettingsLock {
public:
    SettingsLock() = default;
    SettingsLock(SettingsLock&& other) noexcept;
    SettingsLock& operator=(SettingsLock&& other) noexcept;
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    ~SettingsLock();

    static SettingsLock acquire(const std::string& settingsPath);
    // The mutexes' names for a settings file, "Local\Pinewick-settings-<hash>": the
    // folder's (or path's) first, then the file's when it exists.
    static std::vector<std::wstring> mutexNames(const std::string& settingsPath);
    // The first of them: the one every copy of the file takes.
    static std::wstring mutexName(const std::string& settingsPath) { return mutexNames(settingsPath).front(); }
    // Takes the file's own name too once a save has made the file (a hard link made
    // later then meets it); false when another copy holds it.
    bool addFileLock(const std::string& settingsPath);

    bool held() const { return !handles_.empty(); }
    // Another process holds it (as against a lock that could not be taken at all).
    bool busy() const { return busy_; }
    // The name found taken, when busy.
    const std::wstring& busyName() const { return busyName_; }
    const std::vector<std::wstring>& names() const { return names_; }
    const std::string& reason() const { return reason_; }
    void release();

private:
    bool take(const std::wstring& name, const std::string& settingsPath);
    std::vector<void*> handles_;
    std::vector<std::wstring> names_;  // of the mutexes held
    bool busy_ = false;
    std::wstring busyName_;
    std::string reason_;
};

}  // namespace pw::oswin
