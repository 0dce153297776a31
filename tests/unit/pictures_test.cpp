// The generated picture set and region data: each picture is its file in pictures/,
// and each region entry is what the banded region rule gives for its pixels,
// recomputed here pixel by pixel.
#include "engine/mod_RGN_Data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/mod_RGN_UserFunction.h"

namespace pw::rgn_data {
// Found by argument lookup, also from inside std::vector's comparison.
bool operator==(const RgnRect& a, const RgnRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// A failed comparison prints the four edges through this operator, so a wrong rectangle can be
// read straight from the test log.
std::ostream& operator<<(std::ostream& os, const RgnRect& r) {
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
}  // namespace pw::rgn_data

namespace {

using pw::rgn_data::kIcon;
using pw::rgn_data::kPictureCount;
using pw::rgn_data::kPictures;
using pw::rgn_data::kRegions;
using pw::rgn_data::PictureBits;
using pw::rgn_data::RgnRect;

// Colours are 0x00RRGGBB with a zero top byte, so they compare directly with stored pixels.
constexpr std::uint32_t kMagenta = 0xFF00FF, kYellow = 0xFFFF00, kWhite = 0xFFFFFF;

// Each picture's background, rectangle count and bounding box as drawn; its size is
// its file's, read by ReadBmp.
struct Reference {
    std::uint32_t background;
    std::uint32_t count;
    // Right and bottom are one past the last pixel: {1, 1, 9, 7} covers columns 1 to 8 and rows 1
    // to 6.
    RgnRect box;
};

// The tests run in ascending order, and each upper bound relies on the lines above having taken
// the lower numbers: 6 fails "<= 4" and stops at "<= 7". Moving a line changes which pictures it
// covers.
Reference ReferenceOf(int picture) {
    if (picture == 0) return {kMagenta, 4, {1, 1, 9, 7}};
    if (picture == 1) return {kMagenta, 5, {1, 1, 10, 11}};
    if (picture == 2) return {kMagenta, 7, {1, 1, 10, 9}};
    if (picture <= 4) return {kMagenta, 8, {2, 1, 11, 6}};
    if (picture <= 7) return {kMagenta, 5, {1, 1, 6, 4}};
    if (picture <= 9) return {kMagenta, 17, {1, 1, 14, 20}};
    if (picture <= 12) return {kMagenta, 14, {1, 1, 12, 12}};
    if (picture <= 16) return {kMagenta, 6, {1, 1, 7, 7}};
    if (picture <= 18) return {kMagenta, 13, {1, 1, 10, 13}};
    if (picture <= 26) {
        // These eight pictures share one shape, and just 23 and 24 lie on yellow. Count and box
        // stay the same because a region depends on which pixels differ from the background, not
        // on the colours themselves.
        std::uint32_t bg = (picture == 23 || picture == 24) ? kYellow : kMagenta;
        return {bg, 3, {1, 1, 5, 5}};
    }
    if (picture == 27) return {kMagenta, 53, {1, 21, 40, 68}};
    if (picture == 28) return {kMagenta, 54, {1, 21, 44, 67}};
    if (picture == 29) return {kMagenta, 7, {1, 1, 10, 14}};
    if (picture == 30) return {kMagenta, 107, {2, 14, 43, 55}};
    if (picture == 31) return {kMagenta, 93, {2, 14, 43, 55}};
    if (picture == 32) return {kWhite, 28, {1, 1, 21, 19}};
    // Every number above 32 ends here, so a picture added after 33 needs its own line before this
    // one.
    return {kWhite, 1, {1, 1, 120, 90}};
}

// A picture as its file in pictures/ holds it: an uncompressed 4-bit BMP, read
// here on its own so that the generated data is checked against the files.
struct BmpFile {
    std::string name;
    int width = 0, height = 0;
    // Rows follow each other without padding, so pixel (x, y) is at y * width + x, as in
    // PictureBits.
    std::vector<std::uint32_t> pixels;  // rows from the top, 0x00RRGGBB
};

// Reads four bytes, lowest first: 36 00 00 00 in hex gives 54. The cast to uint8_t keeps a char
// above 0x7F from being sign-extended into the higher bytes. The caller must make sure that at + 3
// is inside the string.
std::uint32_t U32(const std::string& d, std::size_t at) {
    return std::uint32_t(std::uint8_t(d[at])) | std::uint32_t(std::uint8_t(d[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(d[at + 2])) << 16 | std::uint32_t(std::uint8_t(d[at + 3])) << 24;
}

// The file of a picture number ("NN-<subject>.bmp") or of the icon ("icon.bmp").
std::filesystem::path PictureFile(int picture) {
    const std::filesystem::path folder = std::filesystem::path(PW_SOURCE_DIR) / "pictures";
    if (picture < 0) return folder / "icon.bmp";
    // The padding and the dash make the match exact: 3 becomes "03-", which cannot match a name
    // starting with "33-". The rfind call with position 0 is a starts-with test.
    const std::string prefix = (picture < 10 ? "0" : "") + std::to_string(picture) + "-";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return entry.path();
    // An empty path means that no name matched, and ReadBmp turns it into a failure that gives the
    // number.
    return {};
}

::testing::AssertionResult ReadBmp(int picture, BmpFile& bmp) {
    // The result carries its own message, so the caller's ASSERT_TRUE shows why reading stopped.
    // Name and size may already be set when a later check fails; the pixels are complete only on
    // success.
    const std::filesystem::path path = PictureFile(picture);
    if (path.empty()) return ::testing::AssertionFailure() << "no file for picture " << picture;
    bmp.name = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives an empty string, which the size check below rejects.
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 bytes are the 14-byte file header and a 40-byte info header, which puts all the fixed
    // offsets read below in range.
    if (d.size() < 54 || d.compare(0, 2, "BM") != 0) return ::testing::AssertionFailure() << bmp.name << ": not a BMP";
    const std::uint32_t offBits = U32(d, 10), headerSize = U32(d, 14);
    const std::int32_t width = std::int32_t(U32(d, 18)), rawHeight = std::int32_t(U32(d, 22));
    const unsigned bits = std::uint8_t(d[28]) | std::uint8_t(d[29]) << 8;
    if (bits != 4 || U32(d, 30) != 0) return ::testing::AssertionFailure() << bmp.name << ": not 4-bit BI_RGB";
    bmp.width = width;
    // A negative height marks rows stored from the top down. The sign is dropped here, but
    // rawHeight keeps it for choosing the row order below.
    bmp.height = rawHeight < 0 ? -rawHeight : rawHeight;
    // Stored rows are padded to whole 4-byte units: 45 pixels take 180 bits, which round up to 6
    // units or 24 bytes.
    const std::size_t stride = (std::size_t(width) * 4 + 31) / 32 * 4;
    // The 64 bytes are 16 palette entries of 4 bytes, so whatever index a 4-bit pixel holds, its
    // lookup stays inside the file.
    if (d.size() < offBits + stride * bmp.height || d.size() < 14 + headerSize + 64)
        return ::testing::AssertionFailure() << bmp.name << ": truncated";
    bmp.pixels.clear();
    for (int y = 0; y < bmp.height; ++y) {
        // With a positive height the bottom row is stored first: for 10 rows, y = 0 reads stored
        // row 9.
        const std::size_t row = offBits + stride * std::size_t(rawHeight < 0 ? y : bmp.height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t byte = std::uint8_t(d[row + x / 2]);
            // Each byte holds two pixels with the left one in the high half: 0x2F gives index 2,
            // then 15.
            const unsigned index = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
            bmp.pixels.push_back(U32(d, 14 + headerSize + 4 * index) & 0xFFFFFF);  // BGRx
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsItsFile(const PictureBits& p, const BmpFile& bmp) {
    // Sizes are compared first because the loop below indexes both pixel arrays by the same k.
    if (p.width != bmp.width || p.height != bmp.height)
        return ::testing::AssertionFailure() << bmp.name << " is " << bmp.width << " x " << bmp.height << ", the data "
                                             << p.width << " x " << p.height;
    for (int k = 0; k < p.width * p.height; ++k)
        if (p.pixels[k] != bmp.pixels[k]) {
            // The hex output gets a stream of its own, so the coordinates in the message stay
            // decimal. The first differing pixel ends the comparison.
            std::ostringstream colours;
            colours << std::hex << bmp.pixels[k] << ", the data " << p.pixels[k];
            return ::testing::AssertionFailure()
                   << bmp.name << ": pixel " << k % p.width << "," << k / p.width << " is " << colours.str();
        }
    return ::testing::AssertionSuccess();
}

std::uint32_t Pixel(const PictureBits& p, int x, int y) { return p.pixels[y * p.width + x]; }

// The region rule, straight from its statement: per row the maximal runs of
// non-background pixels; equal consecutive rows form a band; band by band.
std::vector<RgnRect> RegionRule(const PictureBits& p) {
    // The background is read from the corner pixel, not from p.background;
    // BackgroundCountAndBoxAreTheReferenceFigures checks that the two agree.
    const std::uint32_t bg = Pixel(p, 0, 0);
    std::vector<std::vector<std::array<int, 2>>> rows(p.height);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width;) {
            if (Pixel(p, x, y) == bg) {
                ++x;
                continue;
            }
            int x0 = x;
            while (x < p.width && Pixel(p, x, y) != bg) ++x;
            // A run is stored as its first column and the column after its last: colour in columns
            // 2 to 4 gives {2, 5}.
            rows[y].push_back({x0, x});
        }
    }
    std::vector<RgnRect> rects;
    // y1 moves to the first row whose runs differ. In picture 0, rows 3 and 4 both hold the run
    // {2, 8} and become the one rectangle {2, 3, 8, 5}. Blank rows group in the same way but add
    // no rectangle.
    for (int y = 0; y < p.height;) {
        int y1 = y + 1;
        while (y1 < p.height && rows[y1] == rows[y]) ++y1;
        for (auto [x0, x1] : rows[y]) rects.push_back({x0, y, x1, y1});
        y = y1;
    }
    return rects;
}

// Takes exactly nCount rectangles, so array entries after the count play no part in a comparison.
std::vector<RgnRect> Stored(int picture) {
    const auto& e = kRegions[picture];
    return std::vector<RgnRect>(e.rects, e.rects + e.header.nCount);
}

// Left and top belong to a rectangle, right and bottom do not, so neighbouring bands never claim
// the same pixel.
bool InRegion(int picture, int x, int y) {
    for (const RgnRect& r : Stored(picture))
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return true;
    return false;
}

class EveryPicture : public ::testing::TestWithParam<int> {};

TEST_P(EveryPicture, RegionEntryIsTheBandedRuleOfItsPixels) {
    const int i = GetParam();
    const PictureBits& p = kPictures[i];
    // This must stop the test, since RegionRule reads the pixels at once.
    ASSERT_NE(p.pixels, nullptr);
    const std::vector<RgnRect> expected = RegionRule(p);
    const auto& h = kRegions[i].header;
    // The header is four 4-byte fields and the 16-byte rcBound, 32 bytes in all.
    EXPECT_EQ(h.dwSize, 32u);
    EXPECT_EQ(h.iType, 1u);
    ASSERT_EQ(h.nCount, expected.size());
    // A rectangle is four 4-byte edges, so 4 rectangles make 64 bytes.
    EXPECT_EQ(h.nRgnSize, 16u * h.nCount);
    EXPECT_LE(h.nCount, std::uint32_t(pw::rgn_data::kMaxRects));
    EXPECT_EQ(Stored(i), expected);

    // Starting from the first rectangle needs a non-empty list, so each picture must have a pixel
    // that is not background.
    RgnRect box = expected.front();
    for (const RgnRect& r : expected) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    EXPECT_EQ(h.rcBound, box);
}

TEST_P(EveryPicture, SizeAndPixelsAreThoseOfItsFile) {
    const int i = GetParam();
    BmpFile bmp;
    ASSERT_TRUE(ReadBmp(i, bmp));
    EXPECT_TRUE(IsItsFile(kPictures[i], bmp));
    // What the engine sizes a window by, in twips.
    EXPECT_EQ(pw::mod_RGN_UserFunction::PictureWidth(i), bmp.width * 15);
    // At 96 dpi an inch is 96 pixels or 1440 twips, which makes 15 twips a pixel: a height of 91
    // gives 1365.
    EXPECT_EQ(pw::mod_RGN_UserFunction::PictureHeight(i), bmp.height * 15);
}

// The two tests above still pass when a file and its generated data change together. These fixed
// figures catch such a change if it alters the background, count or box.
TEST_P(EveryPicture, BackgroundCountAndBoxAreTheReferenceFigures) {
    const int i = GetParam();
    const Reference ref = ReferenceOf(i);
    const PictureBits& p = kPictures[i];
    EXPECT_EQ(p.background, ref.background);
    EXPECT_EQ(Pixel(p, 0, 0), p.background);
    EXPECT_EQ(kRegions[i].header.nCount, ref.count);
    EXPECT_EQ(kRegions[i].header.rcBound, ref.box);
}

bool IsStandardColour(std::uint32_t c) {
    static constexpr std::uint32_t kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return std::find(std::begin(kPalette), std::end(kPalette), c) != std::end(kPalette);
}

TEST_P(EveryPicture, PixelsAreStandardPaletteColours) {
    const PictureBits& p = kPictures[GetParam()];
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            ASSERT_TRUE(IsStandardColour(Pixel(p, x, y)))
                << std::hex << Pixel(p, x, y) << " at " << std::dec << x << "," << y;
}

// Range leaves out its end, so the last number tested is kPictureCount - 1.
INSTANTIATE_TEST_SUITE_P(Pictures, EveryPicture, ::testing::Range(0, kPictureCount));

TEST(Pictures, CopiesListedTogetherArePixelIdentical) {
    // Comparing each copy with the first of its group is enough, because equality carries over
    // between the rest.
    const std::vector<std::vector<int>> groups = {{3, 4}, {5, 6, 7}, {8, 9}, {10, 11, 12}, {13, 14, 15, 16}, {17, 18}};
    for (const auto& g : groups) {
        const PictureBits& a = kPictures[g[0]];
        for (std::size_t k = 1; k < g.size(); ++k) {
            const PictureBits& b = kPictures[g[k]];
            // The three-argument std::equal below reads as many pixels from b as a has, so the
            // sizes must match first.
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            EXPECT_TRUE(std::equal(a.pixels, a.pixels + a.width * a.height, b.pixels))
                << g[k] << " differs from " << g[0];
        }
    }
}

TEST(Pictures, LitLightsDifferFromTheirUnlitForm) {
    // Each unlit light is followed by its lit form: 19 and 20, 21 and 22, and so on.
    for (int unlit : {19, 21, 23, 25}) {
        const PictureBits& a = kPictures[unlit];
        const PictureBits& b = kPictures[unlit + 1];
        EXPECT_FALSE(std::equal(a.pixels, a.pixels + a.width * a.height, b.pixels)) << unlit;
    }
}

TEST(Pictures, TellingEntries) {
    EXPECT_EQ(Stored(0), (std::vector<RgnRect>{{4, 1, 6, 2}, {3, 2, 7, 3}, {2, 3, 8, 5}, {1, 5, 9, 7}}));
    // The yellow-backed lights 23 and 24 fit as well, because a region entry holds no colour.
    for (int light = 19; light <= 26; ++light)
        EXPECT_EQ(Stored(light), (std::vector<RgnRect>{{2, 1, 4, 2}, {1, 2, 5, 4}, {2, 4, 4, 5}})) << light;

    const std::vector<RgnRect> tree = Stored(27);
    ASSERT_EQ(tree.size(), 53u);
    EXPECT_EQ(tree.front(), (RgnRect{21, 21, 23, 22}));
    EXPECT_EQ(tree[50], (RgnRect{21, 63, 24, 64}));
    EXPECT_EQ(tree[51], (RgnRect{21, 64, 24, 67}));
    EXPECT_EQ(tree[52], (RgnRect{10, 67, 33, 68}));
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 45; ++x) ASSERT_FALSE(InRegion(27, x, y)) << x << "," << y;

    const std::vector<RgnRect> wreath = Stored(30);
    ASSERT_EQ(wreath.size(), 107u);
    std::vector<int> bandTops;
    std::vector<RgnRect> row34;
    for (const RgnRect& r : wreath) {
        // Rectangles come band by band, so a new top value means a new band.
        if (bandTops.empty() || bandTops.back() != r.top) bandTops.push_back(r.top);
        if (r.top <= 34 && 34 < r.bottom) row34.push_back(r);
    }
    // The box runs from row 14 to row 54, which is 41 rows; 41 different tops mean that each row
    // is a band of its own.
    EXPECT_EQ(bandTops.size(), 41u);
    ASSERT_EQ(row34.size(), 4u);
    // The gap from column 10 to 33 is the opening in the wreath, with two runs on either side.
    const int spans[4][2] = {{2, 8}, {9, 10}, {34, 35}, {36, 41}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(row34[k].left, spans[k][0]);
        EXPECT_EQ(row34[k].right, spans[k][1]);
    }

    EXPECT_EQ(Stored(33), (std::vector<RgnRect>{{1, 1, 120, 90}}));
}

TEST(Pictures, WreathCentreIsOpenAndTheRingIsInside) {
    for (int wreath : {30, 31}) {
        EXPECT_FALSE(InRegion(wreath, 22, 34)) << wreath;
        EXPECT_TRUE(InRegion(wreath, 4, 34)) << wreath;
    }
}

TEST(Pictures, TreeStandsOnItsGroundLine) {
    // The plain tree's bottom row is the grey ground line; the snowy tree has a snow bank instead.
    const PictureBits& t = kPictures[27];
    // The columns are those of the tree's last rectangle, {10, 67, 33, 68}.
    for (int x = 10; x < 33; ++x) EXPECT_EQ(Pixel(t, x, 67), 0x808080u) << x;
    EXPECT_EQ(Pixel(t, 22, 65), 0x800000u);  // the trunk is maroon
}

// Magenta is the background of most pictures but an ordinary colour here, so the region must go by
// the picture's own background.
TEST(Pictures, MagentaLightOnYellowKeepsItsMagentaPixels) {
    const PictureBits& p = kPictures[24];
    int magenta = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (Pixel(p, x, y) == kMagenta) {
                ++magenta;
                EXPECT_TRUE(InRegion(24, x, y)) << x << "," << y;
            }
            if (Pixel(p, x, y) == kYellow) {
                EXPECT_FALSE(InRegion(24, x, y)) << x << "," << y;
            }
        }
    // Without this, the check would pass on a picture that has no magenta at all.
    EXPECT_GT(magenta, 0);
}

TEST(Pictures, ToolboxBorderIsBackgroundAndItsInsideHasNoWhite) {
    const PictureBits& p = kPictures[33];
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const bool border = x == 0 || y == 0 || x == p.width - 1 || y == p.height - 1;
            // Comparing two booleans tests both directions: each border pixel must be white and no
            // inside pixel may be.
            EXPECT_EQ(Pixel(p, x, y) == kWhite, border) << x << "," << y;
        }
}

TEST(Pictures, IconIsA32By32StandardColourPicture) {
    // The size is asserted first because the loop below always reads 32 * 32 pixels.
    ASSERT_EQ(kIcon.width, 32);
    ASSERT_EQ(kIcon.height, 32);
    BmpFile bmp;
    ASSERT_TRUE(ReadBmp(-1, bmp));
    EXPECT_TRUE(IsItsFile(kIcon, bmp));
    EXPECT_EQ(kIcon.background, kIcon.pixels[0]);
    int other = 0;
    for (int k = 0; k < 32 * 32; ++k) {
        ASSERT_TRUE(IsStandardColour(kIcon.pixels[k])) << k;
        other += kIcon.pixels[k] != kIcon.background;
    }
    EXPECT_GT(other, 100);  // a drawing, not a blank square
}

}  // namespace
