#include "runtime/Region.h"

#include <algorithm>
#include <utility>

#include "runtime/Numeric.h"

namespace pw {

namespace {

using RectIt = std::vector<Rect>::const_iterator;

// One past the last rectangle of the band that starts at `band`.
RectIt bandEnd(RectIt band, RectIt end) {
    const std::int32_t top = band->top;
    while (band != end && band->top == top) ++band;
    return band;
}

// Appends the spans [first, last) of one band as a band from top to bottom.
void appendBand(std::vector<Rect>& out, RectIt first, RectIt last, std::int32_t top, std::int32_t bottom) {
    for (; first != last; ++first) out.push_back({first->left, top, first->right, bottom});
}

// Adds a span to the band being built at the end of `out`, merging it with the
// last span when they overlap or touch. Spans arrive sorted by left edge.
void pushSpan(std::vector<Rect>& out, std::size_t bandStart, std::int32_t left, std::int32_t right, std::int32_t top,
              std::int32_t bottom) {
    if (out.size() > bandStart && out.back().right >= left) {
        out.back().right = std::max(out.back().right, right);
    } else {
        out.push_back({left, top, right, bottom});
    }
}

// The per-band callbacks of the band walker: each gets the spans of both regions
// over the rows top..bottom, where both have a band, and appends the result band.
void unionBand(std::vector<Rect>& out, RectIt a, RectIt aEnd, RectIt b, RectIt bEnd, std::int32_t top,
               std::int32_t bottom) {
    const std::size_t start = out.size();
    while (a != aEnd || b != bEnd) {
        RectIt& next = (b == bEnd || (a != aEnd && a->left <= b->left)) ? a : b;
        pushSpan(out, start, next->left, next->right, top, bottom);
        ++next;
    }
}

void intersectBand(std::vector<Rect>& out, RectIt a, RectIt aEnd, RectIt b, RectIt bEnd, std::int32_t top,
                   std::int32_t bottom) {
    while (a != aEnd && b != bEnd) {
        const std::int32_t left = std::max(a->left, b->left);
        const std::int32_t right = std::min(a->right, b->right);
        if (left < right) out.push_back({left, top, right, bottom});
        // Drop whichever span ends first; the other may still meet the next one.
        if (a->right == right) ++a;
        if (b->right == right) ++b;
    }
}

// True when the band [cur, end) lies directly below the band [prev, cur) with
// the same spans, so that the two are one band in canonical form.
bool mergeable(std::span<const Rect> rects, std::size_t prev, std::size_t cur, std::size_t end) {
    if (prev == cur || cur - prev != end - cur || rects[prev].bottom != rects[cur].top) return false;
    for (std::size_t i = 0; i < end - cur; ++i) {
        if (rects[prev + i].left != rects[cur + i].left || rects[prev + i].right != rects[cur + i].right) return false;
    }
    return true;
}

// Merges the band just appended at `cur` into the band at `prev` where allowed.
// Returns where the last band of `out` now starts.
std::size_t coalesce(std::vector<Rect>& out, std::size_t prev, std::size_t cur) {
    if (out.size() == cur) return prev;  // the new band came out empty
    if (!mergeable(out, prev, cur, out.size())) return cur;
    const std::int32_t bottom = out[cur].bottom;
    for (std::size_t i = prev; i < cur; ++i) out[i].bottom = bottom;
    out.resize(cur);
    return prev;
}

using BandFn = void (*)(std::vector<Rect>&, RectIt, RectIt, RectIt, RectIt, std::int32_t, std::int32_t);

// The band walker: splits the rows of both regions at every band edge of either,
// hands each stretch of rows where both have spans to `overlap`, copies the
// stretches where only one has spans when `keepAlone` is set, and coalesces
// each new band with the one above it. `out` must not alias `a` or `b`.
template <BandFn overlap>
void walkBands(std::vector<Rect>& out, const std::vector<Rect>& a, const std::vector<Rect>& b, bool keepAlone) {
    out.clear();
    out.reserve(a.size() + b.size());
    std::size_t prevBand = 0;
    auto emit = [&](auto&& produce) {
        const std::size_t cur = out.size();
        produce();
        prevBand = coalesce(out, prevBand, cur);
    };
    // Whole bands that need no splitting are canonical as they stand; only the
    // first of them may merge with what is there.
    auto copyBands = [&](RectIt first, RectIt last) {
        if (first == last) return;
        const RectIt firstEnd = bandEnd(first, last);
        emit([&] { out.insert(out.end(), first, firstEnd); });
        if (firstEnd == last) return;
        out.insert(out.end(), firstEnd, last);
        prevBand = out.size();
        while (prevBand > 0 && out[prevBand - 1].top == out.back().top) --prevBand;
    };

    RectIt r1 = a.begin(), r2 = b.begin();
    const RectIt end1 = a.end(), end2 = b.end();
    if (keepAlone && r1 != end1 && r2 != end2) {
        // The bands of either that end above the other's first row.
        const bool firstIsUpper = r1->top < r2->top;
        RectIt& upper = firstIsUpper ? r1 : r2;
        const RectIt upperEnd = firstIsUpper ? end1 : end2;
        const std::int32_t limit = firstIsUpper ? r2->top : r1->top;
        const RectIt from = upper;
        while (upper != upperEnd && upper->bottom <= limit) ++upper;
        copyBands(from, upper);
    }
    if (r1 == end1 || r2 == end2) {
        if (keepAlone) copyBands(r1 != end1 ? r1 : r2, r1 != end1 ? end1 : end2);
        return;
    }

    // Rows above ybot are done: bands of r1/r2 may have been consumed partly.
    std::int32_t ybot = std::min(r1->top, r2->top);
    RectIt band1End = bandEnd(r1, end1), band2End = bandEnd(r2, end2);
    while (r1 != end1 && r2 != end2) {
        std::int32_t ytop;
        if (r1->top < r2->top) {
            const std::int32_t top = std::max(r1->top, ybot);
            const std::int32_t bot = std::min(r1->bottom, r2->top);
            if (keepAlone && top < bot) emit([&] { appendBand(out, r1, band1End, top, bot); });
            ytop = r2->top;
        } else if (r2->top < r1->top) {
            const std::int32_t top = std::max(r2->top, ybot);
            const std::int32_t bot = std::min(r2->bottom, r1->top);
            if (keepAlone && top < bot) emit([&] { appendBand(out, r2, band2End, top, bot); });
            ytop = r1->top;
        } else {
            ytop = r1->top;
        }

        ybot = std::min(r1->bottom, r2->bottom);
        if (ybot > ytop) emit([&] { overlap(out, r1, band1End, r2, band2End, ytop, ybot); });

        if (r1->bottom == ybot && (r1 = band1End) != end1) band1End = bandEnd(r1, end1);
        if (r2->bottom == ybot && (r2 = band2End) != end2) band2End = bandEnd(r2, end2);
    }

    if (!keepAlone) return;
    // What is left of one region lies wholly below the other.
    RectIt rest = r1 != end1 ? r1 : r2;
    const RectIt restEnd = r1 != end1 ? end1 : end2;
    if (rest == restEnd) return;
    const RectIt firstEnd = r1 != end1 ? band1End : band2End;
    emit([&] { appendBand(out, rest, firstEnd, std::max(rest->top, ybot), rest->bottom); });
    out.insert(out.end(), firstEnd, restEnd);
}

// Results are built here and swapped in, so that a region combined again and
// again (a canvas's accumulator) settles on two buffers and stops allocating.
std::vector<Rect>& scratch() {
    thread_local std::vector<Rect> buffer;
    return buffer;
}

// True when `rects` already is a canonical banded list (the stored tables are).
bool isCanonical(std::span<const Rect> rects) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t prevBand = kNone, band = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        if (r.empty()) return false;
        if (i == 0) continue;
        if (r.top == rects[band].top) {
            if (r.bottom != rects[band].bottom || r.left <= rects[i - 1].right) return false;
            continue;
        }
        if (r.top < rects[band].bottom) return false;
        if (prevBand != kNone && mergeable(rects, prevBand, band, i)) return false;
        prevBand = band;
        band = i;
    }
    return prevBand == kNone || !mergeable(rects, prevBand, band, rects.size());
}

}  // namespace

