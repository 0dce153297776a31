// Region against a brute-force pixel set, and the canonical form of its rectangle list.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/Region.h"

namespace pw {
namespace {

// The pixels of a square window of the plane, as a bitmap.
class PixelSet {
public:
    // Pixels cover rows and columns -32 to 63. Random rectangles start at 0 to 24 and are at most
    // 12 long, so they end by 36; a shift of up to 20 either way leaves them within -20 to 56.
    // Larger extents or shifts in the random test need a wider window here.
    static constexpr int kMin = -32, kMax = 64, kSize = kMax - kMin;

    // An empty or inverted rectangle adds no pixel, because its loops never run, and an overlap
    // just sets the same bit again. Order and duplicates in the list therefore make no difference
    // to the set.
    static PixelSet of(const std::vector<Rect>& rects) {
        PixelSet set;
        for (const Rect& r : rects) {
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) set.put(x, y);
        }
        return set;
    }
    // Points outside the window read as not covered, so a lookup may go anywhere, unlike put.
    bool has(int x, int y) const { return x >= kMin && x < kMax && y >= kMin && y < kMax && bits_[index(x, y)]; }
    // Callers must stay inside the window, as nothing is checked: x = 64 would land on the first
    // pixel of the next row, since index(64, y) equals index(-32, y + 1).
    void put(int x, int y) { bits_[index(x, y)] = true; }

    PixelSet operator|(const PixelSet& o) const {
        return combine(o, [](bool a, bool b) { return a || b; });
    }
    PixelSet operator&(const PixelSet& o) const {
        return combine(o, [](bool a, bool b) { return a && b; });
    }
    // Nothing is clipped at the window's edge, so each set pixel must still lie inside the window
    // after the move.
    PixelSet shifted(int dx, int dy) const {
        PixelSet out;
        for (int y = kMin; y < kMax; ++y)
            for (int x = kMin; x < kMax; ++x)
                if (has(x, y)) out.put(x + dx, y + dy);
        return out;
    }

    // The rectangles by the region rule: maximal runs per row, consecutive rows
    // with identical runs grouped into one band, emitted band by band.
    std::vector<Rect> byRegionRule() const {
        // The list is built straight from the pixels, independently of how Region combines its
        // rectangles, which is what makes it usable as the expected answer.
        std::vector<Rect> out;
        std::vector<std::pair<int, int>> band;
        int bandTop = 0;
        // Closes the pending band at `bottom`, exclusive. A band without runs, such as blank rows
        // above or between shapes, emits nothing.
        auto flush = [&](int bottom) {
            for (auto [x0, x1] : band) out.push_back({x0, bandTop, x1, bottom});
        };
        // The loop goes one row past the window on purpose. That row has no runs, so it differs
        // from a band still open at the last real row and flushes it.
        for (int y = kMin; y <= kMax; ++y) {
            std::vector<std::pair<int, int>> runs;
            for (int x = kMin; y < kMax && x < kMax;) {
                if (!has(x, y)) {
                    ++x;
                    continue;
                }
                // `end` stops at the first pixel not set, so the pair is half-open like a
                // rectangle's left and right, and two runs in a row always have a gap between
                // them.
                int end = x;
                while (end < kMax && has(end, y)) ++end;
                runs.push_back({x, end});
                x = end;
            }
            // A band ends only where the runs change. For the cross of (2,0,4,6) and (0,2,6,4),
            // rows 0 and 1 share the run 2..4; row 2 has 0..6, so flush(2) emits (2,0,4,2) and a
            // new band starts at 2. Row 4 goes back to 2..4 and emits (0,2,6,4).
            if (runs != band) {
                flush(y);
                band = runs;
                bandTop = y;
            }
        }
        return out;
    }

