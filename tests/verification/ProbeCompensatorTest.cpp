/*
 * Checks the probe compensator test from two sides: its limit, correction and line-formatting
 * functions are called directly, then whole runs of ProbeCompensator are driven against a fake
 * scope. The fixture turns a Readings object into answer lists keyed by query text, and each
 * measurement query takes the next answer from its list. The runs are judged by what they leave
 * behind: operator prompts, scope commands, display lines and the recorded pairs of test number
 * and result. Because answers go out by position, adding, dropping or reordering a measurement in
 * the test under check shifts which value each later step gets.
 */
#include "QueryScope.h"

#include "app/TestRegistry.h"
#include "core/Context.h"
#include "core/Operator.h"
#include "support/AbortAt.h"
#include "verification/ProbeCompensator.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

namespace {

// Both limits are probed on their own value and just beside it, so changing a comparison between
// strict and inclusive breaks a case: 0.1 still counts as missing, while 0.35 already has the
// tight tolerance.
TEST(ProbeCompLimits, SignalAndToleranceByTheFirstMaximum)
{
    struct Case {
        float FirstMaximum;
        bool Missing;
        float Tolerance;
    };
    const Case cases[] = {
        { 0.0f, true, 5.0f },
        { 0.1f, true, 5.0f }, // exactly 0.1 V is no signal
        { 0.1001f, false, 5.0f },
        { 0.25f, false, 5.0f }, // a square wave centred on 0 V
        { 0.3499f, false, 5.0f },
        { 0.35f, false, 1.0f }, // exactly 0.35 V keeps +-1 %
        { 0.5f, false, 1.0f },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsProbeCompSignalMissing(c.FirstMaximum), c.Missing) << c.FirstMaximum;
        EXPECT_FLOAT_EQ(ProbeCompTolerance(c.FirstMaximum), c.Tolerance) << c.FirstMaximum;
    }
}

TEST(ProbeCompLimits, CorrectionsAndAmplitude)
{
    // Markers read 1002 Hz: the time base runs fast, 1000 Hz is really 998.0 Hz.
    ASSERT_TRUE(CorrectedFrequency(1000.0f, 1002.0f).has_value());
    // The raw reading is multiplied by 1000 Hz over the marker reading: 1000 * 1000 / 1002 =
    // 998.004.
    EXPECT_NEAR(*CorrectedFrequency(1000.0f, 1002.0f), 998.004f, 1e-3);
    // A reference of zero gives an empty optional instead of a quotient, and the line functions
    // turn that into a failing line.
    EXPECT_FALSE(CorrectedFrequency(1000.0f, 0.0f).has_value());
    // The plateau scaled by true level / reading, both in the same setting.
    EXPECT_FLOAT_EQ(*CorrectedLevel(0.5f, 0.49f), 0.25f / 0.49f);
    // As with the markers, a reference that reads zero gives no value at all.
    EXPECT_FALSE(CorrectedLevel(0.5f, 0.0f).has_value());
    // Takes volts and returns millivolts, with both levels counted by magnitude: 0.5 and 0.0002
    // give 500.2, and 0.25 with -0.25 gives 500.
    EXPECT_FLOAT_EQ(ProbeCompAmplitude(0.5f, 0.0002f), 500.2f);
    EXPECT_FLOAT_EQ(ProbeCompAmplitude(0.25f, -0.25f), 500.0f);
}

TEST(ProbeCompLines, FrequencyLine)
{
    struct Case {
        std::optional<float> Frequency;
        const char* Line;
    };
    // The deviation is taken from 1000 Hz, so 1040 Hz is 4.00 %. That uses four fifths of the 5 %
    // limit, which still passes but is marked with ">". The whole text is compared, so column
    // widths and blanks count too.
    const Case cases[] = {
        { 998.004f, " FREQUENCY           950 - 1050 Hz / \u00B15 %       998.0 Hz /-0.20 %         PASS" },
        { 1040.0f, " FREQUENCY           950 - 1050 Hz / \u00B15 %      1040.0 Hz / 4.00 %        >PASS" },
        { 1060.0f, " FREQUENCY           950 - 1050 Hz / \u00B15 %      1060.0 Hz / 6.00 %         FAIL" },
        // The markers read 0 Hz: no correction can be made.
        { std::nullopt,
            " FREQUENCY           950 - 1050 Hz / \u00B15 %   zero ref. Hz /  --- %         FAIL" },
    };
    for (const Case& c : cases) {
        // Starts at 7, a value that neither verdict produces, so a function that forgets to set
        // the result is caught. Both PASS and >PASS must give 0, FAIL must give -1.
        int16_t result = 7;
        const QString line = ProbeCompFrequencyLine(c.Frequency, result);
        EXPECT_EQ(line, QString::fromUtf8(c.Line));
        EXPECT_EQ(result, line.endsWith(QLatin1String("FAIL")) ? -1 : 0) << c.Line;
    }
}

