/*
 * Feeds hand-made readings to BuildTrend and checks the chart data that comes back: the scale and
 * unit, the stepped limit lines, the marginal band and the points sorted by verdict. Two further
 * groups check the helpers that choose a unit prefix and a date label format. Everything works on
 * values in memory, so no test depends on another or on a file. Expected values are given in base
 * units and multiplied by 1000 where the trend shows millivolts.
 */
#include "history/HistoryTrend.h"
#include "support/QStringPrinter.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// This is NaN, so it must be tested with isnan and cannot be found by comparison.
constexpr double NoValue = ResultRecord::NoValue;

HistoryReading Reading(int day, double reading, double nominal, double lower, double upper,
    ResultRecord::Verdict verdict = ResultRecord::Verdict::Pass, bool busError = false,
    const QString& unit = QStringLiteral("V"))
{
    HistoryReading r;
    r.RunId = day;
    // One step of day is 30 days, so 0, 1 and 2 fall on 1 January, 31 January and 1 March 2024.
    // Rising numbers give rising times.
    r.When = QDateTime(QDate(2024, 1, 1).addDays(day * 30), QTime(9, 0), Qt::UTC);
    r.Record.Reading = reading;
    r.Record.Nominal = nominal;
    r.Record.LowerLimit = lower;
    r.Record.UpperLimit = upper;
    r.Record.Unit = unit;
    r.Record.Result = verdict;
    r.Record.BusError = busError;
    return r;
}

// Every value a stepped line takes, in order, without repeats.
std::vector<double> Levels(const std::vector<TrendLine>& lines)
{
    // Only neighbouring repeats are dropped: 196, 196, 195, 196 gives 196, 195, 196. Separate
    // lines are joined without a mark, so a break has to be checked by the number of lines.
    std::vector<double> levels;
    for (const TrendLine& line : lines)
        for (const TrendPoint& p : line)
            if (levels.empty() || levels.back() != p.Value)
                levels.push_back(p.Value);
    return levels;
}

struct LimitCase {
    const char* Name;
    // NoValue in one of these means that the run had no such value.
    double Nominal, Lower, Upper;
    // What the chart draws: lines present and the band's edges (NaN: none).
    bool HasLower, HasUpper;
    // Given in volts, like the limits. The test looks at BandLow alone to decide whether a band is
    // expected, so both must be set or both be NoValue.
    double BandLow, BandHigh;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.Name;
}

class TrendLimits : public ::testing::TestWithParam<LimitCase> { };

TEST_P(TrendLimits, DrawsTheLimitsAndTheBandThatApply)
{
    const LimitCase& c = GetParam();
    const std::vector<HistoryReading> readings {
        Reading(0, 0.200, c.Nominal, c.Lower, c.Upper),
        Reading(1, 0.201, c.Nominal, c.Lower, c.Upper),
    };
    const HistoryTrend trend = BuildTrend(readings);
    // Stops the test on a mismatch, because all the expected values below are multiplied by this
    // 1000.
    ASSERT_DOUBLE_EQ(trend.Scale, 1000.0) << "a 0.2 V reading is shown in mV";
    EXPECT_EQ(trend.Unit, QStringLiteral("mV"));

    EXPECT_EQ(!trend.Lower.empty(), c.HasLower);
    EXPECT_EQ(!trend.Upper.empty(), c.HasUpper);
    if (c.HasLower) {
        // Exact comparison works because the expected value is formed by the same single
        // multiplication as the scaled limit.
        EXPECT_EQ(Levels(trend.Lower), std::vector<double> { c.Lower * 1000 });
    }
    if (c.HasUpper) {
        EXPECT_EQ(Levels(trend.Upper), std::vector<double> { c.Upper * 1000 });
    }
    if (std::isnan(c.BandLow)) {
        EXPECT_TRUE(trend.BandLower.empty());
        EXPECT_TRUE(trend.BandUpper.empty());
    } else {
        ASSERT_EQ(trend.BandLower.size(), 1u);
        const std::vector<double> low = Levels(trend.BandLower);
        const std::vector<double> high = Levels(trend.BandUpper);
        ASSERT_EQ(low.size(), 1u);
        ASSERT_EQ(high.size(), 1u);
        // The band takes several floating-point steps, so its edges are compared with a small
        // tolerance where the limits are compared exactly.
        EXPECT_NEAR(low[0], c.BandLow * 1000, 1e-9);
        EXPECT_NEAR(high[0], c.BandHigh * 1000, 1e-9);
    }
    // The lines span the whole date axis.
    for (const auto* lines : { &trend.Lower, &trend.Upper })
        if (!lines->empty()) {
            EXPECT_EQ(lines->front().front().Ms, trend.FirstMs);
            EXPECT_EQ(lines->back().back().Ms, trend.LastMs);
        }
}

