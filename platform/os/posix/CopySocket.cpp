/*
 * Lets copies of the program find and message each other through socket files named by process id.
 * A copy calls listen() once, polls fd() and empties the queue with receive(); the static calls
 * need no mailbox of their own and work from the folder and the id. An empty folder argument means
 * usualFolder(), and when that gives nothing too, the calls do nothing and report failure or an
 * empty list.
 */
#include "platform/os/posix/CopySocket.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pw::posix {

namespace {

// lstat, not stat, so a symbolic link is refused even when it leads to a folder of the user's.
// Mode 0700 passes, 0750 does not.
bool OwnFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

std::string Folder(const std::string& folder) { return folder.empty() ? CopySocket::usualFolder() : folder; }

bool Address(const std::string& path, sockaddr_un& out) {
    out = {};
    out.sun_family = AF_UNIX;
    // The terminating null must fit too: with Linux's 108-byte sun_path, 107 characters pass and
    // 108 are refused.
    if (path.size() >= sizeof out.sun_path) return false;
    std::memcpy(out.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string SocketPath(const std::string& folder, long pid) { return folder + "/" + std::to_string(pid) + ".sock"; }

}  // namespace

std::string CopySocket::usualFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return {};
    const std::string folder = std::string(runtime) + "/pinewick";
    // An existing entry is no failure here; OwnFolder then decides whether it can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return OwnFolder(folder) ? folder : std::string();
}

CopySocket::~CopySocket() { close(); }

void CopySocket::close() {
    // Without this check an object that never listened would unlink an empty path.
    if (fd_ < 0) return;
    ::close(fd_);
    unlink(path_.c_str());
    fd_ = -1;
}

// Looks for the file alone, so a killed copy still counts until a send() finds nobody there and
// removes it.
bool CopySocket::has(long pid, const std::string& folder) {
    const std::string where = Folder(folder);
    return !where.empty() && pid > 0 && access(SocketPath(where, pid).c_str(), F_OK) == 0;
}

bool CopySocket::listen(const std::string& folder) {
    const std::string where = Folder(folder);
    // An open mailbox is kept and reported as success, whatever folder is asked for now.
    if (where.empty() || fd_ >= 0) return fd_ >= 0;
    const std::string path = SocketPath(where, static_cast<long>(getpid()));
    sockaddr_un address;
    if (!Address(path, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    unlink(path.c_str());  // a file a process of this id left when it was killed
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // Set only once bind has succeeded, so close() removes just a file this object bound.
    fd_ = fd;
    path_ = path;
    return true;
}

std::vector<std::string> CopySocket::receive() {
    std::vector<std::string> messages;
    if (fd_ < 0) return messages;
    char buffer[256];
    for (;;) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        // An empty queue ends the loop with EAGAIN. A datagram of no bytes gives 0 and is kept as
        // an empty message.
        if (n < 0) break;
        messages.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return messages;
}

bool CopySocket::send(long pid, const std::string& message, const std::string& folder) {
    const std::string where = Folder(folder);
    if (where.empty() || pid <= 0) return false;
    const std::string path = SocketPath(where, pid);
    sockaddr_un address;
    if (!Address(path, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // MSG_DONTWAIT makes a full queue at the receiver a failure instead of a wait.
    const ssize_t n = sendto(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Kept before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (n < 0 && error == ECONNREFUSED) unlink(path.c_str());  // nobody listens there any more
    return n == static_cast<ssize_t>(message.size());
}

std::vector<long> CopySocket::copies(const std::string& folder) {
    std::vector<long> pids;
    const std::string where = Folder(folder);
    DIR* dir = where.empty() ? nullptr : opendir(where.c_str());
    if (!dir) return pids;
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // "123.sock" gives 123 with ".sock" left over; "12a.sock" and "." are passed over.
        if (pid > 0 && end && std::strcmp(end, ".sock") == 0 && pid != static_cast<long>(getpid())) pids.push_back(pid);
    }
    closedir(dir);
    return pids;
}

}  // namespace pw::posix
