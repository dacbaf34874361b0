/*
 * Checks the Trigger Level test from its limits up to a whole run. The scale and tolerance of each
 * model come first, then the result line made from a tolerance and a measured level, then complete
 * runs on a fake scope with scripted answers. The runs are judged by the commands sent, the
 * prompts shown, the display and the recorded end of test, so the order of commands and prompts is
 * part of what is fixed here.
 */
#include "ModelState.h"
#include "QueryScope.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "support/AbortAt.h"
#include "verification/TriggerLevel.h"

#include <gtest/gtest.h>

namespace {

TEST(TriggerLevelLimits, ToleranceOfEveryModelWithTheTest)
{
    struct Case {
        const char* Model;
        float Scale;
        float Tolerance;
    };
    // The groups differ by their accuracy terms. From the 544A to the 620A, 0.1 div less and 0.5
    // div more at 100 mV/div add 0.04 V: 0.08505 becomes 0.12505. From the 544A to the 540, 0.15 %
    // less of 10.3 V (10 V offset and 3 divisions of position) takes off 0.01545 V.
    const Case cases[] = {
        // 100 mV/div, 0.3 div; early offset accuracy, 0.35 % of the offset.
        { "520", 0.1f, 0.08505f },
        { "520A", 0.1f, 0.08505f },
        { "524A", 0.1f, 0.08505f },
        { "540A", 0.1f, 0.08505f },
        { "544A", 0.1f, 0.08505f },
        { "540", 0.1f, 0.0696f }, // the narrowest: 0.2 % of the offset
        // 100 mV/div, 0.2 div, but 0.6 offset divisions.
        { "620", 0.1f, 0.12505f },
        { "620A", 0.1f, 0.12505f },
        { "640", 0.1f, 0.12505f },
        { "640A", 0.1f, 0.12505f },
        { "644A", 0.1f, 0.12505f },
        { "510A", 0.2f, 0.1201f }, // early offsets, yet 200 mV/div here
        { "620B", 0.2f, 0.2095f },
        { "644B", 0.2f, 0.2095f },
        { "680B", 0.2f, 0.2095f },
        { "684A", 0.2f, 0.2095f },
        { "684B", 0.2f, 0.2095f },
        { "520B", 0.2f, 0.1095f },
        { "520C", 0.2f, 0.1095f },
        { "540B", 0.2f, 0.1095f },
        { "540C", 0.2f, 0.1095f },
        { "724A", 0.2f, 0.1095f },
        { "724C", 0.2f, 0.1095f },
        { "744", 0.2f, 0.1095f },
        { "744A", 0.2f, 0.1095f },
        { "754A", 0.2f, 0.1095f },
        { "754C", 0.2f, 0.1095f },
        { "782A", 0.2f, 0.1095f },
        { "784A", 0.2f, 0.1095f },
        { "784C", 0.2f, 0.1095f },
    };
    for (const Case& c : cases) {
        ModelState state(QString::fromLatin1(c.Model));
        EXPECT_FLOAT_EQ(TriggerLevelSettings(state.ScopeModel).Scale, c.Scale) << c.Model;
        // 2 uV leaves room for float rounding, yet is far below the 4.95 mV between the two
        // closest groups.
        EXPECT_NEAR(TriggerLevelTolerance(state), c.Tolerance, 2e-6) << c.Model;
    }
    // The tolerance is a sum in which a wrong division term could be hidden by another, so the
    // term is also checked by itself.
    EXPECT_FLOAT_EQ(TriggerLevelSettings(QStringLiteral("640")).Divisions, 0.2f);
    EXPECT_FLOAT_EQ(TriggerLevelSettings(QStringLiteral("540")).Divisions, 0.3f);
}

TEST(TriggerLevelLimits, LeavesTheOffsetAccuracyTerms)
{
    ModelState state(QStringLiteral("540"));
    // The returned tolerance is dropped: what counts here is what the call leaves in the state.
    TriggerLevelTolerance(state);
    EXPECT_FLOAT_EQ(state.OffsetDivisions, 0.1f);
    EXPECT_FLOAT_EQ(state.OffsetVolts, 0.015f);
    EXPECT_FLOAT_EQ(state.OffsetFraction, 0.002f);
}

TEST(TriggerLevelLines, WindowsAndVerdicts)
{
    struct Case {
        int System;
        int Slope;
        float Tolerance;
        float Measured;
        const char* Line;
    };
    // The window is 10 V plus and minus the tolerance, printed to three decimals: 0.0696 gives
    // 9.9304 and 10.0696, shown as 9.930 and 10.070. An error above 70 % of the tolerance is
    // marked >PASS: 0.07 V is more than 0.0595 V, while 0.04 V on the 540 is less than 0.0487 V.
    const Case cases[] = {
        // 544A: inside +-0.08505 V but outside 70 % of it.
        { 0, 0, 0.08505f, 10.07f,
            "  MAIN           +         9.915 - 10.085 V          10.070 V            >PASS" },
        { 0, 1, 0.08505f, 10.09f,
            "  MAIN           -         9.915 - 10.085 V          10.090 V             FAIL" },
        { 1, 0, 0.08505f, 9.99f,
            "  DELAYED        +         9.915 - 10.085 V           9.990 V             PASS" },
        // 540: +-0.0696 V.
        { 1, 1, 0.0696f, 9.92f,
            "  DELAYED        -         9.930 - 10.070 V           9.920 V             FAIL" },
        { 0, 0, 0.0696f, 10.04f,
            "  MAIN           +         9.930 - 10.070 V          10.040 V             PASS" },
        // 510A: +-0.1201 V.
        { 0, 1, 0.1201f, 10.11f,
            "  MAIN           -         9.880 - 10.120 V          10.110 V            >PASS" },
        { 1, 0, 0.1201f, 0.0f,
            "  DELAYED        +         9.880 - 10.120 V           0.000 V             FAIL" },
    };
    for (const Case& c : cases) {
        // 7 is neither of the expected values, so a line function that left the result alone would
        // be noticed.
        int16_t result = 7;
        EXPECT_EQ(TriggerLevelLine(c.System, c.Slope, c.Tolerance, c.Measured, result),
            QString::fromLatin1(c.Line));
        // A marginal >PASS counts as a pass and gives 0 as well.
        EXPECT_EQ(result, QString::fromLatin1(c.Line).endsWith(QLatin1String("FAIL")) ? -1 : 0) << c.Line;
    }
}

// A manual bench without a calibrator on the bus: the level is set by hand.
struct TriggerLevelFixture : QueryScopeFixture {
    // The default levels are 10 mV to either side of 10 V, well inside the limits, and differ so
    // that a mix-up of main and delayed would show.
    explicit TriggerLevelFixture(const QString& model, QString main = QStringLiteral("10.01"),
        QString delayed = QStringLiteral("9.99"))
        : QueryScopeFixture(model)
    {
        // The answers are captured by value, because the function is called long after the
        // constructor's arguments are gone.
        Fake->Answer = [main, delayed](const QString& query) {
            if (query == QLatin1String("TRIG:MAI:LEV?"))
                return main;
            if (query == QLatin1String("TRIG:DEL:LEV?"))
                return delayed;
            return QString();
        };
    }
};

TEST(TriggerLevelRun, ManualRunSetsUpMeasuresAndReminds)
{
    TriggerLevelFixture b(QStringLiteral("544A"));
    TriggerLevel(b.Ctx);

    EXPECT_EQ(
        b.MessagesTitled(QStringLiteral("Trigger Level")), QStringList { "Connect the Calibrator to CH 1." });
    // 0 V is asked for before the cable is connected, 10 V for the measurement, and 0 V again at
    // the end.
    EXPECT_EQ(b.MessagesTitled(QStringLiteral("Set the Calibrator")),
        (QStringList { "0 V, DC", "10 V, DC", "0 V, DC" }));

    const QStringList commands = b.Commands();
    // The setup comes before the first slope and ends with *OPC?. The .1 is the 544A's scale from
    // the table above.
    EXPECT_EQ(commands.mid(0, 6),
        (QStringList { "DIS:GRA FRA", "CH1:SCA  .1;POS -3;OFFS  10", "HOR:DEL:MOD TRIGA", "ACQ:MODE HIR",
            "MEASU:METH MINM", "*OPC?" }));
    // The delayed sweep goes on once, before its rising slope.
    EXPECT_EQ(commands.mid(6),
        (QStringList { "TRIG:MAI:EDGE:SLOP RIS", "TRIG:MAI SETL", "*OPC?", "TRIG:MAI:LEV?",
            "TRIG:MAI:EDGE:SLOP FALL", "TRIG:MAI SETL", "*OPC?", "TRIG:MAI:LEV?", "HOR:MODE DELAYED",
            "TRIG:DEL:EDGE:SLOP RIS", "TRIG:DEL SETL", "*OPC?", "TRIG:DEL:LEV?", "TRIG:DEL:EDGE:SLOP FALL",
            "TRIG:DEL SETL", "*OPC?", "TRIG:DEL:LEV?" }));
    // One second between the level being set and read.
    EXPECT_GE(
        b.Fake->TimeOf(QStringLiteral("TRIG:MAI:LEV?")) - b.Fake->TimeOf(QStringLiteral("TRIG:MAI SETL")),
        1.0);

    const QStringList display = b.Display();
    // Three heading lines, then one line for each system and slope: main +, main -, delayed +,
    // delayed -. That is why the results start at index 3.
    ASSERT_EQ(display.size(), 3 + 4) << display.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(display[0], QStringLiteral("Trigger Level - Test Trig / 2 of 3"));
    EXPECT_EQ(display[1],
        QStringLiteral("TRIG SYSTEM    SLOPE           LIMITS           MEASURED TRIG LEVEL    PASS/FAIL"));
    EXPECT_EQ(display[3],
        QStringLiteral("  MAIN           +         9.915 - 10.085 V          10.010 V             PASS"));
    EXPECT_EQ(display[6],
        QStringLiteral("  DELAYED        -         9.915 - 10.085 V           9.990 V             PASS"));
    // The pair is the test number and its status.
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 8, 0 } }));
    EXPECT_EQ(b.MessagesTitled(QStringLiteral("Trigger Level / End of Test")),
        QStringList { "Test Passed.              \n\nDisconnect all input signals." });
}

