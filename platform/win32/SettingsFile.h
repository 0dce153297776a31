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

#include "runtime/IniDocument.h"

namespace pw::win32 {

// The document's cap and a few bytes more, so that a line break the cap splits is
// seen whole.
constexpr std::size_t kReadLimit = ini::IniDocument::kReadCap + 4;

struct FileIdentity {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct SettingsRead {
    enum class State { kRead, kMissing, kFailed };
    State state = State::kMissing;
    std::string bytes;     // the file's first kReadLimit bytes (all of a smaller file)
    bool complete = true;  // false: the file goes on past `bytes`
    std::string path;      // the file read: `path`, or the target of the user's link
    FileIdentity identity;
    std::string reason;    // kFailed: why
};

SettingsRead ReadSettingsFile(const std::string& path);

struct SaveResult {
    bool ok = false;
    std::string reason;
    explicit operator bool() const { return ok; }
};

// Replaces the file with `bytes`: a temporary file in the same folder
// (".<name>.tmp-<pid>-<n>") is written and flushed, then moved over the file with
// MoveFileExW (replace, write-through). A kill at any moment leaves the old file or
// the new one. When `read` is the incomplete read the bytes came from, the rest of the
// old file past read->bytes is appended unchanged.
SaveResult ReplaceSettingsFile(const std::string& path, std::string_view bytes,
                               const SettingsRead* read = nullptr);

// Removes the temporary files that saves of `path` left behind when their process
// died; returns how many.
int RemoveStaleTempFiles(const std::string& path);

// "<appData>\Pinewick", made when missing; nullopt with a reason when it cannot be.
std::optional<std::string> UserSettingsFolderIn(const std::string& appData, std::string* reason = nullptr);
// The same under %APPDATA%.
std::optional<std::string> UserSettingsFolder(std::string* reason = nullptr);

// Whether this process can create files in `folder` (tried, not guessed from ACLs).
bool FolderTakesFiles(const std::string& folder);

// The system's text for an error code, e.g. "Access denied."
std::string ErrorText(unsigned long error);

// One writer per settings file: a named mutex of this session, named after the file's
// full path (letter case ignored, as the file system does).
class SettingsLock {
public:
    SettingsLock() = default;
    SettingsLock(SettingsLock&& other) noexcept;
    SettingsLock& operator=(SettingsLock&& other) noexcept;
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    ~SettingsLock();

    static SettingsLock acquire(const std::string& settingsPath);
    // The mutex's name for a settings file: "Local\Pinewick-settings-<hash of the path>".
    static std::wstring mutexName(const std::string& settingsPath);

    bool held() const { return handle_ != nullptr; }
    // Another copy holds it (as against a lock that could not be taken at all).
    bool busy() const { return busy_; }
    const std::string& reason() const { return reason_; }
    void release();

private:
    void* handle_ = nullptr;
    bool busy_ = false;
    std::string reason_;
};

}  // namespace pw::win32