    // A set without pixels gives the all-zero rectangle, the same as the bounds expected of an
    // empty Region.
    Rect bounds() const {
        Rect box{};
        bool any = false;
        for (int y = kMin; y < kMax; ++y)
            for (int x = kMin; x < kMax; ++x) {
                if (!has(x, y)) continue;
                // The first pixel replaces the zero box; growing from the zero box instead would
                // pull the point (0,0) into the bounds of shapes that lie away from it.
                if (!any) box = {x, y, x + 1, y + 1};
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
                any = true;
            }
        return box;
    }

private:
    // Row by row, with kMin subtracted so that negative coordinates give valid positions:
    // (-32,-32) is 0 and (0,0) is 32 * 96 + 32 = 3104.
    static std::size_t index(int x, int y) { return std::size_t(y - kMin) * kSize + (x - kMin); }
    template <class F>
    PixelSet combine(const PixelSet& o, F f) const {
        // Both bitmaps have the same fixed size and origin, so equal positions mean the same
        // pixel.
        PixelSet out;
        for (std::size_t i = 0; i < bits_.size(); ++i) out.bits_[i] = f(bits_[i], o.bits_[i]);
        return out;
    }
    std::vector<bool> bits_ = std::vector<bool>(std::size_t(kSize) * kSize);
};

// Lists are compared in this text form so that a mismatch prints the coordinates of both.
std::string str(const std::vector<Rect>& rects) {
    std::ostringstream s;
    for (const Rect& r : rects) s << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
    return s.str();
}

// The first way in which `rects` breaks the canonical banded form, or "".
std::string canonicalProblem(const std::vector<Rect>& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        if (r.empty()) return "empty rectangle at " + std::to_string(i);
        if (i == 0) continue;
        const Rect& p = rects[i - 1];
        // An equal top means the same band as the rectangle before, so the bottoms must agree and
        // the spans must run left to right.
        if (r.top == p.top) {
            if (r.bottom != p.bottom) return "band with uneven bottoms at " + std::to_string(i);
            // Touching counts as a fault too, hence <= and not <: spans 0..4 and 4..8 in one band
            // have to be the single span 0..8.
            if (r.left <= p.right) return "spans unsorted, overlapping or touching at " + std::to_string(i);
        } else if (r.top < p.bottom) {
            // A top equal to the previous bottom is allowed here, since stacked bands may touch;
            // the walk below decides whether they should have been one.
            return "bands unsorted or overlapping at " + std::to_string(i);
        }
    }
    // Vertically adjacent bands must differ in their spans.
    std::size_t prev = 0, cur = 0;
    // Steps band by band: prev up to cur is the band above, cur up to next is the current one. The
    // first loop has already shown that rectangles with equal tops are neighbours.
    while (cur < rects.size()) {
        std::size_t next = cur;
        while (next < rects.size() && rects[next].top == rects[cur].top) ++next;
        // Only bands that touch and have equally many spans can be identical. With a gap between
        // them, as in (0,0,5,2) and (0,3,5,6), equal spans are correct and stay two rectangles.
        if (cur != 0 && rects[prev].bottom == rects[cur].top && next - cur == cur - prev) {
            bool same = true;
            for (std::size_t k = 0; k < next - cur; ++k)
                same = same && rects[prev + k].left == rects[cur + k].left &&
                       rects[prev + k].right == rects[cur + k].right;
            if (same) return "adjacent identical bands at " + std::to_string(cur);
        }
        prev = cur;
        cur = next;
    }
    return "";
}

// The kind follows from the number of rectangles in canonical form alone: none is Null, one is
// Simple, two or more is Complex.
RegionKind kindFor(std::size_t count) {
    return count == 0 ? RegionKind::Null : count == 1 ? RegionKind::Simple : RegionKind::Complex;
}

