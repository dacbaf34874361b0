/*
 * Drives the signal generator routines against a bench that logs what is sent, then compares the
 * log, the clock, the operator messages and the remembered state with expected values. A test puts
 * device handles and a generator type into the program state, calls SetSG with a frequency in MHz
 * and an amplitude, and reads back the command text. AutoMode -1 turns on compensation, where
 * CompTable supplies the level to send and the attenuator divides it down. LastAmplitude and
 * LastAttenuation carry over from one call to the next, so the order of calls within a test
 * matters.
 */
#include "instruments/SignalGenerator.h"

#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "support/InstrumentFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The type number selects both the command language and the unit of the level: 5030 is sent AMPL
// in V pp, while 3000 and 6061 are sent POW and AP in V rms, which is V pp divided by 2*sqrt(2).
constexpr int16_t SG5030 = 5030;
constexpr int16_t SME03 = 3000;
constexpr int16_t Fluke6061 = 6061;

class SignalGeneratorTest : public ::testing::Test {
protected:
    InstrumentFixture B;
    // Must stay declared after B: members are initialised in declaration order, and this reference
    // binds to a part of B.
    ProgramState& S = B.Ctx.State;

    // Leaves AutoMode and CompTable alone, so a test that wants compensation has to set both
    // itself.
    void Generator(int16_t type, const QString& name)
    {
        S.SGDevice = B.Add(QStringLiteral("SG"), 10);
        S.SGType = type;
        S.SGName = name;
    }
    void Attenuator() { S.ATDevice = B.Add(QStringLiteral("AT"), 11); }

    // A station table: column 0 near the generator's working level, column 1
    // the SG 5030's 5 V level; each row distinct so the row can be read back.
    void FillTable(float level)
    {
        // Rows 0 to 21. With a level of 3.0 the last row holds 3.21, the value the 1000 MHz case
        // expects.
        for (int row = 0; row < 22; ++row) {
            S.CompTable[0][row] = level + 0.01f * static_cast<float>(row);
            S.CompTable[1][row] = 5.0f + 0.01f * static_cast<float>(row);
        }
    }
};

// Amplitude uses SetSG's double range: below 10 it is V pp, from 10 up the part above 10 is V rms,
// so 10.5 asks for 0.5 V rms.
struct UncompensatedCase {
    int16_t Type;
    float Frequency;
    float Amplitude;
    const char* Command;
};

TEST_F(SignalGeneratorTest, UncompensatedCommandsPerFamily)
{
    const UncompensatedCase cases[] = {
        { SG5030, 0.05f, 3.0f, "AMPL 3;FRE 50000;OUT ON" },
        { SG5030, 1.0f, 10.5f, "AMPL 1.414214;FRE 1000000;OUT ON" }, // 10 + 0.5 V rms
        { SG5030, 100.0f, 0.5f, "AMPL .5;FRE 1E+08;OUT ON" },
        { SME03, 100.0f, 0.5f, "POW .1767767V;FREQ 1E+08;OUTP ON" },
        { SME03, 0.05f, 3.5f, "POW 1.237437V;FREQ 50000;OUTP ON" },
        { Fluke6061, 1.0f, 10.5f, "AP .5V;FR 1000000HZ;RO1" },
        { Fluke6061, 250.0f, 2.0f, "AP .7071068V;FR 2.5E+08HZ;RO1" },
    };
    for (const UncompensatedCase& c : cases) {
        SCOPED_TRACE(c.Command);
        // A new bench per case: a factor remembered from the case before would suppress the
        // output-off command, and the count of three below would fail.
        InstrumentFixture bench;
        ProgramState& s = bench.Ctx.State;
        s.SGDevice = bench.Add(QStringLiteral("SG"), 10);
        s.SGType = c.Type;
        SetSG(bench.Ctx, c.Frequency, c.Amplitude);
        const QStringList sent = bench.Log.Of(QStringLiteral("SG"));
        // An ASSERT, because the next lines index the list and must not run on a shorter one.
        ASSERT_EQ(sent.size(), 3); // output off for the first factor, the setting, local
        EXPECT_EQ(sent[1], QString::fromLatin1(c.Command));
        EXPECT_EQ(sent[2], QStringLiteral("<local>"));
        // Factor 1 is remembered although this bench has no attenuator.
        EXPECT_EQ(s.LastAttenuation, 1.0f);
    }
}

