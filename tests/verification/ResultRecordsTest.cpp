#include "core/ResultRecord.h"
#include "support/ModelStation.h"
#include "support/TestRun.h"
#include "verification/RecordText.h"
#include "verification/SampleRate.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

// Where a result line prints its numbers: a pattern, and for the reading
// and each limit the capture groups of its digits and of its prefix (0: not
// printed). A limit printed once as "±L" stands for both sides.
struct LineNumbers {
    const char* Pattern;
    int Reading;
    int ReadingPrefix;
    int Lower;
    int LowerPrefix;
    int Upper;
    int UpperPrefix;
    bool PlusMinus;
};

// Per test number (1 to 6): how its lines print their numbers, and the unit
// of its records.
struct TestLines {
    int Test;
    const char* Unit;
    LineNumbers Numbers;
};

const TestLines Lines[] = {
    // " CH 1    1 mV/div    ±1.60 mV    215 µV    PASS"
    { 1, "V",
        { "\u00B1(\\S+) ([m\u00B5]?)V\\s+(\\S+) ([m\u00B5]?)V\\s+>?(PASS|FAIL)$", 3, 4, 1, 2, 1, 2, true } },
    // " CH 1  5.00 mV/d  -5 d  1.00 V   1.04 V  1.03550 -  1.04450 V  1.04090 V  PASS"
    { 2, "V",
        { "(\\S+) -\\s+(\\S+) ([m\u00B5]?)V\\s+(\\S+) ([m\u00B5]?)V\\s+>?(PASS|FAIL)$", 4, 5, 1, 3, 2, 3,
            false } },
    // " CH 4    1 mV/div    6.044 mV    4.279 mV  4.708 mV/-2.17 dB  450 MHz   PASS": the -3 dB
    // column is the lower limit, the measured amplitude the reading.
    { 3, "V",
        { "(\\S+) ([m\u00B5]?)V\\s+(\\S+) ([m\u00B5]?)V\\s+(\\S+) ([m\u00B5]?)V/", 5, 6, 3, 4, 0, 0,
            false } },
    // " CH 1 - CH 2    ±50 ps    10 ps    PASS"
    { 4, "s", { "\u00B1(\\S+) ([pn]?)s\\s+(\\S+) ([pn]?)s", 3, 4, 1, 2, 1, 2, true } },
    // " 2 µs/div   100 ns/div   10.000016 ms   ±25.0 ppm     2.20 ppm       PASS"
    { 5, "s/s", { "\u00B1(\\S+) (ppm)\\s+(\\S+) (ppm)", 3, 4, 1, 2, 1, 2, true } },
    // " 2 ns/div    20 ns    19.7600 - 20.2400 ns    19.994 ns    PASS"
    { 6, "s", { "(\\S+) - (\\S+) ([n]?)s\\s+(\\S+) ([n]?)s\\s+>?(PASS|FAIL)$", 4, 5, 1, 3, 2, 3, false } },
};

const TestLines& LinesOf(int test)
{
    for (const TestLines& lines : Lines) {
        if (lines.Test == test)
            return lines;
    }
    return Lines[0];
}

double PrefixFactor(const QString& prefix)
{
    if (prefix == QLatin1String("ppm"))
        return 1e-6;
    if (prefix.isEmpty())
        return 1.0;
    switch (prefix.at(0).unicode()) {
    case 'm':
        return 1e-3;
    case 0x00B5:
        return 1e-6;
    case 'n':
        return 1e-9;
    case 'p':
        return 1e-12;
    default:
        return 1.0;
    }
}

// A printed number in SI units, and half a step of its last digit: how far
// the value it was rounded from may lie.
struct Printed {
    double Value = 0.0;
    double Slack = 0.0;
};

Printed PrintedNumber(const QRegularExpressionMatch& match, int digits, int prefix)
{
    const QString text = match.captured(digits);
    const double factor = PrefixFactor(match.captured(prefix));
    const int point = static_cast<int>(text.indexOf(QLatin1Char('.')));
    const int decimals = point < 0 ? 0 : static_cast<int>(text.size()) - point - 1;
    return { text.toDouble() * factor, 0.5 * std::pow(10.0, -decimals) * factor };
}

void ExpectNear(double recorded, const Printed& printed, const char* what, const QString& line)
{
    // A little more than the rounding: the line prints singles.
    EXPECT_NEAR(recorded, printed.Value, printed.Slack * 1.01 + std::fabs(printed.Value) * 1e-6)
        << what << " of " << line.toStdString();
}

