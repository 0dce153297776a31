#include "platform/common/TimerQueue.h"

#include <algorithm>
#include <climits>

namespace pw::common {

TimerId TimerQueue::create() {
    const TimerId id = next_++;
    timers_.emplace(id, Timer{});
    return id;
}

TimerQueue::Timer* TimerQueue::find(TimerId id) {
    const auto it = timers_.find(id);
    return it == timers_.end() ? nullptr : &it->second;
}

void TimerQueue::makeReady(TimerId id, std::int64_t due) {
    const Entry entry{due, id};
    ready_.insert(std::lower_bound(ready_.begin(), ready_.end(), entry), entry);
}

void TimerQueue::unready(TimerId id, std::int64_t due) {
    const Entry entry{due, id};
    if (auto it = std::lower_bound(ready_.begin(), ready_.end(), entry); it != ready_.end() && *it == entry)
        ready_.erase(it);
}

void TimerQueue::set(TimerId id, int intervalMs, bool enabled, std::int64_t nowMs) {
    Timer* t = find(id);
    if (!t) return;
    // A timer in its tick is made ready again when the tick ends.
    if (t->enabled && !t->inTick) unready(id, t->due);
    if (enabled && (!t->enabled || t->interval != intervalMs)) {
        t->due = nowMs + std::max(1, intervalMs);
        if (options_.alignStarts && !t->enabled) t->due = onBeat(intervalMs, t->due);
    }
    t->interval = intervalMs;
    t->enabled = enabled;
    if (t->enabled && !t->inTick) makeReady(id, t->due);
}

std::int64_t TimerQueue::onBeat(int intervalMs, std::int64_t due) const {
    const std::int64_t step = std::max(1, intervalMs);
    for (const Entry& e : ready_) {
        const auto it = timers_.find(e.second);
        if (it == timers_.end() || it->second.interval != intervalMs) continue;
        // The peer's tick nearest to `due`: peer + n steps, n rounded half up.
        const std::int64_t ahead = due - e.first + step / 2;
        const std::int64_t n = ahead >= 0 ? ahead / step : -((-ahead + step - 1) / step);
        return e.first + n * step;
    }
    return due;
}

void TimerQueue::destroy(TimerId id) {
    Timer* t = find(id);
    if (!t) return;
    if (t->enabled && !t->inTick) unready(id, t->due);
    timers_.erase(id);
}

std::size_t TimerQueue::fireDue(std::int64_t nowMs, const Tick& tick) {
    const std::int64_t limit = nowMs + options_.slackMs;
    const std::uint64_t call = ++calls_;
    // Those due when the call began, in order. A tick may make, set or end timers, and
    // fire others by yielding: each is looked at again at its turn.
    const std::size_t first = batch_.size();
    for (const Entry& e : ready_) {
        if (e.first > limit) break;
        batch_.push_back(e.second);
    }
    const std::size_t last = batch_.size();
    std::size_t fired = 0;
    for (std::size_t i = first; i < last; ++i) {
        const TimerId id = batch_[i];
        Timer* t = find(id);
        // Fired by a nested call (a tick that yielded) already, or no longer due.
        // Only a timer slower than the slack may fire early: a faster one would run ahead
        // of its interval.
        const std::int64_t until = t && t->step() > options_.slackMs ? limit : nowMs;
        if (!t || !t->enabled || t->inTick || t->due > until || t->firedIn > call) continue;
        unready(id, t->due);
        // Keep the cadence; an overdue timer fires once and counts its next interval from now.
        t->due += t->step();
        if (t->due <= nowMs) t->due = nowMs + t->step();
        t->inTick = true;
        t->firedIn = call;
        ++fired;
        if (tick) tick(id);
        if ((t = find(id))) {  // the tick may have destroyed it
            t->inTick = false;
            if (t->enabled) makeReady(id, t->due);
        }
    }
    batch_.resize(first);
    return fired;
}

std::optional<std::int64_t> TimerQueue::nextDue() const {
    if (ready_.empty()) return std::nullopt;
    return ready_.front().first;
}

std::optional<std::int64_t> TimerQueue::nextWake() const {
    const std::optional<std::int64_t> due = nextDue();
    if (!due || options_.gridMs <= 0) return due;
    const std::int64_t grid = options_.gridMs;
    // Up to the next grid line (the due time itself when it lies on one).
    const std::int64_t below = *due >= 0 ? *due / grid : -((-*due + grid - 1) / grid);
    const std::int64_t slot = below * grid;
    return slot == *due ? slot : slot + grid;
}

int TimerQueue::msUntilWake(std::int64_t nowMs) const {
    const std::optional<std::int64_t> wake = nextWake();
    if (!wake) return -1;
    return static_cast<int>(std::clamp<std::int64_t>(*wake - nowMs, 0, INT_MAX));
}

std::size_t TimerQueue::enabled() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& kv) { return kv.second.enabled; }));
}

std::optional<std::int64_t> TimerQueue::due(TimerId id) const {
    const auto it = timers_.find(id);
    if (it == timers_.end() || !it->second.enabled) return std::nullopt;
    return it->second.due;
}

bool TimerQueue::isEnabled(TimerId id) const {
    const auto it = timers_.find(id);
    return it != timers_.end() && it->second.enabled;
}

}  // namespace pw::common
