#pragma once
// Where an image may have changed, as a few rectangles rather than one box: two lights
// that blink at the same tick at two ends of the tree are two small patches, not the
// box between them. Two patches become their bounding box when they overlap, or when
// the box is no larger than the two by what sending one more patch costs; so does
// one that would be one too many (merged where that adds the least area). Each pixel
// of an added rectangle stays covered, and a few more may be.
#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/Region.h"

namespace pw {

class DirtyRects {
public:
    static constexpr std::size_t kMax = 8;
    // What one more patch costs a backend (a request, a blit), in pixels it could send
    // instead: an 8 x 8 block (measured on X11 at one device pixel a design pixel).
    static constexpr std::int64_t kPatchCost = 64;
    // Two patches better sent as one.
    static bool Joined(const Rect& a, const Rect& b) {
        const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        return overlap || Area(BoundingUnion(a, b)) <= Area(a) + Area(b) + kPatchCost;
    }

    void add(const Rect& r) {
        if (r.empty()) return;
        Rect grown = r;
        // A merged box may now meet others: merge until it meets none.
        for (std::size_t i = 0; i < count_;) {
            if (Joined(rects_[i], grown)) {
                grown = BoundingUnion(grown, rects_[i]);
                rects_[i] = rects_[--count_];
                i = 0;
            } else {
                ++i;
            }
        }
        if (count_ < kMax) {
            rects_[count_++] = grown;
            return;
        }
        std::size_t best = 0;
        std::int64_t bestGrowth = INT64_MAX;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::int64_t growth = Area(BoundingUnion(rects_[i], grown)) - Area(rects_[i]);
            if (growth < bestGrowth) best = i, bestGrowth = growth;
        }
        const Rect merged = BoundingUnion(rects_[best], grown);
        rects_[best] = rects_[--count_];
        add(merged);
    }
    void clear() { count_ = 0; }
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    const Rect* begin() const { return rects_.data(); }
    const Rect* end() const { return rects_.data() + count_; }
    // The box of them all (empty when none).
    Rect bounds() const {
        Rect b{};
        for (const Rect& r : *this) b = BoundingUnion(b, r);
        return b;
    }

private:
    // In 64 bits: a box of two patches far apart may be wider than an int32 holds.
    static std::int64_t Area(const Rect& r) {
        return (std::int64_t(r.right) - r.left) * (std::int64_t(r.bottom) - r.top);
    }
    std::array<Rect, kMax> rects_{};
    std::size_t count_ = 0;
};

}  // namespace pw
