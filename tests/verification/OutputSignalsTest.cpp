/*
 * Checks the rear panel output test, number 10, from its limits and printed lines up to complete
 * manual runs. OutputsFixture scripts a scope whose answers depend on the commands already logged:
 * the channel chosen for measurement and whether it has been terminated. The run tests construct
 * it with a DC Gain result and a list of reference readings, call OutputSignals once and then
 * examine messages, commands, table and recorded end. An end of 10 means a reminder to disconnect
 * was asked for, -10 that it was not.
 */
#include "ModelState.h"
#include "QueryScope.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "support/AbortAt.h"
#include "verification/OutputSignals.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The expected pair is the nominal amplitude into 1 MOhm and its tolerance in percent. Models of
// one family can differ, as 520A and 520B do, so the full model name decides.
TEST(OutputSignalsLimits, SignalOutputByModel)
{
    struct Case {
        const char* Model;
        float Volts;
        float Percent;
    };
    const Case cases[] = {
        { "510A", 0.1f, 10.0f }, { "544A", 0.1f, 10.0f }, { "640", 0.1f, 20.0f }, { "684C", 0.1f, 20.0f },
        { "520B", 0.11f, 20.0f }, { "754D", 0.11f, 20.0f }, { "784D", 0.11f, 20.0f },
        { "520A", 0.0f, 0.0f }, // never runs the test
    };
    for (const Case& c : cases) {
        const SignalOutSpec spec = SignalOutSpecFor(QString::fromLatin1(c.Model));
        EXPECT_FLOAT_EQ(spec.Volts, c.Volts) << c.Model;
        EXPECT_FLOAT_EQ(spec.Percent, c.Percent) << c.Model;
    }
    // The note depends on the stored DC Gain result: 1 is passed and gives no text, 0 is not
    // performed and -1 is failed.
    EXPECT_EQ(GainNote(1), QString());
    EXPECT_EQ(
        GainNote(0), QStringLiteral("The test ACQ / DC Gain & Voltage Measurement has not been performed."));
    EXPECT_EQ(GainNote(-1), QStringLiteral("The test ACQ / DC Gain & Voltage Measurement has failed."));
}

// Trigger outputs have a one-sided limit for each load: a low level of at most 700 mV or 250 mV, a
// high level of at least 2.50 V or 1.00 V. The signal output has a band around its nominal
// amplitude, which is halved into 50 ohm: 110 mV +-20 % gives 88 - 132 mV, and 55 mV +-20 % gives
// 44 - 66 mV.
TEST(OutputSignalsLines, LimitsByLoadAndVerdicts)
{
    const SignalOutSpec narrow { 0.1f, 10.0f }; // 544A
    const SignalOutSpec wide { 0.11f, 20.0f }; // 754D
    struct Case {
        int Output;
        int Load;
        OutputLevel Level;
        SignalOutSpec Spec;
        float Measured;
        const char* Line;
    };
    // The readings placed exactly on a limit, 0.25 and 2.5, have exact binary values, so these
    // rows do not hang on rounding. The ">" marker appears on an amplitude 8 mV off with 10 mV
    // allowed, but not at 3.8 mV off; a low level right on its maximum prints a plain PASS.
    const Case cases[] = {
        { 0, 0, OutputLevel::Low, narrow, 0.141f,
            "  MAIN TRIG        1 MOhm           <= 700 mV          141 mV             PASS" },
        // Exactly on the 50 ohm maximum passes; 10 mV more fails.
        { 0, 1, OutputLevel::Low, narrow, 0.25f,
            "  MAIN TRIG        50 Ohm           <= 250 mV          250 mV             PASS" },
        { 1, 1, OutputLevel::Low, narrow, 0.26f,
            "  DLY'D TRIG       50 Ohm           <= 250 mV          260 mV             FAIL" },
        // Exactly on the 1 Mohm minimum passes.
        { 0, 0, OutputLevel::High, narrow, 2.5f,
            "  MAIN TRIG        1 MOhm           >= 2.50 V         2.50 V              PASS" },
        { 1, 1, OutputLevel::High, narrow, 0.3f,
            "  DLY'D TRIG       50 Ohm           >= 1.00 V       300.00 mV             FAIL" },
        // Signal output: 100 mV +-10 % into 1 Mohm, 50 mV into 50 ohm.
        { 2, 0, OutputLevel::Amplitude, narrow, 0.1038f,
            "    CH 3           1 MOhm           90 - 110 mV      103.8 mV             PASS" },
        { 2, 0, OutputLevel::Amplitude, narrow, 0.108f,
            "    CH 3           1 MOhm           90 - 110 mV      108.0 mV            >PASS" },
        { 2, 1, OutputLevel::Amplitude, narrow, 0.056f,
            "    CH 3           50 Ohm           45 -  55 mV       56.0 mV             FAIL" },
        // 110 mV +-20 % and 55 mV +-20 %.
        { 2, 0, OutputLevel::Amplitude, wide, 0.135f,
            "    CH 3           1 MOhm           88 - 132 mV      135.0 mV             FAIL" },
        { 2, 1, OutputLevel::Amplitude, wide, 0.0571f,
            "    CH 3           50 Ohm           44 -  66 mV       57.1 mV             PASS" },
    };
    for (const Case& c : cases) {
        int16_t result = 7;
        const QString line = OutputSignalLine(c.Output, c.Load, c.Level, c.Spec, c.Measured, result);
        EXPECT_EQ(line, QString::fromLatin1(c.Line));
        // The number handed back must agree with the printed verdict: -1 for FAIL, 0 for PASS and
        // ">PASS" alike. The starting 7 shows up if it is never written.
        EXPECT_EQ(result, line.endsWith(QLatin1String("FAIL")) ? -1 : 0) << c.Line;
    }
}

