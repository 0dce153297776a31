/*
 * Keeps an image as one rectangle of stored pixels, box_, lying on a plain background colour.
 * Drawing methods clip to the surface, call grow so that box_ covers what they write, and only
 * then index pixels_, whose row stride is box_.width(); so box_ and pixels_ have to change
 * together. Edits take a fresh version from a counter shared by all surfaces. differingBox and
 * takeChanges work as a pair: the first finds where two surfaces differ, the second copies just
 * that part and adopts the other's version.
 */
#include "runtime/Surface.h"

#include <algorithm>
#include <cstring>

#include "runtime/Numeric.h"

namespace pw {

Surface::Surface(int width, int height, std::uint32_t background)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), background_(background) {
    changed();
}

// Two changes, even on different surfaces, get different numbers. Equal versions therefore come
// from copying, or from default-constructed surfaces not yet changed, which share 0.
void Surface::changed() { version_ = ++changes_; }

void Surface::setSize(int width, int height) {
    // Compares the clamped sizes, so a negative width on a surface already 0 wide is no change and
    // keeps the version.
    if (std::max(width, 0) == width_ && std::max(height, 0) == height_) return;
    changed();
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    const Rect kept = Intersect(box_, {0, 0, width_, height_});
    if (kept == box_) return;
    if (kept.empty()) {
        clear(background_);
        return;
    }
    // Rows move only towards the front, so they can be packed in place.
    const int oldWidth = box_.width();
    const int newWidth = kept.width();
    for (int y = kept.top; y < kept.bottom; ++y) {
        // With a box 10 wide cut to its left 6 columns, row 1 moves from index 10 to index 6 and
        // overlaps itself, hence memmove.
        const std::uint32_t* from = &pixels_[std::size_t(y - box_.top) * oldWidth + (kept.left - box_.left)];
        std::uint32_t* to = &pixels_[std::size_t(y - kept.top) * newWidth];
        std::memmove(to, from, std::size_t(newWidth) * sizeof(std::uint32_t));
    }
    box_ = kept;
    // The tail may go only now, since the loop still read the last rows from it.
    pixels_.resize(std::size_t(newWidth) * kept.height());
}

void Surface::clear(std::uint32_t background) {
    changed();
    background_ = background;
    box_ = {};
    pixels_.clear();  // keeps the capacity for the next composition
}

std::uint32_t Surface::pixel(int x, int y) const {
    if (x < box_.left || x >= box_.right || y < box_.top || y >= box_.bottom) return background_;
    return pixels_[std::size_t(y - box_.top) * box_.width() + (x - box_.left)];
}

void Surface::setPixel(int x, int y, std::uint32_t rgb) {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
    changed();
    // The index below relies on box_ covering the pixel. A distant pixel is costly: content in
    // 0..2 plus pixel (99, 99) makes a box of 100 x 100.
    grow({x, y, x + 1, y + 1});
    pixels_[std::size_t(y - box_.top) * box_.width() + (x - box_.left)] = rgb;
}

void Surface::grow(const Rect& r) {
    const Rect wanted = Intersect(r, {0, 0, width_, height_});
    if (wanted.empty()) return;
    const Rect box = BoundingUnion(box_, wanted);
    if (box == box_) return;
    const Rect old = box_;
    const int oldWidth = old.width();
    const int newWidth = box.width();
    // Comes before the moves because rows may land past the old end. With no old content pixels_
    // is empty, so this fill alone does the whole job.
    pixels_.resize(std::size_t(newWidth) * box.height(), background_);
    if (!old.empty()) {
        // Every old row moves to the same or a later place, so moving them from
        // the last one up never overwrites a row not yet moved.
        const int dx = old.left - box.left, dy = old.top - box.top;
        for (int row = old.height() - 1; row >= 0; --row) {
            // Old content 4 x 2, box one column wider and one row higher: row 1 goes from index 4
            // to 10, then row 0 from 0 to 5. The other order would overwrite row 1.
            std::memmove(&pixels_[std::size_t(row + dy) * newWidth + dx], &pixels_[std::size_t(row) * oldWidth],
                         std::size_t(oldWidth) * sizeof(std::uint32_t));
        }
        // Then everything around the old content becomes background.
        for (int row = 0; row < box.height(); ++row) {
            std::uint32_t* line = &pixels_[std::size_t(row) * newWidth];
            if (row < dy || row >= dy + old.height()) {
                std::fill(line, line + newWidth, background_);
            } else {
                std::fill(line, line + dx, background_);
                std::fill(line + dx + oldWidth, line + newWidth, background_);
            }
        }
    }
    box_ = box;
}