TEST(ProbeCompLines, AmplitudeLine)
{
    struct Case {
        std::optional<float> Amplitude;
        float Tolerance;
        const char* Line;
    };
    // The tolerance decides the printed limits as well as the verdict: 1 % of 500 mV gives 495 to
    // 505, 5 % gives 475 to 525. So 510 mV, 2.00 % off, passes here only because it is judged at 5
    // %.
    const Case cases[] = {
        { 500.7f, 1.0f,
            " AMPLITUDE           495 -  505 mV / \u00B11 %       500.7 mV / 0.14 %         PASS" },
        { 504.0f, 1.0f,
            " AMPLITUDE           495 -  505 mV / \u00B11 %       504.0 mV / 0.80 %        >PASS" },
        { 494.0f, 1.0f,
            " AMPLITUDE           495 -  505 mV / \u00B11 %       494.0 mV /-1.20 %         FAIL" },
        // The centred square wave of early units is judged at +-5 %.
        { 510.0f, 5.0f,
            " AMPLITUDE           475 -  525 mV / \u00B15 %       510.0 mV / 2.00 %         PASS" },
        { 530.0f, 5.0f,
            " AMPLITUDE           475 -  525 mV / \u00B15 %       530.0 mV / 6.00 %         FAIL" },
        // A calibrator level read as 0 V.
        { std::nullopt, 1.0f,
            " AMPLITUDE           495 -  505 mV / \u00B11 %   zero ref. mV /  --- %         FAIL" },
    };
    for (const Case& c : cases) {
        int16_t result = 7;
        const QString line = ProbeCompAmplitudeLine(c.Amplitude, c.Tolerance, result);
        EXPECT_EQ(line, QString::fromUtf8(c.Line));
        EXPECT_EQ(result, line.endsWith(QLatin1String("FAIL")) ? -1 : 0) << c.Line;
    }
}

// Readings by query, handed out in the order the test asks for them: the
// first maximum, the averaged maximum; the raw frequency, the markers; the
// two plateaus, then the two calibrator references.
struct Readings {
    // The first entry decides whether there is a signal and which tolerance applies; 0.5 V means a
    // signal judged at 1 %.
    QStringList Maximum { "0.5", "0.5" };
    QStringList Minimum { "0" };
    // Gives 998.0 Hz after the marker correction, a pass at -0.20 %.
    QStringList Frequency { "1000", "1002" };
    // Each reference equals its plateau, so the correction changes nothing: 0.5 V and 0.0001 V add
    // up to 500.1 mV.
    QStringList Mean { "0.5", "0.0001", "0.5", "0.0001" };
};

struct ProbeCompFixture : QueryScopeFixture {
    explicit ProbeCompFixture(const Readings& readings = {})
        : QueryScopeFixture(QStringLiteral("540"))
    {
        // A build with Rear Panel Output Signals, as the part count reads its item.
        TestRegistry tests;
        tests.Register(10, [](Context&) {});
        // Replaces the fixture's protocol with one built from the registry above, so Ctx.Host has
        // to be pointed at the new object before a test runs.
        Protocol = std::make_unique<WatchingProtocol>(Ctx, View, tests);
        Ctx.Host = Protocol.get();
        // Shared, because the lambda below outlives this constructor and must keep taking answers
        // from the same lists from one query to the next.
        auto queue = std::make_shared<std::map<QString, QStringList>>();
        (*queue)[QStringLiteral("MEASU:IMM:TYP MAX;VAL?")] = readings.Maximum;
        (*queue)[QStringLiteral("MEASU:IMM:TYP MINI;VAL?")] = readings.Minimum;
        (*queue)[QStringLiteral("MEASU:IMM:TYP FREQ;VAL?")] = readings.Frequency;
        (*queue)[QStringLiteral("MEASU:IMM:TYP MEAN;VAL?")] = readings.Mean;
        // Looking up an unknown query adds an empty list for it, so a query nobody prepared and a
        // list that has run dry both answer 9.9E37 rather than leaving the test without an answer.
        Fake->Answer = [queue](const QString& query) {
            QStringList& answers = (*queue)[query];
            return answers.isEmpty() ? QStringLiteral("9.9E37") : answers.takeFirst();
        };
    }
    // Keeps just the two table rows; title, column header and closing notices are filtered out.
    // The list is empty when a run stops before printing.
    QStringList ResultLines() const
    {
        return Display().filter(QRegularExpression(QStringLiteral("^ (FREQUENCY|AMPLITUDE) ")));
    }
};

