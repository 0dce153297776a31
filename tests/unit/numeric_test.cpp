/*
 * Checks the number rules used at run time: rounding halves to even, conversion, addition and
 * division that stop at the 32-bit limits, reading a number from the start of a text, and a
 * cosine. Most tests walk a table of inputs and exact results chosen at the borders, where a
 * simpler method would give a different answer. Several rules build on each other, since division
 * and text conversion round their values the way the rounding tests lay down. The cosine is also
 * swept against the C library's, with wider input ranges where that library is glibc.
 */
#include "runtime/Numeric.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
// Infinity serves as an input, as an expected result, and as the direction for stepping upward
// with nextafter.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    // 0.49999999999999994 is the largest double below one half; adding 0.5 and taking the floor
    // would give 1, because the sum itself rounds up. 4503599627370495.5 lies just under 2^52,
    // above which doubles have no halves left. The comparison treats -0.0 and 0.0 as equal, so the
    // sign of a zero result is not tested.
    const struct {
        double in;
        double out;
    } cases[] = {
        {0.5, 0.0},
        {1.5, 2.0},
        {2.5, 2.0},
        {3.5, 4.0},
        {12.5, 12.0},
        {13.5, 14.0},
        {-0.5, -0.0},
        {-1.5, -2.0},
        {-2.5, -2.0},
        {-3.5, -4.0},
        {2.4999, 2.0},
        {2.5001, 3.0},
        {-2.5001, -3.0},
        {-2.4999, -2.0},
        {0.0, 0.0},
        {7.0, 7.0},
        {-7.0, -7.0},
        {22.5, 22.0},
        {1e300, 1e300},
        {4503599627370495.5, 4503599627370496.0},
        {0.49999999999999994, 0.0},
        // On either side of 2^30, where the whole numbers take a shorter way.
        {1073741823.0, 1073741823.0},
        {1073741824.0, 1073741824.0},
        {1073741824.5, 1073741824.0},
        {1073741825.5, 1073741826.0},
        {-1073741823.5, -1073741824.0},
        {-1073741824.5, -1073741824.0},
        {-1073741825.0, -1073741825.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pw::RoundHalfEven(c.in), c.out) << "in " << c.in;
    }
    EXPECT_EQ(pw::RoundHalfEven(kInf), kInf);
    EXPECT_EQ(pw::RoundHalfEven(-kInf), -kInf);
    // NaN is not equal even to itself, so it cannot be a row in the table.
    EXPECT_TRUE(std::isnan(pw::RoundHalfEven(kNaN)));
}

TEST(ToInt32, RoundsAndClampsWithoutWrapping) {
    // Rounding comes before the range check: 2147483646.5 goes to the even 2147483646 and fits,
    // while 2147483647.5 goes to 2^31 and clamps. NaN has no nearest end and gives 0. A plain cast
    // would be undefined for the values out of range.
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {
        {12.5, 12},
        {13.5, 14},
        {-2.5, -2},
        {-20.0, -20},
        {1073741823.0, 1073741823},
        {1073741824.0, 1073741824},
        {1073741824.5, 1073741824},
        {-1073741824.0, -1073741824},
        {-1073741824.5, -1073741824},
        {-1073741825.5, -1073741826},
        {2147483646.5, 2147483646},
        {2147483647.0, kMax},
        {2147483647.5, kMax},  // rounds to 2^31, just out of range
        {2147483648.0, kMax},
        {1e20, kMax},
        {-2147483648.0, kMin},
        {-2147483648.5, kMin},  // rounds to the even -2^31
        {-2147483649.0, kMin},
        {-1e20, kMin},
        {kInf, kMax},
        {-kInf, kMin},
        {kNaN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pw::ToInt32(c.in), c.out) << "in " << c.in;
    }
}

TEST(AddClamped, SumsThatLeaveThe32BitRangeStopAtItsEnds) {
    // Both operand orders are tried at each end. The largest plus the smallest value gives -1,
    // which fits, so mixed signs must not clamp.
    const struct {
        std::int32_t a, b, sum;
    } cases[] = {
        {5, -7, -2},        {kMax, 1, kMax},    {kMax - 1, 1, kMax},  {1, kMax, kMax},
        {kMin, -1, kMin},   {-1, kMin, kMin},   {kMin + 1, -1, kMin}, {kMax, kMin, -1},
        {kMax, kMax, kMax}, {kMin, kMin, kMin}, {kMin, kMax, -1},     {0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pw::AddClamped(c.a, c.b), c.sum) << c.a << " + " << c.b;
    }
}