// The printed numbers of a line against its record.
void ExpectNumbersAgree(const TestLines& lines, const QString& line, const ResultRecord& record)
{
    const LineNumbers& n = lines.Numbers;
    const QRegularExpression pattern(QString::fromUtf8(n.Pattern));
    const QRegularExpressionMatch match = pattern.match(line);
    ASSERT_TRUE(match.hasMatch()) << "no numbers in " << line.toStdString();
    ExpectNear(record.Reading, PrintedNumber(match, n.Reading, n.ReadingPrefix), "reading", line);
    Printed lower = PrintedNumber(match, n.Lower, n.LowerPrefix);
    if (n.PlusMinus)
        lower.Value = -lower.Value;
    ExpectNear(record.LowerLimit, lower, "lower limit", line);
    if (n.Upper == 0)
        EXPECT_TRUE(std::isnan(record.UpperLimit)) << line.toStdString();
    else
        ExpectNear(record.UpperLimit, PrintedNumber(match, n.Upper, n.UpperPrefix), "upper limit", line);
}

enum class Bench { Auto, Manual };

struct Case {
    const char* Name;
    int Test;
    const char* Model;
    Bench Mode;
    // The scope's faults as JSON; "" for a healthy scope.
    const char* Faults;
    // What every failing line's record names in its channel or setting;
    // nullptr: a healthy run where nothing fails.
    const char* Implicated;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.Name;
}

class RecordsOfATest : public testing::TestWithParam<Case> { };

TEST_P(RecordsOfATest, DescribeEveryResultLine)
{
    const Case& c = GetParam();
    ModelStation::Options options;
    options.Model = QString::fromLatin1(c.Model);
    options.Manual = c.Mode == Bench::Manual;
    options.ScopeFaults = QJsonDocument::fromJson(QByteArray(c.Faults)).object();
    ModelStation s(options);
    ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
    ASSERT_EQ(s.Ctx.State.AutoMode == 0, c.Mode == Bench::Manual);
    s.Protocol->RunTest(c.Test);

    QStringList results;
    for (const QString& line : s.DisplayLines()) {
        if (IsResultLine(line))
            results << line;
    }
    const ResultRecords records = s.Protocol->Results();
    ASSERT_FALSE(results.isEmpty());
    ASSERT_EQ(records.size(), static_cast<size_t>(results.size()))
        << results.join(QLatin1Char('\n')).toStdString();

    const TestLines& lines = LinesOf(c.Test);
    std::set<std::pair<QString, QString>> seen;
    int failed = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const ResultRecord& record = records[i];
        const QString& line = results[static_cast<int>(i)];
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(record.TestNumber, c.Test);
        EXPECT_EQ(record.Result, VerdictOfLine(line));
        EXPECT_EQ(record.Unit, QString::fromLatin1(lines.Unit));
        EXPECT_FALSE(record.Setting.isEmpty());
        // The line names the record's channel (its label without blanks).
        if (record.Channel != QLatin1String("System")) {
            EXPECT_TRUE(QString(line).remove(QLatin1Char(' ')).contains(record.Channel))
                << record.Channel.toStdString();
        }
        EXPECT_TRUE(seen.insert({ record.Channel, record.Setting }).second)
            << "twice: " << record.Channel.toStdString() << " " << record.Setting.toStdString();
        ExpectNumbersAgree(lines, line, record);

        // The verdict follows from the recorded limits.
        const bool inside = !(record.Reading < record.LowerLimit) && !(record.Reading > record.UpperLimit)
            && !std::isnan(record.Reading);
        EXPECT_EQ(inside, record.Result != ResultRecord::Verdict::Fail);

        if (record.Result == ResultRecord::Verdict::Fail) {
            ++failed;
            ASSERT_NE(c.Implicated, nullptr) << "a healthy scope failed";
            const QString implicated = QString::fromLatin1(c.Implicated);
            EXPECT_TRUE(record.Channel == implicated || record.Setting.contains(implicated))
                << record.Channel.toStdString() << " " << record.Setting.toStdString();
        }
    }
    if (c.Implicated) {
        EXPECT_GT(failed, 0) << "the fault failed no line";
    }
}