// In the order the operator must see them. The abort cases pick their prompt by a fragment of
// these texts, so a change of wording has to be made there as well.
const QStringList ConnectionPrompts {
    "Connect a BNC cable with a BNC to Clips Adapter to CH 1.\nConnect the Clips to PROBE COMPENSATION and "
    "GND.",
    "Remove the BNC cable from CH1.\nConnect a Time Mark Generator (TG 501) to CH 1.\nSet it to 1 mS "
    "markers.",
    "Remove the BNC cable from CH1.\nReconnect the PROBE CAL BNC cable to CH1.",
    "Remove the BNC cable from CH1.\nConnect the Calibrator to CH1.",
};

TEST(ProbeCompRun, ManualRunPromptsMeasuresThenPrintsTheTable)
{
    ProbeCompFixture b;
    // Stays -1 if no mean value is ever queried, which makes the later comparison with 0 fail.
    // Each mean query overwrites it, so the last one counts.
    int displayAtLastReading = -1;
    b.Fake->OnCommand = [&](const QString& command) {
        if (command == QLatin1String("MEASU:IMM:TYP MEAN;VAL?"))
            displayAtLastReading = static_cast<int>(b.Protocol->DisplayText().size());
    };
    ProbeCompensator(b.Ctx);

    EXPECT_EQ(b.MessagesTitled(QStringLiteral("Probe Compensator")), ConnectionPrompts);
    // One calibrator setting per plateau, besides the resets.
    const QStringList levels = b.MessagesTitled(QStringLiteral("Set the Calibrator"));
    // The calibrator is set to the plateau just measured: 0.5 V asks for 500 mV, 0.0001 V for 100
    // µV.
    EXPECT_EQ(levels.count(QStringLiteral("500 mV, DC")), 1);
    EXPECT_EQ(levels.count(QStringLiteral("100 \u00B5V, DC")), 1)
        << levels.join(QLatin1Char('|')).toStdString();

    const QStringList commands = b.Commands();
    EXPECT_EQ(commands.mid(0, 6),
        (QStringList { "DIS:GRA FRA", "CH1:SCA .2;BAND TWE", "TRIG:MAI:EDGE:COUP HFR", "HOR:TRIG:POS 10",
            "MEASU:METH MINM", "*OPC?" }));
    const int markers = commands.indexOf(QStringLiteral("CH1:SCA 0.5;OFFS 0.7"));
    // Must stop the test here, since the next line indexes from this position.
    ASSERT_GE(markers, 0);
    EXPECT_EQ(commands[markers + 1], QStringLiteral("CH1:IMP FIF"));
    EXPECT_EQ(commands.mid(commands.indexOf(QStringLiteral("HOR:MAI:SCA 5E-5")), 7),
        (QStringList { "HOR:MAI:SCA 5E-5", "CH1:SCA 0.01;OFFS  .5", "MEASU:GAT ON",
            "CURS:VBA:POSITION1 100E-6", "ACQ:MOD AVE", "TRIG:MAI SETLEV", "*OPC?" }));
    EXPECT_TRUE(commands.contains(QStringLiteral("CH1:IMP MEG")));
    EXPECT_TRUE(commands.contains(QStringLiteral("CH1:OFFS  0")));
    EXPECT_EQ(commands.mid(commands.size() - 2), (QStringList { "CH1:SCA 1;OFFS 0", "ACQ:MOD SAM" }));

    // Nothing is printed until every reading is in.
    EXPECT_EQ(displayAtLastReading, 0);
    const QStringList display = b.Display();
    EXPECT_EQ(display[0], QStringLiteral("Probe Compensator - Test Output Signals / 1 of 2"));
    EXPECT_EQ(display[1],
        QStringLiteral("PARAMETER              LIMITS / %               MEASURED / %           PASS/FAIL"));
    EXPECT_EQ(b.ResultLines(),
        (QStringList { " FREQUENCY           950 - 1050 Hz / \u00B15 %       998.0 Hz /-0.20 %         PASS",
            " AMPLITUDE           495 -  505 mV / \u00B11 %       500.1 mV / 0.02 %         PASS" }));
    // Test number 11 ended exactly once, with result 0.
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 11, 0 } }));
    EXPECT_EQ(b.MessagesTitled(QStringLiteral("Probe Compensator / End of Test")),
        QStringList { "Test Passed.              \n\nDisconnect all input signals." });
}

