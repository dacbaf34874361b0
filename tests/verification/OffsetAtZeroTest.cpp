/*
 * Checks the Offset at Zero test from its arithmetic up to complete runs. The limit, scale and
 * line functions are called directly with literal values. The run tests build a FakeScopeFixture,
 * set the readings, hooks and mode, call OffsetAtZero once and then look at the command log, the
 * messages, the printed table and the recorded end. That setup has to come before the call,
 * because the whole test runs inside it. Test 1 appears as -1 in the recorded ends because it asks
 * for no reminder.
 */
#include "FakeScope.h"
#include "ModelState.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "verification/OffsetAtZero.h"

#include <gtest/gtest.h>

namespace {

TEST(OffsetAtZeroLimits, ByModelKindScaleAndInput)
{
    struct Case {
        const char* Model;
        int Channel;
        float Scale;
        float Limit;
    };
    const Case cases[] = {
        { "540", 1, 0.1f, 0.025f }, // early: 15 mV from 100 mV/div
        { "540", 1, 0.05f, 0.0065f },
        { "540", 1, 1.0f, 0.25f }, // early: 150 mV from 1 V/div
        { "754D", 1, 0.1f, 0.0115f }, // late: 1.5 mV up to 100 mV/div
        { "754D", 1, 0.101f, 0.0251f },
        { "754D", 1, 1.0f, 0.115f },
        { "754D", 1, 1.01f, 0.251f },
        { "754D", 4, 0.001f, 0.0016f },
        { "654C", 2, 10.0f, 6.15f }, // class 6xx: 0.6 divisions
        { "640", 3, 10.0f, 6.15f },
        { "640", 1, 0.001f, 0.0021f },
        { "520A", 1, 0.1f, 0.025f }, // class 522, a real channel
        { "520A", 3, 0.1f, 0.01f }, // its AUX inputs: 0.1 division only
        { "520A", 4, 1.0f, 0.1f },
        { "520A", 3, 10.0f, 1.0f },
    };
    for (const Case& c : cases) {
        const ModelState state(QString::fromLatin1(c.Model));
        EXPECT_FLOAT_EQ(OffsetAtZeroLimit(state, c.Channel, c.Scale), c.Limit)
            << c.Model << " CH" << c.Channel << " at " << c.Scale;
    }
}

// Late models have 15 scales, early ones 13. The two extra ones, 101 mV/div and 1.01 V/div, lie
// just above the points where the late limits step up, so both sides of each step get measured. On
// the 520A and 524A the list depends on the channel as well: the AUX inputs have three scales
// only.
TEST(OffsetAtZeroScales, LateEarlyAndAuxInputs)
{
    const QList<float> late { 0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.101f, 0.2f, 0.5f, 1.0f,
        1.01f, 2.0f, 5.0f, 10.0f };
    const QList<float> early { 0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f,
        5.0f, 10.0f };
    EXPECT_EQ(OffsetAtZeroScales(ModelState(QStringLiteral("754D")), 1), late);
    EXPECT_EQ(OffsetAtZeroScales(ModelState(QStringLiteral("510A")), 4), early);
    EXPECT_EQ(OffsetAtZeroScales(ModelState(QStringLiteral("520A")), 2), early);
    EXPECT_EQ(
        OffsetAtZeroScales(ModelState(QStringLiteral("520A")), 3), (QList<float> { 0.1f, 1.0f, 10.0f }));
    EXPECT_EQ(
        OffsetAtZeroScales(ModelState(QStringLiteral("524A")), 4), (QList<float> { 0.1f, 1.0f, 10.0f }));
}

TEST(OffsetAtZeroLines, ColumnByColumn)
{
    struct Case {
        const char* Channel;
        float Scale;
        float Limit;
        float Measured;
        int16_t Result;
        const char* Line;
    };
    const Case cases[] = {
        { "CH 1 ", 0.1f, 0.0115f, 0.0012f, 0,
            " CH 1           100 mV/div           \u00B111.5 mV          1.20 mV            PASS" },
        { "CH 2 ", 0.1f, 0.025f, -0.0012f, 0,
            " CH 2           100 mV/div           \u00B125.0 mV         -1.20 mV            PASS" },
        { "CH 3 ", 0.101f, 0.0251f, 0.02f, 0, // outside 70 % of the band
            " CH 3           101 mV/div           \u00B125.1 mV          20.0 mV           >PASS" },
        { "CH 4 ", 10.0f, 6.15f, 0.0f, 0,
            " CH 4            10 V /div           \u00B16.15 V           0.00 V             PASS" },
        { "AUX 1", 1.0f, 0.1f, 0.25f, -1,
            " AUX 1            1 V /div            \u00B1100 mV           250 mV            FAIL" },
        { "CH 1 ", 0.001f, 0.0016f, 0.0001f, 0,
            " CH 1             1 mV/div           \u00B11.60 mV           100 \u00B5V            PASS" },
    };
    for (const Case& c : cases) {
        // Starts at a value that is no verdict, so a function that forgot to write the result
        // would be noticed even on a passing line.
        int16_t result = 7;
        const QString line
            = OffsetAtZeroLine(QString::fromLatin1(c.Channel), c.Scale, c.Limit, c.Measured, result);
        EXPECT_EQ(line, QString::fromUtf8(c.Line)) << c.Line;
        EXPECT_EQ(result, c.Result) << c.Line;
    }
}

// Returns the arguments of one channel's scale commands in the order they were sent, so a run can
// be compared with the list of scales.
QStringList ScaleCommands(const QStringList& commands, int channel)
{
    QStringList out;
    const QString prefix = QStringLiteral("CH%1:SCA ").arg(channel);
    for (const QString& command : commands) {
        if (command.startsWith(prefix))
            out << command.mid(prefix.size());
    }
    return out;
}

// Follows one complete manual run. The settling check pairs the 0.101 scale command with reading
// number 7, counted from 0: 0.101 is the eighth scale of CH1 and each scale is read once. Changing
// the scale list or the readings per scale moves that index.
TEST(OffsetAtZeroRun, CommandsPromptAndTableOnALateModel)
{
    FakeScopeFixture b(QStringLiteral("754D"));
    // 0.1 mV is well inside the tightest limit of this model, 1.6 mV at 1 mV/div, so every line
    // passes.
    b.Scope->Reading = [](const FakeScope&) { return QStringLiteral("1.0E-4"); };
    OffsetAtZero(b.Ctx);

    const QStringList commands = b.Scope->Commands();
    ASSERT_GE(commands.size(), 6);
    EXPECT_EQ(commands.mid(0, 5),
        (QStringList {
            "DIS:GRA FRA", "MEASU:MEAS1:TYP MEAN;STATE ON", "MEASU:METH MINM", "ACQ:MOD AVE", "*OPC?" }));
    EXPECT_EQ(ScaleCommands(commands, 1),
        (QStringList { "0.001", "0.002", "0.005", "0.01", "0.02", "0.05", "0.1", "0.101", "0.2", "0.5", "1",
            "1.01", "2", "5", "10" }));
    // Each channel is switched on and measured when its turn comes, and off
    // when its scales are done.
    const int ch1Off = commands.indexOf(QStringLiteral("SEL:CH1 OFF"));
    const int ch2On = commands.indexOf(QStringLiteral("SEL:CH2 ON"));
    EXPECT_GT(ch1Off, commands.lastIndexOf(QStringLiteral("CH1:SCA 10")));
    EXPECT_EQ(commands.at(ch2On + 1), QStringLiteral("MEASU:MEAS1:SOU CH2;STATE ON"));
    EXPECT_LT(ch2On, commands.indexOf(QStringLiteral("CH2:SCA 0.001")));
    EXPECT_EQ(commands.last(), QStringLiteral("SEL:CH4 OFF"));
    // Four seconds to settle before each reading.
    EXPECT_GE(b.Scope->TimeOf(QStringLiteral("MEASU:MEAS1:VAL?"), 7)
            - b.Scope->TimeOf(QStringLiteral("CH1:SCA 0.101")),
        4.0);

    // Manual mode asks for the inputs to be free, once.
    EXPECT_EQ(
        b.MessagesTitled(QStringLiteral("Offset at Zero")), QStringList { "Disconnect all input signals." });
    EXPECT_EQ(b.T.Op.Messages().front().Style, 65);

    // Title and header once, just before the first line; 15 lines a
    // channel with a blank line between the channels.
    const QStringList display = b.Display();
    ASSERT_EQ(display.size(), 3 + 4 * 15 + 3);
    EXPECT_EQ(display[0], QStringLiteral("Offset at Zero - Test ACQ / 1 of 4"));
    EXPECT_EQ(display[1],
        QStringLiteral("CHANNEL       VERTICAL SCALE          LIMITS           MEASURED        PASS/FAIL"));
    EXPECT_EQ(display[2], QString());
    EXPECT_TRUE(display[3].startsWith(QLatin1String(" CH 1             1 mV/div")));
    EXPECT_EQ(display[18], QString());
    EXPECT_TRUE(display[19].startsWith(QLatin1String(" CH 2 ")));
    EXPECT_TRUE(display.last().startsWith(QLatin1String(" CH 4            10 V /div")));

    // Nothing stays connected: no reminder afterwards.
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { -1, 0 } }));
    EXPECT_EQ(b.Ctx.State.TestResult[1], 1);
    EXPECT_EQ(b.T.Op.Messages().back().Text, QStringLiteral("Test Passed.              "));
}

