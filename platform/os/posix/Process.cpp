/*
 * Answers questions about the running process and turns termination signals into something an
 * event loop can poll. The handler writes a byte to a pipe shared through g_signalPipe, and
 * TakeTerminationSignals empties it. The autostart calls work out the entry's path from the
 * environment each time and leave the file itself to Autostart.
 */
#include "platform/os/posix/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/os/posix/Autostart.h"

namespace pw::posix {

namespace {

int g_signalPipe[2] = {-1, -1};

// Only write is called, as it is safe inside a signal handler. If the pipe is full the byte is
// lost, but the loop is already due to wake.
void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &byte, 1);
}

}  // namespace

std::string ExePath() {
    std::string buffer(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    // readlink adds no terminator; its count sets the length.
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

std::string TodayMMDD() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[8];
    std::strftime(text, sizeof text, "%m%d", &local);
    return text;
}

void WatchTerminationSignals() {
    if (g_signalPipe[0] >= 0) return;
    // The pipe comes before the handlers, so they never run without a descriptor. Non-blocking
    // also lets the draining read end.
    if (pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
}

int TerminationSignalFd() { return g_signalPipe[0]; }

bool TakeTerminationSignals() {
    if (g_signalPipe[0] < 0) return false;
    char buffer[16];
    // Twenty waiting bytes take reads of 16 and 4; the next one fails and ends the loop.
    bool any = false;
    while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) any = true;
    return any;
}

bool StartsWithDesktop() {
    const auto path = AutostartEntryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    return path && AutostartIsOn(*path);
}

Result SetStartWithDesktop(bool on, const std::string& program) {
    const auto path = AutostartEntryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    // Preset for the cases where SetAutostart is not reached.
    std::string reason =
        !path ? "neither XDG_CONFIG_HOME nor HOME names a folder" : "the program's own path is unknown";
    if (path && !program.empty() && SetAutostart(*path, on, program, &reason)) return {};
    std::fprintf(stderr, "pinewick: %s: %s\n", on ? "cannot start at login" : "cannot stop starting at login",
                 reason.c_str());
    return Result::Failed(reason);
}

}  // namespace pw::posix
