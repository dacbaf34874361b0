#include "core/AppSettings.h"
#include "support/ModelStation.h"
#include "support/QStringPrinter.h"
#include "support/TestRun.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Readings the simulated scope cannot make (it answers 9.9E37) and side
// answers lost on the bus, run through whole tests on the simulated station.

namespace {

TestRun RunWithFaults(const QJsonObject& faults, int number)
{
    ModelStation::Options options;
    options.ScopeFaults = faults;
    ModelStation s(options);
    EXPECT_TRUE(s.StartUp()) << s.Error.toStdString();
    if (!s.Protocol)
        return {};
    s.Ctx.State.TestResult[2] = 1; // DC Gain passed: no warning first
    return RunTest(s, number);
}

// Printable 8-bit text: what the log and the printout can hold.
bool Printable(const QString& line)
{
    for (QChar c : line) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c.unicode() > 0xFF)
            return false;
    }
    return true;
}

QString LineStarting(const TestRun& run, const QString& start)
{
    for (const QString& line : run.Lines) {
        if (line.startsWith(start))
            return line;
    }
    return QString();
}

// A compensator stuck at DC has no frequency: the scope answers 9.9E37, and
// the line says so in its columns and fails, the same on every run.
TEST(UnjudgeableReadingsEndToEnd, AProbeCompensatorStuckAtDcHasNoValidFrequency)
{
    const TestRun healthy = RunWithFaults({}, ProbeCompTest);
    const QString healthyLine = LineStarting(healthy, QStringLiteral(" FREQUENCY "));
    ASSERT_FALSE(healthyLine.isEmpty()) << healthy.Text();

    const QJsonObject stuck { { QStringLiteral("probeCompHz"), 1.0 } };
    const TestRun first = RunWithFaults(stuck, ProbeCompTest);
    const TestRun second = RunWithFaults(stuck, ProbeCompTest);
    const QString line = LineStarting(first, QStringLiteral(" FREQUENCY "));
    ASSERT_FALSE(line.isEmpty()) << first.Text();
    EXPECT_EQ(first.Result, -1) << first.Text();
    EXPECT_TRUE(line.endsWith(QLatin1String(" FAIL"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QLatin1String("NOT VALID Hz /  ---"))) << line.toStdString();
    EXPECT_TRUE(Printable(line)) << line.toStdString();
    EXPECT_EQ(line.size(), healthyLine.size()) << line.toStdString() << "\n" << healthyLine.toStdString();
    EXPECT_EQ(LineStarting(second, QStringLiteral(" FREQUENCY ")), line);
    for (const QString& any : first.Lines)
        EXPECT_TRUE(Printable(any)) << any.toStdString();
}

// Trigger levels the scope cannot measure: the "at least" high level would
// clear its minimum with 9.9E37, and the low level's maximum would show the
// number; every line of that output fails and says why, the others pass.
TEST(UnjudgeableReadingsEndToEnd, AnOutputTheScopeCannotMeasureFailsEachOfItsLines)
{
    struct Case {
        const char* Key;
        const char* Label;
        int Lines;
    };
    const Case cases[] = {
        { "mainTrigOut", "  MAIN TRIG ", 4 },
        { "delayedTrigOut", "  DLY'D TRIG", 4 },
        { "signalOut", "    CH 3    ", 2 },
    };
    for (const Case& c : cases) {
        const TestRun run
            = RunWithFaults({ { QString::fromLatin1(c.Key), QStringLiteral("unmeasurable") } }, OutputsTest);
        EXPECT_EQ(run.Result, -1) << c.Key << "\n" << run.Text();
        const QStringList failed = run.Failed();
        EXPECT_EQ(failed.size(), c.Lines) << c.Key << "\n" << run.Text();
        for (const QString& line : failed) {
            EXPECT_TRUE(line.startsWith(QLatin1String(c.Label))) << line.toStdString();
            EXPECT_TRUE(line.contains(QLatin1String("NOT VALID"))) << line.toStdString();
            EXPECT_TRUE(Printable(line)) << line.toStdString();
        }
        EXPECT_EQ(run.Ending(QStringLiteral("PASS")).size(), 10 - c.Lines) << c.Key << "\n" << run.Text();
    }
}

// Sets the scope's service password for one test and puts it back.
class ServicePassword {
public:
    explicit ServicePassword(const QString& password)
        : Saved(ScopeServicePassword())
    {
        SetSettingText(QStringLiteral("ScopeServicePassword"), password);
    }
    ~ServicePassword() { SetSettingText(QStringLiteral("ScopeServicePassword"), Saved); }
    ServicePassword(const ServicePassword&) = delete;
    ServicePassword& operator=(const ServicePassword&) = delete;

private:
    QString Saved;
};

// With a wrong password the board query times out. That answer is not any
// line's reading: the test assumes a later board (the stricter CH 2 limit),
// says so, and a healthy 544A passes every line.
TEST(UnjudgeableReadingsEndToEnd, ALostBoardAnswerIsReportedAndFailsNoLine)
{
    ModelStation::Options options;
    options.Model = QStringLiteral("544A");
    ModelStation s(options);
    ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
    // Set once the station has its settings in place.
    ServicePassword wrong(QStringLiteral("WRONG"));
    ASSERT_EQ(ScopeServicePassword(), QStringLiteral("WRONG"));
    const TestRun run = RunTest(s, BandwidthTest);

    EXPECT_EQ(run.Result, 1) << run.Text();
    EXPECT_TRUE(run.Failed().isEmpty()) << run.Text();
    const QString ch1 = LineStarting(run, QStringLiteral(" CH 1      1 mV/div"));
    EXPECT_TRUE(ch1.endsWith(QLatin1String(" PASS"))) << run.Text();
    EXPECT_TRUE(
        run.Lines.contains(QStringLiteral("Acquisition board not identified: ACQBRDID? was not answered.")))
        << run.Text();
    EXPECT_TRUE(run.Lines.contains(
        QStringLiteral("Assumed a later board: CH 2 keeps the full 250 MHz limit at 1 mV/div.")))
        << run.Text();
    // The early board's allowance is not given without its identity.
    const QString ch2 = LineStarting(run, QStringLiteral(" CH 2      1 mV/div"));
    EXPECT_TRUE(ch2.contains(QLatin1String("250 MHz"))) << ch2.toStdString();
}

} // namespace
