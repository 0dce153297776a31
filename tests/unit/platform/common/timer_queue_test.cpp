/*
 * These tests drive a TimerQueue with the time passed in as a plain number, so no real clock or
 * sleeping is involved. Play runs a script of set and fire steps and logs what fired, while the
 * other tests call the queue directly to check its options and callbacks that reach back into it.
 * The scripts name timers by number and rely on a fresh queue handing out 1, 2, 3 in order, so
 * create() has to run before a step uses an id.
 */
#include "platform/common/TimerQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using pw::TimerId;
using pw::common::TimerQueue;

// One step of a script: set a timer, or fire what is due; what fired is logged "id@now".
struct Step {
    // A Fire step reads just now; id, interval and enabled matter to Set alone.
    enum Kind { Set, Fire } kind;
    std::int64_t now;
    TimerId id = 0;
    int interval = 0;
    bool enabled = true;
};
Step SetAt(std::int64_t now, TimerId id, int interval, bool enabled = true) {
    return {Step::Set, now, id, interval, enabled};
}
Step FireAt(std::int64_t now) { return {Step::Fire, now}; }

struct Played {
    std::string log;
    // Read once, after the last step; nullopt means no timer is waiting.
    std::optional<std::int64_t> nextDue;
};

// The queue comes in by reference so that the caller picks its options beforehand and can ask it
// for due times afterwards. Steps run in the order listed, and their times need not ascend.
Played Play(TimerQueue& q, const std::vector<Step>& steps) {
    Played run;
    for (const Step& s : steps) {
        if (s.kind == Step::Set) {
            q.set(s.id, s.interval, s.enabled, s.now);
            continue;
        }
        // The log carries the time of the step, not the due time: a timer due at 50 but fired at
        // 80 shows as "1@80".
        q.fireDue(s.now, [&](TimerId id) { run.log += std::to_string(id) + "@" + std::to_string(s.now) + " "; });
    }
    run.nextDue = q.nextDue();
    return run;
}

// A late timer moves on from its due time, not from the moment it fired: due at 50 and fired at
// 80, it is next due at 100. Once that next tick has passed too, the missed ones are dropped and
// counting restarts from now: due at 50 and fired at 420, it is next due at 470, so the step at
// 450 logs nothing.
TEST(CommonTimerQueue, DueTimesKeepTheCadenceAndDropMissedTicks) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::string log;
        std::optional<std::int64_t> nextDue;
    } cases[] = {
        {"on time", {SetAt(0, 1, 50), FireAt(49), FireAt(50), FireAt(99), FireAt(100)}, "1@50 1@100 ", 150},
        {"late keeps the cadence", {SetAt(0, 1, 50), FireAt(80), FireAt(100)}, "1@80 1@100 ", 150},
        {"overdue fires once, next from now",
         {SetAt(0, 1, 50), FireAt(420), FireAt(450), FireAt(470)},
         "1@420 1@470 ",
         520},
        {"set unchanged keeps the cadence", {SetAt(0, 1, 50), SetAt(30, 1, 50), FireAt(50)}, "1@50 ", 100},
        {"a new interval starts afresh", {SetAt(0, 1, 50), SetAt(30, 1, 60), FireAt(50), FireAt(90)}, "1@90 ", 150},
        {"enabling starts afresh",
         {SetAt(0, 1, 50), SetAt(10, 1, 50, false), SetAt(40, 1, 50), FireAt(50), FireAt(90)},
         "1@90 ",
         140},
        {"stopped fires never", {SetAt(0, 1, 50), SetAt(10, 1, 50, false), FireAt(1000)}, "", std::nullopt},
        {"never set", {FireAt(1000)}, "", std::nullopt},
        {"below a millisecond is one", {SetAt(0, 1, 0), FireAt(0), FireAt(1), FireAt(2)}, "1@1 1@2 ", 3},
        {"earliest first, ties by id",
         {SetAt(0, 2, 30), SetAt(0, 1, 30), SetAt(5, 3, 20), SetAt(0, 4, 40), FireAt(35)},
         "3@35 1@35 2@35 ",
         40},
        {"unknown ids are ignored", {SetAt(0, 9, 10), FireAt(10)}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        TimerQueue q;
        // Creating a timer does not start it, so ids a script leaves alone stay silent. Id 9 in
        // the last case lies outside these four.
        for (int i = 0; i < 4; ++i) q.create();
        const Played run = Play(q, c.steps);
        EXPECT_EQ(run.log, c.log) << c.name;
        EXPECT_EQ(run.nextDue, c.nextDue) << c.name;
    }
}

