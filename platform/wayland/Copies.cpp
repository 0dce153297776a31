// Talking to other copies of the program: a second start brings the running copy's
// scene up, --quit ends every running copy; each copy's mailbox is its copy socket
// (os/posix), found by the process id its settings lock records.
#include <signal.h>

#include <chrono>
#include <vector>
#include <thread>

#include "platform/wayland/Backend.h"
#include "platform/wayland/WaylandPlatform.h"

namespace pw::wayland {

void WaylandPlatform::wakeRunningCopy() {
    const long holder = settingsFile_.lastBusy().holder;
    if (holder > 0) posix::CopySocket::send(holder, "wake");
}

int QuitRunningCopies() {
    std::vector<long> asked;
    for (long pid : posix::CopySocket::copies()) {
        if (posix::CopySocket::send(pid, "quit")) asked.push_back(pid);
    }
    // Each copy saves as the exit command does, then ends, its mailbox with it: wait a
    // while for them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        bool any = false;
        for (long pid : asked) any = any || (posix::CopySocket::has(pid) && kill(static_cast<pid_t>(pid), 0) == 0);
        if (!any) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return static_cast<int>(asked.size());
}

}  // namespace pw::wayland
