/*
 * Checks how calibrator requests turn into bus commands, operator prompts or a program end, using
 * a logged bus, a scripted operator and a simulated clock. The fixture starts without a
 * calibrator, which leads to prompts; calling Calibrator() attaches one and switches the same
 * requests to bus commands. Invalid requests end in ProgramEnded before anything is sent.
 */
#include "instruments/Calibrator.h"

#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "support/InstrumentFixture.h"

#include <gtest/gtest.h>

namespace {

class CalibratorTest : public ::testing::Test {
protected:
    InstrumentFixture B;
    // Refers into B, which therefore has to be declared first.
    ProgramState& S = B.Ctx.State;

    // Sets handle, type and name together. Tests call it before the request, or partway through to
    // compare the prompt with the command.
    void Calibrator()
    {
        S.CalibratorDevice = B.Add(QStringLiteral("CAL"), 7);
        S.CalibratorType = 5100;
        S.CalibratorName = QStringLiteral("Fluke 5100A/B");
    }
};

TEST_F(CalibratorTest, CommandsForTheFluke5100)
{
    struct Case {
        float Value;
        const char* Function;
        float Frequency;
        const char* Command;
    };
    // A leading * puts CC in front of the command, and a 4 or 2 adds X1R1 or X0R0 for volts and X1
    // or X0 for ohms. A DC value that is not negative gets a + after its unit, while AC carries
    // the frequency there: 1 V at 1000 Hz becomes "1V1000H,N". Surrounding blanks and a lower-case
    // v are accepted.
    const Case cases[] = {
        { 0.5f, "V", 0.0f, ".5V+,N" },
        { -1.5f, "V", 0.0f, "-1.5V,N" },
        { 1.0f, "V", 1000.0f, "1V1000H,N" },
        { 2.0f, "*V", 0.0f, "CC2V+,N" },
        { 0.5f, "4V", 0.0f, ".5VX1R1+,N" },
        { 1.0f, "2V", 1000.0f, "1VX0R01000H,N" },
        { 100.0f, "4R", 0.0f, "100ZX1+,N" },
        { 10.0f, " *2R ", 0.0f, "CC10ZX0+,N" },
        { 0.0f, "R", 0.0f, "0Z+,N" },
        { 0.02f, "A", 0.0f, ".02A+,N" },
        { -0.25f, "v", 0.0f, "-.25V,N" },
        { 5e-05f, "V", 0.0f, ".00005V+,N" }, // plain digits, never an exponent
        { -200.0f, "*V", 0.0f, "CC-200V,N" },
    };
    Calibrator();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command);
        B.Log.Clear();
        const double start = B.T.Time.Now();
        SetCalibrator(B.Ctx, c.Value, QString::fromLatin1(c.Function), c.Frequency);
        // One command and one return to local are expected, in that order.
        EXPECT_EQ(B.Log.Lines(), (QStringList { QStringLiteral("CAL: ") + c.Command, "CAL: <local>" }));
        // The level settles for 1 s before the front panel is handed back.
        EXPECT_GE(B.Log.Events.at(1).Time - B.Log.Events.at(0).Time, 1.0);
        EXPECT_GE(B.T.Time.Now() - start, 1.0);
    }
    EXPECT_TRUE(B.T.Op.Messages().empty());
}

TEST_F(CalibratorTest, InvalidRequestsEndTheProgramWithNothingSent)
{
    struct Case {
        float Value;
        const char* Function;
        float Frequency;
        const char* Text;
        const char* Title;
    };
    // Refused are a negative value with a frequency, a negative resistance, and a resistance with
    // a frequency. Prefixes are stripped before the text is built, so "4R" is reported as R and a
    // lone * as an empty function.
    const Case cases[] = {
        { -1.0f, "V", 50.0f, "-1, V, 50", "SetCalibrator Parameter mismatch" },
        { -1.0f, "A", 60.0f, "-1, A, 60", "SetCalibrator Parameter mismatch" },
        { -1.0f, "R", 0.0f, "-1, R, 0", "SetCalibrator Parameter mismatch" },
        { 100.0f, "4R", 1000.0f, " 100, R, 1000", "SetCalibrator Parameter mismatch" },
        { 1.0f, "X", 0.0f, "Function: X", "SetCalibrator Unknown Function" },
        { 1.0f, "2v", 0.0f, "Function: v", "SetCalibrator Unknown Function" },
        { 1.0f, "", 0.0f, "Function: ", "SetCalibrator Unknown Function" },
        { 1.0f, "*", 0.0f, "Function: ", "SetCalibrator Unknown Function" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Each case needs its own fixture, so that exactly one message and an empty log can be
        // expected after the exception.
        InstrumentFixture bench;
        bench.Ctx.State.CalibratorDevice = bench.Add(QStringLiteral("CAL"), 7);
        EXPECT_THROW(
            SetCalibrator(bench.Ctx, c.Value, QString::fromLatin1(c.Function), c.Frequency), ProgramEnded);
        const auto messages = bench.T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text,
            QString::fromLatin1(c.Text) + QStringLiteral("\n\nCorrect problem and restart."));
        EXPECT_EQ(messages[0].Style, 16);
        EXPECT_EQ(messages[0].Title, QString::fromLatin1(c.Title));
        EXPECT_TRUE(bench.Log.Lines().isEmpty());
    }
}

