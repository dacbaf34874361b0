#include "core/ResultRecord.h"
#include "core/Limits.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <vector>

namespace {

struct JudgedCase {
    const char* Name;
    float Nominal;
    float Tolerance;
    int Mode;
    double Scale;
    bool HasLower;
    bool HasUpper;
};

void PrintTo(const JudgedCase& c, std::ostream* os)
{
    *os << c.Name;
}

bool Inside(const ResultRecord& record)
{
    // A missing side has no limit; a NaN reading is inside nothing.
    const bool aboveLower = std::isnan(record.LowerLimit) || record.Reading >= record.LowerLimit;
    const bool belowUpper = std::isnan(record.UpperLimit) || record.Reading <= record.UpperLimit;
    return !std::isnan(record.Reading) && aboveLower && belowUpper;
}

bool CheckPasses(const JudgedCase& c, float measured)
{
    int16_t result = 0;
    CheckLimits(c.Nominal, c.Tolerance, c.Mode, measured, result);
    return result == 0;
}

// The readings around a limit of the record, as the test would hold them
// before scaling: the float nearest the limit and two neighbours each side.
std::vector<float> AroundLimit(double limit, double scale)
{
    float x = static_cast<float>(limit / scale);
    for (int i = 0; i < 2; ++i)
        x = std::nextafter(x, -std::numeric_limits<float>::infinity());
    std::vector<float> readings;
    for (int i = 0; i < 5; ++i) {
        readings.push_back(x);
        x = std::nextafter(x, std::numeric_limits<float>::infinity());
    }
    return readings;
}

class JudgedLimits : public ::testing::TestWithParam<JudgedCase> { };

// The record's limits are the ones CheckLimits judges against: at every
// reading on and next to a limit, "inside the record's limits" is the
// verdict of CheckLimits, so a spreadsheet re-judging the record agrees
// with the display.
TEST_P(JudgedLimits, AgreeWithCheckLimitsOnAndNextToEachLimit)
{
    const JudgedCase& c = GetParam();
    const ResultRecord base = ResultRecord::Judged(QStringLiteral("CH1"), QStringLiteral("setting"),
        c.Nominal, c.Tolerance, c.Mode, c.Nominal, QStringLiteral("V"), c.Scale);
    ASSERT_EQ(!std::isnan(base.LowerLimit), c.HasLower);
    ASSERT_EQ(!std::isnan(base.UpperLimit), c.HasUpper);
    EXPECT_DOUBLE_EQ(base.Nominal, static_cast<double>(c.Nominal) * c.Scale);
    EXPECT_EQ(base.Channel, QStringLiteral("CH1"));
    EXPECT_EQ(base.Setting, QStringLiteral("setting"));
    EXPECT_EQ(base.Unit, QStringLiteral("V"));

    for (const double limit : { base.LowerLimit, base.UpperLimit }) {
        if (std::isnan(limit))
            continue;
        int passes = 0;
        int fails = 0;
        for (const float measured : AroundLimit(limit, c.Scale)) {
            const ResultRecord record = ResultRecord::Judged(QStringLiteral("CH1"), QStringLiteral("setting"),
                c.Nominal, c.Tolerance, c.Mode, measured, QStringLiteral("V"), c.Scale);
            // The reading is the measured float's own decimal scaled, so it
            // reads back as that float.
            EXPECT_EQ(static_cast<float>(record.Reading / c.Scale), measured);
            EXPECT_NEAR(record.Reading, static_cast<double>(measured) * c.Scale,
                std::fabs(static_cast<double>(measured) * c.Scale) * 1e-7);
            const bool judgedPass = CheckPasses(c, measured);
            EXPECT_EQ(Inside(record), judgedPass) << "reading " << measured << " against " << limit;
            (judgedPass ? passes : fails) += 1;
        }
        // The readings straddle the limit: the boundary is really there.
        EXPECT_GT(passes, 0) << limit;
        EXPECT_GT(fails, 0) << limit;
    }

    // Far out on a side without a limit still passes.
    const float far = 1e30f;
    for (const float measured : { -far, far }) {
        const ResultRecord record = ResultRecord::Judged(QStringLiteral("CH1"), QStringLiteral("setting"),
            c.Nominal, c.Tolerance, c.Mode, measured, QStringLiteral("V"), c.Scale);
        EXPECT_EQ(Inside(record), CheckPasses(c, measured)) << measured;
    }
    // A reading that is not a number is inside nothing, as it fails.
    const ResultRecord missing
        = ResultRecord::Judged(QStringLiteral("CH1"), QStringLiteral("setting"), c.Nominal, c.Tolerance,
            c.Mode, std::numeric_limits<float>::quiet_NaN(), QStringLiteral("V"), c.Scale);
    EXPECT_FALSE(Inside(missing));
    EXPECT_FALSE(CheckPasses(c, std::numeric_limits<float>::quiet_NaN()));
}

INSTANTIATE_TEST_SUITE_P(ResultRecord, JudgedLimits,
    ::testing::Values(JudgedCase { "TwoSidedPercent", 100.0f, 5.0f, 0, 1.0, true, true },
        // A negative tolerance is an absolute amount either side.
        JudgedCase { "TwoSidedAbsolute", 10.0f, -0.085f, 0, 1.0, true, true },
        // The percentage widens the band of a negative nominal too.
        JudgedCase { "TwoSidedPercentOfANegativeNominal", -10.0f, 5.0f, 0, 1.0, true, true },
        // Nanosecond quantities kept in seconds.
        JudgedCase { "TwoSidedTinyAbsolute", 5e-9f, -1.5e-9f, 0, 1.0, true, true },
        // Mode 1, tolerance 0: the nominal is a minimum.
        JudgedCase { "Minimum", 2.5f, 0.0f, 1, 1.0, true, false },
        // Mode -1, tolerance 0: the nominal is a maximum.
        JudgedCase { "Maximum", 0.7f, 0.0f, -1, 1.0, false, true },
        // A one-sided mode with a tolerance keeps only its own side.
        JudgedCase { "LowerSideOfAPercentBand", 100.0f, 3.0f, -1, 1.0, true, false },
        JudgedCase { "UpperSideOfAnAbsoluteBand", 1.0f, -0.2f, 1, 1.0, false, true },
        // Millivolts kept by the test, volts in the record.
        JudgedCase { "TwoSidedPercentInMilliUnits", 500.0f, 1.0f, 0, 0.001, true, true },
        JudgedCase { "MinimumInMilliUnits", 250.0f, 0.0f, 1, 0.001, true, false },
        JudgedCase { "MaximumInMilliUnits", 15.0f, 0.0f, -1, 0.001, false, true }),
    [](const auto& info) { return std::string(info.param.Name); });

struct VerdictCase {
    const char* Name;
    const char* Line;
    ResultRecord::Verdict Verdict;
    const char* Text;
};

void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.Name;
}

