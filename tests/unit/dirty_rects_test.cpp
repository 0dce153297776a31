// DirtyRects: a few patches instead of one box, never losing a pixel that was added.
#include "runtime/DirtyRects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace pw {
namespace {

// Puts the patches in a fixed order, so that the tests compare which patches are kept and not the
// order in which DirtyRects stores them.
std::vector<Rect> Sorted(const DirtyRects& d) {
    std::vector<Rect> v(d.begin(), d.end());
    std::sort(v.begin(), v.end(), [](const Rect& a, const Rect& b) {
        return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
    });
    return v;
}

TEST(DirtyRects, KeepsPatchesApartAndMergesThoseThatMeet) {
    struct Case {
        const char* what;
        std::vector<Rect> added;
        std::vector<Rect> kept;  // sorted by top, then left
    };
    // Rectangles are left, top, right, bottom, with right and bottom outside. In the case of the
    // merged box, the third rectangle overlaps the second and makes {0, 0, 80, 100}; that now
    // covers part of {60, 0, 100, 20}, which it had not met before, and all three end as {0, 0,
    // 100, 100}.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"an empty rectangle adds nothing", {{5, 5, 5, 9}, {3, 3, 2, 4}}, {}},
        {"two lights far apart", {{0, 0, 6, 6}, {30, 20, 36, 26}}, {{0, 0, 6, 6}, {30, 20, 36, 26}}},
        {"two lights close together: one patch", {{0, 0, 6, 6}, {9, 2, 15, 8}}, {{0, 0, 15, 8}}},
        {"overlapping", {{0, 0, 6, 6}, {4, 4, 10, 10}}, {{0, 0, 10, 10}}},
        {"large and overlapping by a pixel", {{0, 0, 40, 40}, {39, 39, 80, 80}}, {{0, 0, 80, 80}}},
        {"one inside the other", {{0, 0, 10, 10}, {2, 2, 4, 4}}, {{0, 0, 10, 10}}},
        {"side by side along an edge", {{0, 0, 40, 40}, {40, 0, 80, 40}}, {{0, 0, 80, 40}}},
        {"large ones corner to corner", {{0, 0, 20, 20}, {20, 20, 40, 40}}, {{0, 0, 20, 20}, {20, 20, 40, 40}}},
        {"large ones a narrow gap apart", {{0, 0, 20, 20}, {21, 0, 41, 20}}, {{0, 0, 41, 20}}},
        {"large ones apart", {{0, 0, 20, 20}, {21, 30, 41, 50}}, {{0, 0, 20, 20}, {21, 30, 41, 50}}},
        {"a merged box that now meets another takes it too",
         {{60, 0, 100, 20}, {0, 0, 40, 100}, {20, 80, 80, 100}},
         {{0, 0, 100, 100}}},
        {"the same twice", {{1, 2, 3, 4}, {1, 2, 3, 4}}, {{1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        DirtyRects d;
        for (const Rect& r : c.added) d.add(r);
        EXPECT_EQ(Sorted(d), c.kept) << c.what;
        EXPECT_EQ(d.empty(), c.kept.empty()) << c.what;
        // However the patches were merged, bounds() must be the box round everything added. Empty
        // rectangles are left out here because they must not stretch it.
        Rect box{};
        for (const Rect& r : c.added)
            if (!r.empty()) box = BoundingUnion(box, r);
        EXPECT_EQ(d.bounds(), box) << c.what;
    }
}

TEST(DirtyRects, OneTooManyJoinsThePatchItGrowsLeast) {
    DirtyRects d;
    // A diagonal of patches apart from each other, as many as are kept.
    std::vector<Rect> want;
    // Squares of 4 by 4 with gaps of 26 both ways, so none is joined to another while the set
    // fills up.
    for (int i = 0; i < int(DirtyRects::kMax); ++i) want.push_back({i * 30, i * 30, i * 30 + 4, i * 30 + 4});
    for (const Rect& r : want) d.add(r);
    ASSERT_EQ(d.size(), DirtyRects::kMax);
    // Apart from all of them too, but it adds least to the first one: it joins that one.
    const Rect more{92, 0, 96, 4};
    // Makes sure that only the full set, and not nearness, can cause the join that follows.
    for (const Rect& r : want) ASSERT_FALSE(DirtyRects::Joined(r, more));
    d.add(more);
    ASSERT_EQ(d.size(), DirtyRects::kMax);
    // By area, joining the first square gives 96 * 4 = 384. The second would give 66 * 34 = 2244,
    // and one at 90, 90 still 6 * 94 = 564.
    want[0] = {0, 0, 96, 4};
    EXPECT_EQ(Sorted(d), want);
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.bounds(), Rect{});
}

TEST(DirtyRects, EveryPixelAddedStaysCoveredAndThePatchesNeverMeet) {
    // A fixed seed repeats the same rectangles on each run, so a round named in a failure can be
    // run again.
    std::mt19937 random(7);
    // Sizes start at 0, so empty rectangles are mixed in; they have no pixels to look for but must
    // not disturb the others.
    std::uniform_int_distribution<int> at(0, 60), size(0, 9);
    for (int round = 0; round < 300; ++round) {
        DirtyRects d;
        std::vector<Rect> added;
        const int n = 1 + round % 20;
        for (int i = 0; i < n; ++i) {
            const int x = at(random), y = at(random);
            added.push_back({x, y, x + size(random), y + size(random)});
            d.add(added.back());
            // Checked after each add, since the limit must hold at every moment and not just at
            // the end of a round.
            ASSERT_LE(d.size(), DirtyRects::kMax);
        }
        for (const Rect& r : added)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    ASSERT_TRUE(std::any_of(d.begin(), d.end(),
                                            [&](const Rect& p) {
                                                return !Intersect(p, {x, y, x + 1, y + 1}).empty();
                                            }))
                        << "round " << round << ": pixel " << x << "," << y << " lost";
        // Starting b one after a visits each pair once and never compares a patch with itself.
        for (const Rect* a = d.begin(); a != d.end(); ++a) {
            EXPECT_FALSE(a->empty());
            for (const Rect* b = a + 1; b != d.end(); ++b)
                EXPECT_TRUE(Intersect(*a, *b).empty()) << "round " << round << ": two patches overlap";
        }
    }
}

}  // namespace
}  // namespace pw