// The region must hold exactly `pixels` and be in canonical form; since that form
// is unique, its list must be the region rule's list for the same pixels.
void expectRegion(const Region& region, const PixelSet& pixels, const char* what) {
    // Names the operation in each failure below, next to the seed that the caller has put in
    // scope.
    SCOPED_TRACE(what);
    EXPECT_EQ(canonicalProblem(region.rects()), "") << str(region.rects());
    EXPECT_EQ(str(region.rects()), str(pixels.byRegionRule()));
    EXPECT_EQ(region.kind(), kindFor(region.rects().size()));
    EXPECT_EQ(region.bounds(), pixels.bounds());
    EXPECT_EQ(region.empty(), region.rects().empty());
}

// Sizes from -2 up mix empty and inverted rectangles into the list, and the count may be 0, so
// empty regions come up as well.
std::vector<Rect> randomRects(std::mt19937& rng, int maxCount, int extent) {
    std::uniform_int_distribution<int> count(0, maxCount), coord(0, extent), size(-2, extent / 2);
    std::vector<Rect> rects(std::size_t(count(rng)));
    for (Rect& r : rects) {
        r.left = coord(rng);
        r.top = coord(rng);
        r.right = r.left + size(rng);  // some empty or inverted, as a table never has
        r.bottom = r.top + size(rng);
    }
    return rects;
}

TEST(RegionRandom, OperationsMatchThePixelSetAndStayCanonical) {
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Each seed gets its own generator, so a reported seed can be replayed without running
        // those before it. Adding or reordering draws in the body changes the shapes that a seed
        // stands for.
        std::mt19937 rng(seed);
        // Small extents make the rectangles overlap and touch a lot.
        const int extent = seed % 3 == 0 ? 8 : 24;
        const std::vector<Rect> ra = randomRects(rng, 12, extent), rb = randomRects(rng, 12, extent);
        const PixelSet pa = PixelSet::of(ra), pb = PixelSet::of(rb);

        const Region a = Region::fromRects(ra), b = Region::fromRects(rb);
        expectRegion(a, pa, "fromRects");
        // Round trip: the region rule's rectangles of the pixels rebuild the same region.
        EXPECT_EQ(Region::fromRects(pa.byRegionRule()), a);

        Region u = a;
        const RegionKind uk = u.unite(b);
        const PixelSet pu = pa | pb;
        expectRegion(u, pu, "unite");
        // The value returned by unite has to be the kind of the region it leaves behind.
        EXPECT_EQ(uk, u.kind());
        Region u2 = b;
        u2.unite(a);
        EXPECT_EQ(u2, u) << "union is symmetric";

        Region i = a;
        const RegionKind ik = i.intersect(b);
        expectRegion(i, pa & pb, "intersect");
        // The returned kind is checked against the pixels, not against i.kind(), so it cannot pass
        // by agreeing with a wrong region.
        EXPECT_EQ(ik, kindFor((pa & pb).byRegionRule().size()));

        std::uniform_int_distribution<int> shift(-20, 20);
        const int dx = shift(rng), dy = shift(rng);
        Region moved = a;
        moved.offset(dx, dy);
        expectRegion(moved, pa.shifted(dx, dy), "offset");

        // The grid starts two pixels before 0 and runs past the largest possible right or bottom
        // edge (36 for extent 24, where it goes to 50), so points outside on all sides are asked
        // for as well.
        for (int y = -2; y <= extent * 2 + 2; ++y)
            for (int x = -2; x <= extent * 2 + 2; ++x)
                ASSERT_EQ(u.contains(x, y), pu.has(x, y)) << "contains " << x << "," << y;

        // A canvas accumulates many regions, each placed somewhere.
        Region acc;
        PixelSet pacc;
        for (int k = 0; k < 5; ++k) {
            const std::vector<Rect> rk = randomRects(rng, 8, extent);
            Region rg = Region::fromRects(rk);
            const int ox = shift(rng), oy = shift(rng);
            rg.offset(ox, oy);
            acc.unite(rg);
            // The pixels are built unshifted and then moved, mirroring fromRects followed by
            // offset on the region side.
            pacc = pacc | PixelSet::of(rk).shifted(ox, oy);
        }
        expectRegion(acc, pacc, "accumulated");
        // Stops at the first seed that fails, since EXPECT failures alone would let the remaining
        // seeds repeat the same report.
        if (::testing::Test::HasFailure()) return;
    }
}

