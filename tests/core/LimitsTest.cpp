/*
 * Pins the tolerance arithmetic behind each judgement. LowerLimit and UpperLimit turn a nominal
 * and a tolerance into the edges of a band, and CheckLimits compares a measured value with them,
 * returning a mark as text and writing 0 or -1 through its last argument. Tables cover the
 * ordinary cases; further tests cover exact rounding, values on and just past a limit, a missing
 * tolerance, NaN and infinity. The limits are first checked against fixed numbers, then used as
 * inputs to CheckLimits, so an error in them shows up in the first tests.
 */
#include "core/Limits.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The sign of Tolerance selects its meaning: positive is a percentage of the nominal's magnitude,
// negative is an absolute amount. With -10 and 10 the band is 1 wide on either side, so Lower is
// -11 and Upper is -9; Lower stays the smaller number for a negative nominal.
struct LimitCase {
    float Nominal;
    float Tolerance;
    float Lower;
    float Upper;
};

TEST(Limits, PercentAndAbsoluteTolerances)
{
    const LimitCase cases[] = {
        { 100.0f, 2.0f, 98.0f, 102.0f },
        { -10.0f, 10.0f, -11.0f, -9.0f }, // the percentage widens a negative band too
        { 1.0f, -0.1f, 0.9f, 1.1f }, // absolute amount
        { 1.0f, 0.0f, 1.0f, 1.0f },
        { -5.0f, -0.5f, -5.5f, -4.5f },
        { 0.0f, 3.0f, 0.0f, 0.0f },
        { 0.5f, 3.0f, 0.485f, 0.515f },
    };
    // EXPECT_FLOAT_EQ tolerates a few units in the last place, because decimals such as 0.485f
    // carry a rounding of their own. The next test demands bit equality.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(LowerLimit(c.Nominal, c.Tolerance), c.Lower) << c.Nominal << " " << c.Tolerance;
        EXPECT_FLOAT_EQ(UpperLimit(c.Nominal, c.Tolerance), c.Upper) << c.Nominal << " " << c.Tolerance;
    }
}

// EXPECT_EQ leaves no slack here. Working in float throughout would round the factor and the
// product separately and could end one step away from the expected limit.
TEST(Limits, ResultIsTheSinglePrecisionRoundingOfTheExactLimit)
{
    // 1.03 × 0.35 formed in double, stored once as a float.
    EXPECT_EQ(UpperLimit(0.35f, 3.0f), static_cast<float>(1.03 * static_cast<double>(0.35f)));
    EXPECT_EQ(LowerLimit(0.35f, 3.0f), static_cast<float>(0.97 * static_cast<double>(0.35f)));
    // An absolute tolerance follows the same rule: 0.1f is widened to double, added to 1.0, and
    // only the sum is rounded to float.
    EXPECT_EQ(UpperLimit(1.0f, -0.1f), static_cast<float>(1.0 + static_cast<double>(0.1f)));
}

// Mode 0 judges both sides. In the other modes the sign picks the side, and its effect flips with
// the tolerance: at tolerance 0, mode 1 makes the nominal a minimum, while with a nonzero
// tolerance mode 1 checks only the upper limit. The first character of Mark is part of the
// contract: a blank for a plain result, '>' for a marginal pass.
struct CheckCase {
    float Nominal;
    float Tolerance;
    int Mode;
    float Measured;
    const char* Mark;
    int16_t Result;
};

TEST(CheckLimits, Judgements)
{
    // For 100 with 10 %, 70 % of the half width is 7, so 107 is a plain pass, 108 is marginal and
    // 110.01 fails. The same 108 in mode 5 gets a plain pass, since one-sided checks have no
    // marginal zone; modes 5 and -5 also show that the size of the mode does not matter.
    const CheckCase cases[] = {
        // Two-sided, 10 %: band 90..110, 70 % band 93..107.
        { 100, 10, 0, 100, " PASS", 0 },
        { 100, 10, 0, 93, " PASS", 0 },
        { 100, 10, 0, 107, " PASS", 0 },
        { 100, 10, 0, 92.9f, ">PASS", 0 },
        { 100, 10, 0, 108, ">PASS", 0 },
        { 100, 10, 0, 90, ">PASS", 0 }, // exactly on the limit
        { 100, 10, 0, 110, ">PASS", 0 },
        { 100, 10, 0, 89.99f, " FAIL", -1 },
        { 100, 10, 0, 110.01f, " FAIL", -1 },
        // Absolute: band 0.9..1.1, 70 % band 0.93..1.07.
        { 1, -0.1f, 0, 0.9f, ">PASS", 0 },
        { 1, -0.1f, 0, 1.1f, ">PASS", 0 },
        { 1, -0.1f, 0, 0.93f, " PASS", 0 },
        { 1, -0.1f, 0, 1.07f, " PASS", 0 },
        { 1, -0.1f, 0, 0.92f, ">PASS", 0 },
        { 1, -0.1f, 0, 1.08f, ">PASS", 0 },
        { 1, -0.1f, 0, 0.89f, " FAIL", -1 },
        { 1, -0.1f, 0, 1.11f, " FAIL", -1 },
        // Negative nominal: -11..-9.
        { -10, 10, 0, -11, ">PASS", 0 },
        { -10, 10, 0, -9, ">PASS", 0 },
        { -10, 10, 0, -10, " PASS", 0 },
        { -10, 10, 0, -8.9f, " FAIL", -1 },
        { -10, 10, 0, -11.1f, " FAIL", -1 },
        // Tolerance 0, nominal is a minimum (mode 1) or a maximum (mode -1).
        { 2, 0, 1, 1.9f, " FAIL", -1 },
        { 2, 0, 1, 2, " PASS", 0 },
        { 2, 0, 1, 3, " PASS", 0 },
        { 2, 0, -1, 2.1f, " FAIL", -1 },
        { 2, 0, -1, 2, " PASS", 0 },
        { 2, 0, -1, 1, " PASS", 0 },
        // One-sided with a tolerance: only one limit counts, never marginal.
        { 100, 10, 1, 110, " PASS", 0 },
        { 100, 10, 1, 110.01f, " FAIL", -1 },
        { 100, 10, 1, -1000, " PASS", 0 },
        { 100, 10, -1, 90, " PASS", 0 },
        { 100, 10, -1, 89.99f, " FAIL", -1 },
        { 100, 10, -1, 1000, " PASS", 0 },
        { 100, 10, 5, 108, " PASS", 0 },
        { 100, 10, -5, 92, " PASS", 0 },
    };
    for (const auto& c : cases) {
        // 99 is neither expected value, so a CheckLimits that forgets to write the result is
        // caught in the passing rows as well as the failing ones.
        int16_t result = 99;
        EXPECT_EQ(
            CheckLimits(c.Nominal, c.Tolerance, c.Mode, c.Measured, result), QString::fromLatin1(c.Mark))
            << "nominal " << c.Nominal << " tol " << c.Tolerance << " mode " << c.Mode << " measured "
            << c.Measured;
        EXPECT_EQ(result, c.Result) << "nominal " << c.Nominal << " measured " << c.Measured;
    }
}