// The request of 0.006 V pp is 3.00 V divided by 500, so the attenuator gets 500 and the generator
// gets the table's setting for 3.00 V. The generator's output is off while the factor changes and
// comes back on with the new setting.
TEST_F(SignalGeneratorTest, FirstFactorSwitchesOutputOffThenAttenuatorThenSetting)
{
    Generator(SG5030, QStringLiteral("SG 5030"));
    Attenuator();
    S.AutoMode = -1;
    // 3.02 instead of 3.00 shows that the level sent comes from the table and not from multiplying
    // the request.
    S.CompTable[0][0] = 3.02f;

    SetSG(B.Ctx, 0.05f, 0.006f);

    EXPECT_EQ(B.Log.Lines(),
        (QStringList { "SG: OUT OFF", "AT: ATT   500", "AT: <local>", "SG: AMPL 3.02;FRE 50000;OUT ON",
            "SG: <local>" }));
    // At least half a second has to pass between switching the output off and changing the
    // attenuator.
    EXPECT_GE(
        B.Log.TimeOf(QStringLiteral("AT: ATT   500")) - B.Log.TimeOf(QStringLiteral("SG: OUT OFF")), 0.5);
    EXPECT_EQ(S.LastAttenuation, 500.0f);
    // What is remembered is the amplitude asked for, not the 3.02 V sent; a later call with
    // amplitude 0 builds on it.
    EXPECT_FLOAT_EQ(S.LastAmplitude, 0.006f);

    // Same factor again: neither the output-off step nor the attenuator.
    B.Log.Clear();
    // 0.0059 * 500 = 2.95, less than 2 % below 3.00, so the request still falls in the window for
    // 500. Within a window the table value goes out unscaled, hence 3.02 again.
    SetSG(B.Ctx, 0.05f, 0.0059f);
    EXPECT_EQ(B.Log.Lines(), (QStringList { "SG: AMPL 3.02;FRE 50000;OUT ON", "SG: <local>" }));
}

struct WindowCase {
    int16_t Type;
    float Amplitude;
    const char* Attenuator; // "" when the factor stays 1 as before
    const char* Setting;
};

// Under compensation a request within about 2 % of the working level divided by an attenuator
// factor takes that factor and the plain table value. The working level is 3.0 V for the SG 5030
// and 2.4 V for the SME, so 0.006 V pp means factor 500 on one and 400 on the other. Outside the
// windows the factor is 1 and the table value is scaled: 0.0062 is 3.3 % above 0.006, so the SME
// gets 0.0062 / 2.828427 = .002192031V.
TEST_F(SignalGeneratorTest, AttenuationWindowsChooseFactorAndColumn)
{
    // Reference row 0: column 0 = 3.00 (SG 5030) or 2.40 (SME), column 1 = 5.00.
    const WindowCase cases[] = {
        { SG5030, 0.006f, "ATT   500", "AMPL 3;FRE 50000;OUT ON" },
        { SG5030, 0.00588f, "ATT   500", "AMPL 3;FRE 50000;OUT ON" }, // 0.98 x 0.006
        { SG5030, 0.00612f, "ATT   500", "AMPL 3;FRE 50000;OUT ON" }, // 1.02 x 0.006
        { SG5030, 0.012f, "ATT   250", "AMPL 3;FRE 50000;OUT ON" },
        { SG5030, 0.03f, "ATT   100", "AMPL 3;FRE 50000;OUT ON" },
        { SG5030, 0.06f, "ATT  50.0", "AMPL 3;FRE 50000;OUT ON" },
        { SG5030, 0.12f, "ATT  25.0", "AMPL 3;FRE 50000;OUT ON" },
        { SG5030, 0.3f, "ATT  10.0", "AMPL 3;FRE 50000;OUT ON" },
        { SG5030, 0.6f, "ATT  5.00", "AMPL 3;FRE 50000;OUT ON" },
        { SG5030, 1.2f, "ATT  2.50", "AMPL 3;FRE 50000;OUT ON" },
        { SG5030, 3.0f, "ATT  1.00", "AMPL 3;FRE 50000;OUT ON" },
        { SG5030, 5.0f, "ATT  1.00", "AMPL 5;FRE 50000;OUT ON" }, // 5 V level: column 1
        { SG5030, 1.5f, "ATT  1.00", "AMPL 1.5;FRE 50000;OUT ON" }, // no window: scaled
        { SME03, 0.006f, "ATT   400", "POW .8485281V;FREQ 50000;OUTP ON" },
        { SME03, 0.6f, "ATT  4.00", "POW .8485281V;FREQ 50000;OUTP ON" },
        { SME03, 2.4f, "ATT  1.00", "POW .8485281V;FREQ 50000;OUTP ON" },
        { SME03, 3.0f, "ATT  1.00", "POW 1.06066V;FREQ 50000;OUTP ON" }, // no window
        { SME03, 0.00612f, "ATT   400", "POW .8485281V;FREQ 50000;OUTP ON" },
        { SME03, 0.0062f, "ATT  1.00", "POW .002192031V;FREQ 50000;OUTP ON" }, // just outside
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 V pp on %2").arg(c.Amplitude).arg(c.Type).toStdString());
        InstrumentFixture bench;
        ProgramState& s = bench.Ctx.State;
        s.SGDevice = bench.Add(QStringLiteral("SG"), 10);
        s.ATDevice = bench.Add(QStringLiteral("AT"), 11);
        s.SGType = c.Type;
        s.AutoMode = -1;
        // With the table equal to the working level, compensation changes nothing, and the
        // expected text shows just the choice of factor and column.
        s.CompTable[0][0] = c.Type == SG5030 ? 3.0f : 2.4f;
        s.CompTable[1][0] = 5.0f;
        SetSG(bench.Ctx, 0.05f, c.Amplitude);
        // The factor is padded to a fixed width with three significant digits, so the blanks in
        // the expected strings count.
        EXPECT_EQ(bench.Log.Of(QStringLiteral("AT")), (QStringList { c.Attenuator, "<local>" }));
        // Entry 0 is the output-off command. value(1) yields an empty string when the list is too
        // short, so a missing setting fails the comparison instead of indexing past the end.
        EXPECT_EQ(bench.Log.Of(QStringLiteral("SG")).value(1), QString::fromLatin1(c.Setting));
    }
}