TEST(CommonTimerQueue, TheGridAndTheSlack) {
    // The wake-up: the earliest due time, up to the grid.
    const struct {
        // 0 leaves the due time as it is; otherwise the wake-up is the next multiple of the grid.
        // Rounding goes up for negative times too: set at -45 with interval 30 the timer is due at
        // -15, and grid 20 wakes it at 0.
        int grid;
        int interval;
        std::int64_t setAt, now;
        std::optional<std::int64_t> wake;
        // Counted from now to the rounded wake-up, not to the due time: grid 7 turns due 13 into
        // 14, which is 10 ms from 4. A wake-up already past gives 0, because -1 stands for no
        // wake-up at all.
        int msUntil;
    } wakes[] = {
        {0, 50, 0, 10, 50, 40}, {20, 50, 0, 10, 60, 50},   {20, 40, 0, 10, 40, 30}, {20, 50, 0, 70, 60, 0},
        {20, 1, 0, 0, 20, 20},  {20, 30, -45, -40, 0, 40}, {7, 10, 3, 4, 14, 10},
    };
    for (const auto& c : wakes) {
        TimerQueue q({.gridMs = c.grid});
        const TimerId id = q.create();
        EXPECT_EQ(q.nextWake(), std::nullopt);
        EXPECT_EQ(q.msUntilWake(c.now), -1);
        q.set(id, c.interval, true, c.setAt);
        EXPECT_EQ(q.nextWake(), c.wake) << "grid " << c.grid << " interval " << c.interval;
        EXPECT_EQ(q.msUntilWake(c.now), c.msUntil) << "grid " << c.grid << " interval " << c.interval;
    }
    // The slack: a wake-up fires those due that soon after it too, each once.
    const struct {
        // The limit is inclusive: firing at 50, slack 7 reaches the timer due at 57 and slack 8
        // also the one due at 58. Timer 4 is disabled, so its short interval must not bring it in.
        int slack;
        std::string log;
    } slacks[] = {{0, "1@50 "}, {7, "1@50 2@50 "}, {8, "1@50 2@50 3@50 "}};
    for (const auto& c : slacks) {
        TimerQueue q({.slackMs = c.slack});
        for (int i = 0; i < 4; ++i) q.create();
        const Played run =
            Play(q, {SetAt(0, 1, 50), SetAt(0, 2, 57), SetAt(0, 3, 58), SetAt(0, 4, 3, false), FireAt(50)});
        EXPECT_EQ(run.log, c.log) << "slack " << c.slack;
    }
    // A timer no slower than the slack fires only when due: early, it would run ahead of
    // its interval.
    for (const int interval : {8, 9}) {
        // Firing at 1 with slack 8 reaches up to 9, so both intervals fall within it. Just the 9
        // ms timer may go early, since its interval exceeds the slack.
        TimerQueue q({.slackMs = 8});
        const TimerId t = q.create();
        q.set(t, interval, true, 0);
        int fired = 0;
        q.fireDue(1, [&](TimerId) { ++fired; });
        EXPECT_EQ(fired, interval > 8 ? 1 : 0) << "interval " << interval;
    }
    // A timer due again within the slack: still once a call.
    TimerQueue fast({.slackMs = 8});
    const TimerId id = fast.create();
    // Due at 3 and then at 6, which still lies within 3 + 8, so a loop that looked at the new due
    // time would fire it again.
    fast.set(id, 3, true, 0);
    int ticks = 0;
    fast.fireDue(3, [&](TimerId) { ++ticks; });
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(fast.nextDue(), 6);
    // Nor when a tick yields and the nested call fires it first.
    TimerQueue nested({.slackMs = 8});
    nested.create(), nested.create();
    // Both timers are due at 100 and the tie goes to id 1, so timer 2 is still pending when the
    // nested call runs. That call moves it to 105, inside the outer call's reach of 108, yet the
    // outer call must leave it alone.
    nested.set(1, 50, true, 50);
    nested.set(2, 5, true, 95);
    std::string log;
    nested.fireDue(100, [&](TimerId id) {
        log += std::to_string(id) + " ";
        if (id == 1) nested.fireDue(100, [&](TimerId inner) { log += "(" + std::to_string(inner) + ") "; });
    });
    EXPECT_EQ(log, "1 (2) ");
    EXPECT_EQ(nested.due(2), 105);
}

