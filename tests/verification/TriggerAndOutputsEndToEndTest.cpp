/*
 * Runs the trigger level, probe compensator and output signal tests on simulated stations and
 * checks results, printed lines and operator prompts. One helper holds what a healthy scope must
 * give, and both the automatic and the manual tests use it. The fault tests then put one fault at
 * a time into a 544A and check that only the matching test fails, on the expected lines. A station
 * has to start up before any test is run on it.
 */
#include "scope/ScopeCatalogue.h"
#include "sim/SimStation.h"
#include "support/ModelStation.h"
#include "support/TestRun.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Runs the three tests where the model has them; a model without one leaves it N/A.
void ExpectTriggerAndOutputsPass(ModelStation& s, const char* mode)
{
    const std::string model = s.Ctx.State.ScopeModel.toStdString();
    const ScopeModelInfo* info = FindScopeModel(s.Ctx.State.ScopeModel);
    // A failed ASSERT returns from this helper only, so the calling test carries on with its next
    // step or model.
    ASSERT_NE(info, nullptr);
    s.Ctx.State.TestResult[2] = 1; // DC Gain passed: no warning
    struct Expect {
        int Number;
        const char* Menu;
        bool Has;
        int Lines;
    };
    // The catalogue decides whether the first and last tests exist; the probe compensator is
    // expected on every model. The last column is the number of passing lines.
    const Expect tests[] = { { TriggerLevelTest, "TriggerLevel", info->TriggerLevel, 4 },
        { ProbeCompTest, "ProbeCompensator", true, 2 },
        { OutputsTest, "OutputSignals", info->OutputSignals, 10 } };
    for (const Expect& t : tests) {
        // The menu has to agree with the catalogue before anything is run, because the branch
        // below relies on it.
        ASSERT_EQ(s.Protocol->MenuEnabled(QLatin1String(t.Menu)), t.Has) << mode << " " << model;
        if (!t.Has) {
            EXPECT_EQ(s.Ctx.State.TestResult[static_cast<size_t>(t.Number)], 0) << model;
            continue;
        }
        const TestRun run = RunTest(s, t.Number);
        EXPECT_EQ(run.Result, 1) << mode << " " << model << " test " << t.Number << "\n" << run.Text();
        // The pattern is tied to the end of the line, so marginal passes count too and a PASS
        // inside the text does not.
        EXPECT_EQ(run.Lines.filter(QRegularExpression(QStringLiteral("PASS$"))).size(), t.Lines)
            << mode << " " << model << " test " << t.Number;
    }
}

TEST(TriggerAndOutputsEndToEnd, EveryModelPassesInAutoMode)
{
    // Each model gets a fresh station, so no result or setting carries over from the one before.
    for (const ScopeModelInfo& info : ScopeCatalogue()) {
        ModelStation::Options options;
        options.Model = QString::fromLatin1(info.Model);
        ModelStation s(options);
        ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
        ASSERT_NE(s.Ctx.State.AutoMode, 0) << info.Model;
        ExpectTriggerAndOutputsPass(s, "auto");
    }
}