// The expected rows fit frequency / 50 + 1 rounded to a whole row, with row 0 for 0.1 MHz and
// below: 24 MHz gives 1.48 and row 1, 25 MHz gives 1.5 and row 2, 1000 MHz gives row 21.
TEST_F(SignalGeneratorTest, FrequencyPicksTheTableRow)
{
    struct RowCase {
        float Frequency;
        const char* Setting;
    };
    // Column 0 row r holds 3 + r/100: the amplitude sent names the row.
    const RowCase cases[] = {
        { 0.05f, "AMPL 3;FRE 50000;OUT ON" },
        { 0.1f, "AMPL 3;FRE 100000;OUT ON" },
        { 1.0f, "AMPL 3.01;FRE 1000000;OUT ON" },
        { 24.0f, "AMPL 3.01;FRE 2.4E+07;OUT ON" },
        { 25.0f, "AMPL 3.02;FRE 2.5E+07;OUT ON" },
        { 50.0f, "AMPL 3.02;FRE 5E+07;OUT ON" },
        { 100.0f, "AMPL 3.03;FRE 1E+08;OUT ON" },
        { 1000.0f, "AMPL 3.21;FRE 1E+09;OUT ON" },
    };
    Generator(SG5030, QStringLiteral("SG 5030"));
    S.AutoMode = -1;
    FillTable(3.0f);
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.Frequency);
        B.Log.Clear();
        // 3.0 V pp lies in the factor 1 window, so the row's entry is sent unscaled and can be
        // read straight from the command.
        SetSG(B.Ctx, c.Frequency, 3.0f);
        // The filter drops the go-to-local entries and the output-off command that the first pass
        // alone produces.
        EXPECT_EQ(B.Log.Of(QStringLiteral("SG")).filter(QStringLiteral("AMPL")), QStringList { c.Setting });
    }
}

TEST_F(SignalGeneratorTest, FrequencyOnlyCallResendsCompensatedLevelOfTheNewRow)
{
    Generator(SG5030, QStringLiteral("SG 5030"));
    S.AutoMode = -1;
    S.CompTable[0][0] = 3.0f;
    S.CompTable[0][3] = 3.3f;

    SetSG(B.Ctx, 0.05f, 0.5f);
    B.Log.Clear();
    SetSG(B.Ctx, 100.0f, 0.0f);

    // 0.5 V pp is in no window: 0.5 / 3.0 of row 3's setting.
    EXPECT_EQ(B.Log.Of(QStringLiteral("SG")), (QStringList { "AMPL .55;FRE 1E+08;OUT ON", "<local>" }));
    // The remembered value stays the requested 0.5; storing the .55 sent would compensate it a
    // second time on the next call.
    EXPECT_FLOAT_EQ(S.LastAmplitude, 0.5f);
}