// A start on the beat of a running timer of the same interval (the option the Win32
// backend runs with, so that flakes started one after another step in one wake-up).
TEST(CommonTimerQueue, AStartTakesTheBeatOfARunningTimerOfItsInterval) {
    // An aligned start takes the beat nearest to now plus its interval. With a timer due at 100
    // every 100 ms, a start at 49 would be due at 149 and takes 100; a start at 50 would be due at
    // 150, halfway, and takes the later beat, 200. In the case with two beats, timer 1 is due at
    // 100 and timer 2 at 140, so timer 3 follows timer 1 and gets 200, although 140 is nearer to
    // its own 170.
    const struct {
        const char* name;
        bool align;
        std::vector<Step> steps;
        TimerId id;
        std::optional<std::int64_t> due;  // of timer `id` afterwards
        std::string log;
    } cases[] = {
        {"no other timer: one interval", true, {SetAt(30, 2, 100)}, 2, 130, ""},
        {"the running one's tick before",
         true,
         {SetAt(0, 1, 100), SetAt(30, 2, 100), FireAt(100)},
         2,
         200,
         "1@100 2@100 "},
        {"the running one's tick after", true, {SetAt(0, 1, 100), SetAt(60, 2, 100)}, 2, 200, ""},
        {"just under half an interval: the tick before", true, {SetAt(0, 1, 100), SetAt(49, 2, 100)}, 2, 100, ""},
        {"half an interval: the tick after", true, {SetAt(0, 1, 100), SetAt(50, 2, 100)}, 2, 200, ""},
        {"a running one late: still its beat", true, {SetAt(0, 1, 100), SetAt(130, 2, 100)}, 2, 200, ""},
        {"another interval keeps its own", true, {SetAt(0, 1, 100), SetAt(30, 2, 90)}, 2, 120, ""},
        {"a stopped one gives no beat",
         true,
         {SetAt(0, 1, 100), SetAt(10, 1, 100, false), SetAt(30, 2, 100)},
         2,
         130,
         ""},
        {"stopped and started again: the others' beat",
         true,
         {SetAt(0, 1, 100), SetAt(0, 2, 100), SetAt(10, 2, 100, false), SetAt(30, 2, 100)},
         2,
         100,
         ""},
        {"a running timer given a new interval starts afresh",
         true,
         {SetAt(0, 1, 100), SetAt(0, 2, 50), SetAt(30, 2, 100)},
         2,
         130,
         ""},
        {"two beats: the earliest due one's",
         true,
         {SetAt(0, 1, 100), SetAt(0, 2, 50), SetAt(40, 2, 100), SetAt(70, 3, 100)},
         3,
         200,
         ""},
        {"without the option: one interval",
         false,
         {SetAt(0, 1, 100), SetAt(30, 2, 100), FireAt(100)},
         2,
         130,
         "1@100 "},
    };
    for (const auto& c : cases) {
        TimerQueue q({.alignStarts = c.align});
        for (int i = 0; i < 4; ++i) q.create();
        const Played run = Play(q, c.steps);
        EXPECT_EQ(q.due(c.id), c.due) << c.name;
        EXPECT_EQ(run.log, c.log) << c.name;
    }
}

