#pragma once
// The settings file on a POSIX disk, for the X11 and simulated backends: reading it
// whole (up to the document's cap), replacing it whole and atomically, cleaning up
// after saves that were killed, the per-user settings folder, and the lock that keeps
// a second copy of the program from writing the same file. Every failure comes with a
// reason, in words a message box can show.
//
// The file is never replaced when it is read-only, and a symbolic link in its place
// is followed only when the user owns it (its target is then replaced and the link
// kept); a link owned by anyone else is refused, for a read as for a save.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/IniDocument.h"

namespace pw::posix {

// A read takes the document's cap and a few bytes more, so that a line break the cap
// splits is seen whole.
constexpr std::size_t kReadLimit = ini::IniDocument::kReadCap + 4;

struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct SettingsRead {
    enum class State { kRead, kMissing, kFailed };
    State state = State::kMissing;
    std::string bytes;      // the file's first kReadLimit bytes (all of a smaller file)
    bool complete = true;   // false: the file goes on past `bytes`
    std::string path;       // the file read: `path`, or the target of the user's link
    FileIdentity identity;
    std::string reason;     // kFailed: why
};

SettingsRead ReadSettingsFile(const std::string& path);

struct SaveResult {
    bool ok = false;
    std::string reason;  // when !ok
    explicit operator bool() const { return ok; }
};

// Replaces the file at `path` with `bytes`: a temporary file in the same folder
// (".<name>.tmp-<pid>-<n>") is written, flushed to disk and renamed over the file,
// and the folder is flushed. A kill at any moment leaves the old file or the new one.
// A new file gets the user's umask; a replaced one keeps its mode and owner. When
// `read` is the incomplete read the bytes came from, the rest of the old file past
// read->bytes is appended unchanged.
SaveResult ReplaceSettingsFile(const std::string& path, std::string_view bytes,
                               const SettingsRead* read = nullptr);

// Removes the temporary files that saves of `path` left behind when their process
// died (those of a process still running are left alone); returns how many.
int RemoveStaleTempFiles(const std::string& path);

// The per-user folder: $XDG_CONFIG_HOME/pinewick when that is an absolute path, else
// $HOME/.config/pinewick, made (mode 0700) when missing. Either may be null.
// nullopt, with a reason, when neither can be had.
std::optional<std::string> UserSettingsFolder(const char* xdgConfigHome, const char* home,
                                              std::string* reason = nullptr);

// Whether this process can create files in `folder`.
bool FolderTakesFiles(const std::string& folder);

// Where "<exeName>.ini" is kept: beside the executable when that folder takes files or
// already holds the file, else the per-user folder, else the executable's folder.
std::string SettingsFolder(const std::string& exeFolder, const std::string& exeName,
                           const char* xdgConfigHome, const char* home);

// One writer per settings file: an exclusive lock (flock) on ".<name>.lock" beside the
// file (or on the file itself where that folder takes no files), holding the pid of
// the copy that has it. Released when the object goes or the process ends.
class SettingsLock {
public:
    SettingsLock() = default;
    SettingsLock(SettingsLock&& other) noexcept;
    SettingsLock& operator=(SettingsLock&& other) noexcept;
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    ~SettingsLock();

    static SettingsLock acquire(const std::string& settingsPath);

    bool held() const { return fd_ >= 0; }
    // Another copy holds it (as against a lock that could not be taken at all).
    bool busy() const { return busy_; }
    // When another copy holds the lock: its process id (0 when unknown) and a reason.
    long holder() const { return holder_; }
    const std::string& reason() const { return reason_; }
    const std::string& lockPath() const { return lockPath_; }
    void release();

private:
    int fd_ = -1;
    bool busy_ = false;
    long holder_ = 0;
    std::string reason_;
    std::string lockPath_;
};

}  // namespace pw::posix