// The prompt is left out in auto mode, and in manual mode only when a full sequence is running and
// its self calibration has passed; either condition alone is not enough.
TEST(OffsetAtZeroRun, WhenTheDisconnectPromptIsShown)
{
    struct Case {
        int AutoMode;
        bool FullSequence;
        bool SelfCalPassed;
        bool Prompted;
    };
    const Case cases[] = {
        { 0, false, false, true },
        { 0, false, true, true }, // a single test asks even after a self calibration
        { 0, true, false, true }, // the self calibration did not pass
        { 0, true, true, false }, // its own prompt had the inputs removed
        { -1, false, false, false }, // auto mode: the switch holds nothing
    };
    for (const Case& c : cases) {
        FakeScopeFixture b(QStringLiteral("540"));
        b.Ctx.State.AutoMode = static_cast<int16_t>(c.AutoMode);
        b.Ctx.State.FullSeqRunning = c.FullSequence;
        b.Ctx.State.SelfCalPassed = c.SelfCalPassed;
        OffsetAtZero(b.Ctx);
        EXPECT_EQ(b.MessagesTitled(QStringLiteral("Offset at Zero"))
                      .contains(QStringLiteral("Disconnect all input signals.")),
            c.Prompted)
            << c.AutoMode << c.FullSequence << c.SelfCalPassed;
        // An early model: 13 lines a channel.
        EXPECT_EQ(b.Display().size(), 3 + 4 * 13 + 3);
    }
}

