/*
 * Enlarges design pixels by a whole factor k, each becoming a k by k block, and reads such blocks
 * back. FillBlocks writes a whole picture, DifferingBox finds what has changed since, and
 * PatchBlocks rewrites just that part. Rescale goes from one factor to another without the design,
 * while ScaleRow and ScaleArea draw any window of the enlarged picture, converting colours on the
 * way. Strides count pixels, not bytes.
 */
#include "platform/common/BlockScale.h"

#include <algorithm>
#include <cstring>

#include "runtime/Numeric.h"

namespace pw::common {

namespace {

// `count` pixels of src, each k times, at row; then the row copied to the k - 1 below.
void Blocks(std::uint32_t* row, std::size_t stride, const std::uint32_t* src, int count, int k) {
    const std::size_t span = static_cast<std::size_t>(count) * static_cast<std::size_t>(k);
    if (k == 1) {
        std::memcpy(row, src, span * sizeof(std::uint32_t));
        return;
    }
    for (int x = 0; x < count; ++x)
        for (int i = 0; i < k; ++i) row[x * k + i] = src[x];
    for (int j = 1; j < k; ++j) std::memcpy(row + j * stride, row, span * sizeof(std::uint32_t));
}

}  // namespace

void FillBlocks(const PixelBlock& out, const DesignPixels& in, int k) {
    const Rect& box = in.box;
    for (int y = box.top; y < box.bottom; ++y)
        Blocks(out.row((y - box.top) * k), out.stride, in.row(y), box.width(), k);
}

// r is in design coordinates like in.box and must lie inside it, as nothing is clipped. With
// box.left 10, r.left 12 and k 3, writing starts at column 6.
void PatchBlocks(const PixelBlock& out, const DesignPixels& in, const Rect& r, int k) {
    const Rect& box = in.box;
    for (int y = r.top; y < r.bottom; ++y)
        Blocks(out.row((y - box.top) * k) + static_cast<std::size_t>(r.left - box.left) * k, out.stride,
               in.row(y) + (r.left - box.left), r.width(), k);
}

// Compares just the top left pixel of each block, which is enough only while shown holds uniform
// blocks of the same k and box. The result is in design coordinates, as PatchBlocks takes it.
Rect DifferingBox(const PixelBlock& shown, const DesignPixels& in, int k) {
    const Rect& box = in.box;
    // Starts inside out, so the first difference sets all four edges and no difference leaves
    // right below left.
    int left = box.right, top = box.bottom, right = box.left, bottom = box.top;
    for (int y = box.top; y < box.bottom; ++y) {
        const std::uint32_t* src = in.row(y);
        const std::uint32_t* row = shown.row((y - box.top) * k);
        for (int x = 0; x < box.width(); ++x) {
            if (src[x] == row[x * k]) continue;
            left = std::min(left, box.left + x), right = std::max(right, box.left + x + 1);
            // Rows are visited downwards, so the latest differing one is the lowest and needs no
            // max.
            top = std::min(top, y), bottom = y + 1;
        }
    }
    return right > left ? Rect{left, top, right, bottom} : Rect{};
}

// One pixel per block recovers the design: 300 pixels at factor 3 are 100 design pixels, written
// as 200 at factor 2. The target must have room for that.
void Rescale(const PixelBlock& from, int kFrom, const PixelBlock& to, int kTo) {
    const int w = from.width / kFrom, h = from.height / kFrom;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* src = from.row(y * kFrom);
        std::uint32_t* row = to.row(y * kTo);
        for (int x = 0; x < w; ++x)
            for (int i = 0; i < kTo; ++i) row[x * kTo + i] = src[x * kFrom];
        for (int r = 1; r < kTo; ++r)
            std::memcpy(row + r * to.stride, row, static_cast<std::size_t>(w) * kTo * sizeof(std::uint32_t));
    }
}

void ScaleRow(std::uint32_t* out, const DesignPixels& in, int py, int left, int right, Point offset, int k,
              std::uint32_t outside, PixelForm form) {
    const Rect& box = in.box;
    const int dy = FloorDiv(py + offset.y, k);
    const std::uint32_t* row = dy >= box.top && dy < box.bottom ? in.row(dy) : nullptr;
    const std::uint32_t background = form(outside);
    const int fx = left + offset.x;
    // Rounding down keeps step within 0 to k - 1 left of the origin too: fx -1 with k 3 gives dx
    // -1 and step 2, so the next pixel begins column 0. A negative step would make the first block
    // too wide.
    int dx = FloorDiv(fx, k), step = fx - dx * k;
    for (int px = left; px < right; ++px) {
        *out++ = row && dx >= box.left && dx < box.right ? form(row[dx - box.left]) : background;
        if (++step == k) {
            step = 0;
            ++dx;
        }
    }
}

// area and at share the coordinates of the enlarged picture before offset is added; at is where
// out's first pixel lies, and area must fit within out.
void ScaleArea(const PixelBlock& out, Point at, const Rect& area, const DesignPixels& in, Point offset, int k,
               std::uint32_t outside, PixelForm form) {
    if (area.empty()) return;
    const std::size_t bytes = static_cast<std::size_t>(area.width()) * sizeof(std::uint32_t);
    std::uint32_t* above = nullptr;
    int lastRow = 0;
    for (int py = area.top; py < area.bottom; ++py) {
        std::uint32_t* line = out.row(py - at.y) + (area.left - at.x);
        const int dy = FloorDiv(py + offset.y, k);
        // Lines of the same design row are identical, so they are copied. The test of above keeps
        // the first line from matching lastRow's initial 0.
        if (above && dy == lastRow) {
            std::memcpy(line, above, bytes);
        } else {
            ScaleRow(line, in, py, area.left, area.right, offset, k, outside, form);
            lastRow = dy;
        }
        above = line;
    }
}

}  // namespace pw::common
