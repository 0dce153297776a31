// Surface: sparse storage behind a screen-wide image, against a dense model.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/Surface.h"

namespace pw {
namespace {

// picture() keeps clear of these by its top byte: the seeds in use run from 1 to 99, so that byte
// lies between 0x01 and 0x63, while black has 0x00 there and the other three 0xFF.
constexpr std::uint32_t kBlack = 0x000000, kMagenta = 0xFF00FF, kRed = 0xFF0000, kWhite = 0xFFFFFF;

// A picture whose every pixel is distinct and never one of the colours above.
std::vector<std::uint32_t> picture(int w, int h, std::uint32_t seed = 1) {
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    // Seed 1 gives 0x010100, 0x010101 and so on. The seed byte stays intact only while the index
    // plus 0x100 fits in 16 bits; the largest picture here, 45 x 68 = 3060 pixels, is far below
    // that. Two pictures of different seeds therefore share no pixel value.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0x010000 * seed + 0x100 + std::uint32_t(i);
    return px;
}

// Every pixel of the surface, as the dense model a test expects.
struct Dense {
    int w, h;
    // Kept beside the pixels because reads outside, cleared rectangles and the new area after a
    // resize all need it.
    std::uint32_t bg;
    std::vector<std::uint32_t> px;
    Dense(int w_, int h_, std::uint32_t bg_) : w(w_), h(h_), bg(bg_), px(std::size_t(w_) * h_, bg_) {}
    // Checks no bounds, so a caller must first cut its coordinates to the surface; get() is the
    // one that takes coordinates outside.
    std::uint32_t& at(int x, int y) { return px[std::size_t(y) * w + x]; }
    std::uint32_t get(int x, int y) const {
        return x < 0 || y < 0 || x >= w || y >= h ? bg : px[std::size_t(y) * w + x];
    }
};

// An ASSERT leaves only this function, so a caller that goes on to another step must ask for
// HasFailure() itself. The pixel loop runs two pixels past each edge, to hold outside reads to the
// background as well.
void expectMatches(const Surface& s, const Dense& d) {
    ASSERT_EQ(s.width(), d.w);
    ASSERT_EQ(s.height(), d.h);
    ASSERT_EQ(s.background(), d.bg);
    for (int y = -2; y < d.h + 2; ++y)
        for (int x = -2; x < d.w + 2; ++x) ASSERT_EQ(s.pixel(x, y), d.get(x, y)) << "pixel " << x << "," << y;
    // The content box lies inside the surface and its rows are the pixels.
    const Rect& box = s.content();
    // An empty box has no rows, so contentRow must not be asked for one.
    if (box.empty()) return;
    ASSERT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= d.w && box.bottom <= d.h);
    // contentRow takes a row of the surface, but what it returns starts at the box's left edge:
    // with box.left 10, the pixel at x = 12 is element 2.
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) ASSERT_EQ(s.contentRow(y)[x - box.left], d.get(x, y));
}

// Right and bottom edges are exclusive. A rectangle whose right is not beyond its left, or bottom
// not beyond its top, holds no pixel, which the random rectangles below rely on.
bool inAny(const std::vector<Rect>& rects, int x, int y) {
    for (const Rect& r : rects)
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return true;
    return false;
}

