#include "core/ResultRecord.h"
#include "support/ModelStation.h"
#include "support/QStringPrinter.h"
#include "support/TestRun.h"
#include "verification/ProbeCompensator.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <utility>

namespace {

constexpr double None = std::numeric_limits<double>::quiet_NaN();

// A number as a result line prints it, in SI units, with half a step of its
// last printed digit as the rounding it may carry.
struct ShownNumber {
    double Value = None;
    double Rounding = 0.0;
};

// The limits and the reading a result line prints. A limit the line shows
// to be absent (a minimum has no upper limit) has no value; a column the
// line does not show at all is not there.
struct ShownColumns {
    std::optional<ShownNumber> Lower;
    std::optional<ShownNumber> Upper;
    std::optional<ShownNumber> Reading;
};

double SiFactor(const QString& prefix)
{
    static const std::pair<const char*, double> factors[] = { { "p", 1e-12 }, { "n", 1e-9 },
        { "\u00B5", 1e-6 }, { "m", 1e-3 }, { "k", 1e3 }, { "M", 1e6 }, { "G", 1e9 } };
    for (const auto& [letter, factor] : factors) {
        if (prefix == QString::fromUtf8(letter))
            return factor;
    }
    return 1.0;
}

ShownNumber Number(const QString& digits, const QString& prefix)
{
    const double factor = SiFactor(prefix);
    const int point = digits.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : static_cast<int>(digits.size()) - point - 1;
    return { digits.toDouble() * factor, 0.5 * std::pow(10.0, -decimals) * factor };
}

// An SI prefix letter, or none.
const QString Prefix = QStringLiteral("([pn\\x{00B5}mkMG]?)");

// A pattern with {p} standing for a prefix letter.
QRegularExpression Columns(const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern).replace(QStringLiteral("{p}"), Prefix));
}

// The printed columns of each test's lines. An empty unit leaves out the
// prefix letter of a lower limit: it shares the upper limit's.
std::optional<ShownColumns> ReadTriggerTime(const QString& line)
{
    static const QRegularExpression columns = Columns("([\\d.]+) - ([\\d.]+) {p}S +([\\d.]+) {p}S");
    const auto m = columns.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return ShownColumns { Number(m.captured(1), m.captured(3)), Number(m.captured(2), m.captured(3)),
        Number(m.captured(4), m.captured(5)) };
}

std::optional<ShownColumns> ReadTriggerLevel(const QString& line)
{
    static const QRegularExpression columns(QStringLiteral("([\\d.]+) - ([\\d.]+) V +(-?[\\d.]+) V"));
    const auto m = columns.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return ShownColumns { Number(m.captured(1), QString()), Number(m.captured(2), QString()),
        Number(m.captured(3), QString()) };
}

std::optional<ShownColumns> ReadOutputs(const QString& line)
{
    static const QRegularExpression bound = Columns("(<=|>=) ([\\d.]+) {p}V +(-?[\\d.]+) {p}V");
    static const QRegularExpression band = Columns("([\\d.]+) - +([\\d.]+) {p}V +(-?[\\d.]+) {p}V");
    if (const auto m = bound.match(line); m.hasMatch()) {
        ShownColumns printed { ShownNumber {}, ShownNumber {}, {} };
        (m.captured(1) == QLatin1String("<=") ? printed.Upper : printed.Lower)
            = Number(m.captured(2), m.captured(3));
        printed.Reading = Number(m.captured(4), m.captured(5));
        return printed;
    }
    if (const auto m = band.match(line); m.hasMatch()) {
        return ShownColumns { Number(m.captured(1), m.captured(3)), Number(m.captured(2), m.captured(3)),
            Number(m.captured(4), m.captured(5)) };
    }
    return std::nullopt;
}

std::optional<ShownColumns> ReadProbeComp(const QString& line)
{
    static const QRegularExpression columns
        = Columns("([\\d.]+) - +([\\d.]+) {p}(?:Hz|V) / .* +(-?[\\d.]+) {p}(?:Hz|V) /");
    const auto m = columns.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return ShownColumns { Number(m.captured(1), m.captured(3)), Number(m.captured(2), m.captured(3)),
        Number(m.captured(4), m.captured(5)) };
}

// Trigger Sensitivity prints no limits: the reading is the number of sides
// that triggered, and only a line that shows both levels has 2.
std::optional<ShownColumns> ReadSensitivity(const QString& line)
{
    if (line.contains(QLatin1String("NOT TRIG'D")))
        return ShownColumns { std::nullopt, std::nullopt, ShownNumber { 0.5, 0.5 } }; // 0 or 1
    return ShownColumns { std::nullopt, std::nullopt, ShownNumber { 2.0, 0.0 } };
}

struct RecordCase {
    const char* Name;
    const char* Model;
    int Test;
    std::optional<ShownColumns> (*Read)(const QString& line);
    QJsonObject Faults;
    // The settings of the lines the fault must fail, in display order.
    QStringList FailingSettings;
    // Manual operation: the station's bench answers the prompts.
    bool Manual = false;
};