Region Region::fromRect(const Rect& r) {
    Region region;
    if (!r.empty()) region.rects_.push_back(r);
    return region;
}

Region Region::fromRects(std::span<const Rect> rects) {
    Region region;
    if (isCanonical(rects)) {
        region.rects_.assign(rects.begin(), rects.end());
        return region;
    }
    // Any other list: sweep the rows, cutting at every top and bottom edge; each
    // stretch between two edges is covered by the same rectangles throughout.
    std::vector<std::int32_t> edges;
    std::vector<Rect> input;
    edges.reserve(rects.size() * 2);
    input.reserve(rects.size());
    for (const Rect& r : rects) {
        if (r.empty()) continue;
        input.push_back(r);
        edges.push_back(r.top);
        edges.push_back(r.bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::sort(input.begin(), input.end(), [](const Rect& a, const Rect& b) { return a.left < b.left; });

    std::vector<Rect>& out = region.rects_;
    out.reserve(input.size());
    std::size_t prevBand = 0;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const std::int32_t top = edges[e], bottom = edges[e + 1];
        const std::size_t cur = out.size();
        for (const Rect& r : input) {
            if (r.top <= top && top < r.bottom) pushSpan(out, cur, r.left, r.right, top, bottom);
        }
        prevBand = coalesce(out, prevBand, cur);
    }
    return region;
}

void Region::offset(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    bool clamped = false;
    auto move = [&clamped](std::int32_t& v, int d) {
        const std::int32_t moved = AddClamped(v, d);
        clamped |= std::int64_t(moved) != std::int64_t(v) + d;
        v = moved;
    };
    for (Rect& r : rects_) {
        move(r.left, dx);
        move(r.right, dx);
        move(r.top, dy);
        move(r.bottom, dy);
    }
    // Edges held at the limits of the plane may have emptied rectangles or made
    // neighbouring bands alike: what is left is made canonical again.
    if (clamped) *this = fromRects(std::vector<Rect>(rects_));
}

RegionKind Region::unite(const Region& other) {
    if (other.rects_.empty() || this == &other) return kind();
    if (rects_.empty()) {
        rects_ = other.rects_;
        return kind();
    }
    std::vector<Rect>& out = scratch();
    walkBands<unionBand>(out, rects_, other.rects_, true);
    std::swap(rects_, out);
    return kind();
}

RegionKind Region::intersect(const Region& other) {
    if (this == &other) return kind();
    const Rect a = bounds(), b = other.bounds();
    if (rects_.empty() || other.rects_.empty() || a.right <= b.left || b.right <= a.left || a.bottom <= b.top ||
        b.bottom <= a.top) {
        rects_.clear();
        return RegionKind::Null;
    }
    std::vector<Rect>& out = scratch();
    walkBands<intersectBand>(out, rects_, other.rects_, false);
    std::swap(rects_, out);
    return kind();
}

RegionKind Region::kind() const {
    return rects_.empty() ? RegionKind::Null : rects_.size() == 1 ? RegionKind::Simple : RegionKind::Complex;
}

bool Region::contains(int x, int y) const {
    // Bottoms rise band by band, so the first rectangle ending below y starts
    // the only band that can hold row y.
    const auto band = std::partition_point(rects_.begin(), rects_.end(), [y](const Rect& r) { return r.bottom <= y; });
    if (band == rects_.end() || band->top > y) return false;
    const std::int32_t top = band->top;
    const auto last = std::partition_point(band, rects_.end(), [top](const Rect& r) { return r.top == top; });
    const auto span = std::partition_point(band, last, [x](const Rect& r) { return r.right <= x; });
    return span != last && span->left <= x;
}

Rect Region::bounds() const {
    if (rects_.empty()) return {};
    Rect box{rects_.front().left, rects_.front().top, rects_.front().right, rects_.back().bottom};
    for (const Rect& r : rects_) {
        box.left = std::min(box.left, r.left);
        box.right = std::max(box.right, r.right);
    }
    return box;
}

}  // namespace pw