// Ticks that yield into the queue, stop, set, make or destroy timers.
TEST(CommonTimerQueue, WhatATickDoesToTheQueue) {
    struct Case {
        const char* name;
        // Runs after the outer callback has logged the id, and gets the log so that a nested call
        // can add its own entries in brackets.
        std::function<void(TimerQueue&, TimerId, std::string&)> tick;
        std::string log;
        std::vector<std::optional<std::int64_t>> due;  // of timers 1..3 afterwards (nullopt: stopped or gone)
    };
    const Case cases[] = {
        {"nothing", [](TimerQueue&, TimerId, std::string&) {}, "1 2 3 ", {150, 150, 160}},
        {"1 yields: 2 and 3 fire inside, once; 1 is not entered again",
         [](TimerQueue& q, TimerId id, std::string& log) {
             if (id == 1) q.fireDue(100, [&](TimerId inner) { log += "(" + std::to_string(inner) + ") "; });
         },
         "1 (2) (3) ",
         {150, 150, 160}},
        {"1 destroys itself",
         [](TimerQueue& q, TimerId id, std::string&) {
             if (id == 1) q.destroy(1);
         },
         "1 2 3 ",
         {std::nullopt, 150, 160}},
        {"1 destroys 2",
         [](TimerQueue& q, TimerId id, std::string&) {
             if (id == 1) q.destroy(2);
         },
         "1 3 ",
         {150, std::nullopt, 160}},
        {"1 stops itself and 3",
         [](TimerQueue& q, TimerId id, std::string&) {
             if (id == 1) q.set(1, 50, false, 100), q.set(3, 60, false, 100);
         },
         "1 2 ",
         {std::nullopt, 150, std::nullopt}},
        {"1 sets itself anew",
         [](TimerQueue& q, TimerId id, std::string&) {
             // The new due time counts from the time given to set, 105 + 70 = 175, and replaces
             // the 150 the queue had already worked out for this tick.
             if (id == 1) q.set(1, 70, true, 105);
         },
         "1 2 3 ",
         {175, 150, 160}},
        {"1 sets itself as it is",
         [](TimerQueue& q, TimerId id, std::string&) {
             // Same interval and still enabled, so set changes nothing: the timer stays at 150
             // rather than moving to 155.
             if (id == 1) q.set(1, 50, true, 105);
         },
         "1 2 3 ",
         {150, 150, 160}},
        {"2 makes a timer, due only later",
         [](TimerQueue& q, TimerId id, std::string&) {
             // The new timer is due at 101, after the 100 being fired. The case also adds a timer
             // while the queue is in the middle of firing.
             if (id == 2) q.set(q.create(), 1, true, 100);
         },
         "1 2 3 ",
         {150, 150, 160}},
        {"3 resets 2, already fired: not again",
         [](TimerQueue& q, TimerId id, std::string&) {
             // Timer 2 has fired earlier in this call, so its new due time of 105 waits for a
             // later one.
             if (id == 3) q.set(2, 5, true, 100);
         },
         "1 2 3 ",
         {150, 105, 160}},
    };
    for (const Case& c : cases) {
        TimerQueue q;
        for (int i = 0; i < 3; ++i) q.create();
        // At 100 timers 1 and 2, due at 50, are one whole interval late: the tick at 100 is
        // dropped and they go on to 150. Timer 3 is due exactly at 100 and goes on to 160. This
        // gives the firing order 1, 2, 3.
        q.set(1, 50, true, 0);
        q.set(2, 50, true, 0);
        q.set(3, 60, true, 40);
        std::string log;
        const std::size_t fired = q.fireDue(100, [&](TimerId id) {
            log += std::to_string(id) + " ";
            c.tick(q, id, log);
        });
        EXPECT_EQ(log, c.log) << c.name;
        // Each firing leaves one space in the log, and the bracketed ones belong to a nested call,
        // which the outer return value leaves out: "1 (2) (3) " has three spaces and two brackets,
        // so the outer call reports 1.
        EXPECT_EQ(fired, std::size_t(std::count(c.log.begin(), c.log.end(), ' ') -
                                     std::count(c.log.begin(), c.log.end(), '(')))
            << c.name;
        for (TimerId id = 1; id <= 3; ++id) EXPECT_EQ(q.due(id), c.due[id - 1]) << c.name << ": timer " << id;
    }
}

TEST(CommonTimerQueue, CountsAndIds) {
    TimerQueue q;
    const TimerId a = q.create(), b = q.create();
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    // Timer b is never set, so it counts as live but not as enabled.
    q.set(a, 10, true, 0);
    EXPECT_EQ(q.live(), 2u);
    EXPECT_EQ(q.enabled(), 1u);
    EXPECT_TRUE(q.isEnabled(a));
    EXPECT_FALSE(q.isEnabled(b));
    // In its tick a timer still counts as enabled, but is no wake-up.
    q.fireDue(10, [&](TimerId) {
        EXPECT_EQ(q.enabled(), 1u);
        EXPECT_EQ(q.nextDue(), std::nullopt);
        // The next due time is worked out before the callback runs, so the tick already sees 10 +
        // 10.
        EXPECT_EQ(q.due(a), 20);
        // Set again in its tick: ready once the tick ends, and only once.
        q.set(a, 30, true, 10);
        EXPECT_EQ(q.nextDue(), std::nullopt);
    });
    // 10 + 30, from the set inside the tick; the 20 seen there is gone.
    EXPECT_EQ(q.nextDue(), 40);
    q.set(a, 30, false, 20);
    EXPECT_EQ(q.nextDue(), std::nullopt);
    q.set(a, 30, true, 20);
    q.destroy(a);
    // Destroying the same id again changes nothing: live() goes from 2 to 1, not to 0. The timer
    // was enabled when destroyed, so enabled() has to drop with it.
    q.destroy(a);
    EXPECT_EQ(q.live(), 1u);
    EXPECT_EQ(q.enabled(), 0u);
    EXPECT_EQ(q.create(), 3u);  // never given twice
}

}  // namespace
