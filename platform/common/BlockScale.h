#pragma once
// The k x k block copy: each program pixel shown as a block of k x k device pixels,
// on plain 32-bit pixel buffers (a DIB section's bits, an XImage's rows at 32 bpp).
#include <cstddef>
#include <cstdint>

#include "runtime/Platform.h"

namespace pw::common {

// A device picture: width x height pixels, row y starting at bits + y * stride.
struct PixelBlock {
    std::uint32_t* bits = nullptr;
    int width = 0, height = 0;
    std::size_t stride = 0;  // pixels from one row to the next
    std::uint32_t* row(int y) const { return bits + static_cast<std::size_t>(y) * stride; }
};

// Program pixels of the box `box`: row y (box.top <= y < box.bottom) starts at
// bits + (y - box.top) * stride, and holds box.width() pixels from column box.left.
struct DesignPixels {
    const std::uint32_t* bits = nullptr;
    Rect box{};
    std::size_t stride = 0;
    const std::uint32_t* row(int y) const { return bits + static_cast<std::size_t>(y - box.top) * stride; }
};

// A surface's content box, as DesignPixels.
inline DesignPixels ContentOf(const Surface& image) {
    const Rect& box = image.content();
    return DesignPixels{box.empty() ? nullptr : image.contentRow(box.top), box,
                        static_cast<std::size_t>(box.empty() ? 0 : box.width())};
}

// What a pixel becomes on its way out: (p & keep) | set (an alpha byte, say).
struct PixelForm {
    std::uint32_t keep = 0xFFFFFFFFu, set = 0;
    std::uint32_t operator()(std::uint32_t p) const { return (p & keep) | set; }
};

// The whole of `in` into `out`, whose (0,0) is the box's top-left: out must be at least
// in.box.width() * k by in.box.height() * k.
void FillBlocks(const PixelBlock& out, const DesignPixels& in, int k);

// Rectangle r (program pixels inside in.box) of `in` into `out`, laid out as FillBlocks lays it.
void PatchBlocks(const PixelBlock& out, const DesignPixels& in, const Rect& r, int k);

// The smallest rectangle of in.box where `in` and the blocks `shown` (laid out as
// FillBlocks lays them) differ; empty when they agree.
Rect DifferingBox(const PixelBlock& shown, const DesignPixels& in, int k);

// The blocks of `from` at scale kFrom made again at kTo into `to`, which must be at
// least (from.width / kFrom) * kTo by (from.height / kFrom) * kTo.
void Rescale(const PixelBlock& from, int kFrom, const PixelBlock& to, int kTo);

// With an offset: device pixel (px, py) of a picture shows program pixel
// (FloorDiv(px + offset.x, k), FloorDiv(py + offset.y, k)); one outside in.box shows
// `outside`. Every pixel goes out through `form`.
//
// Device columns [left, right) of device row py, into out[0 .. right - left).
void ScaleRow(std::uint32_t* out, const DesignPixels& in, int py, int left, int right, Point offset, int k,
              std::uint32_t outside, PixelForm form = {});
// The device rectangle `area` (its pixel (px, py) at out.row(py - at.y)[px - at.x]),
// each device row worked out once per program row and copied below.
void ScaleArea(const PixelBlock& out, Point at, const Rect& area, const DesignPixels& in, Point offset, int k,
               std::uint32_t outside, PixelForm form = {});

}  // namespace pw::common