TEST_F(SignalGeneratorTest, KeepAndUncompensatedForms)
{
    Generator(SG5030, QStringLiteral("SG 5030"));
    S.AutoMode = -1;
    FillTable(3.0f);

    // A negative frequency is never compensated, even in full auto mode.
    SetSG(B.Ctx, -250.0f, 0.5f);
    // last(2) skips the output-off command that the first call on this bench sends ahead of the
    // setting.
    EXPECT_EQ(
        B.Log.Of(QStringLiteral("SG")).last(2), (QStringList { "AMPL .5;FRE 2.5E+08;OUT ON", "<local>" }));

    // Keeping the frequency is uncompensated too: only the amplitude.
    B.Log.Clear();
    SetSG(B.Ctx, 0.0f, 0.2f);
    EXPECT_EQ(B.Log.Of(QStringLiteral("SG")), (QStringList { "AMPL .2;OUT ON", "<local>" }));
    EXPECT_FLOAT_EQ(S.LastAmplitude, 0.2f);

    // Keeping the amplitude outside compensation sends only the frequency.
    B.Log.Clear();
    SetSG(B.Ctx, -2.0f, 0.0f);
    EXPECT_EQ(B.Log.Of(QStringLiteral("SG")), (QStringList { "FRE 2000000;OUT ON", "<local>" }));

    // 10 V rms and more ask for rms outside compensation; remembered as V pp.
    B.Log.Clear();
    // Row 1 holds 3.01, so a compensated level would come out near 1.419; the plain 1.414214 shows
    // that the table is left out.
    SetSG(B.Ctx, 1.0f, 10.5f);
    EXPECT_EQ(
        B.Log.Of(QStringLiteral("SG")), (QStringList { "AMPL 1.414214;FRE 1000000;OUT ON", "<local>" }));
    EXPECT_NEAR(S.LastAmplitude, 1.4142135f, 1e-6f);
}

// SetSG with 0 for both values sends nothing and clears the remembered amplitude and factor. A
// following call that keeps the amplitude then has nothing to keep, and it ends the program before
// any command goes out.
TEST_F(SignalGeneratorTest, ZeroZeroForgetsAndAmplitudeZeroNeedsAPreviousValue)
{
    Generator(SG5030, QStringLiteral("SG 5030"));
    Attenuator();
    SetSG(B.Ctx, 1.0f, 0.5f);
    ASSERT_EQ(S.LastAttenuation, 1.0f);

    B.Log.Clear();
    SetSG(B.Ctx, 0.0f, 0.0f);
    EXPECT_TRUE(B.Log.Lines().isEmpty());
    EXPECT_EQ(S.LastAmplitude, 0.0f);
    EXPECT_EQ(S.LastAttenuation, 0.0f);

    EXPECT_THROW(SetSG(B.Ctx, 2.0f, 0.0f), ProgramEnded);
    ASSERT_EQ(B.T.Op.Messages().size(), 1u);
    EXPECT_EQ(B.T.Op.Messages()[0].Text, QStringLiteral("No previous value found !"));
    EXPECT_EQ(B.T.Op.Messages()[0].Style, 16);
    EXPECT_EQ(B.T.Op.Messages()[0].Title, QStringLiteral("No Amplitude change ERROR"));
    EXPECT_TRUE(B.Log.Lines().isEmpty());
}

