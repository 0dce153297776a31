#pragma once
// A pixel surface of a logical size that may be screen-wide, whose storage covers
// only its content box: every pixel outside the box has the background colour.
// So a cleared screen-wide buffer costs nothing, and drawing a picture into it
// costs in proportion to the picture. Pixels are 0x00RRGGBB.
#include <cstdint>
#include <vector>

#include "runtime/Region.h"

namespace pw {

class Surface {
public:
    Surface() = default;
    Surface(int width, int height, std::uint32_t background);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t background() const { return background_; }

    // Changes the logical size; content outside the new size is dropped.
    void setSize(int width, int height);
    // Clears to the given background colour (Cls): the content box becomes empty.
    void clear(std::uint32_t background);
    void clear() { clear(background_); }

    std::uint32_t pixel(int x, int y) const;  // background outside the content box or the surface
    void setPixel(int x, int y, std::uint32_t rgb);

    // Paints a srcW x srcH block of pixels with its top-left corner at (x, y), only
    // where `clip` (in this surface's coordinates) holds the pixel; nullptr: no clip.
    // Pixels outside the surface, or outside `within` when given, are dropped.
    void paint(const std::uint32_t* src, int srcW, int srcH, int x, int y, const Region* clip,
               const Rect* within = nullptr);
    // Sets the pixels of r to the background colour.
    void clearRect(const Rect& r);
    // Copies rectangle r of src onto the same place of this surface (BitBlt SRCCOPY).
    void copyRect(const Surface& src, const Rect& r);

    // The box outside which every pixel has the background colour (may be empty).
    const Rect& content() const { return box_; }
    // Row y of the content box, content().width() pixels; y must lie in the box.
    const std::uint32_t* contentRow(int y) const;

    // Changes at every change of a pixel, the size or the background, and never comes
    // back to an earlier value: a surface whose version is the one noted earlier is
    // the image it was then (a copy carries the version of what it copies).
    std::uint64_t version() const { return version_; }

    // Same logical size, background and every pixel.
    bool sameImage(const Surface& other) const;
    // The smallest rectangle outside which the two agree pixel for pixel: empty when
    // they are the same image, the whole surface when size or background differ.
    // Costs in proportion to the two content boxes, or to `within` when given: the
    // caller knows they agree outside it.
    Rect differingBox(const Surface& other, const Rect* within = nullptr) const;
    // Becomes src, which differs from this only within `changed` (a differingBox).
    void takeChanges(const Surface& src, const Rect& changed);

private:
    void grow(const Rect& r);  // make the content box cover r (clipped to the surface)
    void changed();

    static inline std::uint64_t changes_ = 0;  // the last version given, over all surfaces
    std::uint64_t version_ = 0;

    int width_ = 0, height_ = 0;
    std::uint32_t background_ = 0;
    Rect box_{};
    std::vector<std::uint32_t> pixels_;  // box_ rows, box_.width() each
};

}  // namespace pw
