/*
 * Checks the scaling of program pixels to device pixels by a whole factor k: filling, patching,
 * finding differences, rescaling and drawing an area at an offset. A Design supplies source pixels
 * with distinct values, and a Device receives the output over a marker value. Each test recomputes
 * by plain arithmetic what the device pixels, or the returned box, should be. The two buffers have
 * row padding of different widths, so a mixed-up stride or a write past a row's end shows as a
 * mismatch.
 */
#include "platform/common/BlockScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Numeric.h"

namespace {

using pw::Point;
using pw::Rect;
using namespace pw::common;

// Design pixels stay far below this value for the small seeds used here, so a marker cannot pass
// for a copied pixel.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

// Program pixels of a box, each one different, with a stride wider than the box.
struct Design {
    // The box is in program coordinates, and its corner may be negative; right and bottom are
    // exclusive.
    Rect box;
    std::size_t stride;
    std::vector<std::uint32_t> pixels;
    Design(const Rect& b, std::uint32_t seed) : box(b), stride(std::size_t(b.width()) + 3) {
        pixels.assign(stride * std::size_t(b.height()), kUntouched);
        // The seed fills the upper half and the position the lower: seed 1 at x = 3, y = 2 gives
        // 0x10203. Values stay distinct as long as a row has at most 256 pixels.
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                pixels[std::size_t(y) * stride + std::size_t(x)] = seed * 0x10000u + std::uint32_t(y * 256 + x);
    }
    // The view points into this object's vector, so the Design must outlive it.
    DesignPixels view() const { return DesignPixels{pixels.data(), box, stride}; }
    // Takes program coordinates inside the box: for the box {-4, -3, 2, 1}, at(-4, -3) is element
    // 0.
    std::uint32_t at(int x, int y) const {
        return pixels[std::size_t(y - box.top) * stride + std::size_t(x - box.left)];
    }
};

// A device picture with a margin of untouched pixels right of every row.
struct Device {
    int width, height;
    std::size_t stride;
    std::vector<std::uint32_t> pixels;
    Device(int w, int h) : width(w), height(h), stride(std::size_t(w) + 5) {
        pixels.assign(stride * std::size_t(h), kUntouched);
    }
    PixelBlock view() { return PixelBlock{pixels.data(), width, height, stride}; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * stride + std::size_t(x)]; }
    // Counts padding pixels that no longer hold the marker; the tests expect 0 after every drawing
    // call.
    int marginsTouched() const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (std::size_t x = std::size_t(width); x < stride; ++x) n += at(int(x), y) != kUntouched;
        return n;
    }
};

// A single pixel, a box at the origin, a shifted one and one with a negative corner. The last two
// fail if program coordinates are used directly as array indexes.
const Rect kBoxes[] = {{0, 0, 1, 1}, {0, 0, 7, 5}, {3, 2, 12, 6}, {-4, -3, 2, 1}};

TEST(CommonBlockScale, EachPixelIsAKByKBlock) {
    for (const Rect& box : kBoxes)
        for (const int k : {1, 2, 3, 4}) {
            const Design in(box, 1);
            Device out(box.width() * k, box.height() * k);
            FillBlocks(out.view(), in.view(), k);
            int wrong = 0;
            // Dividing by k undoes the scaling: with k = 3, device columns 6 to 8 all show program
            // column box.left + 2.
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x) wrong += out.at(x, y) != in.at(box.left + x / k, box.top + y / k);
            EXPECT_EQ(wrong, 0) << "k " << k << " box " << box.left << "," << box.top;
            EXPECT_EQ(out.marginsTouched(), 0) << "k " << k;
        }
}

TEST(CommonBlockScale, APatchChangesItsBlocksAndNothingElse) {
    const Rect box{3, 2, 12, 9};
    // The whole box, a single pixel, the bottom row, the last column, an inner part, and a patch
    // of zero width that must change nothing.
    const Rect patches[] = {{3, 2, 12, 9}, {5, 4, 6, 5}, {3, 8, 12, 9}, {11, 2, 12, 9}, {6, 3, 10, 7}, {4, 4, 4, 6}};
    for (const Rect& r : patches)
        for (const int k : {1, 2, 3}) {
            // The different seeds make every pixel differ between the two, so a block left
            // unpatched or patched by mistake is counted.
            const Design before(box, 1), after(box, 2);
            Device out(box.width() * k, box.height() * k);
            FillBlocks(out.view(), before.view(), k);
            PatchBlocks(out.view(), after.view(), r, k);
            int wrong = 0;
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x) {
                    const int dx = box.left + x / k, dy = box.top + y / k;
                    const bool inside = dx >= r.left && dx < r.right && dy >= r.top && dy < r.bottom;
                    wrong += out.at(x, y) != (inside ? after : before).at(dx, dy);
                }
            EXPECT_EQ(wrong, 0) << "k " << k << " patch " << r.left << "," << r.top << "-" << r.right << ","
                                << r.bottom;
            EXPECT_EQ(out.marginsTouched(), 0);
        }
}

