// What one redraw of the tree costs in regions and pixels: 33 pictures (the tree
// and 32 ornaments over it) built from their rectangle lists, united into the
// canvas region, painted clipped into a screen-wide buffer, and presented.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/Region.h"
#include "runtime/Surface.h"

namespace {

using pw::Rect;
using pw::Region;
using pw::Surface;

constexpr std::uint32_t kMagenta = 0xFF00FF;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // background where the mask is off
    std::vector<Rect> rects;            // the stored list, in banded order
    int x = 0, y = 0;                   // where the scene puts it, in pixels
};

// A picture from a mask; its list comes from one rectangle per run and row.
template <class Mask>
Picture makePicture(int w, int h, Mask inside) {
    Picture p{w, h, std::vector<std::uint32_t>(std::size_t(w) * h, kMagenta), {}, 0, 0};
    std::vector<Rect> runs;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!inside(x, y)) continue;
            p.pixels[std::size_t(y) * w + x] = 0x008000 + std::uint32_t(x * 7 + y);
            if (!runs.empty() && runs.back().top == y && runs.back().right == x)
                ++runs.back().right;
            else
                runs.push_back({x, y, x + 1, y + 1});
        }
    p.rects = Region::fromRects(runs).rects();
    return p;
}

// A fir of 45 x 68: the top 21 rows empty, tiers whose branch tips stand apart
// from the body on some rows, a trunk and a ground line; about 53 rectangles.
Picture tree() {
    return makePicture(45, 68, [](int x, int y) {
        if (y < 21) return false;
        if (y == 67) return x >= 10 && x < 33;
        if (y >= 63) return x >= 21 && x < 24;
        const int tier = (y - 21) / 10, row = (y - 21) % 10;
        const int half = 1 + tier * 3 + row * (tier + 2) / 4;
        const int dist = std::abs(x - 22);
        if (dist > half || x < 1 || x >= 44) return false;
        // On two rows of each tier the outermost tips stand apart.
        return !((row == 4 || row == 8) && dist == half - 2);
    });
}

// An ornament of 3..17 rectangles: a ball (round) or a star-like diamond.
Picture ornament(int i) {
    const int size = 5 + (i * 7) % 13;  // 5..17 pixels across
    if (i % 2 == 0) {
        const double r = size / 2.0;
        return makePicture(size + 2, size + 2, [r](int x, int y) {
            const double dx = x - 1 - r + 0.5, dy = y - 1 - r + 0.5;
            return dx * dx + dy * dy <= r * r;
        });
    }
    const int c = size / 2 + 1;
    return makePicture(size + 2, size + 2, [c, size](int x, int y) {
        return std::abs(x - c) + std::abs(y - c) <= size / 2 && x > 0 && y > 0;
    });
}

struct Scene {
    std::vector<Picture> pictures;
    Scene() {
        pictures.push_back(tree());
        pictures.back().x = 1800;
        pictures.back().y = 1000;
        for (int i = 0; i < 32; ++i) {
            Picture p = ornament(i);
            // Spread over the tree's body, some overlapping each other.
            p.x = 1800 + 4 + (i * 11) % 34;
            p.y = 1000 + 22 + (i * 17) % 40;
            pictures.push_back(std::move(p));
        }
    }
};

const Scene& scene() {
    static const Scene s;
    return s;
}

void reportRects(benchmark::State& state) {
    std::size_t total = 0;
    for (const Picture& p : scene().pictures) total += p.rects.size();
    state.counters["tree_rects"] = double(scene().pictures.front().rects.size());
    state.counters["all_rects"] = double(total);
}

// The union alone: 33 placed regions into the accumulator.
void BM_UniteIntoAccumulator(benchmark::State& state) {
    std::vector<Region> placed;
    for (const Picture& p : scene().pictures) {
        placed.push_back(Region::fromRects(p.rects));
        placed.back().offset(p.x, p.y);
    }
    Region acc;
    for (auto _ : state) {
        acc.clear();
        for (const Region& r : placed) acc.unite(r);
        benchmark::DoNotOptimize(acc.rects().data());
    }
    state.counters["result_rects"] = double(acc.rects().size());
    reportRects(state);
}
BENCHMARK(BM_UniteIntoAccumulator);

// A whole composition as the canvas does it: per picture its shape and its clip
// built from the list and placed, the shape united, the picture painted clipped;
// then the bounding box copied to the window's cleared image.
void BM_ComposeAndPresent(benchmark::State& state) {
    Surface buffer(3840, 2160, 0x000000);
    Surface window(3840, 2160, 0xC0C0C0);
    Region acc;
    for (auto _ : state) {
        acc.clear();
        buffer.clear();
        for (const Picture& p : scene().pictures) {
            Region shape = Region::fromRects(p.rects);
            shape.offset(p.x, p.y);
            acc.unite(shape);
            Region clip = Region::fromRects(p.rects);
            clip.offset(p.x, p.y);
            buffer.paint(p.pixels.data(), p.width, p.height, p.x, p.y, &clip);
        }
        window.clear();
        window.copyRect(buffer, acc.bounds());
        benchmark::DoNotOptimize(window.content());
    }
    reportRects(state);
}
BENCHMARK(BM_ComposeAndPresent);

// The check whether a new image differs from the one presented last.
void BM_SameImage(benchmark::State& state) {
    auto compose = [] {
        Surface s(3840, 2160, 0x000000);
        for (const Picture& p : scene().pictures) {
            Region clip = Region::fromRects(p.rects);
            clip.offset(p.x, p.y);
            s.paint(p.pixels.data(), p.width, p.height, p.x, p.y, &clip);
        }
        return s;
    };
    const Surface a = compose(), b = compose();
    for (auto _ : state) benchmark::DoNotOptimize(a.sameImage(b));
}
BENCHMARK(BM_SameImage);

// A press on the tree: up to 32 ornaments hit-tested, each region built anew.
void BM_HitTest32(benchmark::State& state) {
    const auto& pictures = scene().pictures;
    int hits = 0;
    for (auto _ : state) {
        for (std::size_t i = pictures.size() - 1; i > 0; --i) {
            Region r = Region::fromRects(pictures[i].rects);
            r.offset(pictures[i].x, pictures[i].y);
            hits += r.contains(1830, 1050);
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_HitTest32);

}  // namespace
BENCHMARK_MAIN();