// A cancel ends the run with outcome 1 and leaves the stored result at 0. The empty display also
// shows that the title is not printed until there is a line to put under it, and the single
// message that no verdict box follows.
TEST(OffsetAtZeroRun, CancelAtThePromptMeasuresNothing)
{
    FakeScopeFixture b(QStringLiteral("754D"));
    b.T.Op.AnswerWhen(QStringLiteral("Disconnect all input signals."), ButtonCancel);
    OffsetAtZero(b.Ctx);
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { -1, 1 } }));
    EXPECT_TRUE(ScaleCommands(b.Scope->Commands(), 1).isEmpty());
    EXPECT_TRUE(b.Protocol->DisplayText().isEmpty());
    EXPECT_EQ(b.T.Op.Messages().size(), 1u);
    EXPECT_EQ(b.Ctx.State.TestResult[1], 0);
}

// The exit is requested while CH2 is being set to 5 mV/div. That line is still measured and
// printed, but the next scale and the switching off of CH2 never happen.
TEST(OffsetAtZeroRun, ExitTestStopsAfterThePassUnderWay)
{
    FakeScopeFixture b(QStringLiteral("754D"));
    b.Ctx.State.AutoMode = -1;
    // A failing reading early on: the flag collected so far goes to EndOfTest.
    b.Scope->Reading = [](const FakeScope& scope) {
        // Looks up the scale of the channel being measured, so the scale must have been sent
        // before the reading: at() throws for a channel without one. 0.5 V is far outside the 1.7
        // mV allowed at 2 mV/div.
        return scope.Scale.at(scope.Channel) == QLatin1String("0.002") ? QStringLiteral("0.5")
                                                                       : QStringLiteral("0");
    };
    b.Scope->OnCommand = [&](const QString& command) {
        if (command == QLatin1String("CH2:SCA 0.005"))
            b.Protocol->ExitTest();
    };
    OffsetAtZero(b.Ctx);

    const QStringList commands = b.Scope->Commands();
    EXPECT_FALSE(commands.contains(QStringLiteral("CH2:SCA 0.01")));
    EXPECT_FALSE(commands.contains(QStringLiteral("SEL:CH2 OFF")));
    // The end carries -1 from the failed 2 mV/div lines, yet the stored result stays 0: an
    // interrupted run does not count as a failed test.
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { -1, -1 } }));
    const QStringList display = b.Display();
    ASSERT_GE(display.size(), 3);
    EXPECT_TRUE(display[display.size() - 3].startsWith(QLatin1String(" CH 2             5 mV/div")));
    EXPECT_EQ(display.last(), QStringLiteral("TEST SEQUENCE TERMINATED BY OPERATOR."));
    EXPECT_EQ(b.Ctx.State.TestResult[1], 0);
}

