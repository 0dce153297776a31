#include "runtime/Numeric.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace pw {

namespace {

constexpr double kInt32Max = 2147483647.0;
constexpr double kInt32Min = -2147483648.0;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::int32_t ClampToInt32(double r) {
    if (std::isnan(r)) return 0;
    if (r >= kInt32Max) return std::numeric_limits<std::int32_t>::max();
    if (r <= kInt32Min) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

}  // namespace

namespace numeric_detail {

double RoundHalfEven(double v) {
    // Independent of the floating-point rounding mode, unlike nearbyint().
    if (!std::isfinite(v)) return v;
    // From 2^52 on every double is whole.
    if (!(std::fabs(v) < 4503599627370496.0)) return v;
    const double f = std::floor(v);
    const double frac = v - f;  // exact: f and v share the exponent range
    double r;
    if (frac > 0.5) {
        r = f + 1.0;
    } else if (frac < 0.5) {
        r = f;
    } else {
        r = static_cast<std::int64_t>(f) % 2 == 0 ? f : f + 1.0;
    }
    return std::copysign(r, v);  // -0.4 -> -0, as the hardware rounding gives
}

std::int32_t ToInt32(double v) { return ClampToInt32(RoundHalfEven(v)); }

std::int32_t IntDiv(double a, double b) {
    const double ra = RoundHalfEven(a);
    const double rb = RoundHalfEven(b);
    if (std::isnan(ra) || std::isnan(rb) || rb == 0.0) return 0;
    // Exact in 64 bits whenever the operands fit; this covers INT32_MIN \ -1, whose
    // quotient 2^31 is then clamped rather than trapping.
    constexpr double kLimit = 4611686018427387904.0;  // 2^62
    if (std::fabs(ra) < kLimit && std::fabs(rb) < kLimit) {
        const auto q = static_cast<long long>(ra) / static_cast<long long>(rb);
        return ClampToInt32(static_cast<double>(q));
    }
    return ClampToInt32(std::trunc(ra / rb));
}

}  // namespace numeric_detail

double NumericValue(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // Gather the number into a clean, locale-free form for from_chars: "0" + int
    // digits + "." + fraction digits + "e" + exponent.
    std::string clean = "0";
    bool anyDigit = false;
    int firstSignificant = 0;  // decimal exponent of the leading non-zero digit, see below
    bool haveSignificant = false;
    int intDigits = 0;
    while (i < n && IsDigit(text[i])) {
        clean += text[i];
        if (!haveSignificant && text[i] != '0') haveSignificant = true;
        if (haveSignificant) ++intDigits;
        anyDigit = true;
        ++i;
    }
    if (haveSignificant) firstSignificant = intDigits - 1;
    if (i < n && text[i] == '.') {
        ++i;
        clean += '.';
        int position = 0;
        while (i < n && IsDigit(text[i])) {
            clean += text[i];
            --position;
            if (!haveSignificant && text[i] != '0') {
                haveSignificant = true;
                firstSignificant = position;
            }
            anyDigit = true;
            ++i;
        }
    }
    if (!anyDigit) return 0.0;

    // The exponent counts only when at least one digit follows "e", "e+" or "e-".
    long long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            expNegative = text[j] == '-';
            ++j;
        }
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j])) {
                // Saturate: anything this large already over- or underflows a double.
                if (exponent < 1000000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (expNegative) exponent = -exponent;
        }
    }
    if (!haveSignificant) return negative ? -0.0 : 0.0;
    clean += 'e';
    clean += std::to_string(exponent);

    double value = 0.0;
    const auto result = std::from_chars(clean.data(), clean.data() + clean.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched: decide overflow or underflow by magnitude.
        value = (firstSignificant + exponent >= 0) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::int32_t NumericInt(std::string_view text) { return ToInt32(NumericValue(text)); }

}  // namespace pw