TEST_F(CalibratorTest, WithoutCalibratorTheOperatorSetsIt)
{
    struct Case {
        float Value;
        const char* Function;
        float Frequency;
        const char* Text;
        int Style;
    };
    // Prefixes such as * do not appear in the prompt. Without a frequency, volts are marked DC
    // while ohms show the value alone. Zero volts changes the message style from 49 to 48.
    const Case cases[] = {
        { 0.5f, "V", 0.0f, "500 mV, DC", 49 },
        { -1.5f, "*V", 0.0f, "-1.5 V, DC", 49 },
        { 1.0f, "V", 1000.0f, "1 V, 1.0 kHz", 49 },
        { 0.1f, "A", 2500.0f, "100 mA, 2.5 kHz", 49 },
        { 100.0f, "R", 0.0f, "100 Ohm", 49 },
        { 0.0f, "v", 0.0f, "0 V, DC", 48 },
    };
    S.CalibratorName = QStringLiteral("Calibrator");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        B.T.Op.ClearCalls();
        SetCalibrator(B.Ctx, c.Value, QString::fromLatin1(c.Function), c.Frequency);
        const auto messages = B.T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, QString::fromLatin1(c.Text));
        EXPECT_EQ(messages[0].Style, c.Style);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Set the Calibrator"));
    }
    EXPECT_FALSE(S.AbortTest);

    // The earlier prompts left the abort flag clear, so it is this Cancel that sets it.
    B.T.Op.Answer(ButtonCancel);
    SetCalibrator(B.Ctx, 0.5f, QStringLiteral("V"), 0.0f);
    EXPECT_TRUE(S.AbortTest);
}

TEST_F(CalibratorTest, ResetClearsOrAsksForZeroVoltsWithOkOnly)
{
    S.CalibratorName = QStringLiteral("Calibrator");
    // No calibrator is attached at this point, so the reset becomes the same prompt as a request
    // for 0 V.
    ResetCalibrator(B.Ctx);
    ASSERT_EQ(B.T.Op.Messages().size(), 1u);
    EXPECT_EQ(B.T.Op.Messages()[0].Text, QStringLiteral("0 V, DC"));
    EXPECT_EQ(B.T.Op.Messages()[0].Style, 48);

    Calibrator();
    // The commands are the same in both modes; just the waiting differs. AutoMode -1 adds at least
    // 1 s on the simulated clock, and 0 stays below that.
    for (int16_t autoMode : { 0, -1 }) {
        SCOPED_TRACE(autoMode);
        S.AutoMode = autoMode;
        B.Log.Clear();
        const double start = B.T.Time.Now();
        ResetCalibrator(B.Ctx);
        EXPECT_EQ(B.Log.Lines(), (QStringList { "CAL: CC", "CAL: <local>" }));
        const double waited = B.T.Time.Now() - start;
        if (autoMode == 0)
            EXPECT_LT(waited, 1.0);
        else
            EXPECT_GE(waited, 1.0);
    }
}

TEST_F(CalibratorTest, CalibrationGeneratorReset)
{
    // Without a device the reset sends nothing. Once one is attached, the same call sends INIT and
    // returns it to local.
    ResetCalibrationGenerator(B.Ctx);
    EXPECT_TRUE(B.Log.Lines().isEmpty());

    S.CGDevice = B.Add(QStringLiteral("CG"), 8);
    ResetCalibrationGenerator(B.Ctx);
    EXPECT_EQ(B.Log.Lines(), (QStringList { "CG: INIT", "CG: <local>" }));
}

} // namespace
