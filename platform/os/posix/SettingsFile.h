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
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/IniDocument.h"

#include "platform/common/SettingsRead.h"
#include "runtime/Result.h"

namespace pw::posix {

constexpr std::size_t kReadLimit = common::kSettingsReadLimit;

struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

using SettingsRead = common::SettingsRead<FileIdentity>;

SettingsRead ReadSettingsFile(const std::string& path);

// Replaces the file at `path` with `bytes`: a temporary file in the same folder
// (".<name>.tmp-<pid>-<n>") is written, flushed to disk and renamed over the file,
// and the folder is flushed. A kill at any moment leaves the old file or the new one.
// A new file gets the user's umask; a replaced one keeps its mode and owner. When
// `read` is the incomplete read the bytes came from, the rest of the old file past
// read->bytes is appended unchanged. `beforeRename` is told the new file's identity
// while nobody else can have opened it yet.
Result ReplaceSettingsFile(const std::string& path, std::string_view bytes, const SettingsRead* read = nullptr,
                           const std::function<void(const FileIdentity&)>& beforeRename = {});

// Removes the temporary files that saves of `path` left behind when their process
// died (those of a process still running are left alone); returns how many.
int RemoveStaleTempFiles(const std::string& path);

// The per-user folder: $XDG_CONFIG_HOME/pinewick when that is an absolute path, else
// $HOME/.config/pinewick. Nothing is made here (see MakeUserFolder). A folder on the
// way that is a symbolic link is followed only when the user owns it (or, above the
// last one, root does): nullopt, with a reason, when neither can be had.
std::optional<std::string> UserSettingsFolder(const char* xdgConfigHome, const char* home,
                                              std::string* reason = nullptr);

// Makes `folder` and the missing folders above it, each private to the user (0700).
// False, with a reason, when it cannot or when it is not a folder.
bool MakeUserFolder(const std::string& folder, std::string* reason = nullptr);

// Whether the path ends in a folder the user may keep files in: no symbolic link on
// the way that is owned by anyone but the user (or root, above the last folder).
bool FolderIsTrusted(const std::string& folder, std::string* reason = nullptr);

// Whether `path` can be the user's own file: missing, a regular file, or a link the
// user owns to one of those. A folder or someone else's link in its place cannot.
bool UsableAsUserFile(const std::string& path);

// Whether this process can create files in `folder`.
bool FolderTakesFiles(const std::string& folder);

// An installed copy: its install put the marker <exeFolder>/../share/pinewick/installed
// beside it (the package, `cmake --install`). A build folder or an unpacked archive
// has none. An installed copy keeps its settings in the per-user folder only.
bool IsInstalledCopy(const std::string& exeFolder);

// Where "<exeName>.ini" is kept: beside the executable when that folder takes files or
// already holds the file, else the per-user folder (made), else the executable's folder.
std::string SettingsFolder(const std::string& exeFolder, const std::string& exeName, const char* xdgConfigHome,
                           const char* home);

// The folder of the user's settings locks: $XDG_RUNTIME_DIR/pinewick when the runtime
// folder is the user's own, else /tmp/pinewick-<uid>. "" (with a reason) when none
// can be trusted.
std::string DefaultLockFolder(std::string* reason = nullptr);

// One writer per settings file. The file is known by what it is, not by its path: a
// lock on the folder's identity with the file's name, and one on the file's identity
// (device and inode), so that a hard link or another path to the same file finds the
// same lock. The lock files live in the user's own lock folder, never beside the
// settings file: no one else can take or fake them, and a folder the user cannot
// write needs none. Each holds the pid of the copy that has it. Released when the
// object goes or the process ends.
class SettingsLock {
public:
    SettingsLock() = default;
    SettingsLock(SettingsLock&& other) noexcept;
    SettingsLock& operator=(SettingsLock&& other) noexcept;
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    ~SettingsLock();

    static SettingsLock acquire(const std::string& settingsPath, const std::string& lockFolder = DefaultLockFolder());

    bool held() const { return name_.fd >= 0; }
    // Another copy holds it (as against a lock that could not be taken at all).
    bool busy() const { return busy_; }
    // When another copy holds the lock: its process id (0 when unknown) and a reason.
    long holder() const { return holder_; }
    const std::string& reason() const { return reason_; }
    // The settings file the lock is for (the target of the user's link).
    const std::string& filePath() const { return filePath_; }
    // A save is putting a new file (`now`) in the file's place: its lock is taken too,
    // before the new file is there, so that no other copy takes it first.
    void follow(const FileIdentity& now);
    // After that save: the lock of the file that is no longer there goes (the old one
    // when it was replaced, else the new one).
    void settle(bool replaced);
    void release();

private:
    struct Taken {
        int fd = -1;
        std::string path;
    };
    enum class Take { kTaken, kBusy, kFailed };
    Take take(const std::string& lockPath, Taken& into);
    static void drop(Taken& taken);

    Taken name_, file_, previous_;
    std::string folder_;
    bool busy_ = false;
    long holder_ = 0;
    std::string reason_;
    std::string filePath_;
};

}  // namespace pw::posix
