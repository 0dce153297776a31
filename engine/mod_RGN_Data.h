#pragma once
// The constant picture set and region data, generated at build time from
// pictures/*.bmp by tools/rgngen.py into mod_RGN_Data.cpp in the build folder.
#include <cstdint>

namespace pw::rgn_data {

constexpr int kPictureCount = 34;
constexpr int kMaxRects = 108;  // room of every RegionTable entry

// RGNDATAHEADER followed by rectangles, all 32-bit, as GDI lays it out.
struct RgnRect {
    std::int32_t left, top, right, bottom;
};
struct RgnHeader {
    std::uint32_t dwSize;    // 32
    std::uint32_t iType;     // 1, RDH_RECTANGLES
    std::uint32_t nCount;    // rectangles that follow
    std::uint32_t nRgnSize;  // 16 * nCount
    RgnRect rcBound;
};

struct PictureRegion {
    RgnHeader header;
    const RgnRect* rects;  // header.nCount rectangles in banded order
};

struct PictureBits {
    int width, height;
    std::uint32_t background;     // colour of the top-left pixel, 0x00RRGGBB
    const std::uint32_t* pixels;  // width * height, row-major from the top, 0x00RRGGBB
};

extern const PictureRegion kRegions[kPictureCount];
extern const PictureBits kPictures[kPictureCount];

// The program's icon (32 x 32), drawn for the version dialog and the executable.
extern const PictureBits kIcon;

}  // namespace pw::rgn_data