// A manual bench: the outputs on CH1, CH2 and CH4, the PG 506 on CH3. The
// readings follow the channel measured and its termination.
struct OutputsFixture : QueryScopeFixture {
    explicit OutputsFixture(int gainResult, QStringList reference = { "0.5" })
        : QueryScopeFixture(QStringLiteral("544A"))
    {
        // Slot 2 holds the DC Gain result that OutputSignals consults before it starts.
        Ctx.State.TestResult[2] = static_cast<int16_t>(gainResult);
        QueryScope* scope = Fake.get();
        // The list is shared because the lambda uses it after the constructor has returned and
        // takes entries out of it, which a plain by-value capture would not allow.
        auto references = std::make_shared<QStringList>(reference);
        Fake->Answer = [scope, references](const QString& query) {
            QString source;
            // Keeps the last source command in the log, so the answers follow the channel being
            // measured now. An empty source means that none has been selected yet, which is the
            // case while the reference is being read.
            for (const QString& command : scope->Commands()) {
                if (command.startsWith(QLatin1String("MEASU:IMM:SOU ")))
                    source = command.mid(14);
            }
            // The whole log is searched, so a channel counts as terminated from its first IMP FIF
            // to the end of the run. This works because each output has its own channel and is
            // measured into 1 MOhm first.
            const bool terminated
                = !source.isEmpty() && scope->Commands().contains(source + QStringLiteral(":IMP FIF"));
            if (query == QLatin1String("MEASU:IMM:TYP AMPL;VAL?")) {
                // Reference readings are used up in order and the last one repeats, so a list with
                // one entry gives the same answer however often it is asked.
                if (source.isEmpty())
                    return references->size() > 1 ? references->takeFirst() : references->first();
                // The output readings halve or fall with the 50 ohm load and lie inside the 544A
                // limits for both: 102 mV in 90 - 110 mV, 51 mV in 45 - 55 mV.
                return terminated ? QStringLiteral("0.051") : QStringLiteral("0.102");
            }
            if (query == QLatin1String("MEASU:IMM:TYP LOW;VAL?"))
                return terminated ? QStringLiteral("0.07") : QStringLiteral("0.15");
            if (query == QLatin1String("MEASU:IMM:TYP HIGH;VAL?"))
                return terminated ? QStringLiteral("1.8") : QStringLiteral("3.9");
            return QString();
        };
    }
    // "Ohm " with its trailing space occurs in the result lines only, not in the title, header or
    // notes.
    QStringList ResultLines() const { return Display().filter(QRegularExpression(QStringLiteral("Ohm "))); }
};