TEST(CommonBlockScale, TheDifferingBoxIsTheSmallestAroundEveryChange) {
    // The expected edges are the smallest coordinates and the largest plus one: changes at (4, 5)
    // and (7, 2) give {4, 2, 8, 6}. No change gives the empty rectangle.
    const Rect box{2, 1, 10, 7};
    const struct {
        std::vector<Point> changed;
        Rect expected;
    } cases[] = {
        {{}, {}},
        {{{2, 1}}, {2, 1, 3, 2}},
        {{{9, 6}}, {9, 6, 10, 7}},
        {{{4, 5}, {7, 2}}, {4, 2, 8, 6}},
        {{{2, 6}, {9, 1}}, {2, 1, 10, 7}},
        {{{5, 3}, {5, 4}, {6, 3}}, {5, 3, 7, 5}},
    };
    for (const auto& c : cases)
        for (const int k : {1, 2, 3}) {
            const Design shown(box, 1);
            Device out(box.width() * k, box.height() * k);
            FillBlocks(out.view(), shown.view(), k);
            // The copy has its own pixels, so the device still shows the old picture while this
            // one is edited. Flipping bits with XOR guarantees that each listed pixel really
            // changes.
            Design now = shown;
            for (const Point p : c.changed)
                now.pixels[std::size_t(p.y - box.top) * now.stride + std::size_t(p.x - box.left)] ^= 0x00FF0000u;
            const Rect d = DifferingBox(out.view(), now.view(), k);
            EXPECT_EQ(d, c.expected) << "k " << k << " got " << d.left << "," << d.top << "-" << d.right << ","
                                     << d.bottom;
        }
}

TEST(CommonBlockScale, RescalingGivesWhatFillingAtTheNewScaleGives) {
    const Rect box{0, 0, 9, 6};
    const Design in(box, 3);
    for (const int from : {1, 2, 3, 4})
        for (const int to : {1, 2, 3, 4}) {
            // The pairs include ratios that are not whole, such as 3 to 2, as well as equal
            // scales.
            Device was(box.width() * from, box.height() * from), now(box.width() * to, box.height() * to),
                direct(box.width() * to, box.height() * to);
            FillBlocks(was.view(), in.view(), from);
            Rescale(was.view(), from, now.view(), to);
            FillBlocks(direct.view(), in.view(), to);
            // Whole buffers are compared, so the margins must have kept their marker too.
            EXPECT_EQ(now.pixels, direct.pixels) << from << " to " << to;
        }
}

// Device pixel (px, py) shows program pixel (FloorDiv(px + offset.x, k), FloorDiv(py + offset.y, k)).
std::uint32_t Expected(const Design& in, int px, int py, Point offset, int k, std::uint32_t outside, PixelForm form) {
    // Rounding must go down for negative sums too: -1 with k = 2 falls in program pixel -1, where
    // plain division would give 0.
    const int dx = pw::FloorDiv(px + offset.x, k), dy = pw::FloorDiv(py + offset.y, k);
    const Rect& b = in.box;
    // The pixel form is applied to the outside colour as well as to picture pixels.
    return form(dx >= b.left && dx < b.right && dy >= b.top && dy < b.bottom ? in.at(dx, dy) : outside);
}

TEST(CommonBlockScale, AnAreaWithAnOffsetShowsThePixelsItFallsIn) {
    const Design in({-2, -1, 9, 6}, 4);
    const std::uint32_t outside = 0x00123456;
    const struct {
        Point offset;
        // Areas are in device coordinates. With k = 2 and offset {7, 2}, the one-pixel area at (3,
        // 3) shows program pixel (5, 2).
        Rect area;
        PixelForm form;
    } cases[] = {
        {{0, 0}, {1, 2, 45, 36}, {}},  // the whole picture
        {{5, 3}, {1, 2, 45, 36}, {}},
        {{5, 3}, {7, 4, 19, 23}, {0x00FFFFFF, 0xFF000000}},
        {{-3, -2}, {1, 2, 30, 20}, {0x00FFFFFF, 0xFF000000}},
        {{7, 2}, {3, 3, 4, 4}, {}},
        {{0, 0}, {5, 5, 5, 9}, {}},  // nothing
    };
    for (const auto& c : cases)
        for (const int k : {1, 2, 3}) {
            const Point at{1, 2};  // the picture's (0,0) is device pixel (1, 2)
            Device out(44, 34);    // device pixels (1, 2) to (45, 36)
            ScaleArea(out.view(), at, c.area, in.view(), c.offset, k, outside, c.form);
            int wrong = 0;
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x) {
                    // Buffer position (0, 0) is device pixel (1, 2), so the origin is added back
                    // before comparing with the area.
                    const int px = x + at.x, py = y + at.y;
                    const bool inside =
                        px >= c.area.left && px < c.area.right && py >= c.area.top && py < c.area.bottom;
                    wrong += out.at(x, y) != (inside ? Expected(in, px, py, c.offset, k, outside, c.form) : kUntouched);
                }
            EXPECT_EQ(wrong, 0) << "k " << k << " offset " << c.offset.x << "," << c.offset.y;
            // One row alone, anywhere in it.
            std::vector<std::uint32_t> row(8, kUntouched);
            // Device columns 3 to 9 of row 5 go to the start of the buffer, seven pixels in all;
            // the eighth must keep its marker.
            ScaleRow(row.data(), in.view(), 5, 3, 10, c.offset, k, outside, c.form);
            for (int px = 3; px < 10; ++px)
                EXPECT_EQ(row[std::size_t(px - 3)], Expected(in, px, 5, c.offset, k, outside, c.form)) << px;
            EXPECT_EQ(row[7], kUntouched);
        }
}

}  // namespace
