// The virtual clock and the timers it fires; modal loops let it run with pass().
#include "platform/sim/SimPlatform.h"

#include <algorithm>

namespace pw::sim {

TimerId SimPlatform::createTimer() {
    const TimerId id = nextTimer_++;
    timers_[id] = SimTimer{};
    return id;
}

void SimPlatform::setTimer(TimerId timer, int intervalMs, bool enabled) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    SimTimer& t = it->second;
    // Changing the interval or enabling starts a fresh interval, as SetTimer does.
    if (enabled && (!t.enabled || t.interval != intervalMs)) t.due = nowMs_ + std::uint64_t(std::max(1, intervalMs));
    t.interval = intervalMs;
    t.enabled = enabled;
}

void SimPlatform::destroyTimer(TimerId timer) { timers_.erase(timer); }

std::size_t SimPlatform::enabledTimers() const {
    return std::size_t(std::count_if(timers_.begin(), timers_.end(), [](auto& kv) { return kv.second.enabled; }));
}

bool SimPlatform::fireDueTimers() {
    // Each timer due now fires once per pass; an overdue timer is not caught up.
    std::vector<std::pair<std::uint64_t, TimerId>> due;
    for (auto& [id, t] : timers_)
        if (t.enabled && !t.running && t.due <= nowMs_) due.emplace_back(t.due, id);
    std::sort(due.begin(), due.end());
    for (auto& [when, id] : due) {
        auto it = timers_.find(id);
        if (it == timers_.end() || !it->second.enabled || it->second.running || it->second.due > nowMs_) continue;
        it->second.due = nowMs_ + std::uint64_t(std::max(1, it->second.interval));
        it->second.running = true;
        ++timerEvents_;
        if (client_) client_->timerTick(id);
        it = timers_.find(id);  // the tick may have destroyed it
        if (it != timers_.end()) it->second.running = false;
    }
    return !due.empty();
}

void SimPlatform::doEvents() {
    if (client_) client_->flush();
    fireDueTimers();
}

void SimPlatform::sleep(int ms) {
    if (ms > 0) nowMs_ += std::uint64_t(ms);
}

void SimPlatform::pass(int ms) {
    const std::uint64_t end = nowMs_ + std::uint64_t(std::max(0, ms));
    while (true) {
        std::uint64_t next = end;
        for (auto& [id, t] : timers_)
            if (t.enabled && !t.running && t.due < next) next = std::max(t.due, nowMs_);
        nowMs_ = next;
        doEvents();
        if (nowMs_ >= end) break;
    }
}

void SimPlatform::advance(int ms) { pass(ms); }

std::uint64_t SimPlatform::nextWake() const {
    std::uint64_t next = 0;
    for (auto& [id, t] : timers_)
        if (t.enabled && !t.running && (next == 0 || t.due < next)) next = t.due;
    return next;
}

void SimPlatform::run() { throw std::logic_error("sim: tests drive time with advance()"); }

double SimPlatform::secondsSinceMidnight() { return 36000.0 + double(nowMs_) / 1000.0; }

}  // namespace pw::sim