// Applies each random step to the surface and to the dense model, then compares the two in full,
// so a failure shows at the step that caused it and not at the end of the run.
TEST(SurfaceRandom, MatchesADenseModel) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // All choices of a run come from this one generator, so a num() call added or moved
        // changes the later choices of every seed.
        auto num = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const std::uint32_t colours[]{kBlack, kMagenta, kRed};
        Surface s(40, 30, kBlack);
        Dense d(40, 30, kBlack);
        // The model as it was when each version number was first seen. It is made anew for each
        // seed, since it follows one surface only.
        std::map<std::uint64_t, Dense> versions;
        for (int step = 0; step < 25; ++step) {
            switch (num(0, 6)) {
                case 0:
                case 1: {  // a picture, partly off the surface, clipped to some rectangles or not
                    const int w = num(1, 14), h = num(1, 14), x = num(-8, 40), y = num(-8, 30);
                    // Each step has its own seed, 1 to 25, so a pixel left over from an earlier
                    // picture cannot pass for one of this step.
                    const auto px = picture(w, h, std::uint32_t(step + 1));
                    std::vector<Rect> clipRects;
                    // Zero rectangles is a wanted outcome: with clipped set, the clip is then an
                    // empty region and nothing may be painted, unlike a null clip, which leaves
                    // the picture whole.
                    for (int k = num(0, 5); k > 0; --k) {
                        const int cx = num(-5, 42), cy = num(-5, 32);
                        clipRects.push_back({cx, cy, cx + num(0, 12), cy + num(0, 12)});
                    }
                    const bool clipped = num(0, 3) != 0;
                    // The rectangles may overlap or be empty. The model tests the raw list instead
                    // of the region, so a mistake in building the region shows up too.
                    const Region clip = Region::fromRects(clipRects);
                    // Sometimes only within a rectangle (a part repainted).
                    const bool limited = num(0, 2) == 0;
                    // The edges are drawn independently, so the right may fall left of the left
                    // edge; the model then paints nothing.
                    const Rect within{num(-5, 35), num(-5, 25), num(-5, 45), num(-5, 35)};
                    s.paint(px.data(), w, h, x, y, clipped ? &clip : nullptr, limited ? &within : nullptr);
                    for (int py = 0; py < h; ++py)
                        for (int pxx = 0; pxx < w; ++pxx) {
                            const int tx = x + pxx, ty = y + py;
                            // Must come before at(), which would index outside the model's pixels.
                            if (tx < 0 || ty < 0 || tx >= d.w || ty >= d.h) continue;
                            if (clipped && !inAny(clipRects, tx, ty)) continue;
                            if (limited && !inAny({within}, tx, ty)) continue;
                            d.at(tx, ty) = px[std::size_t(py) * w + pxx];
                        }
                    break;
                }
                case 2: {  // a copy from another surface with some content of its own
                    // The source may be smaller than the rectangle copied, and may have another
                    // background, so source pixels beyond its edge and plain background are copied
                    // as well.
                    Surface src(num(20, 50), num(20, 40), colours[num(0, 2)]);
                    // Seed 99 is beyond the painting steps' 1 to 25, so a copied pixel can be told
                    // from a painted one.
                    const auto px = picture(8, 8, 99);
                    src.paint(px.data(), 8, 8, num(-4, 30), num(-4, 30), nullptr);
                    const Rect r{num(-5, 35), num(-5, 25), num(-5, 45), num(-5, 35)};
                    s.copyRect(src, r);
                    // Cutting the loops to the model's size keeps at() in bounds, and a rectangle
                    // with crossed edges runs them not at all.
                    for (int y = std::max(r.top, 0); y < std::min(r.bottom, d.h); ++y)
                        for (int x = std::max(r.left, 0); x < std::min(r.right, d.w); ++x) d.at(x, y) = src.pixel(x, y);
                    break;
                }
                case 3: {
                    const int x = num(-2, 41), y = num(-2, 31);
                    s.setPixel(x, y, 0x123456);
                    if (x >= 0 && y >= 0 && x < d.w && y < d.h) d.at(x, y) = 0x123456;
                    break;
                }
                case 6: {  // a rectangle back to the background, partly off the surface or empty
                    const Rect r{num(-5, 35), num(-5, 25), num(-5, 45), num(-5, 35)};
                    s.clearRect(r);
                    for (int y = std::max(r.top, 0); y < std::min(r.bottom, d.h); ++y)
                        for (int x = std::max(r.left, 0); x < std::min(r.right, d.w); ++x) d.at(x, y) = d.bg;
                    break;
                }
                case 4:
                    // Clears on only one draw in three, so that content has time to build up
                    // between clears.
                    if (num(0, 2) == 0) {
                        const std::uint32_t bg = colours[num(0, 2)];
                        s.clear(bg);
                        d = Dense(d.w, d.h, bg);
                    }
                    break;
                case 5: {  // resize; what stays inside is kept, the rest is gone for good
                    const int w = num(10, 45), h = num(10, 35);
                    s.setSize(w, h);
                    // Starts as plain background, so what a shrink cuts off is lost to the model
                    // and a later growth shows background there.
                    Dense next(w, h, d.bg);
                    for (int y = 0; y < std::min(h, d.h); ++y)
                        for (int x = 0; x < std::min(w, d.w); ++x) next.at(x, y) = d.at(x, y);
                    d = next;
                    break;
                }
            }
            expectMatches(s, d);
            // Without this the run would go on after a mismatch and report it again at each later
            // step.
            if (::testing::Test::HasFailure()) return;
            // A version seen before is the very image it was then.
            const auto [seen, fresh] = versions.try_emplace(s.version(), d);
            // try_emplace stores the model only for a version not seen yet. For a known one it
            // leaves the first entry in place, and that is what today's pixels are held against.
            if (!fresh) ASSERT_EQ(seen->second.px, d.px) << "step " << step << ": the version came back";
            if (!fresh) ASSERT_EQ(seen->second.bg, d.bg);
        }
        // The copy was built in one go and the original in many steps, so their content boxes may
        // differ. Both directions are asked, since either box may be the wider.
        Surface copy(s.width(), s.height(), s.background());
        copy.copyRect(s, {0, 0, s.width(), s.height()});
        EXPECT_TRUE(copy.sameImage(s));
        EXPECT_TRUE(s.sameImage(copy));
    }
}