void Surface::paint(const std::uint32_t* src, int srcW, int srcH, int x, int y, const Region* clip,
                    const Rect* within) {
    // Clipping first keeps the source offsets in copy from going negative: a picture at x = -3 is
    // read from its fourth column on.
    Rect picture = Intersect({x, y, AddClamped(x, srcW), AddClamped(y, srcH)}, {0, 0, width_, height_});
    if (within) picture = Intersect(picture, *within);
    if (picture.empty() || src == nullptr) return;
    changed();

    // Call only after grow, as it indexes by the current box_. src must not point into this
    // surface's own pixels_, which grow may reallocate.
    auto copy = [&](const Rect& part) {
        const int stride = box_.width();
        for (int row = part.top; row < part.bottom; ++row) {
            const std::uint32_t* from = src + std::size_t(row - y) * srcW + (part.left - x);
            std::uint32_t* to = &pixels_[std::size_t(row - box_.top) * stride + (part.left - box_.left)];
            std::memcpy(to, from, std::size_t(part.width()) * sizeof(std::uint32_t));
        }
    };
    if (clip == nullptr) {
        grow(picture);
        copy(picture);
        return;
    }

    // Only the clip's bands that meet the picture's rows matter.
    const std::vector<Rect>& rects = clip->rects();
    // Needs the clip's rectangles sorted from top to bottom; the loops below stop at the first one
    // that starts under the picture.
    const auto first =
        std::partition_point(rects.begin(), rects.end(), [&](const Rect& r) { return r.bottom <= picture.top; });
    Rect painted{};
    // Growing once to the union of the visible parts avoids repeated moves, and a small clip does
    // not make the box as large as the picture.
    for (auto it = first; it != rects.end() && it->top < picture.bottom; ++it)
        painted = BoundingUnion(painted, Intersect(*it, picture));
    if (painted.empty()) return;
    grow(painted);
    for (auto it = first; it != rects.end() && it->top < picture.bottom; ++it) {
        const Rect part = Intersect(*it, picture);
        if (!part.empty()) copy(part);
    }
}

void Surface::clearRect(const Rect& r) {
    // Outside box_ the pixels already have the background colour. The box keeps its size even if
    // nothing but background is left in it.
    const Rect cleared = Intersect(r, box_);
    if (cleared.empty()) return;
    changed();
    for (int row = cleared.top; row < cleared.bottom; ++row) {
        std::uint32_t* line = pixels_.data() + std::size_t(row - box_.top) * box_.width();
        std::fill(line + (cleared.left - box_.left), line + (cleared.right - box_.left), background_);
    }
}

void Surface::copyRect(const Surface& src, const Rect& r) {
    if (&src == this) return;
    const Rect target = Intersect(r, {0, 0, width_, height_});
    if (target.empty()) return;
    changed();
    // Where src has content its pixels are copied; elsewhere src is its background,
    // which changes this surface's pixels only where they differ from that colour.
    const Rect fromContent = Intersect(target, src.box_);
    grow(src.background_ != background_ ? target : fromContent);
    // Covers this surface's old content too, which must give way to src's background. With equal
    // backgrounds, own columns 0..4, src columns 2..6 and target 0..10, the box grows to 0..6:
    // columns 0..2 are filled, 2..6 copied.
    const Rect written = Intersect(target, box_);
    if (written.empty()) return;

    const int stride = box_.width();
    for (int row = written.top; row < written.bottom; ++row) {
        std::uint32_t* line = pixels_.data() + std::size_t(row - box_.top) * stride;
        auto at = [&](int x) { return line + (x - box_.left); };
        if (row < fromContent.top || row >= fromContent.bottom) {
            std::fill(at(written.left), at(written.right), src.background_);
            continue;
        }
        std::fill(at(written.left), at(fromContent.left), src.background_);
        std::memcpy(at(fromContent.left), src.contentRow(row) + (fromContent.left - src.box_.left),
                    std::size_t(fromContent.width()) * sizeof(std::uint32_t));
        std::fill(at(fromContent.right), at(written.right), src.background_);
    }
}

