#include <gtest/gtest.h>

#include <set>

#include "runtime/Forms.h"
#include "runtime/Random.h"
#include "platform/sim/SimPlatform.h"

namespace pw {
namespace {

// A new run starts the source from its fixed state, as every start of the program does.
void NewRun() { Runtime::get().endRun(); }

TEST(Random, DrawsLieInTheHalfOpenUnitInterval) {
    NewRun();
    double sum = 0;
    int low = 0;
    for (int i = 0; i < 200000; ++i) {
        const float r = Rnd();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        sum += r;
        low += r < 0.1f;
    }
    EXPECT_NEAR(sum / 200000, 0.5, 0.01);
    EXPECT_NEAR(low / 200000.0, 0.1, 0.01);
}

TEST(Random, StartsFromTheSameStateEveryTime) {
    NewRun();
    const float a = Rnd(), b = Rnd();
    NewRun();
    EXPECT_EQ(Rnd(), a);
    EXPECT_EQ(Rnd(), b);
}

TEST(Random, ReseedingAtOneClockReadingNeverRepeatsTheDraws) {
    NewRun();
    std::set<float> firsts;
    for (int i = 0; i < 50; ++i) {
        Randomize(36000.25);  // the same clock reading every time
        firsts.insert(Rnd());
    }
    EXPECT_EQ(firsts.size(), 50u);
}

TEST(Random, TheClockChangesTheDraws) {
    NewRun();
    Randomize(1.0);
    const float a = Rnd();
    NewRun();
    Randomize(2.0);
    EXPECT_NE(Rnd(), a);
}

// Installing a backend begins a new run, and so the first draws of every start.
TEST(Random, EveryInstalledRunStartsTheDrawsOver) {
    const auto sim = sim::CreatePlatform({});
    Runtime::get().install(*sim);
    const float a = Rnd(), b = Rnd();
    Randomize(1234.5);
    Runtime::get().install(*sim);
    EXPECT_EQ(Rnd(), a);
    EXPECT_EQ(Rnd(), b);
}

}  // namespace
}  // namespace pw
