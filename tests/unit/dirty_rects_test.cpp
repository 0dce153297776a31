// DirtyRects: a few patches instead of one box, never losing a pixel that was added.
#include "runtime/DirtyRects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace pw {
namespace {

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
    const Case cases[] = {
        {"nothing", {}, {}},
        {"an empty rectangle adds nothing", {{5, 5, 5, 9}, {3, 3, 2, 4}}, {}},
        {"two lights far apart", {{0, 0, 6, 6}, {30, 20, 36, 26}}, {{0, 0, 6, 6}, {30, 20, 36, 26}}},
        {"overlapping", {{0, 0, 6, 6}, {4, 4, 10, 10}}, {{0, 0, 10, 10}}},
        {"one inside the other", {{0, 0, 10, 10}, {2, 2, 4, 4}}, {{0, 0, 10, 10}}},
        {"side by side along an edge", {{0, 0, 6, 6}, {6, 0, 12, 6}}, {{0, 0, 12, 6}}},
        {"one above the other, edge to edge", {{0, 0, 6, 6}, {2, 6, 8, 12}}, {{0, 0, 8, 12}}},
        {"corner to corner only", {{0, 0, 6, 6}, {6, 6, 12, 12}}, {{0, 0, 6, 6}, {6, 6, 12, 12}}},
        {"a gap of one pixel", {{0, 0, 6, 6}, {7, 0, 13, 6}}, {{0, 0, 6, 6}, {7, 0, 13, 6}}},
        {"a bridge merges three into one", {{0, 0, 4, 4}, {20, 0, 24, 4}, {3, 1, 21, 3}}, {{0, 0, 24, 4}}},
        {"a merged box that now meets another takes it too",
         {{6, 0, 10, 2}, {0, 0, 4, 10}, {2, 8, 8, 10}},
         {{0, 0, 10, 10}}},
        {"the same twice", {{1, 2, 3, 4}, {1, 2, 3, 4}}, {{1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        DirtyRects d;
        for (const Rect& r : c.added) d.add(r);
        EXPECT_EQ(Sorted(d), c.kept) << c.what;
        EXPECT_EQ(d.empty(), c.kept.empty()) << c.what;
        Rect box{};
        for (const Rect& r : c.added)
            if (!r.empty()) box = BoundingUnion(box, r);
        EXPECT_EQ(d.bounds(), box) << c.what;
    }
}

TEST(DirtyRects, OneTooManyJoinsThePatchItGrowsLeast) {
    DirtyRects d;
    // A row of patches ten pixels apart, as many as are kept.
    for (int i = 0; i < int(DirtyRects::kMax); ++i) d.add({i * 10, 0, i * 10 + 2, 2});
    ASSERT_EQ(d.size(), DirtyRects::kMax);
    // Nearest to the third one: it joins that one, the others stay as they were.
    d.add({24, 0, 26, 2});
    ASSERT_EQ(d.size(), DirtyRects::kMax);
    std::vector<Rect> want;
    for (int i = 0; i < int(DirtyRects::kMax); ++i)
        want.push_back(i == 2 ? Rect{20, 0, 26, 2} : Rect{i * 10, 0, i * 10 + 2, 2});
    EXPECT_EQ(Sorted(d), want);
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.bounds(), Rect{});
}

TEST(DirtyRects, EveryPixelAddedStaysCoveredAndThePatchesNeverMeet) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> at(0, 60), size(0, 9);
    for (int round = 0; round < 300; ++round) {
        DirtyRects d;
        std::vector<Rect> added;
        const int n = 1 + round % 20;
        for (int i = 0; i < n; ++i) {
            const int x = at(random), y = at(random);
            added.push_back({x, y, x + size(random), y + size(random)});
            d.add(added.back());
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
        for (const Rect* a = d.begin(); a != d.end(); ++a) {
            EXPECT_FALSE(a->empty());
            for (const Rect* b = a + 1; b != d.end(); ++b)
                EXPECT_TRUE(Intersect(*a, *b).empty()) << "round " << round << ": two patches overlap";
        }
    }
}

}  // namespace
}  // namespace pw