struct PaintCase {
    const char* name;
    int x, y;                // where the 6 x 4 picture goes
    std::vector<Rect> clip;  // empty list with useClip: clip to nothing
    bool useClip;
    Rect box;  // expected content box
};

// The box of the pixels that differ, against a pixel-by-pixel look: the same content
// box (a light changed) and different ones, changes at the box's edges and corners.
TEST(SurfaceRandom, DifferingBoxBoundsExactlyThePixelsThatDiffer) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int w = pick(1, 40), h = pick(1, 30);
        Surface a(w, h, kBlack);
        // The position is drawn from what room the size leaves, so the picture lies wholly on the
        // surface: with w = 40 and pw = 30, px is at most 10.
        const int pw = pick(1, w), ph = pick(1, h), px = pick(0, w - pw), py = pick(0, h - ph);
        const auto pixels = picture(pw, ph, seed % 7 + 1);
        a.paint(pixels.data(), pw, ph, px, py, nullptr);
        // The test needs a copy of its own: if writes to b reached a as well, no pixel would
        // differ and the expected box would come out empty.
        Surface b = a;
        // Zero changes is a case too: the images are equal and the box must be empty.
        for (int n = pick(0, 3); n > 0; --n) {
            // Mostly inside the box, at its edges too; sometimes outside it (b's box grows).
            const bool inside = pick(0, 3) > 0;
            const int x =
                inside ? (pick(0, 1) ? px + pick(0, pw - 1) : (pick(0, 1) ? px : px + pw - 1)) : pick(0, w - 1);
            const int y = inside ? pick(py, py + ph - 1) : pick(0, h - 1);
            // One write in five is the background colour, which outside the picture alters no
            // pixel on show unless a red one was put there before.
            b.setPixel(x, y, pick(0, 4) ? kRed : kBlack);
        }
        // Starts inside out, so the first differing pixel sets all four edges: a single one at 3,4
        // gives {3, 4, 4, 5}. If none differs, right stays 0 and the box is taken as empty.
        int left = w, top = h, right = 0, bottom = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1),
                    bottom = std::max(bottom, y + 1);
        const Rect want = right > left ? Rect{left, top, right, bottom} : Rect{};
        EXPECT_EQ(a.differingBox(b), want);
        EXPECT_EQ(b.differingBox(a), want);
        // Told where they may differ (any rectangle holding the changes): the same box.
        const Rect hint = BoundingUnion(want, {pick(-3, w), pick(-3, h), pick(0, w + 3), pick(0, h + 3)});
        // The hint may be much larger than the change, and the answer must still be the tight box,
        // not the hint.
        EXPECT_EQ(a.differingBox(b, &hint), want);
        EXPECT_EQ(b.differingBox(a, &hint), want);
        // And given that box, a copy of the one becomes the other.
        Surface c = a;
        c.takeChanges(b, want);
        EXPECT_TRUE(c.sameImage(b));
        EXPECT_EQ(c.differingBox(b), Rect{});
    }
}

TEST(Surface, PaintTouchesOnlyClipAndPictureAndGrowsToThem) {
    // Each box bounds the picture cut to clip and surface. For the two pieces, the picture {10, 5,
    // 16, 9} leaves {10, 5, 12, 6} and {14, 8, 16, 9}, which together span the whole picture again
    // although the pixels between them stay background.
    const std::vector<PaintCase> cases{
        {"no clip", 10, 5, {}, false, {10, 5, 16, 9}},
        {"clip inside", 10, 5, {{11, 6, 13, 8}}, true, {11, 6, 13, 8}},
        {"clip of two pieces, part outside the picture", 10, 5, {{0, 0, 12, 6}, {14, 8, 30, 30}}, true, {10, 5, 16, 9}},
        {"clip beside the picture", 10, 5, {{16, 5, 20, 9}}, true, {}},
        {"clip to nothing", 10, 5, {}, true, {}},
        {"off the top-left corner", -3, -2, {}, false, {0, 0, 3, 2}},
        {"off the bottom-right corner", 3837, 2158, {}, false, {3837, 2158, 3840, 2160}},
        {"wholly outside", 3840, 0, {}, false, {}},
    };
    const auto px = picture(6, 4);
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(3840, 2160, kMagenta);
        const Region clip = Region::fromRects(c.clip);
        s.paint(px.data(), 6, 4, c.x, c.y, c.useClip ? &clip : nullptr);
        EXPECT_EQ(s.content(), c.box);
        for (int y = c.y - 2; y < c.y + 6; ++y)
            for (int x = c.x - 2; x < c.x + 8; ++x) {
                const bool onPicture = x >= c.x && x < c.x + 6 && y >= c.y && y < c.y + 4;
                const bool onSurface = x >= 0 && y >= 0 && x < 3840 && y < 2160;
                const bool shows = onPicture && onSurface && (!c.useClip || clip.contains(x, y));
                EXPECT_EQ(s.pixel(x, y), shows ? px[std::size_t(y - c.y) * 6 + (x - c.x)] : kMagenta) << x << "," << y;
            }
    }
}

