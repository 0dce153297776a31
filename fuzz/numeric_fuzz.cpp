// Fuzzes the rule for reading numbers from text against strtod, on the prefix that the
// rule takes (blanks, sign, digits, fraction, exponent).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/Numeric.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The number at the start of text as the rule reads it, without its leading blanks;
// "" when there is none.
std::string NumberPrefix(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    const std::size_t start = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && Digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && Digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return "";
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < t.size() && Digit(t[j])) {
            while (j < t.size() && Digit(t[j])) ++j;
            i = j;
        }
    }
    return std::string(t.substr(start, i - start));
}

bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double v = pw::NumericValue(text);
    const std::int32_t n = pw::NumericInt(text);
    Check(!std::isnan(v));
    Check(n == pw::ToInt32(v));

    const std::string prefix = NumberPrefix(text);
    const double reference = prefix.empty() ? 0.0 : std::strtod(prefix.c_str(), nullptr);
    // Below the smallest normal double the two may part (0 against a subnormal); the
    // whole number the program uses never does.
    if (std::fpclassify(reference) != FP_SUBNORMAL) Check(SameDouble(v, reference));
    Check(n == pw::ToInt32(reference));

    // What follows the number, or blanks before it, change nothing.
    Check(SameDouble(pw::NumericValue(text + "x"), v));
    Check(SameDouble(pw::NumericValue(" \t" + text), v));

    // Rounding: the nearest whole number, halves to the even one.
    if (std::isfinite(v)) {
        const double r = pw::RoundHalfEven(v);
        Check(r == std::floor(r));
        Check(std::fabs(r - v) <= 0.5);
        if (std::fabs(r - v) == 0.5) Check(std::fmod(r, 2.0) == 0.0);
    }
    return 0;
}