TEST(TriggerLevelRun, AbortPaths)
{
    struct Case {
        const char* Name;
        const char* CancelText; // prompt answered Cancel, or none
        const char* ExitAt; // command at which Exit Test is pressed, or none
        std::pair<int, int> End;
        int ResultLines;
        QStringList CalibratorPrompts;
    };
    // A cancelled prompt ends the test with the negated number and status 1. Exit Test ends it
    // with 8 and the status of the lines measured so far, here 0 as both passed.
    const Case cases[] = {
        // Nothing measured, no reminder; the calibrator is left as it is.
        { "cancel at the connection", "Connect the Calibrator", nullptr, { -8, 1 }, 0, { "0 V, DC" } },
        { "cancel at the level", "10 V, DC", nullptr, { -8, 1 }, 0, { "0 V, DC", "10 V, DC" } },
        // The line being measured is still printed, then the calibrator is reset.
        { "exit test during the main falling slope", nullptr, "TRIG:MAI:EDGE:SLOP FALL", { 8, 0 }, 2,
            { "0 V, DC", "10 V, DC", "0 V, DC" } },
    };
    for (const Case& c : cases) {
        TriggerLevelFixture b(QStringLiteral("754C"));
        // The hooks must be in place before the run starts. A null text or command leaves that way
        // of stopping unused.
        AbortAt(b.T.Op, b.Fake->OnCommand, *b.Protocol, c.CancelText, c.ExitAt);
        TriggerLevel(b.Ctx);
        EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { c.End })) << c.Name;
        // The column heading has no " V ", so this filter keeps just the result lines.
        EXPECT_EQ(b.Display().filter(QStringLiteral(" V ")).size(), c.ResultLines) << c.Name;
        EXPECT_EQ(b.MessagesTitled(QStringLiteral("Set the Calibrator")), c.CalibratorPrompts) << c.Name;
        EXPECT_FALSE(b.Commands().contains(QStringLiteral("HOR:MODE DELAYED"))) << c.Name;
        // 0 is neither a pass (1) nor a fail (-1): good lines before Exit Test don't make the test
        // passed.
        EXPECT_EQ(b.Ctx.State.TestResult[8], 0) << c.Name;
    }
}

TEST(TriggerLevelRun, ALevelThatIsNoNumberIsNotValidAndFails)
{
    TriggerLevelFixture b(QStringLiteral("510A"), QStringLiteral("garbled"), QStringLiteral("10.0"));
    TriggerLevel(b.Ctx);
    const QStringList lines = b.Display().filter(QStringLiteral(" V "));
    ASSERT_EQ(lines.size(), 4);
    // The text takes the place of the voltage while the limits stay, so the " V " filter above
    // still finds the line.
    EXPECT_EQ(lines[0],
        QStringLiteral("  MAIN           +         9.880 - 10.120 V          NOT VALID            FAIL"));
    // Index 2 is the delayed rising slope: an unreadable main level does not stop the run or spoil
    // the delayed lines.
    EXPECT_TRUE(lines[2].endsWith(QLatin1String(" PASS")));
    // The number stays positive, since the test ran to its end and failed rather than being
    // cancelled.
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 8, -1 } }));
    EXPECT_EQ(b.Ctx.State.TestResult[8], -1);
}

} // namespace