// Uneven works out as 0.2 - 0.7 * 0.01 = 0.193 below and 0.2 + 0.7 * 0.005 = 0.2035 above. Taking
// one width for both sides would fail that case.
INSTANTIATE_TEST_SUITE_P(HistoryTrend, TrendLimits,
    ::testing::Values(
        // 200 mV ± 2 %: the band is 70 % of each side.
        LimitCase { "TwoSided", 0.2, 0.196, 0.204, true, true, 0.1972, 0.2028 },
        // An uneven band keeps each side's own 70 %.
        LimitCase { "Uneven", 0.2, 0.19, 0.205, true, true, 0.193, 0.2035 },
        // A minimum only: CheckLimits has no marginal mark there.
        LimitCase { "MinimumOnly", 0.2, 0.19, NoValue, true, false, NoValue, NoValue },
        LimitCase { "MaximumOnly", 0.2, NoValue, 0.21, false, true, NoValue, NoValue },
        // Two limits but no nominal: no centre to take 70 % from.
        LimitCase { "NoNominal", NoValue, 0.19, 0.21, true, true, NoValue, NoValue }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(HistoryTrend, SortsTheReadingsByVerdict)
{
    using V = ResultRecord::Verdict;
    const std::vector<HistoryReading> readings {
        Reading(0, 0.2000, 0.2, 0.196, 0.204, V::Pass),
        Reading(1, 0.2035, 0.2, 0.196, 0.204, V::Marginal),
        Reading(2, 0.2001, 0.2, 0.196, 0.204, V::Pass, true), // lost on the bus: never a pass
        Reading(3, NoValue, 0.2, 0.196, 0.204, V::Fail), // no reading at all
        Reading(4, 0.2050, 0.2, 0.196, 0.204, V::Fail),
    };
    const HistoryTrend trend = BuildTrend(readings);
    // Builds the expected point from the reading itself, at its time and in millivolts.
    const auto at = [&](int i) {
        return TrendPoint { readings[static_cast<size_t>(i)].When.toMSecsSinceEpoch(),
            readings[static_cast<size_t>(i)].Record.Reading * 1000 };
    };
    // Run 3 has no number to plot, so it is missing here and also from the failed points, despite
    // its Fail verdict.
    EXPECT_EQ(trend.Readings, (TrendLine { at(0), at(1), at(2), at(4) }));
    EXPECT_EQ(trend.Passed, (TrendLine { at(0) }));
    EXPECT_EQ(trend.Marginal, (TrendLine { at(1) }));
    // Run 2 lies well inside its limits and has a Pass verdict, but the bus error outweighs both.
    EXPECT_EQ(trend.Failed, (TrendLine { at(2), at(4) }));
    // The run without a reading still has its limits.
    EXPECT_EQ(trend.Upper.size(), 1u);
    // Each run adds the start and the end of its step, so five runs give ten points in one
    // unbroken line.
    EXPECT_EQ(trend.Upper[0].size(), 2 * readings.size());
    EXPECT_LT(trend.Low, 0.196 * 1000);
    // The highest value is the failed reading of 205 mV and not the 204 mV limit, so the axis must
    // take in readings as well as limits, with room to spare.
    EXPECT_GT(trend.High, 0.205 * 1000);
}

TEST(HistoryTrend, AChangedLimitStepsBetweenRunsAndAMissingOneBreaksTheLine)
{
    const std::vector<HistoryReading> readings {
        Reading(0, 0.2, 0.2, 0.196, 0.204),
        Reading(1, 0.2, 0.2, 0.195, NoValue),
        Reading(2, 0.2, 0.2, 0.194, 0.206),
    };
    const HistoryTrend trend = BuildTrend(readings);
    EXPECT_EQ(Levels(trend.Lower), (std::vector<double> { 0.196 * 1000, 0.195 * 1000, 0.194 * 1000 }));
    // Run 1 has no upper limit, which leaves one piece for run 0 and another for run 2.
    ASSERT_EQ(trend.Upper.size(), 2u);
    // The band needs both limits, so it breaks at run 1 too, although the lower limit is there.
    EXPECT_EQ(trend.BandUpper.size(), 2u);
    // The step sits halfway between the runs.
    const qint64 half = (readings[0].When.toMSecsSinceEpoch() + readings[1].When.toMSecsSinceEpoch()) / 2;
    EXPECT_EQ(trend.Upper[0].back().Ms, half);
    // Each run gives two points, so index 2 is where run 1's step begins, at the moment run 0's
    // ends. Both points at one time make the step vertical.
    EXPECT_EQ(trend.Lower[0][2].Ms, half);
}

struct PrefixCase {
    const char* Name;
    double Magnitude;
    const char* Unit;
    // Exponent of the chosen prefix, such as -3 for milli; 0 leaves the unit as it is.
    int Power;
};

void PrintTo(const PrefixCase& c, std::ostream* os)
{
    *os << c.Name;
}

class TrendPrefix : public ::testing::TestWithParam<PrefixCase> { };

TEST_P(TrendPrefix, KeepsOneToThreeIntegerDigits)
{
    const PrefixCase& c = GetParam();
    EXPECT_EQ(PrefixPower(c.Magnitude, QString::fromUtf8(c.Unit)), c.Power);
    // Without a prefix the range does not apply: 0.003 dB stays below 1 on purpose. With one, 0.2
    // V and -3 gives 0.2 * 1000 = 200, which is in range.
    if (c.Power != 0) {
        const double shown = c.Magnitude * std::pow(10.0, -c.Power);
        EXPECT_GE(shown, 1.0);
        EXPECT_LT(shown, 1000.0);
    }
}

// Zero has no order of magnitude to derive a prefix from, so it must give 0.
INSTANTIATE_TEST_SUITE_P(HistoryTrend, TrendPrefix,
    ::testing::Values(PrefixCase { "MilliVolts", 0.2, "V", -3 }, PrefixCase { "Volts", 1.5, "V", 0 },
        PrefixCase { "Picoseconds", 50e-12, "s", -12 }, PrefixCase { "Nanoseconds", 1.2e-9, "s", -9 },
        PrefixCase { "Gigahertz", 1e9, "Hz", 9 }, PrefixCase { "Megahertz", 500e6, "Hz", 6 },
        // Levels and ratios keep their own unit.
        PrefixCase { "Decibels", 0.003, "dB", 0 }, PrefixCase { "Percent", 0.5, "%", 0 },
        PrefixCase { "NothingMeasured", 0.0, "V", 0 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(HistoryTrend, NoReadingsGiveAnEmptyTrend)
{
    const HistoryTrend trend = BuildTrend({});
    EXPECT_TRUE(trend.Readings.empty());
    EXPECT_TRUE(trend.Lower.empty());
    EXPECT_TRUE(trend.BandLower.empty());
}

// Runs minutes apart must not share one label on the date axis; runs years
// apart need no seconds.
TEST(DateAxisFormat, EveryLabelDiffersFromItsNeighbourAndNoFinerThanNeeded)
{
    // Local time, because the labels below are also formatted in local time. The date lies near
    // the end of a year, so the longer spans cross into the next one.
    const QDateTime start(QDate(2026, 12, 17), QTime(9, 0), Qt::LocalTime);
    constexpr qint64 Minute = 60'000;
    constexpr qint64 Day = 24 * 60 * Minute;
    struct Case {
        const char* Why;
        qint64 Span;
        int Ticks;
        bool Seconds; // the format must show seconds
        // One-sided: false forbids hours in the format, while true does not demand them.
        bool Time; // the format may show the time of day
    };
    // In the first case, 270 s over 7 ticks puts them 45 s apart, so two can fall within one
    // minute and seconds are needed. The second has 4 minutes over 3 ticks, so minutes are enough.
    const Case cases[] = {
        { "six runs half a minute apart", 270'000, 7, true, true },
        { "two runs two minutes apart", 4 * Minute, 3, false, true },
        { "runs an hour apart", 6 * 60 * Minute, 7, false, true },
        { "runs a day apart", 6 * Day, 7, false, true },
        { "runs a month apart", 180 * Day, 7, false, false },
        { "runs a year apart", 6 * 365 * Day, 7, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const qint64 first = start.toMSecsSinceEpoch();
        const QString format = DateAxisFormat(first, first + c.Span, c.Ticks);
        QStringList labels;
        // Spaces the ticks evenly with one on each end, hence the division by Ticks - 1.
        // Multiplying first keeps the integer division from adding up rounding errors.
        for (int i = 0; i < c.Ticks; ++i)
            labels << QDateTime::fromMSecsSinceEpoch(first + c.Span * i / (c.Ticks - 1)).toString(format);
        for (int i = 1; i < labels.size(); ++i)
            EXPECT_NE(labels[i], labels[i - 1]) << format.toStdString();
        EXPECT_EQ(format.contains(QStringLiteral("ss")), c.Seconds) << format.toStdString();
        if (!c.Time) {
            EXPECT_FALSE(format.contains(QStringLiteral("hh"))) << format.toStdString();
        }
    }
}

} // namespace