TEST(TriggerAndOutputsEndToEnd, SampleModelsPassInManualModeWithTheBench)
{
    struct Case {
        const char* Model;
        bool WithoutCalibrator;
    };
    // The 510A runs without the CAL device, which makes it the one case where the operator has to
    // set the levels.
    const Case cases[] = { { "544A", false }, { "540", false }, { "640A", false }, { "754D", false },
        { "520A", false }, { "510A", true } };
    for (const Case& c : cases) {
        ModelStation::Options options;
        options.Model = QString::fromLatin1(c.Model);
        options.Manual = true;
        if (c.WithoutCalibrator)
            options.WithoutDevices << QStringLiteral("CAL");
        ModelStation s(options);
        ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
        ASSERT_EQ(s.Ctx.State.AutoMode, 0) << c.Model;
        // Messages from the start-up are dropped here, so the prompts collected below come from
        // the three tests alone.
        s.Op.ClearCalls();
        ExpectTriggerAndOutputsPass(s, "manual");
        EXPECT_TRUE(s.Bench->Simulation()->Bench().Unhandled().isEmpty())
            << c.Model << ": "
            << s.Bench->Simulation()->Bench().Unhandled().join(QLatin1Char('\n')).toStdString();

        // The connection prompts, in the order the tests give them.
        QStringList prompts;
        // End of test notices and level requests are left out, and only the first line of each
        // remaining prompt is kept. The level requests are checked separately further down.
        for (const auto& call : s.Op.Messages()) {
            if (!call.Title.endsWith(QLatin1String("End of Test"))
                && !call.Title.startsWith(QLatin1String("Set the ")))
                prompts << call.Text.section(QLatin1Char('\n'), 0, 0);
        }
        // The name is read from the state after the run, so the expected prompt uses the
        // calibrator this station really reports.
        const QString calibrator = s.Ctx.State.CalibratorName;
        QStringList expected;
        if (FindScopeModel(options.Model)->TriggerLevel)
            expected << QStringLiteral("Connect the ") + calibrator + QStringLiteral(" to CH 1.");
        // The same removal prompt is expected three times in a row. The lists are compared item by
        // item, so a missing or extra repeat fails.
        expected << QStringLiteral("Connect a BNC cable with a BNC to Clips Adapter to CH 1.")
                 << QStringLiteral("Remove the BNC cable from CH1.")
                 << QStringLiteral("Remove the BNC cable from CH1.")
                 << QStringLiteral("Remove the BNC cable from CH1.");
        if (FindScopeModel(options.Model)->OutputSignals)
            expected << QStringLiteral("Connect a BNC cable between the MAIN TRIG OUTPUT and CH 1 input.");
        EXPECT_EQ(prompts, expected) << c.Model;
        // Without a calibrator on the bus each level is asked for by hand.
        bool levelsByHand = false;
        for (const auto& call : s.Op.Messages())
            levelsByHand = levelsByHand || call.Title.startsWith(QLatin1String("Set the "));
        // This works in both directions: a station with a calibrator must not ask for a single
        // level by hand.
        EXPECT_EQ(levelsByHand, c.WithoutCalibrator) << c.Model;
    }
}