class LineVerdict : public ::testing::TestWithParam<VerdictCase> { };

TEST_P(LineVerdict, FollowsTheMarkTheLineEndsIn)
{
    const VerdictCase& c = GetParam();
    const ResultRecord::Verdict verdict = VerdictOfLine(QString::fromLatin1(c.Line));
    EXPECT_EQ(verdict, c.Verdict);
    EXPECT_EQ(VerdictText(verdict), QString::fromLatin1(c.Text));
}

INSTANTIATE_TEST_SUITE_P(ResultRecord, LineVerdict,
    ::testing::Values(VerdictCase { "Pass", " CH 1   1.00 V   PASS", ResultRecord::Verdict::Pass, "PASS" },
        VerdictCase { "MarginalPass", " CH 1   1.00 V  >PASS", ResultRecord::Verdict::Marginal, "MARGINAL" },
        VerdictCase { "Fail", " CH 1   1.00 V   FAIL", ResultRecord::Verdict::Fail, "FAIL" },
        // A parameter error judged nothing: it is no pass.
        VerdictCase {
            "ParameterError", " CH 1   1.00 V  Parameter Error", ResultRecord::Verdict::Fail, "FAIL" },
        // "PASS" inside the line but not as its mark.
        VerdictCase { "PassNotAtTheEnd", " PASS/FAIL", ResultRecord::Verdict::Fail, "FAIL" }),
    [](const auto& info) { return std::string(info.param.Name); });

// The marks CheckLimits gives map onto the verdicts one to one.
TEST(ResultRecordVerdicts, EveryCheckLimitsMarkHasItsVerdict)
{
    struct Mark {
        float Measured;
        ResultRecord::Verdict Verdict;
    };
    // 100 +-10 %: 70 % of the band is 93..107.
    for (const Mark& m :
        { Mark { 100.0f, ResultRecord::Verdict::Pass }, Mark { 108.0f, ResultRecord::Verdict::Marginal },
            Mark { 111.0f, ResultRecord::Verdict::Fail } }) {
        int16_t result = 0;
        EXPECT_EQ(VerdictOfLine(QStringLiteral("line") + CheckLimits(100.0f, 10.0f, 0, m.Measured, result)),
            m.Verdict)
            << m.Measured;
    }
}

} // namespace
