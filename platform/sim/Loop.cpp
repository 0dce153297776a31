// The virtual clock and the timers it fires (the common queue, exact: no grid, no
// slack); modal loops let it run with pass().
#include "platform/sim/SimPlatform.h"

#include <algorithm>

namespace pw::sim {

TimerId SimPlatform::createTimer() { return timers_.create(); }

void SimPlatform::setTimer(TimerId timer, int intervalMs, bool enabled) {
    timers_.set(timer, intervalMs, enabled, static_cast<std::int64_t>(nowMs_));
}

void SimPlatform::destroyTimer(TimerId timer) { timers_.destroy(timer); }

std::size_t SimPlatform::enabledTimers() const { return timers_.enabled(); }

void SimPlatform::fireDueTimers() {
    timers_.fireDue(static_cast<std::int64_t>(nowMs_), [this](TimerId id) {
        ++timerEvents_;
        if (client_) client_->timerTick(id);
    });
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
        // On to the next due time, or the end; a timer overdue fires now.
        const std::optional<std::int64_t> due = timers_.nextDue();
        nowMs_ = due && std::uint64_t(*due) < end ? std::max(std::uint64_t(*due), nowMs_) : end;
        doEvents();
        if (nowMs_ >= end) break;
    }
}

void SimPlatform::advance(int ms) { pass(ms); }

std::uint64_t SimPlatform::nextWake() const {
    const std::optional<std::int64_t> due = timers_.nextDue();
    return due ? std::uint64_t(*due) : 0;
}

void SimPlatform::run() { throw std::logic_error("sim: tests drive time with advance()"); }

double SimPlatform::secondsSinceMidnight() { return 36000.0 + double(nowMs_) / 1000.0; }

}  // namespace pw::sim