void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.Name;
}

QJsonObject Fault(const char* key, const QJsonValue& value)
{
    return QJsonObject { { QLatin1String(key), value } };
}

bool Inside(const ResultRecord& record)
{
    return !std::isnan(record.Reading) && !(record.Reading < record.LowerLimit)
        && !(record.Reading > record.UpperLimit);
}

void ExpectPrinted(
    const std::optional<ShownNumber>& shown, double recorded, const char* column, const QString& line)
{
    if (!shown)
        return;
    const ShownNumber& printed = *shown;
    if (std::isnan(printed.Value)) {
        EXPECT_TRUE(std::isnan(recorded)) << column << " not printed but recorded: " << line.toStdString();
        return;
    }
    EXPECT_NEAR(recorded, printed.Value, printed.Rounding * 1.001 + std::fabs(printed.Value) * 1e-6)
        << column << ": " << line.toStdString();
}

class TriggerAndOutputsRecords : public ::testing::TestWithParam<RecordCase> { };

// Each test's run on the simulated station: every result line on the
// display has one record, in order, that says what the line says.
TEST_P(TriggerAndOutputsRecords, OneRecordPerResultLineSayingWhatItSays)
{
    const RecordCase& c = GetParam();
    ModelStation::Options options;
    options.Model = QString::fromLatin1(c.Model);
    options.ScopeFaults = c.Faults;
    options.Manual = c.Manual;
    ModelStation s(options);
    ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
    ASSERT_EQ(s.Ctx.State.AutoMode == 0, c.Manual);
    s.Ctx.State.TestResult[2] = 1; // DC Gain passed: Output Signals gives no warning
    std::vector<std::pair<int, ResultRecords>> finished;
    auto& routine = s.Protocol->Routines().TestFinished;
    routine = [&finished, standard = routine](
                  Context& ctx, int number, bool stopped, int status, const ResultRecords& records) {
        finished.emplace_back(number, records);
        if (standard)
            standard(ctx, number, stopped, status, records);
    };

    s.Protocol->RunTest(c.Test);

    const QStringList lines = s.Protocol->DisplayText()
                                  .split(QStringLiteral("\r\n"))
                                  .filter(QRegularExpression(QStringLiteral("( PASS|>PASS| FAIL)$")));
    const ResultRecords records = s.Protocol->Results();
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_EQ(records.size(), static_cast<size_t>(lines.size())) << s.Protocol->DisplayText().toStdString();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, c.Test);
    EXPECT_EQ(finished[0].second.size(), records.size());

    std::set<std::pair<QString, QString>> quantities;
    QStringList failing;
    for (size_t i = 0; i < records.size(); ++i) {
        const ResultRecord& record = records[i];
        const QString& line = lines[static_cast<int>(i)];
        ASSERT_TRUE(IsResultLine(line));
        EXPECT_EQ(record.TestNumber, c.Test);
        EXPECT_EQ(record.Result, VerdictOfLine(line)) << line.toStdString();
        EXPECT_FALSE(record.BusError) << line.toStdString();
        EXPECT_FALSE(record.Channel.isEmpty()) << line.toStdString();
        EXPECT_FALSE(record.Setting.isEmpty()) << line.toStdString();
        EXPECT_TRUE(quantities.insert({ record.Channel, record.Setting }).second)
            << "twice: " << record.Channel.toStdString() << " " << record.Setting.toStdString();
        // A spreadsheet judging the record by its limits agrees with the line.
        EXPECT_EQ(Inside(record), record.Result != ResultRecord::Verdict::Fail)
            << record.Setting.toStdString() << ": " << line.toStdString();

        const std::optional<ShownColumns> printed = c.Read(line);
        ASSERT_TRUE(printed.has_value()) << "unreadable: " << line.toStdString();
        ExpectPrinted(printed->Lower, record.LowerLimit, "lower limit", line);
        ExpectPrinted(printed->Upper, record.UpperLimit, "upper limit", line);
        ExpectPrinted(printed->Reading, record.Reading, "reading", line);
        if (record.Result == ResultRecord::Verdict::Fail)
            failing << record.Setting;
    }
    EXPECT_EQ(failing, c.FailingSettings);
}