TEST(Surface, GrowingKeepsWhatWasPainted) {
    Surface s(3840, 2160, kBlack);
    const auto tree = picture(45, 68, 1), bell = picture(10, 8, 2);
    s.paint(tree.data(), 45, 68, 100, 200, nullptr);
    EXPECT_EQ(s.content(), (Rect{100, 200, 145, 268}));
    // Up-left, then down-right of what is there.
    s.paint(bell.data(), 10, 8, 95, 190, nullptr);
    s.paint(bell.data(), 10, 8, 150, 270, nullptr);
    // The union of the tree with both bells: left and top from the first at 95,190, right and
    // bottom from the second at 150 + 10 and 270 + 8.
    EXPECT_EQ(s.content(), (Rect{95, 190, 160, 278}));
    // The box's origin has moved from 100,200 to 95,190, so the tree's pixels must still be found
    // at their old surface coordinates.
    for (int y = 200; y < 268; ++y)
        for (int x = 100; x < 145; ++x) {
            const bool underBell = x < 105 && y < 198;
            ASSERT_EQ(s.pixel(x, y), underBell ? bell[std::size_t(y - 190) * 10 + (x - 95)]
                                               : tree[std::size_t(y - 200) * 45 + (x - 100)]);
        }
    EXPECT_EQ(s.pixel(96, 191), bell[std::size_t(1) * 10 + 1]);
    EXPECT_EQ(s.pixel(159, 277), bell[std::size_t(7) * 10 + 9]);
    EXPECT_EQ(s.pixel(150, 200), kBlack);  // inside the box, painted by nobody
    // Row 278 is the first below the box, as its bottom is exclusive.
    EXPECT_EQ(s.pixel(99, 278), kBlack);
}

TEST(Surface, ClearKeepsNothing) {
    Surface s(3840, 2160, kBlack);
    const auto px = picture(10, 8);
    s.paint(px.data(), 10, 8, 5, 5, nullptr);
    s.clear(kWhite);
    EXPECT_TRUE(s.content().empty());
    EXPECT_EQ(s.background(), kWhite);
    EXPECT_EQ(s.pixel(5, 5), kWhite);
    EXPECT_EQ(s.pixel(14, 12), kWhite);
    // The next picture starts from nothing: nothing of the old one comes back.
    s.paint(px.data(), 2, 2, 100, 100, nullptr);
    // Had the clear kept the old box, this would reach back to 5,5.
    EXPECT_EQ(s.content(), (Rect{100, 100, 102, 102}));
    EXPECT_EQ(s.pixel(5, 5), kWhite);
    EXPECT_TRUE(s.sameImage([&] {
        Surface fresh(3840, 2160, kWhite);
        fresh.paint(px.data(), 2, 2, 100, 100, nullptr);
        return fresh;
    }()));
}

struct CopyCase {
    const char* name;
    std::uint32_t srcBackground;
    Rect r;
    Rect box;  // expected content box of the destination
};