TEST(ProbeCompRun, ThePartCountFollowsTheOutputSignalsItem)
{
    for (const bool outputs : { true, false }) {
        ProbeCompFixture b;
        // Set after the fixture is built and before the run, because the title takes its part
        // count from the menu item's state during the run.
        b.Protocol->SetMenuEnabled(Control::OutputSignals, outputs);
        ProbeCompensator(b.Ctx);
        EXPECT_EQ(b.Display()[0],
            QStringLiteral("Probe Compensator - Test Output Signals / 1 of ") + (outputs ? "2" : "1"));
    }
}

TEST(ProbeCompRun, ACentredSquareWaveIsJudgedAtFivePercent)
{
    Readings centred;
    centred.Maximum = QStringList { "0.25", "0.25" };
    centred.Minimum = QStringList { "-0.25" };
    // Markers at exactly 1000 Hz leave the frequency uncorrected, so only the amplitude is of
    // interest here.
    centred.Frequency = QStringList { "1000.5", "1000" };
    centred.Mean = QStringList { "0.255", "-0.25", "0.25", "-0.25" };
    ProbeCompFixture b(centred);
    ProbeCompensator(b.Ctx);
    // The offset goes down to the lower level of the wave; the default readings, with a minimum of
    // 0, give "CH1:OFFS  0" instead.
    EXPECT_TRUE(b.Commands().contains(QStringLiteral("CH1:OFFS -.25")));
    const QStringList lines = b.ResultLines();
    ASSERT_EQ(lines.size(), 2);
    // 0.255^2 / 0.25 + 0.25 = 510.1 mV.
    EXPECT_EQ(lines[1],
        QStringLiteral(
            " AMPLITUDE           475 -  525 mV / \u00B15 %       510.1 mV / 2.02 %         PASS"));
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 11, 0 } }));
}

TEST(ProbeCompRun, AZeroReferenceFailsItsLineWithoutDividing)
{
    struct Case {
        const char* Name;
        QStringList Frequency;
        QStringList Mean;
        bool FrequencyFails;
        bool AmplitudeFails;
    };
    // Only a zero reference fails a line. In the first case the lower plateau itself reads 0 V
    // against a reference of 0.001 V, which corrects to 0 and leaves a passing 500 mV.
    const Case cases[] = {
        { "markers read 0 Hz", { "1000", "0" }, { "0.5", "0", "0.5", "0.001" }, true, false },
        { "top reference reads 0 V", { "1000", "1000" }, { "0.5", "0", "0", "0.001" }, false, true },
        { "bottom reference reads 0 V", { "1000", "1000" }, { "0.5", "0.001", "0.5", "0" }, false, true },
    };
    for (const Case& c : cases) {
        Readings readings;
        readings.Frequency = c.Frequency;
        readings.Mean = c.Mean;
        ProbeCompFixture b(readings);
        ProbeCompensator(b.Ctx);
        const QStringList lines = b.ResultLines();
        ASSERT_EQ(lines.size(), 2) << c.Name;
        EXPECT_EQ(lines[0].endsWith(QLatin1String(" FAIL")), c.FrequencyFails) << c.Name;
        EXPECT_EQ(lines[0].contains(QLatin1String("zero ref.")), c.FrequencyFails) << c.Name;
        EXPECT_EQ(lines[1].endsWith(QLatin1String(" FAIL")), c.AmplitudeFails) << c.Name;
        EXPECT_EQ(lines[1].contains(QLatin1String("zero ref.")), c.AmplitudeFails) << c.Name;
        // One failing line is enough to end the whole test with -1, though the other line passes.
        EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 11, -1 } })) << c.Name;
    }
}