TEST(IntDiv, RoundsOperandsThenTruncatesTowardZero) {
    // Rounding the operands first changes results: 450 by 14.5 becomes 450 by 14 and gives 32,
    // where the unrounded quotient would truncate to 31. The operands are not clamped before
    // dividing: 1e12 by 1e6 gives 1000000, while a dividend cut to 2147483647 would give 2147. A
    // divisor that rounds to 0 gives 0.
    const struct {
        double a;
        double b;
        std::int32_t out;
    } cases[] = {
        {14, 15, 0},
        {-20, 15, -1},
        {22.5, 15, 1},  // 22.5 rounds to 22
        {2.5, 1, 2},
        {3.5, 1, 4},
        {-2.5, 1, -2},
        {30, 15, 2},
        {-30, 15, -2},
        {29, -15, -1},
        {-29, -15, 1},
        {450, 14.5, 32},  // 14.5 rounds to 14
        {450, 15.5, 28},  // 15.5 rounds to 16
        {7, 0, 0},
        {7, 0.4, 0},  // divisor rounds to 0
        {7, -0.5, 0},
        {kMin, -1, kMax},  // 2^31 does not fit: clamped, not a trap
        {kMin, 1, kMin},
        {kMax, -1, -kMax},
        {1e13, 1000, kMax},
        {1e12, 1e6, 1000000},
        {-1e12, 1e6, -1000000},
        {kInf, 15, kMax},
        {-kInf, 15, kMin},
        {15, kInf, 0},
        {kInf, kInf, 0},
        {kNaN, 15, 0},
        {15, kNaN, 0},
        {1073741823, 15, 71582788},
        {1073741824, 15, 71582788},
        {1073741824, 2, 536870912},
        {-1073741824, 2, -536870912},
        {-1073741825, 1073741824, -1},
        {15, 1073741824, 0},
        {1073741824.5, 1073741824, 1},
        {0, -1073741824, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pw::IntDiv(c.a, c.b), c.out) << c.a << " \\ " << c.b;
    }
}

