#pragma once
// A region: a union of pixel rectangles kept in the canonical y-x banded form
// that GDI uses, so that its rectangle list after any operation is the list the
// platform itself would report:
//   - rectangles are grouped into bands (equal top and bottom), bands sorted top
//     to bottom and never overlapping;
//   - within a band, rectangles are sorted left to right and neither overlap nor
//     touch (touching spans are one span);
//   - two vertically adjacent bands (one's bottom is the other's top) never have
//     identical span lists: such bands are one band;
//   - no empty rectangle is stored.
// Coordinates: a rectangle covers left <= x < right, top <= y < bottom.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace pw {

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};
static_assert(sizeof(Rect) == 4 * sizeof(std::int32_t), "compared as memory: no padding");

// The rectangle both cover; empty ones come out as Rect{}.
inline Rect Intersect(const Rect& a, const Rect& b) {
    const Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                 a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    return r.empty() ? Rect{} : r;
}

// The smallest rectangle holding both; an empty one adds nothing.
inline Rect BoundingUnion(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
            a.bottom > b.bottom ? a.bottom : b.bottom};
}

// What a combination produced, with GDI's numbering (NULLREGION, SIMPLEREGION, COMPLEXREGION).
enum class RegionKind { Error = 0, Null = 1, Simple = 2, Complex = 3 };

class Region {
public:
    Region() = default;
    // The union of any rectangles, in any order, overlapping or not (ExtCreateRegion).
    static Region fromRects(std::span<const Rect> rects);
    static Region fromRect(const Rect& r);

    // OffsetRgn; coordinates saturate at the 32-bit limits, so what is moved past
    // them is cut off there instead of wrapping round to the other side.
    void offset(int dx, int dy);
    RegionKind unite(const Region& other);      // this = this | other (CombineRgn RGN_OR)
    RegionKind intersect(const Region& other);  // this = this & other (CombineRgn RGN_AND)
    RegionKind kind() const;

    bool contains(int x, int y) const;  // PtInRegion
    Rect bounds() const;                // GetRgnBox; {0,0,0,0} when empty
    bool empty() const { return rects_.empty(); }
    const std::vector<Rect>& rects() const { return rects_; }
    void clear() { rects_.clear(); }

    // The same rectangles (so the same pixels: the form is canonical). Compared as
    // memory: a presentation compares the tree's whole shape with the last one.
    friend bool operator==(const Region& a, const Region& b) {
        return a.rects_.size() == b.rects_.size() &&
               (a.rects_.empty() || std::memcmp(a.rects_.data(), b.rects_.data(), a.rects_.size() * sizeof(Rect)) == 0);
    }

private:
    std::vector<Rect> rects_;
};

}  // namespace pw
