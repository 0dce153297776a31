#include "runtime/Random.h"

#include <bit>
#include <cstdint>

#include "runtime/Forms.h"

namespace pw {
namespace {

constexpr std::uint64_t kInitialState = 0x50494E4557494B31ull;  // fixed: first starts repeat

// The source of the run under way: each run starts from the fixed state.
struct RandomState {
    std::uint64_t state = kInitialState;
};
std::uint64_t& State() { return Runtime::get().run().get<RandomState>().state; }

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

float Rnd() {
    std::uint64_t& state = State();
    state += 0x9E3779B97F4A7C15ull;
    // 24 random bits give a float in [0, 1) exactly, never rounding up to 1.
    return static_cast<float>(Mix(state) >> 40) * (1.0f / 16777216.0f);
}

void Randomize(double clockSeconds) {
    std::uint64_t& state = State();
    state = Mix(state ^ Mix(std::bit_cast<std::uint64_t>(clockSeconds)));
}

void Randomize() { Randomize(Runtime::get().platform().secondsSinceMidnight()); }

}  // namespace pw
