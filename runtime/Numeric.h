#pragma once
// Whole-number arithmetic used throughout the program: rounding to the nearest
// whole number with halves to the even neighbour, the integer division a \ b that
// rounds both operands first and truncates the quotient, and the rule for reading
// a number from text. Results that must fit 32 bits are clamped, never wrapped.
#include <cstdint>
#include <string_view>

namespace pw {

namespace numeric_detail {
double RoundHalfEven(double v);
std::int32_t ToInt32(double v);
std::int32_t IntDiv(double a, double b);
// Whole numbers well inside 32 bits, the usual case (twips, pixels, twips per pixel):
// every flake step and every picture drawn converts some, so they take no call.
constexpr double kWhole = 1073741824.0;  // 2^30
constexpr bool Whole(double v) { return v > -kWhole && v < kWhole && double(static_cast<std::int32_t>(v)) == v; }
}  // namespace numeric_detail

// 2.5 -> 2, 3.5 -> 4, -2.5 -> -2
[[gnu::always_inline]] inline double RoundHalfEven(double v) {
    return numeric_detail::Whole(v) ? v : numeric_detail::RoundHalfEven(v);
}
// RoundHalfEven, clamped to int32 (NaN -> 0)
[[gnu::always_inline]] inline std::int32_t ToInt32(double v) {
    return numeric_detail::Whole(v) ? static_cast<std::int32_t>(v) : numeric_detail::ToInt32(v);
}
// a \ b; b rounding to 0 gives 0
[[gnu::always_inline]] inline std::int32_t IntDiv(double a, double b) {
    if (numeric_detail::Whole(a) && numeric_detail::Whole(b) && b != 0)
        return static_cast<std::int32_t>(a) / static_cast<std::int32_t>(b);
    return numeric_detail::IntDiv(a, b);
}
// cos x within an ulp for |x| < 2^20 pi/2 (about 1.6 million), NaN beyond and for NaN or
// an infinity: the program's angles are small, and this way it needs no maths library
// (whose pages each start would map for one function).
double Cosine(double x);
// The number at the start of text: blanks skipped, optional sign, digits, optional
// fraction and exponent; reading stops where the number cannot go on; 0 when none.
double NumericValue(std::string_view text);
std::int32_t NumericInt(std::string_view text);  // NumericValue, rounded half-even, clamped
// a / b rounded down (b > 0): a device pixel left of or above the origin belongs to
// the design pixel it falls in, not the one nearer zero.
constexpr int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// a + b clamped to the 32-bit range: a place moved past the edge of the plane stays at the edge.
constexpr std::int32_t AddClamped(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : std::int32_t(sum);
}

}  // namespace pw
