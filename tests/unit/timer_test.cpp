// Timers that run idle ticks in batches: the program is woken once for a batch, yet
// every tick runs, and at its time as far as anyone can tell.
#include <gtest/gtest.h>

#include "platform/sim/SimPlatform.h"
#include "runtime/Forms.h"

namespace pw {
namespace {

struct Ticking {
    std::unique_ptr<sim::SimPlatform> sim = sim::CreatePlatform({});
    Form form{"frmTest", WindowKind::Hidden};
    Timer timer{form};
    std::vector<std::uint64_t> ticks;  // the virtual time each tick saw
    int batch = 1;

    Ticking() {
        Runtime::get().install(*sim);
        form.registerTimer(&timer);
        timer.SetInterval(20);
        timer.Tick = [this] {
            ticks.push_back(sim->now());
            timer.Batch(batch);
        };
        form.Load();
        timer.SetEnabled(true);
    }
};

TEST(TimerBatch, ABatchWakesOnceAndRunsEveryTickAtItsEnd) {
    Ticking t;
    t.batch = 5;
    t.sim->advance(20);  // the first tick asks for batches of five
    ASSERT_EQ(t.ticks.size(), 1u);
    const std::uint64_t events = t.sim->timerEvents();
    t.sim->advance(100);
    EXPECT_EQ(t.sim->timerEvents(), events + 1);  // one wake-up for five ticks
    EXPECT_EQ(t.ticks.size(), 6u);
    t.sim->advance(900);
    EXPECT_EQ(t.ticks.size(), 51u);  // one tick an interval, all told
    EXPECT_EQ(t.sim->timerEvents(), events + 10);
}

TEST(TimerBatch, StoppingOrChangingTheTimerFirstRunsTheTicksWhoseTimeHasCome) {
    struct Case {
        const char* name;
        int elapsed;  // ms into a batch of ten
        std::size_t ran;
        bool stop;
    } cases[] = {
        {"stopped 3 intervals in", 60, 1 + 3, true},
        {"stopped just before the 4th", 79, 1 + 3, true},
        {"stopped as the batch ends", 199, 1 + 9, true},
        {"interval changed 5 intervals in", 100, 1 + 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ticking t;
        t.batch = 10;
        t.sim->advance(20);
        t.sim->sleep(c.elapsed);  // time passes without the loop firing anything
        if (c.stop)
            t.timer.SetEnabled(false);
        else
            t.timer.SetInterval(40);
        EXPECT_EQ(t.ticks.size(), c.ran);
        t.sim->advance(1000);
        if (c.stop) EXPECT_EQ(t.ticks.size(), c.ran);  // and none after
    }
}

TEST(TimerBatch, CatchingUpKeepsTheBatchsTime) {
    Ticking t;
    t.batch = 4;
    t.sim->advance(20);
    for (int i = 0; i < 3; ++i) {
        t.sim->sleep(20);
        t.timer.CatchUp();  // a reader wants the state of now
    }
    EXPECT_EQ(t.ticks.size(), 4u);
    t.sim->advance(20);  // the batch's own end: only its last tick is left
    EXPECT_EQ(t.ticks.size(), 5u);
    t.sim->advance(80);
    EXPECT_EQ(t.ticks.size(), 9u);
}

}  // namespace
}  // namespace pw
