#pragma once
// The program's timers, on the backend's own clock (milliseconds, passed in): due
// times, the cadence, which timers fire at a wake-up and when the next wake-up is.
// The backend keeps one system wait (a poll, a system timer, virtual time) for the
// earliest wake-up and hands each tick to the program through a callback.
//
// The rules every backend keeps:
//  - enabling a timer or changing its interval starts a fresh interval (a start may be
//    moved onto a running timer's beat, Options::alignStarts); setting it as it is keeps
//    its cadence;
//  - each due timer fires once per fireDue call, the earliest first, ties by id; a tick
//    may yield into the queue again (a nested fireDue fires the others due by then);
//  - a timer is never entered again while in its own tick;
//  - the next due time keeps the cadence (due + interval), and an overdue timer fires
//    once and counts its next interval from now: missed ticks are dropped;
//  - a timer stopped, set or destroyed in its own tick (or another's) is safe.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/Platform.h"

namespace pw::common {

class TimerQueue {
public:
    struct Options {
        // Wake-ups on this grid (0: none): timers due close together share one
        // wake-up, each at most one step late.
        int gridMs = 0;
        // A wake-up fires the timers due this much after it too (0: exactly those due),
        // those with a longer interval than this only.
        int slackMs = 0;
        // A timer started (enabled while stopped) with the interval of a running one
        // takes that one's beat: its first tick comes after half to one and a half
        // intervals instead of one, and from then on both tick in the same wake-up.
        bool alignStarts = false;
    };
    using Tick = std::function<void(TimerId)>;

    TimerQueue() = default;
    explicit TimerQueue(Options options) : options_(options) {}

    // A new timer, stopped; ids start at 1 and are never given twice.
    TimerId create();
    // An interval below 1 ms is 1 ms. Unknown ids are ignored.
    void set(TimerId id, int intervalMs, bool enabled, std::int64_t nowMs);
    void destroy(TimerId id);

    // Fires the timers due at nowMs (within the slack), each once, through `tick`; the
    // number fired by this call (not by nested ones).
    std::size_t fireDue(std::int64_t nowMs, const Tick& tick);

    // The earliest due time of a timer that may fire (enabled, not in its tick).
    std::optional<std::int64_t> nextDue() const;
    // That time moved up to the grid: when the backend should wake next.
    std::optional<std::int64_t> nextWake() const;
    // Milliseconds from nowMs to nextWake(), at least 0; -1 when no timer may fire.
    int msUntilWake(std::int64_t nowMs) const;

    // When the timer fires next; nullopt when it is stopped or gone.
    std::optional<std::int64_t> due(TimerId id) const;

    std::size_t live() const { return timers_.size(); }
    std::size_t enabled() const;  // in their tick too
    bool isEnabled(TimerId id) const;

private:
    struct Timer {
        int interval = 0;  // as set; at least 1 ms counts
        int step() const { return interval < 1 ? 1 : interval; }
        bool enabled = false;
        bool inTick = false;
        std::int64_t due = 0;
        std::uint64_t firedIn = 0;  // the fireDue call that fired it last
    };
    // (due, id), ordered by due time then id; plain data, so that the list moves at
    // memory speed when a timer leaves its place and takes its next one (std::pair's
    // assignment moves it member by member).
    struct Entry {
        std::int64_t first;  // due
        TimerId second;      // id
        friend bool operator<(const Entry& a, const Entry& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        }
        friend bool operator==(const Entry& a, const Entry& b) = default;
    };

    void makeReady(TimerId id, std::int64_t due);
    // `due`, a start's first due time, moved onto the beat of the earliest running timer
    // of the same interval (the nearest tick of it, within half an interval).
    std::int64_t onBeat(int intervalMs, std::int64_t due) const;
    void unready(TimerId id, std::int64_t due);
    Timer* find(TimerId id);

    Options options_{};
    std::unordered_map<TimerId, Timer> timers_;
    // The timers that may fire, by due time then id: every yield asks which is first.
    std::vector<Entry> ready_;
    std::vector<TimerId> batch_;  // fireDue's buffer
    TimerId next_ = 1;
    std::uint64_t calls_ = 0;
};

}  // namespace pw::common