TEST(Surface, CopyRectWritesSourcePixelsAndSourceBackground) {
    // Destination: black, content at 10..20 x 10..20. Source: content at 30..36 x 12..16.
    const std::vector<CopyCase> cases{
        {"same background, over both contents", kBlack, {15, 11, 33, 14}, {10, 10, 33, 20}},
        {"same background, over nothing of the source", kBlack, {12, 12, 14, 14}, {10, 10, 20, 20}},
        {"same background, elsewhere", kBlack, {100, 50, 120, 70}, {10, 10, 20, 20}},
        {"other background, over both", kRed, {15, 11, 33, 14}, {10, 10, 33, 20}},
        {"other background, elsewhere", kRed, {100, 50, 120, 70}, {10, 10, 120, 70}},
        {"other background, partly off the surface", kRed, {190, 90, 260, 130}, {10, 10, 200, 100}},
    };
    const auto mine = picture(10, 10, 1), theirs = picture(6, 4, 2);
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Surface dst(200, 100, kBlack);
        dst.paint(mine.data(), 10, 10, 10, 10, nullptr);
        Surface src(3840, 2160, c.srcBackground);
        src.paint(theirs.data(), 6, 4, 30, 12, nullptr);
        // Taken before the copy, as the pixels outside the rectangle are expected to be unchanged.
        const Surface before = dst;
        dst.copyRect(src, c.r);
        EXPECT_EQ(dst.content(), c.box);
        for (int y = -1; y <= 101; ++y)
            for (int x = -1; x <= 201; ++x) {
                const bool inR = x >= c.r.left && x < c.r.right && y >= c.r.top && y < c.r.bottom;
                const bool onSurface = x >= 0 && y >= 0 && x < 200 && y < 100;
                ASSERT_EQ(dst.pixel(x, y), inR && onSurface ? src.pixel(x, y) : before.pixel(x, y)) << x << "," << y;
            }
    }
}

TEST(Surface, SameImageComparesWhatShows) {
    const auto px = picture(4, 4);
    auto make = [&](int w, int h, std::uint32_t bg) {
        Surface s(w, h, bg);
        s.paint(px.data(), 4, 4, 10, 10, nullptr);
        return s;
    };
    const Surface base = make(100, 80, kBlack);

    Surface widerBox = make(100, 80, kBlack);
    widerBox.setPixel(50, 50, kBlack);  // grows the box with a background pixel
    Surface onePixel = make(100, 80, kBlack);
    onePixel.setPixel(11, 11, kRed);
    Surface farPixel = make(100, 80, kBlack);
    farPixel.setPixel(99, 79, kRed);
    Surface sameAsBackground(100, 80, kBlack);
    Surface blank(100, 80, kBlack);
    sameAsBackground.setPixel(0, 0, kBlack);

    // The reference members keep the make() results alive as long as the array, because braces
    // initialise an aggregate directly. Giving this struct a constructor would end that and leave
    // the references dangling.
    struct {
        const char* name;
        const Surface& a;
        const Surface& b;
        bool same;
    } const cases[]{
        {"itself", base, base, true},
        {"equal, built the same way", base, make(100, 80, kBlack), true},
        {"equal, different boxes", base, widerBox, true},
        {"blank against background pixels", blank, sameAsBackground, true},
        {"one pixel differs", base, onePixel, false},
        {"one pixel differs, outside the other's box", base, farPixel, false},
        {"other background", base, make(100, 80, kMagenta), false},
        {"other width", base, make(101, 80, kBlack), false},
        {"other height", base, make(100, 79, kBlack), false},
        {"content against blank", base, blank, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.sameImage(c.b), c.same) << c.name;
        // The answer must not depend on which side has the larger content box, so each pair is
        // asked both ways.
        EXPECT_EQ(c.b.sameImage(c.a), c.same) << c.name << " (swapped)";
    }
}

TEST(Surface, OutsideReadsBackgroundAndTakesNoWrites) {
    Surface s(20, 10, kMagenta);
    // 20 and 10 are the first column and row past the edge, where an off-by-one would let a write
    // through. Only the first entry names std::pair; the list takes its type from it.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {20, 0}, {0, 10}, {20, 10}, {-5, -5}}) s.setPixel(x, y, kRed);
    EXPECT_TRUE(s.content().empty());
    s.setPixel(19, 9, kRed);
    EXPECT_EQ(s.content(), (Rect{19, 9, 20, 10}));
    EXPECT_EQ(s.pixel(19, 9), kRed);
    // The last point, 0,0, is on the surface but unpainted; the others lie outside, and all must
    // read as background.
    for (auto [x, y] : {std::pair{-1, 0}, {20, 9}, {19, 10}, {1000, 1000}, {0, 0}})
        EXPECT_EQ(s.pixel(x, y), kMagenta) << x << "," << y;
    // Shrinking drops the pixel; growing again does not bring it back.
    s.setSize(19, 9);
    // The shrink to 19 x 9 cut off column 19 and row 9, so the one painted pixel must be gone from
    // both the image and the content box.
    s.setSize(20, 10);
    EXPECT_EQ(s.pixel(19, 9), kMagenta);
    EXPECT_TRUE(s.content().empty());
}

}  // namespace
}  // namespace pw