// Follows a complete run with the DC Gain result at 0, so the warning comes before the connection
// prompt and its note stands above the results. Two trigger outputs with two loads and two levels
// give eight lines and the signal output adds two, ten in all.
TEST(OutputSignalsRun, ManualRunWithDcGainNotRun)
{
    OutputsFixture b(0);
    OutputSignals(b.Ctx);

    EXPECT_EQ(b.MessagesTitled(QStringLiteral("Rear Panel Output Signals")),
        (QStringList {
            "It's recommended that all previous tests have been successfully performed before this one.\n"
            "The test ACQ / DC Gain & Voltage Measurement has not been performed.\n\n"
            "This test can still be performed but the result can not be guaranteed.",
            "Connect a BNC cable between the MAIN TRIG OUTPUT and CH 1 input.\n\n"
            "Connect a BNC cable between the DELAYED TRIG OUTPUT and CH 2 input.\n\n"
            "Connect a BNC cable between the SIGNAL OUTPUT and CH 4 input.\n\n"
            "Connect a PG 506 To CH 3 input and set it to 500 mV Standard Amplitude square wave.\n\n" }));

    const QStringList commands = b.Commands();
    EXPECT_EQ(commands.mid(0, 11),
        (QStringList { "DIS:GRA FRA", "CH1:SCA 1;OFFS 2", "CH2:SCA 1;OFFS 2", "CH3:OFFS .25", "CH4:SCA .02",
            "SEL:CH1 OFF;CH3 ON", "HOR:MAI:SCA 200E-6", "MEASU:METH MINM", "ACQ:MOD AVE",
            "TRIG:MAI:EDGE:SOU CH3", "*OPC?" }));
    // Each output on its own channel, terminated for the second load.
    for (const char* command : { "SEL:CH3 OFF", "MEASU:IMM:SOU CH1", "CH1:SCA .5;OFFS 1", "CH1:IMP FIF",
             "SEL:CH1 OFF", "MEASU:IMM:SOU CH2", "CH2:SCA .5;OFFS 1", "CH2:IMP FIF", "SEL:CH2 OFF",
             "MEASU:IMM:SOU CH4", "CH4:SCA .01", "CH4:IMP FIF", "SEL:CH4 OFF" })
        EXPECT_TRUE(commands.contains(QString::fromLatin1(command))) << command;
    EXPECT_EQ(commands.last(), QStringLiteral("SEL:CH4 OFF"));

    const QStringList display = b.Display();
    ASSERT_EQ(display.size(), 2 + 1 + 3 + 10) << display.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(display[0], QStringLiteral("Rear Panel Output Signals - Test Output Signals / 2 of 2"));
    EXPECT_EQ(display[1],
        QStringLiteral("OUTPUT SIGNAL     INTO LOAD          LIMITS          MEASURED          PASS/FAIL"));
    EXPECT_EQ(display.mid(3, 3),
        (QStringList { "The test ACQ / DC Gain & Voltage Measurement has not been performed.",
            "The results of this test can not be guaranteed.", "" }));
    const QStringList lines = display.mid(6);
    // For each output the 1 MOhm lines come before the 50 Ohm ones, and low before high. The last
    // two rows are labelled CH 3 although SIGNAL OUTPUT is connected to CH 4 and measured there.
    const QStringList order { "  MAIN TRIG        1 MOhm           <=",
        "  MAIN TRIG        1 MOhm           >=", "  MAIN TRIG        50 Ohm           <=",
        "  MAIN TRIG        50 Ohm           >=", "  DLY'D TRIG       1 MOhm           <=",
        "  DLY'D TRIG       1 MOhm           >=", "  DLY'D TRIG       50 Ohm           <=",
        "  DLY'D TRIG       50 Ohm           >=", "    CH 3           1 MOhm           90",
        "    CH 3           50 Ohm           45" };
    for (int i = 0; i < order.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(order[i])) << lines[i].toStdString();
        // The space before PASS matters: it rejects ">PASS" as well as FAIL.
        EXPECT_TRUE(lines[i].endsWith(QLatin1String(" PASS"))) << lines[i].toStdString();
    }
    // The cables are still connected at the end, hence the positive number and the request to
    // disconnect in the final message.
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 10, 0 } }));
    EXPECT_EQ(b.MessagesTitled(QStringLiteral("Rear Panel Output Signals / End of Test")),
        QStringList { "Test Passed.              \n\nDisconnect all input signals." });
}