INSTANTIATE_TEST_SUITE_P(OnTheSimulatedStation, TriggerAndOutputsRecords,
    ::testing::Values(RecordCase { "TriggerTime", "544A", TriggerTimeTest, ReadTriggerTime, {}, {} },
        RecordCase { "TriggerTimeManual", "544A", TriggerTimeTest, ReadTriggerTime, {}, {}, true },
        // 2 ns more width: both 100 MHz limits read beyond 6.5 ns.
        RecordCase { "TriggerTimePulseWidthFault", "544A", TriggerTimeTest, ReadTriggerTime,
            Fault("pulseWidthNs", 2.0),
            { QStringLiteral("100 MHz lower limit"), QStringLiteral("100 MHz upper limit") } },
        RecordCase { "TriggerLevel", "544A", TriggerLevelTest, ReadTriggerLevel, {}, {} },
        // SETLEVEL 1 div off at 100 mV/div: 0.1 V against +-0.085 V.
        RecordCase { "TriggerLevelMainFault", "544A", TriggerLevelTest, ReadTriggerLevel,
            Fault("mainTriggerLevelDivisions", 1.0),
            { QStringLiteral("Main rising"), QStringLiteral("Main falling") } },
        RecordCase { "TriggerLevelDelayedFault", "544A", TriggerLevelTest, ReadTriggerLevel,
            Fault("delayedTriggerLevelDivisions", -1.0),
            { QStringLiteral("Delayed rising"), QStringLiteral("Delayed falling") } },
        RecordCase { "TriggerSensitivity", "544A", SensitivityTest, ReadSensitivity, {}, {} },
        // The 1 GHz pass and a model without the AUX trigger check.
        RecordCase { "TriggerSensitivityAt1GHz", "784D", SensitivityTest, ReadSensitivity, {}, {} },
        RecordCase { "TriggerSensitivityWithoutAux", "520A", SensitivityTest, ReadSensitivity, {}, {} },
        // An AUX input that needs far more signal never triggers.
        RecordCase { "TriggerSensitivityAuxFault", "544A", SensitivityTest, ReadSensitivity,
            Fault("auxTriggerSensitivity", 10.0),
            { QStringLiteral("50 MHz 2.5 div Main/AUX rising"),
                QStringLiteral("50 MHz 2.5 div Main/AUX falling") } },
        RecordCase { "OutputSignals", "544A", OutputsTest, ReadOutputs, {}, {} },
        RecordCase { "OutputSignalsOfA754D", "754D", OutputsTest, ReadOutputs, {}, {} },
        // By hand the outputs are cabled to CH1, CH2 and CH4: the records
        // still name the outputs.
        RecordCase { "OutputSignalsManual", "544A", OutputsTest, ReadOutputs, {}, {}, true },
        RecordCase { "OutputSignalsManualDeadDelayedTrigger", "544A", OutputsTest, ReadOutputs,
            Fault("delayedTrigOut", "dead"),
            { QStringLiteral("Delayed trig out 1 MOhm high"),
                QStringLiteral("Delayed trig out 50 Ohm high") },
            true },
        // A high source impedance only shows into 50 ohm.
        RecordCase { "OutputSignalsWeakMainTrigger", "544A", OutputsTest, ReadOutputs,
            Fault("mainTrigOut", "weak"), { QStringLiteral("Main trig out 50 Ohm high") } },
        RecordCase { "OutputSignalsDeadSignalOut", "544A", OutputsTest, ReadOutputs,
            Fault("signalOut", "dead"),
            { QStringLiteral("Signal out 1 MOhm amplitude"),
                QStringLiteral("Signal out 50 Ohm amplitude") } },
        RecordCase { "ProbeCompensator", "544A", ProbeCompTest, ReadProbeComp, {}, {} },
        RecordCase { "ProbeCompensatorManual", "544A", ProbeCompTest, ReadProbeComp, {}, {}, true },
        RecordCase { "ProbeCompensatorFrequencyFault", "544A", ProbeCompTest, ReadProbeComp,
            Fault("probeCompHz", 1080.0), { QStringLiteral("Frequency") } },
        RecordCase { "ProbeCompensatorAmplitudeFault", "544A", ProbeCompTest, ReadProbeComp,
            Fault("probeCompVolts", 0.48), { QStringLiteral("Amplitude") } }),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// A compensator value that could not be corrected (a reference read 0)
// prints a placeholder: its record keeps the limits and has no reading.
TEST(ProbeCompRecords, AMissingValueHasLimitsButNoReading)
{
    struct Case {
        const char* Name;
        std::function<QString(ResultRecord*)> Line;
        double Lower;
        double Upper;
    };
    int16_t result = 0;
    const Case cases[] = {
        { "frequency", [&result](ResultRecord* r) { return ProbeCompFrequencyLine(std::nullopt, result, r); },
            950.0, 1050.0 },
        // 500 mV +-5 %, kept in volts.
        { "amplitude",
            [&result](ResultRecord* r) { return ProbeCompAmplitudeLine(std::nullopt, 5.0f, result, r); },
            0.475, 0.525 },
    };
    for (const Case& c : cases) {
        ResultRecord record;
        const QString line = c.Line(&record);
        EXPECT_EQ(VerdictOfLine(line), ResultRecord::Verdict::Fail) << c.Name;
        EXPECT_TRUE(std::isnan(record.Reading)) << c.Name;
        EXPECT_NEAR(record.LowerLimit, c.Lower, c.Lower * 1e-6) << c.Name;
        EXPECT_NEAR(record.UpperLimit, c.Upper, c.Upper * 1e-6) << c.Name;
    }
}

} // namespace