TEST(NumericRule, ReadsTheNumberAtTheStartOfTheText) {
    // The longest valid number at the start counts and the rest is ignored. In "  -12.75e1z" the
    // blanks are skipped and the z ends the number, leaving -127.5, which rounds to the even -128.
    // An exponent mark without digits is dropped, so "7e+" is 7. Spaces and tabs may lead, but a
    // newline may not, so "\n5" is 0.
    const struct {
        const char* text;
        double value;
        std::int32_t rounded;
    } cases[] = {
        {"12.5", 12.5, 12},
        {"13.5", 13.5, 14},
        {" 7e2x", 700, 700},
        {"-2.5", -2.5, -2},
        {"abc", 0, 0},
        {"", 0, 0},
        {"  -12.75e1z", -127.5, -128},
        {"\t\t42", 42, 42},
        {"0x1A", 0, 0},
        {"+5", 5, 5},
        {"1224x", 1224, 1224},
        {"24.5", 24.5, 24},
        {"11985", 11985, 11985},
        {"-20", -20, -20},
        {"7e", 7, 7},
        {"7e+", 7, 7},
        {"7E-", 7, 7},
        {"7ex", 7, 7},
        {"7E2", 700, 700},
        {"7e+2", 700, 700},
        {"7e-1", 0.7, 1},
        {"5.e1", 50, 50},
        {".5", 0.5, 0},
        {"-.5", -0.5, 0},
        {".", 0, 0},
        {"-", 0, 0},
        {"+", 0, 0},
        {"-.", 0, 0},
        {".e5", 0, 0},
        {"e5", 0, 0},
        {"--5", 0, 0},
        {"- 5", 0, 0},
        {"1.2.3", 1.2, 1},
        {"12 34", 12, 12},
        {"00012", 12, 12},
        {"0.000e99999", 0, 0},
        {"1e-400", 0, 0},
        {"-1e-400", 0, 0},
        {"0.0000000000000000000000000000000000001e-300", 0, 0},
        {"\n5", 0, 0},
    };
    for (const auto& c : cases) {
        // This comparison allows a few units in the last place, while the integer below has to
        // match exactly.
        EXPECT_DOUBLE_EQ(pw::NumericValue(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(pw::NumericInt(c.text), c.rounded) << '"' << c.text << '"';
    }
}

TEST(NumericRule, OutOfRangeNumbersClampToInt32) {
    // A value too large for a double becomes an infinity, which then clamps. In "0.001e400" the
    // leading zeros lower the magnitude to 1e397, still too large. The very long exponents would
    // overflow an ordinary integer counter, and must still end at infinity instead of wrapping to
    // something small.
    const struct {
        const char* text;
        double value;
        std::int32_t rounded;
    } cases[] = {
        {"1e400", kInf, kMax},
        {"-1e400", -kInf, kMin},
        {"1e99999999999999999999", kInf, kMax},
        {"-1e99999999999999999999", -kInf, kMin},
        {"0.001e400", kInf, kMax},
        {"2147483647.5", 2147483647.5, kMax},
        {"2147483647", 2147483647, kMax},
        {"2147483646.5", 2147483646.5, 2147483646},
        {"-2147483648.5", -2147483648.5, kMin},
        {"-2147483649", -2147483649.0, kMin},
        {"99999999999999999999999", 1e23, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pw::NumericValue(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(pw::NumericInt(c.text), c.rounded) << '"' << c.text << '"';
    }
}

TEST(NumericRule, StopsAtTheEndOfTheViewNotAtANul) {
    // The view is the whole text: digits beyond it must not be read.
    const std::string text = "12345";
    // The digits 4 and 5 follow directly in memory, so a parser that looked for a terminator would
    // return 12345.
    EXPECT_EQ(pw::NumericInt(std::string_view(text).substr(0, 3)), 123);
    // The explicit length of 3 keeps the NUL and the 9 in the string. The NUL ends the number like
    // any other foreign character, so the result is 7, not 79.
    const std::string withNul(
        "7\0"
        "9",
        3);
    EXPECT_EQ(pw::NumericInt(withNul), 7);
    // A long run of digits is read exactly, not cut at some buffer size.
    EXPECT_EQ(pw::NumericInt(std::string(300, '0') + "42"), 42);
    // A 1 followed by 400 zeros is 1e400 spelled out, so overflow has to be found from the digits
    // alone, without an exponent.
    EXPECT_EQ(pw::NumericValue("1" + std::string(400, '0')), kInf);
}

TEST(NumericRule, DoesNotDependOnTheLocale) {
    // A lambda, so that the same checks can run before and after the locale changes.
    const auto check = [] {
        // A comma never acts as the decimal point, and the point always does.
        EXPECT_DOUBLE_EQ(pw::NumericValue("12,5"), 12.0);
        EXPECT_DOUBLE_EQ(pw::NumericValue("12.25"), 12.25);
        EXPECT_EQ(pw::NumericInt("-12.75e1"), -128);
    };
    check();
    // Where a comma-decimal locale is installed, reading must not change under it.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Systems spell these names differently, so the first one installed is used. Where none is,
    // the check made above stands alone.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            check();
            break;
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

#ifdef __GLIBC__
constexpr bool kGlibc = true;
#else
constexpr bool kGlibc = false;
#endif

// Ulps between a result and the C library's, at the C library's value.
double UlpsFrom(double got, double want) {
    // The unit is the gap from |want| to the next double above it. That gap is positive even when
    // want is 0, so the division has no zero divisor.
    const double a = std::fabs(want);
    return std::fabs(got - want) / (std::nextafter(a, kInf) - a);
}

TEST(Cosine, ExactWhereTheValueIsAndNaNOutsideItsRange) {
    // Near zero the cosine is about 1 - x*x/2. For 2^-28 that is 1 - 2^-57, closer to 1 than to
    // the next double below, so 1.0 is the exact rounded answer. The rounding error in kPi
    // disappears in the same way.
    const struct {
        double in;
        double out;
    } cases[] = {
        {0.0, 1.0},       {-0.0, 1.0}, {1e-300, 1.0}, {-0x1p-28, 1.0},
        {0x1p-1074, 1.0}, {kPi, -1.0}, {-kPi, -1.0},  {2 * kPi, 1.0},
    };
    for (const auto& c : cases) EXPECT_EQ(pw::Cosine(c.in), c.out) << c.in;
    // 1647099 is already out of range, while the sweep below still expects a proper value at
    // 1647098.999, so the two tests fix the limit from both sides.
    for (const double in : {1647099.0, -1647099.0, 1e300, kInf, -kInf, kNaN})
        EXPECT_TRUE(std::isnan(pw::Cosine(in))) << in;
}

TEST(Cosine, WithinAnUlpOfTheCLibrarysInEveryQuadrant) {
    // The flakes' angles are floats from 1 to about 60: a float in 97 over that range,
    // and near each multiple of pi/2 (where the reduction cancels most bits) every
    // float, and the doubles nearest them; then doubles across the whole range.
    double worst = 0;
    long differing = 0, compared = 0;
    const auto compare = [&](double x) {
        const double got = pw::Cosine(x), want = std::cos(x);
        const double ulps = UlpsFrom(got, want);
        // A NaN from either side makes this comparison false, so it counts as a failure and does
        // not slip through.
        bool close = ulps <= 1.0;
#ifndef __GLIBC__
        // Other C libraries (MinGW's) are some ulps off themselves right next to the zeros
        // of cos: there the two agree to 2^-60.
        close = close || (std::fabs(want) < 1e-3 && std::fabs(got - want) <= 0x1p-60);
#endif
        // A point accepted by the wider tolerance near a zero may be many ulps off, so it counts
        // as at most one here. Points that are not close are reported on their own below.
        if (close) worst = std::max(worst, std::min(ulps, 1.0));
        differing += got != want;
        ++compared;
        if (!close) ADD_FAILURE() << "cos(" << x << ") = " << got << ", the C library's " << want;
    };
    // Copying the bytes is the defined way to view an integer as a float. For positive floats,
    // consecutive bit patterns are consecutive values, which lets the loop below step through them
    // by integer.
    const auto floatOf = [](std::uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    for (std::uint32_t bits = 0x3a800000; bits < 0x42800000; bits += 97) compare(floatOf(bits));  // 2^-10 to 64
    for (int k = 1; k <= 40; ++k) {
        float f = static_cast<float>(k * kPi / 2);
        // Steps back 2000 floats so that the 4000 that follow lie on both sides of the multiple.
        // The largest, 40 times pi/2, is about 62.8.
        for (int i = 0; i < 2000; ++i) f = std::nextafter(f, 0.0f);
        for (int i = 0; i < 4000; ++i, f = std::nextafter(f, 1000.0f)) compare(f);
    }
    // The doubles nearest n pi/2, where cos x is about as small as x's last bit: all three
    // pieces of pi/2 count there (against glibc, whose cos is right there too).
    for (int n = 1; n <= (kGlibc ? 4000 : 0); ++n) {
        // The product is formed in long double and rounded to double once at the end; a product in
        // double would start from an already rounded pi/2 and could miss the nearest double.
        const double x = static_cast<double>(n * 1.57079632679489661923132169163975144L);
        compare(x);
        compare(-x);
        compare(std::nextafter(x, 0.0));
    }
    // The ends of the accepted range, then pi/4 and its upper neighbour, where the nearest
    // multiple of pi/2 changes from 0 to 1.
    for (const double edge : {1647098.0, -1647098.0, 1647098.999, kPi / 4, std::nextafter(kPi / 4, 1.0)})
        if (kGlibc || std::fabs(edge) < 64) compare(edge);
    std::uint64_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        // Unsigned arithmetic wraps modulo 2^64 by definition, so this generator repeats the same
        // sequence on each run and platform.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // Dropping 11 bits leaves 53, as many as a double holds exactly, and the divisor is 2^53,
        // so no rounding can push the result up to 1.
        const double unit = double(seed >> 11) / 9007199254740992.0;  // [0, 1)
        compare((unit * 2 - 1) * (kGlibc ? 1647098.0 : 64.0));        // others' cos goes astray far out
        compare(unit * 2 * kPi);
    }
    EXPECT_LE(worst, 1.0);
    // The number of results that differ at all is recorded for information and decides nothing,
    // since a difference of up to one ulp is accepted.
    RecordProperty("differing", std::to_string(differing) + " of " + std::to_string(compared));
}

}  // namespace