// A missing or failed DC Gain result only adds the warning and three lines to the table. All ten
// outputs are still measured and the outcome is still 0.
TEST(OutputSignalsRun, TheDcGainWarningFollowsItsResult)
{
    struct Case {
        int Gain;
        bool Warned;
        const char* Note;
    };
    const Case cases[] = {
        { 1, false, "" },
        { 0, true, "The test ACQ / DC Gain & Voltage Measurement has not been performed." },
        { -1, true, "The test ACQ / DC Gain & Voltage Measurement has failed." },
    };
    for (const Case& c : cases) {
        OutputsFixture b(c.Gain);
        OutputSignals(b.Ctx);
        const QStringList messages = b.MessagesTitled(QStringLiteral("Rear Panel Output Signals"));
        EXPECT_EQ(messages.size(), c.Warned ? 2 : 1) << c.Gain;
        EXPECT_EQ(messages.first().contains(QLatin1String("DC Gain & Voltage Measurement has")), c.Warned)
            << c.Gain;
        if (c.Warned) {
            EXPECT_TRUE(messages.first().contains(QLatin1String(c.Note))) << c.Gain;
            EXPECT_TRUE(b.Display().contains(QString::fromLatin1(c.Note))) << c.Gain;
        }
        EXPECT_EQ(
            b.Display().contains(QStringLiteral("The results of this test can not be guaranteed.")), c.Warned)
            << c.Gain;
        EXPECT_EQ(b.Display().size(), 2 + 1 + (c.Warned ? 3 : 0) + 10) << c.Gain;
        EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 10, 0 } })) << c.Gain;
    }
}

// The first two amplitudes, 0.3 and 0.45 V, each bring up an error box and another reading; 0.6 V
// is accepted. The trigger level is set once for all three.
TEST(OutputSignalsRun, TheReferenceIsReadAgainWithoutWaiting)
{
    OutputsFixture b(1, { "0.3", "0.45", "0.6" });
    OutputSignals(b.Ctx);
    EXPECT_EQ(b.MessagesTitled(QStringLiteral("Error")).size(), 2);
    EXPECT_EQ(b.Commands().count(QStringLiteral("TRIG:MAI SETLEV")), 1);
    const double first = b.Fake->TimeOf(QStringLiteral("MEASU:IMM:TYP AMPL;VAL?"), 0);
    // Occurrences 0 to 2 are the reference readings. The signal output is measured later with the
    // same query text, so higher numbers would refer to that.
    const double third = b.Fake->TimeOf(QStringLiteral("MEASU:IMM:TYP AMPL;VAL?"), 2);
    EXPECT_LT(third - first, 1.0);
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { 10, 0 } }));
}

// A cancel at any of the three prompts ends with outcome 1, no reminder and no result line. Exit
// Test keeps the outcome of the lines already measured, 0 here, and does ask for the reminder.
// None of them changes the stored result. The DC Gain result is 0 in all rows, so that the warning
// to cancel appears.
TEST(OutputSignalsRun, AbortPaths)
{
    struct Case {
        const char* Name;
        const char* CancelText;
        const char* ExitAt;
        QStringList Reference;
        std::pair<int, int> End;
        int ResultLines;
    };
    // The lone 0.2 V reference repeats for ever, so cancelling is the way out of that prompt. The
    // five lines in the last row are four for the main trigger and the first one of the delayed
    // trigger, which was under way when the exit came.
    const Case cases[] = {
        { "cancel at the DC Gain warning", "It's recommended", nullptr, { "0.5" }, { -10, 1 }, 0 },
        { "cancel at the connection", "MAIN TRIG OUTPUT", nullptr, { "0.5" }, { -10, 1 }, 0 },
        { "cancel at no reference", "Can't detect", nullptr, { "0.2" }, { -10, 1 }, 0 },
        // The line under way is printed, the rest are not.
        { "exit test at the delayed output", nullptr, "SEL:CH2 ON", { "0.5" }, { 10, 0 }, 5 },
    };
    for (const Case& c : cases) {
        OutputsFixture b(0, c.Reference);
        AbortAt(b.T.Op, b.Fake->OnCommand, *b.Protocol, c.CancelText, c.ExitAt);
        OutputSignals(b.Ctx);
        EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { c.End })) << c.Name;
        EXPECT_EQ(b.ResultLines().size(), c.ResultLines) << c.Name;
        EXPECT_EQ(b.Ctx.State.TestResult[10], 0) << c.Name;
    }
    // Cancelled at the warning, the scope is not touched.
    OutputsFixture b(-1);
    b.T.Op.AnswerWhen(QStringLiteral("It's recommended"), ButtonCancel);
    OutputSignals(b.Ctx);
    EXPECT_TRUE(b.Commands().isEmpty());
}

} // namespace