// Does not check y. The pointer holds only until pixels_ is next resized or replaced.
const std::uint32_t* Surface::contentRow(int y) const {
    return pixels_.data() + std::size_t(y - box_.top) * box_.width();
}

Rect Surface::differingBox(const Surface& other, const Rect* within) const {
    if (width_ != other.width_ || height_ != other.height_ || background_ != other.background_)
        return {0, 0, width_, height_};
    // Equal boxes mean equal layout, so one index serves both surfaces. The slower path further
    // down does not use within and scans both boxes.
    if (box_ == other.box_) {
        // The usual case (a light changed): whole rows compare at memory speed, and
        // only a differing row is walked in from both ends.
        const Rect part = within ? Intersect(*within, box_) : box_;
        if (part.empty()) return {};
        const int stride = box_.width(), w = part.width();
        int top = -1, bottom = 0, left = w, right = 0;
        for (int row = part.top; row < part.bottom; ++row) {
            const std::size_t at = std::size_t(row - box_.top) * stride + (part.left - box_.left);
            const std::uint32_t* a = &pixels_[at];
            const std::uint32_t* b = &other.pixels_[at];
            if (std::memcmp(a, b, std::size_t(w) * sizeof(std::uint32_t)) == 0) continue;
            if (top < 0) top = row;
            bottom = row + 1;
            // Both walks end because memcmp found a difference in this row. If columns 2 and 5 of
            // 8 differ, l becomes 2 and r becomes 6, one past the last.
            int l = 0, r = w;
            while (a[l] == b[l]) ++l;
            while (a[r - 1] == b[r - 1]) --r;
            left = std::min(left, l), right = std::max(right, r);
        }
        if (top < 0) return {};
        return {part.left + left, top, part.left + right, bottom};
    }
    const Rect all = BoundingUnion(box_, other.box_);
    // Starts inside out, so right stays at or below left unless some pixel differs.
    int left = all.right, top = all.bottom, right = all.left, bottom = all.top;
    for (int y = all.top; y < all.bottom; ++y) {
        for (int x = all.left; x < all.right; ++x) {
            if (pixel(x, y) == other.pixel(x, y)) continue;
            left = std::min(left, x), right = std::max(right, x + 1);
            top = std::min(top, y), bottom = std::max(bottom, y + 1);
        }
    }
    return right > left ? Rect{left, top, right, bottom} : Rect{};
}

// The caller's rectangle must cover every difference: afterwards both carry the same version and
// so count as the same image.
void Surface::takeChanges(const Surface& src, const Rect& changed) {
    if (&src == this) return;
    if (width_ != src.width_ || height_ != src.height_ || background_ != src.background_ || box_ != src.box_) {
        *this = src;
        return;
    }
    const Rect part = Intersect(changed, box_);
    for (int row = part.top; row < part.bottom; ++row) {
        const std::size_t at = std::size_t(row - box_.top) * box_.width() + (part.left - box_.left);
        std::memcpy(&pixels_[at], &src.pixels_[at], std::size_t(part.width()) * sizeof(std::uint32_t));
    }
    version_ = src.version_;
}

bool Surface::sameImage(const Surface& other) const {
    if (width_ != other.width_ || height_ != other.height_ || background_ != other.background_) return false;
    if (box_ == other.box_) return pixels_ == other.pixels_;
    // Different boxes: outside both every pixel is the common background.
    const Rect all = BoundingUnion(box_, other.box_);
    for (int y = all.top; y < all.bottom; ++y) {
        for (int x = all.left; x < all.right; ++x) {
            if (pixel(x, y) != other.pixel(x, y)) return false;
        }
    }
    return true;
}

}  // namespace pw