TEST(ProbeCompRun, NoSignalAsksUntilThereIsOne)
{
    Readings late;
    // The first two values are at or below 0.1 V and raise one error each, the third is accepted
    // as the first maximum, and the fourth serves the averaged maximum.
    late.Maximum = QStringList { "0.1", "0.02", "0.5", "0.5" };
    ProbeCompFixture b(late);
    ProbeCompensator(b.Ctx);
    EXPECT_EQ(b.MessagesTitled(QStringLiteral("Error")),
        (QStringList {
            "Can't detect any signal.\nCheck the setup !", "Can't detect any signal.\nCheck the setup !" }));
    // Counted over the whole run, including the repeated attempts to find a signal.
    EXPECT_EQ(b.Commands().count(QStringLiteral("TRIG:MAI SETLEV")), 3 + 3);
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 11, 0 } }));
}

TEST(ProbeCompRun, AbortPaths)
{
    // A case sets either CancelText, a fragment of the prompt to cancel, or ExitAt, the scope
    // command at which Exit Test is pressed; the other stays null. A run that is cut short ends as
    // { -11, 1 } without result lines, one that reaches its table as { 11, 0 } with both.
    struct Case {
        const char* Name;
        const char* CancelText;
        const char* ExitAt;
        std::pair<int, int> End;
        int ResultLines;
    };
    const Case cases[] = {
        { "cancel at the compensator", "Clips Adapter", nullptr, { -11, 1 }, 0 },
        { "cancel at the time-mark generator", "TG 501", nullptr, { -11, 1 }, 0 },
        { "cancel at the compensator again", "Reconnect the PROBE CAL", nullptr, { -11, 1 }, 0 },
        { "cancel at the calibrator", "Connect the Calibrator to CH1.", nullptr, { -11, 1 }, 0 },
        { "cancel at no signal", "Can't detect", nullptr, { -11, 1 }, 0 },
        // Exit Test during the calibrator references is seen at the end: both lines print.
        { "exit test during the references", nullptr, "MEASU:GAT OFF", { 11, 0 }, 2 },
        // In manual mode the calibrator's connection prompt comes after the
        // plateaus and is followed by an abort check.
        { "exit test during the plateaus", nullptr, "MEASU:GAT ON", { -11, 1 }, 0 },
        // Cancel in the calibrator's setting prompt lets the test run on.
        { "cancel at a calibrator level", "500 mV, DC", nullptr, { 11, 0 }, 2 },
    };
    for (const Case& c : cases) {
        Readings readings;
        // The error prompt appears only without a signal, so this case needs its own maximum. One
        // entry is enough, as the cancel ends the run at the first error. Comparing through
        // QLatin1String compares the text, not the pointers.
        if (QLatin1String(c.Name) == QLatin1String("cancel at no signal"))
            readings.Maximum = QStringList { "0" };
        ProbeCompFixture b(readings);
        // Has to be in place before the run, since it acts through the operator and the scope's
        // command hook while the test is going on.
        AbortAt(b.T.Op, b.Fake->OnCommand, *b.Protocol, c.CancelText, c.ExitAt);
        ProbeCompensator(b.Ctx);
        EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { c.End })) << c.Name;
        EXPECT_EQ(b.ResultLines().size(), c.ResultLines) << c.Name;
        // The termination notice is expected exactly where result lines were printed; a run
        // stopped earlier shows neither.
        EXPECT_EQ(
            b.Display().contains(QStringLiteral("TEST SEQUENCE TERMINATED BY OPERATOR.")), c.ResultLines > 0)
            << c.Name;
        // No abort may leave a failure behind in the stored result, whichever way the run ended.
        EXPECT_EQ(b.Ctx.State.TestResult[11], 0) << c.Name;
    }
}

} // namespace