// A refused request throws ProgramEnded after one message, which quotes the frequency in Hz and
// the amplitude as it was passed in: 11.5 is reported as 11.5, not as 1.5 V rms. The empty log
// shows that the checks come before the output-off step.
TEST_F(SignalGeneratorTest, ImpossibleRequestsEndTheProgramWithNothingSent)
{
    struct MismatchCase {
        int16_t Type;
        int16_t AutoMode;
        float Frequency;
        float Amplitude;
        const char* Text;
    };
    // By the row rule 1100 MHz gives row 23, beyond the last row 21. 1.2e11 MHz gives about 2.4e9,
    // more than a 32-bit int can hold. NaN makes any ordered comparison false, so a range check
    // has to be written so that a false result refuses the request.
    const MismatchCase cases[] = {
        { SG5030, 0, 1.0f, 6.0f, " 1000000, 6" }, { SME03, 0, 1.0f, 3.6f, " 1000000, 3.6" },
        { Fluke6061, 0, 1.0f, 11.5f, " 1000000, 11.5" }, // 1.5 V rms
        { Fluke6061, 0, 0.0f, 2.9f, " 0, 2.9" }, // frequency kept: still in MHz
        { SG5030, -1, 1100.0f, 0.5f, " 1.1E+09, .5" }, // beyond row 21
        { SG5030, -1, 700.0f, 3.0f, " 7E+08, 3" }, // the SG 5030 table ends at row 11
        // Rows far beyond the table, past the range of an int: refused on the
        // floating row before any conversion could wrap it into the table.
        { SG5030, -1, 1.2e11f, 3.0f, " 1.2E+17, 3" }, { SME03, -1, 1e12f, 0.5f, " 1E+18, .5" },
        { SME03, -1, 3e38f, 0.5f, " Inf, .5" }, // the Hz value itself overflows a float
        { SME03, -1, std::numeric_limits<float>::quiet_NaN(), 0.5f, " NaN, .5" }, // no row at all
    };
    for (const MismatchCase& c : cases) {
        SCOPED_TRACE(c.Text);
        InstrumentFixture bench;
        ProgramState& s = bench.Ctx.State;
        s.SGDevice = bench.Add(QStringLiteral("SG"), 10);
        s.SGType = c.Type;
        s.AutoMode = c.AutoMode;
        // The rows above 11 stay zero, and a zero entry is refused: 700 MHz gives row 15.
        for (int row = 0; row <= 11; ++row)
            s.CompTable[0][row] = 3.0f;
        s.LastAmplitude = 1.0f;
        EXPECT_THROW(SetSG(bench.Ctx, c.Frequency, c.Amplitude), ProgramEnded);
        const auto messages = bench.T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text,
            QString::fromLatin1(c.Text) + QStringLiteral("\n\nCorrect problem and restart."));
        EXPECT_EQ(messages[0].Style, 16);
        EXPECT_EQ(messages[0].Title, QStringLiteral("SetSG Parameter mismatch"));
        EXPECT_TRUE(bench.Log.Lines().isEmpty());
    }
}

// Scaling by a zero entry would ask for an amplitude of 0, so an unloaded table has to stop the
// program instead.
TEST_F(SignalGeneratorTest, CompensationWithoutATableEndsTheProgram)
{
    Generator(SG5030, QStringLiteral("SG 5030"));
    S.AutoMode = -1; // table never loaded: all zero
    EXPECT_THROW(SetSG(B.Ctx, 0.05f, 0.5f), ProgramEnded);
    EXPECT_EQ(B.T.Op.Messages().at(0).Title, QStringLiteral("SetSG Parameter mismatch"));
    EXPECT_TRUE(B.Log.Lines().isEmpty());
}

struct PromptCase {
    float Frequency;
    float Amplitude;
    const char* Text;
    int Style;
};

// With no generator device the request becomes an operator prompt showing both units, for example
// 200 mV pp / 2.828427 = 70.71 mV rms. A negative amplitude is shown as positive and changes the
// style from 49 to 48, the form with OK only.
TEST_F(SignalGeneratorTest, WithoutGeneratorTheOperatorIsAsked)
{
    S.SGName = QStringLiteral("Signal Generator");
    const PromptCase cases[] = {
        { 0.0f, 0.2f, "Dont Change the Frequency.\nAmplitude:   200.0 mV pp (70.71 mV rms)", 49 },
        { 0.05f, -0.01f, "Frequency:  50.0 kHz\nAmplitude:   10.00 mV pp (3.536 mV rms)", 48 },
        { 2.5f, 1.5f, "Frequency:  2.5 MHz\nAmplitude:   1.500 V pp  (530.3 mV rms)", 49 },
        { 1.0f, 0.0f, "Frequency:  1.0 MHz\nDon't Change the Amplitude.", 49 },
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.Text);
        B.T.Op.ClearCalls();
        SetSG(B.Ctx, c.Frequency, c.Amplitude);
        const auto messages = B.T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(messages[0].Style, c.Style);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Set the Signal Generator"));
    }
    EXPECT_FALSE(S.AbortTest);

    // Cancel does not throw: SetSG returns normally and sets AbortTest, which callers have to look
    // at.
    B.T.Op.Answer(ButtonCancel);
    SetSG(B.Ctx, 1.0f, 0.5f);
    EXPECT_TRUE(S.AbortTest);
}