// Healthy scopes: a late model, an early one (DC voltage with the cursors,
// 250 ps delays, Delta Time) and one with AUX inputs; the manual bench where
// a test measures by other means. Then one scope fault per test.
const Case Cases[] = {
    { "OffsetAtZero754D", 1, "754D", Bench::Auto, "", nullptr },
    { "OffsetAtZero520A", 1, "520A", Bench::Auto, "", nullptr },
    { "DcGain754D", 2, "754D", Bench::Auto, "", nullptr },
    { "DcGain520A", 2, "520A", Bench::Auto, "", nullptr },
    { "DcGainByHand544A", 2, "544A", Bench::Manual, "", nullptr },
    { "AnalogBandwidth754D", 3, "754D", Bench::Auto, "", nullptr },
    { "AnalogBandwidth520A", 3, "520A", Bench::Auto, "", nullptr },
    { "DelayChannels754D", 4, "754D", Bench::Auto, "", nullptr },
    { "DelayChannels544A", 4, "544A", Bench::Auto, "", nullptr },
    { "DelayChannels520A", 4, "520A", Bench::Auto, "", nullptr },
    // By hand: zero crossings found with the paired cursors.
    { "DelayChannelsByHand754D", 4, "754D", Bench::Manual, "", nullptr },
    { "SampleRate754D", 5, "754D", Bench::Auto, "", nullptr },
    { "SampleRate544A", 5, "544A", Bench::Auto, "", nullptr },
    { "DeltaTime544A", 6, "544A", Bench::Auto, "", nullptr },
    { "DeltaTime640A", 6, "640A", Bench::Auto, "", nullptr },
    // 20 mV of zero error on CH2 fails its scales up to 100 mV/div.
    { "OffsetFault", 1, "754D", Bench::Auto, R"({"CH2": {"offsetVolts": 0.02}})", "CH2" },
    // 8 % gain error on CH3 fails its 200 mV/div and 1.01 V/div rows.
    { "GainFault", 2, "754D", Bench::Auto, R"({"CH3": {"gainPercent": 8}})", "CH3" },
    // On an early model the cursors' 0.5 V fails too (40 mV off).
    { "GainFaultWithCursors", 2, "544A", Bench::Auto, R"({"CH1": {"gainPercent": 8}})", "CH1" },
    // 300 MHz on CH2 against 500 MHz required.
    { "BandwidthFault", 3, "754D", Bench::Auto, R"({"CH2": {"bandwidthMHz": 300}})", "CH2" },
    // 400 ps on CH3 against 50 ps: every pair with CH3.
    { "SkewFault", 4, "754D", Bench::Auto, R"({"CH3": {"skewPs": 400}})", "CH3" },
    // 40 ppm against 25 ppm.
    { "TimebaseFault", 5, "754D", Bench::Auto, R"({"timebasePpm": 40})", "System" },
    // 2 % of 20 ns is 400 ps, beyond 240.5 ps.
    { "IntervalFault", 6, "544A", Bench::Auto, R"({"interpolatedTimePercent": 2})", "System" },
};

INSTANTIATE_TEST_SUITE_P(OnTheSimulatedStation, RecordsOfATest, testing::ValuesIn(Cases),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

TEST(SampleRateRecord, AnEdgeNeverFoundIsNoReading)
{
    // The search ended 4.52 divisions out: that position is no time-base
    // error, and the record must not offer it as one.
    const SampleRateSettings settings = SampleRateSettingsFor(QStringLiteral("754D"));
    int16_t result = 0;
    ResultRecord record;
    const QString line = SampleRateLine(settings, 4.52f, result, &record);
    ASSERT_TRUE(line.endsWith(QLatin1String("NOT MEASURABLE    FAIL"))) << line.toStdString();
    EXPECT_TRUE(std::isnan(record.Reading));
    EXPECT_EQ(record.LowerLimit, -static_cast<double>(settings.Limit));
    EXPECT_EQ(record.UpperLimit, static_cast<double>(settings.Limit));
}

TEST(ResultRecordSettings, ReadAsATechnicianWritesThem)
{
    struct Row {
        double Value;
        const char* Unit;
        const char* Text;
    };
    const Row rows[] = {
        { 0.005f, "V/div", "5 mV/div" }, // a single a hair below 5 mV
        { 0.101f, "V/div", "101 mV/div" },
        { 1.01f, "V/div", "1.01 V/div" },
        { 10.0, "V/div", "10 V/div" },
        { -0.5, "V", "-500 mV" }, // an offset below zero
        { 2e-6f, "s/div", "2 \u00B5s/div" },
        { 2.5e-7f, "s/div", "250 ns/div" },
        { 1e9, "Hz", "1 GHz" },
        { 0.0, "V", "0 V" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(SettingText(row.Value, QString::fromLatin1(row.Unit)), QString::fromUtf8(row.Text))
            << row.Text;
}

TEST(ResultRecordSettings, ChannelsLoseTheirBlanks)
{
    EXPECT_EQ(RecordChannel(QStringLiteral("CH 1 ")), QStringLiteral("CH1"));
    EXPECT_EQ(RecordChannel(QStringLiteral("AUX 2")), QStringLiteral("AUX2"));
}

} // namespace