struct KindCase {
    const char* name;
    std::vector<Rect> a, b;
    RegionKind kind;
    std::vector<Rect> result;
};

TEST(Region, IntersectReportsTheKindOfItsResult) {
    // Three stacked bands, widest in the middle. Cut with (0,2,10,3), only row 2 of the middle
    // band is left, giving (1,2,5,3): two Complex regions with a Simple result.
    const std::vector<Rect> light{{2, 1, 4, 2}, {1, 2, 5, 4}, {2, 4, 4, 5}};
    // Edges are half-open, so shapes that merely touch share no pixel and give Null. The result
    // must also come from the shapes and not their bounding boxes, which is what the third case
    // tells apart.
    const std::vector<KindCase> cases{
        {"disjoint", {{0, 0, 4, 4}}, {{10, 0, 14, 4}}, RegionKind::Null, {}},
        {"edges touch only", {{0, 0, 4, 4}}, {{4, 0, 8, 4}, {0, 4, 4, 8}}, RegionKind::Null, {}},
        {"boxes overlap, shapes do not", {{0, 0, 2, 2}, {8, 8, 10, 10}}, {{0, 8, 2, 10}}, RegionKind::Null, {}},
        {"one rectangle", {{0, 0, 6, 6}}, {{4, 4, 10, 10}}, RegionKind::Simple, {{4, 4, 6, 6}}},
        {"one rectangle out of complex shapes",
         light,
         {{0, 2, 10, 3}, {20, 0, 30, 30}},
         RegionKind::Simple,
         {{1, 2, 5, 3}}},
        {"light inside a panel", light, {{0, 0, 120, 90}}, RegionKind::Complex, light},
        {"two spans in one band",
         {{0, 0, 10, 2}},
         {{1, 0, 3, 5}, {6, 0, 8, 5}},
         RegionKind::Complex,
         {{1, 0, 3, 2}, {6, 0, 8, 2}}},
        {"an L", {{0, 0, 2, 4}, {0, 2, 6, 4}}, {{0, 0, 10, 10}}, RegionKind::Complex, {{0, 0, 2, 2}, {0, 2, 6, 4}}},
        {"with an empty region", {{0, 0, 4, 4}}, {}, RegionKind::Null, {}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Intersection is symmetric, so each case runs both ways round with the same expected kind
        // and list.
        for (bool swapped : {false, true}) {
            Region r = Region::fromRects(swapped ? c.b : c.a);
            EXPECT_EQ(r.intersect(Region::fromRects(swapped ? c.a : c.b)), c.kind);
            EXPECT_EQ(str(r.rects()), str(c.result));
        }
    }
}

// `input` may be in any order, overlapping or empty; `canonical` is the exact list expected, order
// included.
struct ShapeCase {
    const char* name;
    std::vector<Rect> input;
    std::vector<Rect> canonical;
};

TEST(Region, FromRectsAndUniteGiveTheCanonicalList) {
    const std::vector<Rect> bell{{4, 1, 6, 2}, {3, 2, 7, 3}, {2, 3, 8, 5}, {1, 5, 9, 7}};
    const std::vector<ShapeCase> cases{
        {"nothing", {}, {}},
        {"only empty and inverted", {{3, 3, 3, 9}, {5, 5, 2, 8}, {0, 4, 4, 4}}, {}},
        {"touching side by side", {{4, 0, 8, 3}, {0, 0, 4, 3}}, {{0, 0, 8, 3}}},
        {"stacked, same spans", {{0, 3, 5, 6}, {0, 0, 5, 3}}, {{0, 0, 5, 6}}},
        {"stacked with a gap", {{0, 0, 5, 2}, {0, 3, 5, 6}}, {{0, 0, 5, 2}, {0, 3, 5, 6}}},
        {"a cross", {{2, 0, 4, 6}, {0, 2, 6, 4}}, {{2, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 4, 6}}},
        {"one inside another", {{2, 2, 3, 3}, {0, 0, 9, 9}}, {{0, 0, 9, 9}}},
        {"the bell, one pixel row each, bottom up",
         {{1, 6, 9, 7}, {1, 5, 9, 6}, {2, 4, 8, 5}, {2, 3, 8, 4}, {3, 2, 7, 3}, {4, 1, 6, 2}},
         bell},
        {"the bell already canonical", bell, bell},
        {"bands that must merge",
         {{0, 0, 2, 1}, {4, 0, 6, 1}, {0, 1, 2, 2}, {4, 1, 6, 2}},
         {{0, 0, 2, 2}, {4, 0, 6, 2}}},
        {"banded, but two bands must merge", {{0, 0, 2, 1}, {0, 1, 2, 2}, {0, 2, 5, 3}}, {{0, 0, 2, 2}, {0, 2, 5, 3}}},
        {"banded, but spans touch", {{0, 0, 2, 2}, {2, 0, 4, 2}, {0, 3, 1, 4}}, {{0, 0, 4, 2}, {0, 3, 1, 4}}},
        {"banded, but spans overlap", {{0, 0, 3, 2}, {2, 0, 4, 2}}, {{0, 0, 4, 2}}},
        {"bands overlap", {{0, 0, 3, 2}, {0, 1, 3, 4}}, {{0, 0, 3, 4}}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(str(Region::fromRects(c.input).rects()), str(c.canonical));
        // The same shape as a union of single rectangles, in the given order.
        Region acc;
        // Empty and inverted rectangles go through fromRect here too and must add nothing to the
        // union.
        for (const Rect& r : c.input) acc.unite(Region::fromRect(r));
        EXPECT_EQ(str(acc.rects()), str(c.canonical));
    }
}

TEST(Region, CombiningWithItselfKeepsIt) {
    const Region bell = Region::fromRects(std::vector<Rect>{{4, 1, 6, 2}, {3, 2, 7, 3}, {2, 3, 8, 5}});
    Region r = bell;
    // The argument is the very object being changed, so unite and intersect must not read their
    // operand after overwriting it.
    EXPECT_EQ(r.unite(r), RegionKind::Complex);
    EXPECT_EQ(r, bell);
    EXPECT_EQ(r.intersect(r), RegionKind::Complex);
    EXPECT_EQ(r, bell);
}

TEST(Region, ContainsHoldsLeftAndTopEdgesOnly) {
    const Region bell = Region::fromRects(std::vector<Rect>{{4, 1, 6, 2}, {3, 2, 7, 3}, {2, 3, 8, 5}, {1, 5, 9, 7}});
    // Points on either side of the edges: (8,6) is the last pixel of the band 1..9 while (9,6) is
    // past it, and (1,4) is outside because row 4 still belongs to the narrower band 2..8.
    struct {
        int x, y;
        bool inside;
    } const points[]{
        {4, 1, true},  {5, 1, true},  {6, 1, false}, {3, 1, false}, {0, 0, false},
        {4, 0, false}, {1, 5, true},  {8, 6, true},  {9, 6, false}, {8, 7, false},
        {9, 7, false}, {1, 4, false}, {2, 4, true},  {7, 4, true},  {-1, 5, false},
    };
    for (const auto& p : points) EXPECT_EQ(bell.contains(p.x, p.y), p.inside) << p.x << "," << p.y;
    EXPECT_FALSE(Region().contains(0, 0));
}

TEST(Region, BoundsAndOffset) {
    EXPECT_EQ(Region().bounds(), (Rect{0, 0, 0, 0}));
    EXPECT_EQ(Region().kind(), RegionKind::Null);

    const Region bell = Region::fromRects(std::vector<Rect>{{4, 1, 6, 2}, {3, 2, 7, 3}, {2, 3, 8, 5}, {1, 5, 9, 7}});
    EXPECT_EQ(bell.bounds(), (Rect{1, 1, 9, 7}));

    Region panel = Region::fromRect({1, 1, 120, 90});
    EXPECT_EQ(panel.kind(), RegionKind::Simple);
    panel.offset(10, 20);
    EXPECT_EQ(str(panel.rects()), str({{11, 21, 130, 110}}));
    // Offsets add up: 11 - 30 and 21 - 40 both give -19, and the far corner (130,110) becomes
    // (100,70).
    panel.offset(-30, -40);
    EXPECT_EQ(panel.bounds(), (Rect{-19, -19, 100, 70}));
    EXPECT_TRUE(panel.contains(-19, -19));
    EXPECT_FALSE(panel.contains(100, 0));
}

TEST(Region, OffsetSaturatesAtTheEdgesOfThePlaneInsteadOfWrapping) {
    constexpr int kMax = INT32_MAX, kMin = INT32_MIN;
    // Two bands: spans 0..10 and 20..30 over rows 0..5, the span 0..10 over rows 5..10.
    const Region two = Region::fromRects(std::vector<Rect>{{0, 0, 10, 5}, {20, 0, 30, 5}, {0, 5, 10, 10}});
    const Region square = Region::fromRect({0, 0, 10, 10});
    // Each edge is clamped to the int range on its own, and what becomes empty is dropped. Moving
    // 0..10 right by kMax - 4 gives kMax - 4..kMax, 4 wide; by kMax both edges meet at kMax and
    // nothing is left. With `two` moved right by kMax - 15, the span 20..30 vanishes, so both
    // bands hold the same span and must merge into one rectangle.
    struct Case {
        const char* what;
        Region region;
        int dx, dy;
        std::vector<Rect> expected;
    } const cases[] = {
        {"right, cut at the edge", square, kMax - 4, 0, {{kMax - 4, 0, kMax, 10}}},
        {"right, wholly past the edge", square, kMax, 0, {}},
        {"left, cut at the edge", Region::fromRect({-10, 0, 0, 10}), kMin + 4, 0, {{kMin, 0, kMin + 4, 10}}},
        {"left, wholly past the edge", Region::fromRect({-10, 0, 0, 10}), kMin, 0, {}},
        {"down, cut at the edge", square, 0, kMax - 3, {{0, kMax - 3, 10, kMax}}},
        {"up, wholly past the edge", Region::fromRect({0, -10, 10, 0}), 0, kMin, {}},
        {"the far span goes and two bands become one", two, kMax - 15, 0, {{kMax - 15, 0, kMax - 5, 10}}},
        {"the lower band goes", two, 0, kMax - 5, {{0, kMax - 5, 10, kMax}, {20, kMax - 5, 30, kMax}}},
        {"at the edge, moved further", Region::fromRect({kMax - 10, 0, kMax, 10}), 5, 0, {{kMax - 5, 0, kMax, 10}}},
        {"at the edge, moved back", Region::fromRect({kMax - 10, 0, kMax, 10}), -5, 0, {{kMax - 15, 0, kMax - 5, 10}}},
        {"the whole plane", Region::fromRect({kMin, kMin, kMax, kMax}), 1, -1, {{kMin + 1, kMin, kMax, kMax - 1}}},
        {"no move at all", two, 0, 0, two.rects()},
    };
    for (const Case& c : cases) {
        Region r = c.region;
        r.offset(c.dx, c.dy);
        EXPECT_EQ(str(r.rects()), str(c.expected)) << c.what;
        EXPECT_EQ(canonicalProblem(r.rects()), "") << c.what;
        EXPECT_EQ(r.kind(), kindFor(c.expected.size())) << c.what;
    }
}

}  // namespace
}  // namespace pw