// Type 6060 takes the same RO1 and RO0 commands as 6061. The two calls together must take at least
// one second, and both return the generator to local.
TEST_F(SignalGeneratorTest, OutputSwitchPerFamily)
{
    struct OutputCase {
        int16_t Type;
        const char* On;
        const char* Off;
    };
    const OutputCase cases[]
        = { { SG5030, "OUT ON", "OUT OFF" }, { SME03, "OUTP ON", "OUTP OFF" }, { 6060, "RO1", "RO0" } };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.On);
        InstrumentFixture bench;
        bench.Ctx.State.SGDevice = bench.Add(QStringLiteral("SG"), 10);
        bench.Ctx.State.SGType = c.Type;
        const double start = bench.T.Time.Now();
        SGOutput(bench.Ctx, true);
        SGOutput(bench.Ctx, false);
        EXPECT_EQ(bench.Log.Of(QStringLiteral("SG")), (QStringList { c.On, "<local>", c.Off, "<local>" }));
        EXPECT_GE(bench.T.Time.Now() - start, 1.0);
    }
}

// The output goes off first, as a transfer of its own ending in local, and only then are the
// family's reset settings sent.
TEST_F(SignalGeneratorTest, ResetPerFamily)
{
    struct ResetCase {
        int16_t Type;
        QStringList Generator;
    };
    const ResetCase cases[] = {
        { SG5030, { "OUT OFF", "<local>", "REFREQ OFF;AMPL .01;FRE 1000", "<local>" } },
        { SME03, { "OUTP OFF", "<local>", "*RST", "UNIT:POW V", "POW 10 mV;FREQ 1E6", "<local>" } },
        { Fluke6061, { "RO0", "<local>", "CL", "AP10MV;FR1MZ;RO0", "<local>" } },
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.Type);
        InstrumentFixture bench;
        ProgramState& s = bench.Ctx.State;
        s.SGDevice = bench.Add(QStringLiteral("SG"), 10);
        s.ATDevice = bench.Add(QStringLiteral("AT"), 11);
        s.SGType = c.Type;
        // Gives both remembered values something other than zero, so that the checks at the end
        // show that ResetSG cleared them.
        SetSG(bench.Ctx, 1.0f, 0.5f);
        bench.Log.Clear();

        ResetSG(bench.Ctx);
        EXPECT_EQ(bench.Log.Of(QStringLiteral("SG")), c.Generator);
        EXPECT_EQ(bench.Log.Of(QStringLiteral("AT")), (QStringList { "INIT", "<local>" }));
        EXPECT_EQ(s.LastAmplitude, 0.0f);
        EXPECT_EQ(s.LastAttenuation, 0.0f);
    }
}

// The prompt asks for 50 kHz and 10 mV pp, unlike the 1000 Hz that a remote-controlled SG 5030 is
// reset to.
TEST_F(SignalGeneratorTest, ResetWithoutGeneratorAsksFor50kHzWithOkOnly)
{
    S.SGName = QStringLiteral("Signal Generator");
    ResetSG(B.Ctx);
    const auto messages = B.T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0].Text, QStringLiteral("Frequency:  50.0 kHz\nAmplitude:   10.00 mV pp (3.536 mV rms)"));
    EXPECT_EQ(messages[0].Style, 48);
}

// Device 0 stands for an absent instrument, and a factor of 0 is ignored as well; both return
// without touching the bus.
TEST_F(SignalGeneratorTest, AttenuatorAndInstrumentResetIgnoreAbsentDevices)
{
    Attenuator();
    SetAttenuator(B.Ctx, 0, 500.0f);
    SetAttenuator(B.Ctx, S.ATDevice, 0.0f);
    ResetInstrument(B.Ctx, 0);
    EXPECT_TRUE(B.Log.Lines().isEmpty());

    SetAttenuator(B.Ctx, S.ATDevice, 2.5f);
    ResetInstrument(B.Ctx, S.ATDevice);
    EXPECT_EQ(B.Log.Lines(), (QStringList { "AT: ATT  2.50", "AT: <local>", "AT: INIT", "AT: <local>" }));
}

} // namespace
