#include "platform/os/posix/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw::posix {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

std::string Because(const std::string& what, int error) { return what + ": " + ErrnoText(error); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Where a save of `path` goes: `path` itself, or along symbolic links that the user
// owns to the file they end at (which may not exist yet).
struct Resolved {
    bool ok = false;
    std::string path;
    std::string reason;
};

Resolved ResolveOwnLinks(const std::string& path) {
    std::string p = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) return {true, p, ""};
            return {false, p, Because("cannot look at " + p, errno)};
        }
        if (!S_ISLNK(st.st_mode)) return {true, p, ""};
        // A link planted by someone else would make us write where they choose.
        if (st.st_uid != ::geteuid()) {
            return {false, p,
                    p + " is a symbolic link owned by another user (uid " + std::to_string(st.st_uid) +
                        "); it is not followed"};
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(p.c_str(), target.data(), target.size() - 1);
        if (n < 0) return {false, p, Because("cannot read the symbolic link " + p, errno)};
        const std::string next(target.data(), static_cast<std::size_t>(n));
        p = (!next.empty() && next.front() == '/') ? next : Join(FolderOf(p), next);
    }
    return {false, path, Because("cannot follow " + path, ELOOP)};
}

bool WriteAll(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Copies `from` from `offset` to its end onto `to`; false with errno set on failure.
bool CopyRest(int from, std::uint64_t offset, int to) {
    std::vector<char> chunk(256 * 1024);
    for (;;) {
        const ssize_t n = ::pread(from, chunk.data(), chunk.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(to, std::string_view(chunk.data(), static_cast<std::size_t>(n)))) return false;
        offset += static_cast<std::uint64_t>(n);
    }
}

// "<pid>-<n>" after a temporary file's prefix: the pid, or 0 when it is not that form.
long TempFilePid(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) return 0;
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size() || dash > 18) return 0;
    long pid = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == dash) continue;
        if (name[i] < '0' || name[i] > '9') return 0;
        if (i < dash) pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool ProcessRuns(long pid) {
    if (pid <= 0 || pid > 0x7FFFFFFF) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

SettingsRead ReadSettingsFile(const std::string& path) {
    SettingsRead r;
    const Resolved target = ResolveOwnLinks(path);
    r.path = target.path;
    if (!target.ok) {
        r.state = SettingsRead::State::kFailed;
        r.reason = target.reason;
        return r;
    }
    // Non-blocking: a FIFO in place of the file must not hang the start-up.
    Fd fd(::open(target.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return r;
        r.state = SettingsRead::State::kFailed;
        r.reason = Because("cannot open " + target.path, errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        r.state = SettingsRead::State::kFailed;
        r.reason = target.path + (S_ISDIR(st.st_mode) ? " is a folder, not a regular file" : " is not a regular file");
        return r;
    }
    r.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    r.bytes.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) + 1, kReadLimit)));
    std::size_t got = 0;
    for (;;) {
        if (got == r.bytes.size()) {
            if (got == kReadLimit) break;
            r.bytes.resize(std::min(got * 2 + 4096, kReadLimit));  // the file grew
        }
        const ssize_t n = ::read(fd.get(), r.bytes.data() + got, r.bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.state = SettingsRead::State::kFailed;
            r.reason = Because("cannot read " + target.path, errno);
            r.bytes.clear();
            return r;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    r.bytes.resize(got);
    if (got == kReadLimit) {
        char one = 0;
        r.complete = ::pread(fd.get(), &one, 1, static_cast<off_t>(got)) <= 0;
    }
    r.state = SettingsRead::State::kRead;
    return r;
}

Result ReplaceSettingsFile(const std::string& path, std::string_view bytes, const SettingsRead* read,
                           const std::function<void(const FileIdentity&)>& beforeRename) {
    const Resolved resolved = ResolveOwnLinks(path);
    if (!resolved.ok) return {false, resolved.reason};
    const std::string& target = resolved.path;

    struct stat st {};
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return {false, Because("cannot look at " + target, errno)};
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return {false,
                    target + (S_ISDIR(st.st_mode) ? " is a folder, not a regular file" : " is not a regular file")};
        // Mode bits first: root may write anything, but a file made read-only stays so.
        if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return {false, target + " is read-only"};
        }
    }

    const std::string folder = FolderOf(target);
    const std::string prefix = "." + NameOf(target) + ".tmp-" + std::to_string(::getpid()) + "-";
    static unsigned counter = 0;
    std::string temp;
    Fd out;
    for (int attempt = 0; attempt < 100 && out.get() < 0; ++attempt) {
        temp = Join(folder, prefix + std::to_string(counter++));
        // A replaced file's mode is set below; until then the file is the user's alone.
        out.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666));
        if (out.get() < 0 && errno != EEXIST) {
            return {false, Because("cannot create a file in " + folder, errno)};
        }
    }
    if (out.get() < 0) return {false, Because("cannot create a file in " + folder, EEXIST)};

    const auto fail = [&](const std::string& what, int error) {
        out.reset();
        ::unlink(temp.c_str());
        return Result{false, Because(what, error)};
    };
    if (!WriteAll(out.get(), bytes)) return fail("cannot write " + temp, errno);
    if (read != nullptr && !read->complete) {
        Fd old(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (old.get() < 0) return fail("cannot read " + target, errno);
        struct stat now {};
        if (::fstat(old.get(), &now) != 0) return fail("cannot read " + target, errno);
        if (FileIdentity{static_cast<std::uint64_t>(now.st_dev), static_cast<std::uint64_t>(now.st_ino)} !=
            read->identity) {
            out.reset();
            ::unlink(temp.c_str());
            return {false, target + " was replaced by another program while it was being saved"};
        }
        if (!CopyRest(old.get(), read->bytes.size(), out.get())) return fail("cannot copy " + target, errno);
    }
    if (exists) {
        // Owner first: a change of owner clears the mode's special bits. Only root may
        // give the file back to its owner; for anyone else it is theirs already.
        if (::fchown(out.get(), st.st_uid, st.st_gid) != 0) {
            // Not permitted: the new file stays the user's.
        }
        if (::fchmod(out.get(), st.st_mode & 0777) != 0) return fail("cannot set the mode of " + temp, errno);
    }
    if (::fsync(out.get()) != 0) return fail("cannot write " + temp, errno);
    if (beforeRename) {
        struct stat made {};
        if (::fstat(out.get(), &made) == 0)
            beforeRename({static_cast<std::uint64_t>(made.st_dev), static_cast<std::uint64_t>(made.st_ino)});
    }
    const int closing = ::close(out.release());
    if (closing != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return {false, Because("cannot write " + temp, error)};
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return {false, Because("cannot replace " + target, error)};
    }
    // The rename itself reaches the disk with the folder.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return {true, ""};
}

