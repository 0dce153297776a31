#include "runtime/Numeric.h"

#include <charconv>
#include <cmath>
#include <cstring>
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
        r = (static_cast<std::int64_t>(f) % 2 == 0) ? f : f + 1.0;  // |f| < 2^52 here
    }
    return std::copysign(r, v);  // -0.4 -> -0, as the hardware rounding gives
}

}  // namespace numeric_detail

namespace {

// The minimax polynomials of sin and cos on [-pi/4, pi/4] (fdlibm's coefficients), of
// the argument x + y, y being what x leaves of the reduced angle.
double SinOnQuarter(double x, double y) {
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const double z = x * x, v = z * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double CosOnQuarter(double x, double y) {
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03, C3 = 2.48015872894767294178e-05,
                     C4 = -2.75573143513906633035e-07, C5 = 2.08757232129817482790e-09,
                     C6 = -1.13596475577881948265e-11;
    const double z = x * x;
    const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    const double hz = 0.5 * z, w = 1.0 - hz;
    // 1 - z/2 split so that its rounding error is carried into the small terms.
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

int Exponent(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return static_cast<int>((bits >> 52) & 0x7ff);
}

}  // namespace

double Cosine(double x) {
    // pi/2 in three pieces of 33 bits, each with what it leaves (Cody and Waite): n times
    // a piece is exact for |n| < 2^20, so the reduced angle keeps its bits.
    constexpr double kTwoByPi = 6.36619772367581382433e-01, kQuarterPi = 7.85398163397448278999e-01;
    constexpr double P1 = 1.57079632673412561417e+00, P1t = 6.07710050650619224932e-11;
    constexpr double P2 = 6.07710050630396597660e-11, P2t = 2.02226624879595063154e-21;
    constexpr double P3 = 2.02226624871116645580e-21, P3t = 8.47842766036889956997e-32;
    constexpr double kRange = 1647099.0;  // below 2^20 pi/2
    const double ax = std::fabs(x);
    if (!(ax < kRange)) return std::numeric_limits<double>::quiet_NaN();
    if (ax <= kQuarterPi) return ax < 0x1p-27 ? 1.0 : CosOnQuarter(x, 0.0);

    // x = n pi/2 + (y0 + y1), |y0 + y1| <= pi/4; n to the nearest whole number (adding and
    // taking away 1.5 * 2^52 rounds in the current mode, nearest by default).
    constexpr double kToWhole = 6755399441055744.0;
    const double fn = (x * kTwoByPi + kToWhole) - kToWhole;
    double r = x - fn * P1, w = fn * P1t;
    double y0 = r - w;
    // Where the first piece took most of x's bits, the next pieces bring theirs back.
    if (Exponent(x) - Exponent(y0) > 16) {
        double t = r;
        w = fn * P2;
        r = t - w;
        w = fn * P2t - ((t - r) - w);
        y0 = r - w;
        if (Exponent(x) - Exponent(y0) > 49) {
            t = r;
            w = fn * P3;
            r = t - w;
            w = fn * P3t - ((t - r) - w);
            y0 = r - w;
        }
    }
    const double y1 = (r - y0) - w;
    switch (static_cast<std::int64_t>(fn) & 3) {
        case 0:
            return CosOnQuarter(y0, y1);
        case 1:
            return -SinOnQuarter(y0, y1);
        case 2:
            return -CosOnQuarter(y0, y1);
        default:
            return SinOnQuarter(y0, y1);
    }
}

namespace numeric_detail {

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