TEST(CheckLimits, ValueOnARoundedLimitPasses)
{
    // The measured value equal to the single-precision limit itself passes,
    // whatever the rounding of the percentage.
    for (float nominal : { 0.35f, 1.7f, 2.2e-9f, 4.8e6f, -0.035f }) {
        // These tolerances are percentages whose limits are mostly not exact in binary, so a
        // comparison against an unrounded double limit could reject the float limit itself.
        for (float tol : { 3.0f, 1.5f, 7.0f }) {
            int16_t result = 1;
            EXPECT_EQ(
                CheckLimits(nominal, tol, 0, UpperLimit(nominal, tol), result), QStringLiteral(">PASS"));
            EXPECT_EQ(result, 0);
            EXPECT_EQ(
                CheckLimits(nominal, tol, 0, LowerLimit(nominal, tol), result), QStringLiteral(">PASS"));
            EXPECT_EQ(
                CheckLimits(nominal, tol, 1, UpperLimit(nominal, tol), result), QStringLiteral(" PASS"));
            EXPECT_EQ(
                CheckLimits(nominal, tol, -1, LowerLimit(nominal, tol), result), QStringLiteral(" PASS"));
            // One float above the upper limit must already fail, so the comparison has no hidden
            // margin. Stepping towards plus infinity also leaves the band for the negative
            // nominal, because UpperLimit is the end nearer zero there.
            EXPECT_EQ(
                CheckLimits(nominal, tol, 0, std::nextafter(UpperLimit(nominal, tol), HUGE_VALF), result),
                QStringLiteral(" FAIL"))
                << nominal << " " << tol;
            EXPECT_EQ(result, -1);
        }
    }
}

TEST(CheckLimits, ZeroToleranceInModeZeroIsAParameterError)
{
    // Starting from -1 proves that the call writes 0. The error is visible only in the returned
    // mark, so a caller that looks at the number alone cannot tell it from a pass.
    int16_t result = -1;
    EXPECT_EQ(CheckLimits(5, 0, 0, 5, result), QStringLiteral("Parameter Error"));
    EXPECT_EQ(result, 0);
    result = -1;
    EXPECT_EQ(CheckLimits(5, 0, 0, 1000, result), QStringLiteral("Parameter Error"));
    EXPECT_EQ(result, 0);
}

TEST(CheckLimits, NotANumberFails)
{
    // Every ordered comparison with NaN is false, so code that looks for "outside the band" would
    // let NaN through. The reading, the nominal and the tolerance are each tried as NaN, and each
    // must fail.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int mode : { 0, 1, -1 }) {
        int16_t result = 0;
        EXPECT_EQ(CheckLimits(1, 5, mode, nan, result), QStringLiteral(" FAIL")) << "mode " << mode;
        EXPECT_EQ(result, -1);
        EXPECT_EQ(CheckLimits(nan, 5, mode, 1, result), QStringLiteral(" FAIL")) << "mode " << mode;
        EXPECT_EQ(CheckLimits(1, nan, mode, 1, result), QStringLiteral(" FAIL")) << "mode " << mode;
    }
    // Infinity, unlike NaN, is compared like any other number: plus infinity lies above the upper
    // limit, while minus infinity satisfies a maximum of 1.
    int16_t result = 0;
    EXPECT_EQ(CheckLimits(1, 5, 0, HUGE_VALF, result), QStringLiteral(" FAIL"));
    EXPECT_EQ(CheckLimits(1, 0, -1, -HUGE_VALF, result), QStringLiteral(" PASS"));
}

} // namespace
