/*
 * Checks the numbers drawn by Rnd for range, even spread, repeatability and response to seeding.
 * The generator keeps its state between calls, so each test starts with ResetRandom and does not
 * depend on which tests ran before it.
 */
#include <gtest/gtest.h>

#include <set>

#include "runtime/Random.h"

namespace pw {
namespace {

TEST(Random, DrawsLieInTheHalfOpenUnitInterval) {
    ResetRandom();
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
    ResetRandom();
    const float a = Rnd(), b = Rnd();
    ResetRandom();
    EXPECT_EQ(Rnd(), a);
    EXPECT_EQ(Rnd(), b);
}

TEST(Random, ReseedingAtOneClockReadingNeverRepeatsTheDraws) {
    ResetRandom();
    std::set<float> firsts;
    for (int i = 0; i < 50; ++i) {
        // Seeding must build on the current state: replacing it outright would make these 50 first
        // draws equal.
        Randomize(36000.25);  // the same clock reading every time
        firsts.insert(Rnd());
    }
    EXPECT_EQ(firsts.size(), 50u);
}

TEST(Random, TheClockChangesTheDraws) {
    ResetRandom();
    Randomize(1.0);
    const float a = Rnd();
    ResetRandom();
    Randomize(2.0);
    EXPECT_NE(Rnd(), a);
}

}  // namespace
}  // namespace pw