TEST(OffsetAtZeroRun, ReadingsThatAreNoMeasurement)
{
    // The scope's "cannot measure" and an answer without a number are no
    // readings: every line fails and says so.
    FakeScopeFixture b(QStringLiteral("540"));
    // Only the 10 mV/div lines get the scope's number for a failed measurement; the other scales
    // get text, so both kinds pass through one run.
    b.Scope->Reading = [](const FakeScope& scope) {
        return scope.Scale.at(scope.Channel) == QLatin1String("0.01") ? QStringLiteral("9.91E37")
                                                                      : QStringLiteral("no answer");
    };
    OffsetAtZero(b.Ctx);
    QStringList failed;
    for (const QString& line : b.Display()) {
        if (line.endsWith(QLatin1String(" FAIL")))
            failed << line;
    }
    ASSERT_FALSE(failed.isEmpty());
    // Result lines are the ones containing "/div", which the title and header do not, so equal
    // counts mean that no line passed.
    EXPECT_EQ(failed.size(), b.Display().filter(QStringLiteral("/div")).size());
    EXPECT_EQ(failed.filter(QStringLiteral(" 10 mV/div")).first(),
        QString::fromUtf8(
            " CH 1            10 mV/div           \u00B12.50 mV        NOT VALID            FAIL"));
    for (const QString& line : failed)
        EXPECT_TRUE(line.contains(QLatin1String("NOT VALID"))) << line.toStdString();
    EXPECT_EQ(b.Protocol->Ends, (std::vector<std::pair<int, int>> { { -1, -1 } }));
    // Unlike an interrupted run, a run that reaches its end with failures stores -1.
    EXPECT_EQ(b.Ctx.State.TestResult[1], -1);
}

} // namespace