int RemoveStaleTempFiles(const std::string& path) {
    const Resolved resolved = ResolveOwnLinks(path);
    const std::string& target = resolved.path;
    const std::string folder = FolderOf(target);
    const std::string name = NameOf(target);
    // Ours, and those of the earlier versions that wrote "<name>.tmp-<pid>-<n>".
    const std::string prefixes[] = {"." + name + ".tmp-", name + ".tmp-"};
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        for (const std::string& prefix : prefixes) {
            const long pid = TempFilePid(entryName, prefix);
            if (pid == 0 || pid == ::getpid() || ProcessRuns(pid)) continue;
            const std::string file = Join(folder, std::string(entryName));
            struct stat st {};
            if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
            if (::unlink(file.c_str()) == 0) ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

bool FolderIsTrusted(const std::string& folder, std::string* reason) {
    // Each folder named on the way, as written: a link there is someone's choice of
    // where our files go, so it must be the user's (root's too, above the last one).
    const uid_t self = ::geteuid();
    std::size_t slash = folder.find('/', 1);
    for (;;) {
        const std::string part = folder.substr(0, slash);
        const bool last = slash == std::string::npos;
        struct stat st {};
        if (!part.empty() && ::lstat(part.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != self &&
            (last || st.st_uid != 0)) {
            if (reason != nullptr) {
                *reason = part + " is a symbolic link owned by another user (uid " + std::to_string(st.st_uid) +
                          "); it is not followed";
            }
            return false;
        }
        if (last) return true;
        slash = folder.find('/', slash + 1);
    }
}

bool UsableAsUserFile(const std::string& path) {
    const Resolved target = ResolveOwnLinks(path);
    if (!target.ok) return false;
    struct stat st {};
    if (::lstat(target.path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

std::optional<std::string> UserSettingsFolder(const char* xdgConfigHome, const char* home, std::string* reason) {
    std::vector<std::string> candidates;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') candidates.push_back(Join(xdgConfigHome, "pinewick"));
    if (home != nullptr && home[0] == '/') candidates.push_back(Join(Join(home, ".config"), "pinewick"));
    std::string why = "neither XDG_CONFIG_HOME nor HOME names a folder";
    for (const std::string& folder : candidates) {
        if (!FolderIsTrusted(folder, &why)) continue;
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            why = folder + " is not a folder";
            continue;
        }
        return folder;  // made by the first save that goes there
    }
    if (reason != nullptr) *reason = why;
    return std::nullopt;
}

bool MakeUserFolder(const std::string& folder, std::string* reason) {
    std::string why;
    if (!FolderIsTrusted(folder, &why)) {
        if (reason != nullptr) *reason = why;
        return false;
    }
    // mkdir -p, private to the user; a folder that is there is left as it is.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (reason != nullptr) *reason = Because("cannot make the folder " + part, errno);
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (reason != nullptr) *reason = folder + " is not a folder";
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        if (reason != nullptr) *reason = Because("cannot write in " + folder, errno);
        return false;
    }
    return true;
}

bool FolderTakesFiles(const std::string& folder) {
    // Creating the temporary file needs write and search permission.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool IsInstalledCopy(const std::string& exeFolder) {
    if (exeFolder.empty()) return false;
    struct stat st {};
    return ::stat(Join(exeFolder, "../share/pinewick/installed").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SettingsFolder(const std::string& exeFolder, const std::string& exeName, const char* xdgConfigHome,
                           const char* home) {
    if (!exeFolder.empty()) {
        if (FolderTakesFiles(exeFolder)) return exeFolder;
        if (::access(Join(exeFolder, exeName + ".ini").c_str(), F_OK) == 0) return exeFolder;
    }
    // The first of the two that can be made.
    for (const auto& [xdg, h] : {std::pair{xdgConfigHome, static_cast<const char*>(nullptr)},
                                 std::pair{static_cast<const char*>(nullptr), home}}) {
        const std::optional<std::string> folder = UserSettingsFolder(xdg, h);
        if (folder && MakeUserFolder(*folder)) return *folder;
    }
    return exeFolder;
}

// --- the one-writer lock -------------------------------------------------------------

std::string DefaultLockFolder(std::string* reason) {
    const uid_t self = ::geteuid();
    // The runtime folder is made for this, and goes with the session; /tmp is the
    // place of the last resort, trusted only as a folder of the user's alone.
    std::string folder = "/tmp/pinewick-" + std::to_string(self);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        if (::lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == self && (st.st_mode & 077) == 0)
            folder = Join(runtime, "pinewick");
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (reason != nullptr) *reason = Because("cannot make the folder " + folder, errno);
        return "";
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != self || (st.st_mode & 022) != 0) {
        if (reason != nullptr) *reason = folder + " is not a folder of this user's alone";
        return "";
    }
    return folder;
}

namespace {

std::string Hex(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

std::uint64_t Fnv1a(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string FileLockName(const FileIdentity& id) { return "i-" + Hex(id.device) + "-" + Hex(id.inode) + ".lock"; }

}  // namespace

SettingsLock::SettingsLock(SettingsLock&& other) noexcept { *this = std::move(other); }

SettingsLock& SettingsLock::operator=(SettingsLock&& other) noexcept {
    if (this != &other) {
        release();
        name_ = std::exchange(other.name_, {});
        file_ = std::exchange(other.file_, {});
        previous_ = std::exchange(other.previous_, {});
        folder_ = std::move(other.folder_);
        holder_ = other.holder_;
        busy_ = other.busy_;
        reason_ = std::move(other.reason_);
        filePath_ = std::move(other.filePath_);
    }
    return *this;
}

SettingsLock::~SettingsLock() { release(); }

void SettingsLock::drop(Taken& taken) {
    if (taken.fd < 0) return;
    // Unlinked while still held: a copy that opened it meanwhile sees it gone once it
    // has the flock, and looks again.
    ::unlink(taken.path.c_str());
    ::close(taken.fd);
    taken = {};
}

void SettingsLock::release() {
    drop(previous_);
    drop(file_);
    drop(name_);
}

SettingsLock::Take SettingsLock::take(const std::string& lockPath, Taken& into) {
    // A lock file a killed copy left is held a moment by the start that sweeps it away:
    // that is no copy running, so it is waited for (a few milliseconds at the most).
    int sweeps = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        Fd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            reason_ = Because("cannot lock " + lockPath, errno);
            return Take::kFailed;
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            reason_ = lockPath + " is not a lock file of this user's";
            return Take::kFailed;
        }
        int locked;
        while ((locked = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
        if (locked != 0) {
            if (errno != EWOULDBLOCK) {
                reason_ = Because("cannot lock " + lockPath, errno);
                return Take::kFailed;
            }
            char text[24] = {};
            const ssize_t n = ::pread(fd.get(), text, sizeof text - 1, 0);
            holder_ = n > 0 ? std::strtol(text, nullptr, 10) : 0;
            if (holder_ > 0 && ::kill(pid_t(holder_), 0) != 0 && errno == ESRCH && sweeps < 200) {
                ++sweeps;
                --attempt;
                ::usleep(1000);
                continue;
            }
            busy_ = true;
            reason_ = filePath_ + " is in use by another copy of the program" +
                      (holder_ > 0 ? " (process " + std::to_string(holder_) + ")" : "");
            return Take::kBusy;
        }
        struct stat now {};
        if (::stat(lockPath.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
            continue;  // its holder removed it as we opened it
        // Who has it, for the copy that finds it taken.
        const std::string text = std::to_string(::getpid()) + "\n" + filePath_ + "\n";
        if (::ftruncate(fd.get(), 0) != 0 || ::pwrite(fd.get(), text.data(), text.size(), 0) < 0) {}
        into = {fd.release(), lockPath};
        return Take::kTaken;
    }
    reason_ = Because("cannot lock " + lockPath, EAGAIN);
    return Take::kFailed;
}

namespace {

// The lock files that copies which ended without a word (killed, or ended at once
// without unwinding) left: nobody holds them. Each is removed while held, so that a
// copy that opened it meanwhile finds it gone and looks again.
void SweepLockFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() < 6 || name.substr(name.size() - 5) != ".lock") continue;
        const std::string path = Join(folder, std::string(name));
        Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

}  // namespace

SettingsLock SettingsLock::acquire(const std::string& settingsPath, const std::string& lockFolder) {
    // Once a process: what earlier copies left does not pile up.
    static std::vector<std::string> swept;
    if (!lockFolder.empty() && std::find(swept.begin(), swept.end(), lockFolder) == swept.end()) {
        swept.push_back(lockFolder);
        SweepLockFolder(lockFolder);
    }
    SettingsLock lock;
    // A link and its target are one settings file, with one lock.
    const Resolved resolved = ResolveOwnLinks(settingsPath);
    lock.filePath_ = resolved.ok ? resolved.path : settingsPath;
    lock.folder_ = lockFolder;
    if (lockFolder.empty()) {
        lock.reason_ = "cannot lock " + lock.filePath_ + ": no folder of this user's alone for the lock";
        return lock;
    }
    // The file's name in its folder, the folder known by its identity: the same file
    // by any path, and a file not made yet.
    const std::optional<FileIdentity> folder = IdentityOf(FolderOf(lock.filePath_));
    if (!folder) {
        lock.reason_ = Because("cannot lock " + lock.filePath_, errno);
        return lock;
    }
    const std::string nameLock = Join(lockFolder, "n-" + Hex(folder->device) + "-" + Hex(folder->inode) + "-" +
                                                      Hex(Fnv1a(NameOf(lock.filePath_))) + ".lock");
    if (lock.take(nameLock, lock.name_) != Take::kTaken) return lock;
    // The file itself, by its identity: its other names (hard links) meet here. A save
    // may put a new file in its place as we look: then the new one is looked at.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::optional<FileIdentity> file = IdentityOf(lock.filePath_);
        if (!file) return lock;  // none yet: the name is enough
        Taken taken;
        const Take result = lock.take(Join(lockFolder, FileLockName(*file)), taken);
        if (result == Take::kBusy) {
            drop(lock.name_);
            return lock;
        }
        if (result == Take::kFailed) return lock;  // the name's lock still keeps a second copy off
        if (IdentityOf(lock.filePath_) == file) {
            lock.file_ = taken;
            return lock;
        }
        drop(taken);
    }
    return lock;
}

void SettingsLock::follow(const FileIdentity& now) {
    if (!held()) return;
    Taken next;
    if (take(Join(folder_, FileLockName(now)), next) != Take::kTaken) {
        busy_ = false;  // a new file nobody else knows yet: not another copy's
        return;
    }
    drop(previous_);
    previous_ = std::exchange(file_, next);
}

void SettingsLock::settle(bool replaced) {
    if (replaced) {
        drop(previous_);
    } else if (previous_.fd >= 0) {
        drop(file_);
        file_ = std::exchange(previous_, {});
    }
}

}  // namespace pw::posix