TEST(TriggerAndOutputsEndToEnd, EachFaultFailsItsOwnTestOnTheRightLines)
{
    struct Case {
        const char* Name;
        QJsonObject Faults;
        int FailingTest;
        QStringList FailedLines; // starts of the failing lines
    };
    // Taking a QJsonValue lets one helper accept both numbers such as 1080.0 and words such as
    // "dead".
    const auto fault = [](const char* key, const QJsonValue& value) {
        return QJsonObject { { QLatin1String(key), value } };
    };
    // The line starts include the sign or the load, because those tell apart lines of the same
    // source. A dead output fails into both loads, a weak one only into 50 ohm, so the two faults
    // can be told apart by their lines.
    const Case cases[] = {
        // SETLEVEL 1 div off at 100 mV/div: 0.1 V against +-0.085 V.
        { "main level misplaced", fault("mainTriggerLevelDivisions", 1.0), TriggerLevelTest,
            { "  MAIN           +", "  MAIN           -" } },
        { "delayed level misplaced", fault("delayedTriggerLevelDivisions", -1.0), TriggerLevelTest,
            { "  DELAYED        +", "  DELAYED        -" } },
        { "compensator off in frequency", fault("probeCompHz", 1080.0), ProbeCompTest, { " FREQUENCY" } },
        { "compensator off in amplitude", fault("probeCompVolts", 0.48), ProbeCompTest, { " AMPLITUDE" } },
        // No signal: the low level reads 0 V and passes, every high level fails.
        { "dead main trigger output", fault("mainTrigOut", "dead"), OutputsTest,
            { "  MAIN TRIG        1 MOhm           >=", "  MAIN TRIG        50 Ohm           >=" } },
        // A high source impedance only shows into 50 ohm.
        { "weak main trigger output", fault("mainTrigOut", "weak"), OutputsTest,
            { "  MAIN TRIG        50 Ohm           >=" } },
        { "weak delayed trigger output", fault("delayedTrigOut", "weak"), OutputsTest,
            { "  DLY'D TRIG       50 Ohm           >=" } },
        { "dead delayed trigger output", fault("delayedTrigOut", "dead"), OutputsTest,
            { "  DLY'D TRIG       1 MOhm           >=", "  DLY'D TRIG       50 Ohm           >=" } },
        { "dead signal output", fault("signalOut", "dead"), OutputsTest,
            { "    CH 3           1 MOhm", "    CH 3           50 Ohm" } },
        { "weak signal output", fault("signalOut", "weak"), OutputsTest, { "    CH 3           50 Ohm" } },
    };
    for (const Case& c : cases) {
        ModelStation::Options options;
        options.Model = QStringLiteral("544A");
        options.ScopeFaults = c.Faults;
        ModelStation s(options);
        ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
        s.Ctx.State.TestResult[2] = 1;
        // All three tests run on the same faulty station, so a fault that leaks into a
        // neighbouring test shows up as well.
        for (const int number : { TriggerLevelTest, ProbeCompTest, OutputsTest }) {
            const TestRun run = RunTest(s, number);
            const std::string text = run.Text();
            if (number != c.FailingTest) {
                EXPECT_EQ(run.Result, 1) << c.Name << ": test " << number << "\n" << text;
                continue;
            }
            EXPECT_EQ(run.Result, -1) << c.Name << "\n" << text;
            const QStringList failed = run.Failed();
            // The sizes must match before the loop, which uses one index for both lists. The
            // expected starts are therefore listed in the order in which the lines are printed.
            ASSERT_EQ(failed.size(), c.FailedLines.size()) << c.Name << "\n" << text;
            for (int i = 0; i < failed.size(); ++i)
                EXPECT_TRUE(failed[i].startsWith(c.FailedLines[i]))
                    << c.Name << ": " << failed[i].toStdString();
        }
    }
}

// The station's compensator is measured as it is, to the display's last digit,
// and judged on its own figure: the ends of the window still pass.
TEST(TriggerAndOutputsEndToEnd, ProbeCompensatorFrequencyIsReadAsGiven)
{
    struct Case {
        double Hz;
        bool Passes;
    };
    // The window is 950 to 1050 Hz with both ends included. 949.6 and 1050.4 Hz are only 0.4 Hz
    // outside, so rounding to whole hertz would wrongly let them pass.
    const Case cases[] = { { 1000.5, true }, { 950.0, true }, { 1050.0, true }, { 1012.7, true },
        { 949.6, false }, { 1050.4, false } };
    // The line holds more than one number. The measured one is the number after a percent sign and
    // in front of "Hz /".
    const QRegularExpression measured(QStringLiteral("%\\s+(-?[0-9.]+) Hz /"));
    for (const Case& c : cases) {
        ModelStation::Options options;
        options.Model = QStringLiteral("544A");
        options.ScopeFaults = QJsonObject { { QStringLiteral("probeCompHz"), c.Hz } };
        ModelStation s(options);
        ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
        const TestRun run = RunTest(s, ProbeCompTest);
        const QStringList lines = run.Lines.filter(QRegularExpression(QStringLiteral("^ FREQUENCY")));
        // Exactly one frequency line is required, since the checks below read only the first.
        ASSERT_EQ(lines.size(), 1) << c.Hz << "\n" << run.Text();
        const QRegularExpressionMatch m = measured.match(lines[0]);
        ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
        // Rounding to one decimal moves a value by at most 0.05 Hz; the extra 0.001 leaves room
        // for binary fractions.
        EXPECT_NEAR(m.captured(1).toDouble(), c.Hz, 0.051) << lines[0].toStdString();
        EXPECT_EQ(lines[0].endsWith(QLatin1String("PASS")), c.Passes) << lines[0].toStdString();
    }
}

} // namespace
