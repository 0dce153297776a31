#pragma once
// The mailbox of a running copy of the program for the others of the same user: a
// Unix datagram socket "<pid>.sock" in $XDG_RUNTIME_DIR/pinewick (a folder of the
// user's alone). A second start finds the copy that holds the settings by the process
// id in its lock and asks it to bring its scene up; --quit asks every copy to end.
#include <string>
#include <vector>

namespace pw::posix {

class CopySocket {
public:
    CopySocket() = default;
    ~CopySocket();
    CopySocket(const CopySocket&) = delete;
    CopySocket& operator=(const CopySocket&) = delete;

    // Opens this process's mailbox in `folder` ("" : the usual one); false when there is
    // no usable folder or the socket cannot be made.
    bool listen(const std::string& folder = "");
    int fd() const { return fd_; }
    // Closes the mailbox and removes its file (a process ending: no one finds it then).
    void close();
    // The messages waiting now (never blocks).
    std::vector<std::string> receive();

    // Sends `message` to the copy with process id `pid`; false when it has no mailbox
    // (its file is removed when nobody listens on it any more).
    static bool send(long pid, const std::string& message, const std::string& folder = "");
    // Whether the copy with process id `pid` still has a mailbox there.
    static bool has(long pid, const std::string& folder = "");
    // The process ids whose mailboxes are in the folder, this process's excluded.
    static std::vector<long> copies(const std::string& folder = "");
    // $XDG_RUNTIME_DIR/pinewick, made (0700) when missing; "" when the runtime folder is
    // unset or what is there is not a folder of this user's alone.
    static std::string usualFolder();

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace pw::posix
