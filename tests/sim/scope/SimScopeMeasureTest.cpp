// Measurements of the simulated scope follow the signals on its inputs and the
// settings of its channels, time base and triggers.

#include "ScopeFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Input is put on CH1 and Setup may be empty, which leaves the start settings. Type is the
// mnemonic as sent, so short and long spellings can each have a row. Expected is in volts,
// seconds, hertz or percent, depending on Type, and Tolerance is absolute in the same unit.
struct MeasureCase {
    const char* Name;
    Signal Input;
    QString Setup;
    QString Type;
    double Expected;
    double Tolerance;
};

class Measures : public ::testing::TestWithParam<MeasureCase> { };

TEST_P(Measures, FollowTheInputAndTheSettings)
{
    const MeasureCase& c = GetParam();
    ScopeFixture bench(Section("754D"));
    bench.Net.Inputs["CH1"] = c.Input;
    // Min-max is the method a row starts with; AmplitudeByHistogram replaces it in its own setup,
    // which is sent afterwards.
    bench.Send("HEAD 0;*CLS;MEASU:METH MINM");
    if (!c.Setup.isEmpty())
        bench.Send(c.Setup);
    // Each type is read twice, first as the immediate measurement and then in slot MEAS1, and both
    // must meet the same expectation. The slot needs its source on screen, which CH1 is from the
    // start.
    bench.Send(":MEASU:IMM:TYP " + c.Type);
    EXPECT_NEAR(bench.Number("MEASU:IMM:VAL?"), c.Expected, c.Tolerance);
    bench.Send(":MEASU:MEAS1:TYP " + c.Type + ";SOU CH1;STATE ON");
    EXPECT_NEAR(bench.Number("MEASU:MEAS1:VAL?"), c.Expected, c.Tolerance);
    EXPECT_EQ(bench.Number("*ESR?"), 0.0);
}

// Works on a copy, so a row can wrap any signal in it. A 50 ohm input then halves the voltage, 1 V
// x 50 / (50 + 50) = 0.5 V, while a 1 Mohm input leaves it practically whole.
Signal FromFifty(Signal s)
{
    s.SourceImpedance = 50.0;
    return s;
}

// Sine takes its size peak to peak, so 0.6 gives a maximum of 0.3 V and an RMS of 0.6 / (2 x
// 1.414) = 0.212 V. NegativeWithPosition stays on screen because (-1.04 + 1) / 0.005 is -8
// divisions and the position adds 5, giving -3. In ClippedAtScreenEdge 1 V would be 10 divisions
// up at 0.1 V/div; the reading stops at 5.12 divisions, 0.512 V. AcCouplingRemovesDc has a mean of
// (0.1 + 0.5) / 2 = 0.3 V at the input and must read 0.
INSTANTIATE_TEST_SUITE_P(SimScope, Measures,
    ::testing::Values(MeasureCase { "MeanOfDc", Dc(0.3), "", "MEAN", 0.3, 0.003 },
        MeasureCase { "MeanWithOffset", Dc(0.3), "CH1:SCA 0.01;OFFS 0.3", "MEAN", 0.3, 0.0008 },
        MeasureCase {
            "NegativeWithPosition", Dc(-1.04), "CH1:SCA 0.005;POS 5;OFFS -1", "MEAN", -1.04, 0.001 },
        MeasureCase { "ClippedAtScreenEdge", Dc(1.0), "CH1:SCA 0.1", "MEAN", 0.512, 0.002 },
        MeasureCase {
            "FiftyOhmLoadsTheSource", FromFifty(Dc(1.0)), "CH1:SCA 0.1;IMP FIF", "MEAN", 0.5, 0.003 },
        MeasureCase { "HighImpedanceDoesNot", FromFifty(Dc(0.4)), "CH1:SCA 0.1;IMP MEG", "MEAN", 0.4, 0.003 },
        MeasureCase { "GroundCoupling", Dc(0.3), "CH1:COUP GND", "MEAN", 0.0, 0.003 },
        MeasureCase { "AcCouplingRemovesDc", Pulses(Signal::Kind::Square, 1e3, 0.1, 0.5), "CH1:COUP AC",
            "MEAN", 0.0, 0.003 },
        MeasureCase { "PeakToPeak", Sine(1e3, 0.6), "", "PK2", 0.6, 0.003 },
        MeasureCase { "PeakToPeakLongName", Sine(1e3, 0.6), "", "PK2PK", 0.6, 0.003 },
        MeasureCase { "Maximum", Sine(1e3, 0.6), "", "MAX", 0.3, 0.003 },
        MeasureCase { "Minimum", Sine(1e3, 0.6), "", "MINI", -0.3, 0.003 },
        MeasureCase { "Rms", Sine(1e3, 0.6), "", "RMS", 0.6 / (2 * std::sqrt(2.0)), 0.002 },
        MeasureCase { "High", Pulses(Signal::Kind::Square, 1e3, 0.1, 0.5), "", "HIGH", 0.5, 0.003 },
        MeasureCase { "Low", Pulses(Signal::Kind::Square, 1e3, 0.1, 0.5), "", "LOW", 0.1, 0.003 },
        MeasureCase { "AmplitudeByHistogram", Pulses(Signal::Kind::Square, 1e3, 0.0, 0.4), "MEASU:METH HIST",
            "AMPL", 0.4, 0.003 },
        MeasureCase { "Frequency", Sine(1e3, 0.6), "", "FREQ", 1e3, 0.05 },
        MeasureCase { "Period", Pulses(Signal::Kind::Square, 2.5e3, 0.0, 0.4), "", "PERI", 400e-6, 0.2e-6 },
        MeasureCase {
            "PositiveWidth", Pulses(Signal::Kind::Square, 1e3, 0.0, 0.4), "", "PWI", 500e-6, 0.5e-6 },
        MeasureCase {
            "PositiveDuty", Pulses(Signal::Kind::TimeMarkers, 1e3, 0.0, 0.4), "", "PDU", 10.0, 0.2 },
        MeasureCase { "RiseTime", Pulses(Signal::Kind::Edge, 100e3, 0.0, 0.4, 1e-6),
            "HOR:MAI:SCA 2E-6;:TRIG:MAI:LEV 0.2", "RIS", 1e-6, 0.03e-6 },
        MeasureCase { "FrequencyAtFastTimeBase", Sine(250e6, 0.5), "HOR:MAI:SCA 2E-9;:TRIG:MAI:LEV 0", "FREQ",
            250e6, 0.1e6 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimScopeMeasure, WithoutAValidSignalTheAnswerIsTheNotValidValue)
{
    ScopeFixture bench(Section("754D", {}, true));
    bench.Send("HEAD 0;MEASU:IMM:TYP FREQ");
    EXPECT_EQ(bench.Query("MEASU:IMM:VAL?"), "9.9E37") << "nothing connected";
    // The input changes between two queries with no command sent, so a measurement has to look at
    // its input anew each time and may not repeat an earlier result.
    bench.Net.Inputs["CH1"] = Dc(0.2);
    EXPECT_EQ(bench.Query("MEASU:IMM:VAL?"), "9.9E37") << "a level has no frequency";
    bench.Net.Inputs["CH2"] = Sine(1e3, 0.5);
    // Display measurements need their source on screen; the immediate one does not.
    bench.Send("MEASU:MEAS1:TYP FREQ;SOU CH2");
    EXPECT_EQ(bench.Query("MEASU:MEAS1:VAL?"), "9.9E37");
    bench.Send("MEASU:IMM:SOU CH2");
    EXPECT_NEAR(bench.Number("MEASU:IMM:VAL?"), 1e3, 5.0);
    // The slot was already set to CH2 and switched on; bringing the channel on screen is what
    // makes its answer valid.
    bench.Send("SEL:CH2 ON");
    EXPECT_NEAR(bench.Number("MEASU:MEAS1:VAL?"), 1e3, 5.0);
}

TEST(SimScopeMeasure, ImmediateMeasurementFollowsTheSelectedWaveform)
{
    ScopeFixture bench(Section("754D"));
    bench.Net.Inputs["CH3"] = Pulses(Signal::Kind::Square, 1e3, 0.0, 0.5);
    // With CH1 off and CH3 on, CH3 is the selected waveform. No source is given for the immediate
    // measurement, so it has to take CH3 by itself and name it when asked.
    bench.Send("HEAD 0;MEASU:METH MINM;:SEL:CH1 OFF;CH3 ON;:MEASU:IMM:TYP AMPL");
    EXPECT_NEAR(bench.Number("MEASU:IMM:VAL?"), 0.5, 0.005);
    EXPECT_EQ(bench.Query("MEASU:IMM:SOU?"), "CH3");
}

// Delay between two channels: the time from the edge on source 1 to the edge
// on source 2, in either order, to a few picoseconds.
TEST(SimScopeMeasure, DelayBetweenChannelsFollowsTheInputs)
{
    // Both channels get zero skew, because a timing difference of their own would add to the delay
    // and the tolerance is only 2 ps.
    QJsonObject noSkew { { "CH1", QJsonObject { { "skewPs", 0 } } },
        { "CH2", QJsonObject { { "skewPs", 0 } } } };
    // The sign has to follow the order of the sources: at -60 ps the edge on CH2 comes before the
    // one on CH1, at +120 ps after it. Zero checks that nothing is added when both coincide.
    for (const double delay : { -60e-12, 0.0, 25e-12, 120e-12 }) {
        ScopeFixture bench(Section("754D", noSkew));
        bench.Net.Inputs["CH1"] = Pulses(Signal::Kind::Edge, 1e6, 0.0, 0.4, 0.5e-9);
        bench.Net.Inputs["CH2"] = Pulses(Signal::Kind::Edge, 1e6, 0.0, 0.4, 0.5e-9, delay);
        // An offset of 0.2 V puts the middle of the 0 to 0.4 V edge at mid-screen, so at 0.1 V/div
        // it spans two divisions up and two down and is not clipped. At 200 ps/div even the
        // longest delay, 120 ps, is less than one division.
        bench.Send("HEAD 0;CH1:SCA 0.1;OFFS 0.2;:CH2:SCA 0.1;OFFS 0.2;:HOR:MAI:SEC 200E-12;:TRIG:MAI SETL");
        bench.Send("MEASU:METH HIST;MEAS1:STATE 1;TYP DEL;DEL:EDGE1 RIS;EDGE2 RIS;DIR FORW");
        // CH2 is brought on screen first, since a slot measurement needs its sources displayed.
        bench.Send("SEL:CH2 ON;:MEASU:MEAS1:SOURCE1 CH1;SOURCE2 CH2;STATE ON");
        EXPECT_NEAR(bench.Number("MEASU:MEAS1:VAL?"), delay, 2e-12) << delay;
    }
}

TEST(SimScopeMeasure, BandwidthLimitFilterCutsFastSignals)
{
    ScopeFixture bench(Section("754D"));
    // The 50 ohm source meets the 50 ohm input set below, so 1 V peak to peak arrives as 0.5 V,
    // the value expected at full bandwidth.
    bench.Net.Inputs["CH1"] = FromFifty(Sine(100e6, 1.0));
    bench.Send("HEAD 0;CH1:IMP FIF;SCA 0.1;:HOR:MAI:SCA 5E-9;:MEASU:METH MINM;IMM:TYP PK2");
    const double full = bench.Number("MEASU:IMM:VAL?");
    bench.Send("CH1:BAN TWE");
    const double limited = bench.Number("MEASU:IMM:VAL?");
    EXPECT_NEAR(full, 0.5, 0.02);
    // A single-pole filter passes 1 / sqrt(1 + (f / fc)^2). The 25 is (100 MHz / 20 MHz) squared,
    // so about 0.196 of the signal remains. Dividing by the unfiltered reading takes the loading
    // and the channel's gain out of the comparison.
    EXPECT_NEAR(limited / full, 1.0 / std::sqrt(1.0 + 25.0), 0.02);
}

TEST(SimScopeMeasure, GatingMeasuresBetweenTheCursors)
{
    ScopeFixture bench(Section("754D"));
    bench.Net.Inputs["CH1"] = Pulses(Signal::Kind::Square, 1e3, 0.0, 0.5);
    // The trigger point lies 10 % into the record and SETLEV puts the level within the square
    // wave, so the rising edge sits there. About nine tenths of the record is then high, and the
    // mean is near 0.5 V x 0.9 = 0.45 V.
    bench.Send("HEAD 0;HOR:MAI:SCA 5E-5;:HOR:TRIG:POS 10;:TRIG:MAI SETLEV;:MEASU:IMM:TYP MEAN");
    EXPECT_NEAR(bench.Number("MEASU:IMM:VAL?"), 0.5 * 0.9 + 0.0, 0.05) << "whole record: mostly high";
    // Cursor times count from the trigger. At 1 kHz each half lasts 500 us, so the gate from 100
    // to 400 us lies wholly in the half after the edge and the mean is one level: 0.5 V after a
    // rising edge, 0 V after a falling one.
    bench.Send("CURS:VBA:POSITION1 100E-6;POSITION2 400E-6;:MEASU:GAT ON");
    EXPECT_NEAR(bench.Number("MEASU:IMM:VAL?"), 0.5, 0.003);
    bench.Send("TRIG:MAI:EDGE:SLO FALL;:TRIG:MAI SETLEV");
    EXPECT_NEAR(bench.Number("MEASU:IMM:VAL?"), 0.0, 0.003);
}

// Edges far sharper than the sample step fall between two points; the time
// measurements place them where they are, not on the sample grid. The
// compensator cases use the verification's own settings (500 us/div: 10 us
// between points, so a period off the grid by a few us).
struct SharpEdgeCase {
    const char* Name;
    Signal Input;
    QString Type;
    double Expected;
};

class SharpEdges : public ::testing::TestWithParam<SharpEdgeCase> { };

TEST_P(SharpEdges, AreTimedBetweenTheSamples)
{
    const SharpEdgeCase& c = GetParam();
    ScopeFixture bench(Section("754D", {}, true));
    bench.Net.Inputs["CH1"] = c.Input;
    bench.Send("HEAD 0;CH1:SCA .2;BAND TWE;:TRIG:MAI:EDGE:COUP HFR;:HOR:TRIG:POS 10;:MEASU:METH MINM");
    bench.Send("TRIG:MAI SETLEV;:ACQ:MOD AVE;NUMAV 32");
    // Averaging gathers its sweeps in virtual time. Without this step the reading would still
    // carry the noise of single sweeps, too much for the narrow tolerance below.
    bench.Time.Advance(5.0);
    bench.Send("MEASU:IMM:TYP " + c.Type);
    const double read = bench.Number("MEASU:IMM:VAL?");
    // Five digits of the answer; the sample grid was off by up to half a step (0.5 %).
    EXPECT_NEAR(read, c.Expected, std::abs(c.Expected) * 5e-5);
}

// GoogleTest finds this function through the type of its argument and uses it to print a row by
// name; without it a failure would show the bytes of the struct. It has to stay in the namespace
// of SharpEdgeCase to be found.
void PrintTo(const SharpEdgeCase& c, std::ostream* os)
{
    *os << c.Name;
}

INSTANTIATE_TEST_SUITE_P(SimScope, SharpEdges,
    ::testing::Values(SharpEdgeCase { "CompensatorFrequency",
                          Pulses(Signal::Kind::Square, 1000.5, 0.0, 0.5, 200e-9), "FREQ", 1000.5 },
        SharpEdgeCase { "CompensatorOnTheLowerLimit", Pulses(Signal::Kind::Square, 950.0, 0.0, 0.5, 200e-9),
            "FREQ", 950.0 },
        SharpEdgeCase { "CompensatorOnTheUpperLimit", Pulses(Signal::Kind::Square, 1050.0, 0.0, 0.5, 200e-9),
            "FREQ", 1050.0 },
        SharpEdgeCase {
            "CentredCompensator", Pulses(Signal::Kind::Square, 1033.3, -0.25, 0.25, 200e-9), "FREQ", 1033.3 },
        SharpEdgeCase { "Period", Pulses(Signal::Kind::Square, 987.0, 0.0, 0.5, 50e-9), "PERI", 1.0 / 987.0 },
        SharpEdgeCase {
            "PositiveWidth", Pulses(Signal::Kind::Square, 1000.5, 0.0, 0.5, 200e-9), "PWI", 0.5 / 1000.5 },
        SharpEdgeCase {
            "TimeMarkers", Pulses(Signal::Kind::TimeMarkers, 1004.1, 0.0, 0.5, 5e-9), "FREQ", 1004.1 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimScopeMeasure, AveragingSettlesInVirtualTime)
{
    ScopeFixture bench(Section("754D", {}, true));
    bench.Net.Inputs["CH1"] = Dc(0.0);
    bench.Send("HEAD 0;CH1:SCA 0.1;:MEASU:IMM:TYP PK2");
    // On a flat input the peak-to-peak value is noise alone. The largest of ten readings is taken
    // because a single one scatters too much to compare.
    auto spread = [&] {
        double top = 0;
        for (int i = 0; i < 10; ++i)
            top = std::max(top, bench.Number("MEASU:IMM:VAL?"));
        return top;
    };
    const double sample = spread();
    bench.Send("ACQ:MODE AVE;NUMAV 64");
    // Read straight after the switch to averaging, before the clock is moved on, so the noise has
    // to be about what it was in sample mode.
    const double early = spread();
    bench.Time.Advance(10.0);
    const double settled = spread();
    EXPECT_NEAR(early, sample, sample * 0.3) << "no averaged sweeps yet";
    // Noise falls with the square root of the number of sweeps, sqrt(64) = 8. Asking only for a
    // factor of 4 leaves room for the scatter of the readings.
    EXPECT_LT(settled, sample / 4) << "64 sweeps reduce the noise eightfold";
}

TEST(SimScopeMeasure, StoppedAcquisitionKeepsItsRecord)
{
    ScopeFixture bench(Section("754D", {}, true));
    bench.Net.Inputs["CH1"] = Sine(250e6, 0.5);
    bench.Send("HEAD 0;HOR:MAI:SCA 0.5E-9;:MEASU:IMM:TYP PK2;:CURS:FUNC PAI;PAI:POSITION1 0.3E-9");
    EXPECT_NE(bench.Query("MEASU:IMM:VAL?"), bench.Query("MEASU:IMM:VAL?"))
        << "running: new noise every time";
    // From here on the measurement and the cursor both read the one record that was held, so
    // asking twice must give the same text to the last digit.
    bench.Send("ACQ:STATE STOP");
    EXPECT_EQ(bench.Query("TRIG:STATE?"), "SAVE");
    EXPECT_EQ(bench.Query("MEASU:IMM:VAL?"), bench.Query("MEASU:IMM:VAL?"));
    EXPECT_EQ(bench.Query("CURS:PAI:HPOS1?"), bench.Query("CURS:PAI:HPOS1?"));
}

// The paired cursor reads the selected waveform at its time position: on a
// sine triggered at 0 V rising, a quarter period later is the peak.
TEST(SimScopeMeasure, PairedCursorReadsTheSelectedWaveform)
{
    // At 25 MHz a period is 40 ns, so the quarter period is the 10 ns given to the cursor, and 0.5
    // V peak to peak puts the peak at 0.25 V. Skew would shift the sine against the cursor, so it
    // is set to zero.
    ScopeFixture bench(Section("754D", QJsonObject { { "CH1", QJsonObject { { "skewPs", 0 } } } }));
    bench.Net.Inputs["CH1"] = Sine(25e6, 0.5);
    bench.Net.Inputs["CH2"] = Dc(0.1);
    bench.Send("HEAD 0;HOR:MAI:SCA 5E-9;:TRIG:MAI:LEV 0;:CURS:FUNC PAI;PAI:POSITION1 10E-9");
    EXPECT_NEAR(bench.Number("CURS:PAI:HPOS1?"), 0.25, 0.005);
    bench.Send("CURS:PAI:POSITION1 -10E-9");
    EXPECT_NEAR(bench.Number("CURS:PAI:HPOS1?"), -0.25, 0.005);
    // Switching CH2 on also selects it. The cursor keeps its time position but now reads the 0.1 V
    // level of CH2.
    bench.Send("SEL:CH2 ON");
    EXPECT_NEAR(bench.Number("CURS:PAI:HPOS1?"), 0.1, 0.003);
}

// State is the answer to TRIG:STATE? after the setup: TRIGGER when the trigger fires, READY when
// normal mode is still waiting for one, AUTO when auto mode runs without one.
struct TriggerCase {
    const char* Name;
    Signal Input;
    QString Setup;
    QString State;
};

class TriggerStates : public ::testing::TestWithParam<TriggerCase> { };

TEST_P(TriggerStates, FollowLevelSignalAndMode)
{
    ScopeFixture bench(Section("754D"));
    bench.Net.Inputs["CH1"] = GetParam().Input;
    bench.Send("HEAD 0;CH1:SCA 0.1");
    bench.Send(GetParam().Setup);
    EXPECT_EQ(bench.Query("TRIG:STATE?"), GetParam().State);
}

// A 0.4 V sine peaks at 0.2 V, so a level of 0.1 V fires and 0.3 V does not. 0.199 V is below the
// peak and must still not fire: the signal has to pass the level by some margin. For the pulse
// cases a 100 MHz sine is above 0 V for 5 ns, which lies inside 4 to 6 ns, below 5.6 to 10 ns and
// above 2 to 4.5 ns. A delayed level of 0.3 V is out of reach too, so it matters only with TRIGA,
// not with RUNSA.
INSTANTIATE_TEST_SUITE_P(SimScope, TriggerStates,
    ::testing::Values(
        TriggerCase { "LevelInsideTheSignal", Sine(1e6, 0.4), "TRIG:MAI:MODE NORM;LEV 0.1", "TRIGGER" },
        TriggerCase { "LevelAboveTheSignalNormal", Sine(1e6, 0.4), "TRIG:MAI:MODE NORM;LEV 0.3", "READY" },
        TriggerCase { "LevelAboveTheSignalAuto", Sine(1e6, 0.4), "TRIG:MAI:MODE AUTO;LEV 0.3", "AUTO" },
        TriggerCase { "LevelAtThePeak", Sine(1e6, 0.4), "TRIG:MAI:MODE NORM;LEV 0.199", "READY" },
        TriggerCase { "DcNeverTriggers", Dc(0.2), "TRIG:MAI:MODE NORM;LEV 0.1", "READY" },
        TriggerCase { "OtherSourceQuiet", Sine(1e6, 0.4), "TRIG:MAI:MODE NORM;EDGE:SOU CH2", "READY" },
        TriggerCase {
            "SmallSignalAtFiftyMegahertz", Sine(50e6, 0.035), "TRIG:MAI:MODE NORM;LEV -0.008", "TRIGGER" },
        TriggerCase { "HfRejectAttenuatesFastSignals", Sine(50e6, 0.4),
            "TRIG:MAI:MODE NORM;LEV 0.05;EDGE:COUP HFR", "READY" },
        TriggerCase { "PulseWidthInsideWindow", Sine(100e6, 0.5),
            "TRIG:MAI:TYP PULSE;MODE NORM;PUL:CLA WIDTH;WID:WHE WIT;LOWL 4E-9;HIGHL 6E-9", "TRIGGER" },
        TriggerCase { "PulseWidthBelowWindow", Sine(100e6, 0.5),
            "TRIG:MAI:TYP PULSE;MODE NORM;PUL:CLA WIDTH;WID:WHE WIT;LOWL 5.6E-9;HIGHL 10E-9", "READY" },
        TriggerCase { "PulseWidthAboveWindow", Sine(100e6, 0.5),
            "TRIG:MAI:TYP PULSE;MODE NORM;PUL:CLA WIDTH;WID:WHE WIT;LOWL 2E-9;HIGHL 4.5E-9", "READY" },
        TriggerCase { "DelayedSystemNeedsItsOwnTrigger", Sine(1e6, 0.4),
            "TRIG:MAI:MODE NORM;LEV 0;:TRIG:DEL:LEV 0.3;:HOR:DEL:MOD TRIGA;:HOR:MODE DELAYED", "READY" },
        TriggerCase { "DelayedSystemRunsAfter", Sine(1e6, 0.4),
            "TRIG:MAI:MODE NORM;LEV 0;:TRIG:DEL:LEV 0.3;:HOR:DEL:MOD RUNSA;:HOR:MODE DELAYED", "TRIGGER" }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimScopeMeasure, AuxiliaryTriggerInputListensToItsOwnConnector)
{
    ScopeFixture bench(Section("754D"));
    bench.Net.Inputs["CH1"] = Sine(100e6, 0.75);
    // CH1 carries a signal that would fire at 0 V, so READY shows that the auxiliary source does
    // not listen to it. Only the signal put on AUXTR, with no further command, brings the trigger.
    bench.Send("HEAD 0;TRIG:MAI:MODE NORM;EDGE:SOU AUX;:TRIG:MAI:LEV 0");
    EXPECT_EQ(bench.Query("TRIG:STATE?"), "READY");
    bench.Net.Inputs["AUXTR"] = Sine(100e6, 0.75);
    EXPECT_EQ(bench.Query("TRIG:STATE?"), "TRIGGER");
}

TEST(SimScopeMeasure, SetLevelFindsTheMiddleOfTheSignal)
{
    ScopeFixture bench(Section("754D"));
    bench.Net.Inputs["CH1"] = Pulses(Signal::Kind::Square, 1e3, 0.1, 0.5);
    bench.Send("HEAD 0;CH1:SCA 0.1;:TRIG:MAI SETLEV;:TRIG:DEL SETL");
    // The middle is (0.1 + 0.5) / 2 = 0.3 V, and the main and delayed triggers each find it for
    // themselves.
    EXPECT_NEAR(bench.Number("TRIG:MAI:LEV?"), 0.3, 0.01);
    EXPECT_NEAR(bench.Number("TRIG:DEL:LEV?"), 0.3, 0.01);
    bench.Net.Inputs["CH1"] = Dc(10.0);
    // A steady 10 V has no edges, so SETLEVEL must return the level itself. The 10 V offset brings
    // it to the channel's position, three divisions below the centre, where it is not clipped.
    bench.Send("CH1:SCA 0.2;POS -3;OFFS 10;:TRIG:MAI SETL");
    EXPECT_NEAR(bench.Number("TRIG:MAI:LEV?"), 10.0, 0.03);
}

// A trigger level fault is the error of the trigger's copy of the channel
// offset: SETLEVEL's number is off by the fault at the full offset of the
// scale, in proportion below it, and the level SETLEVEL sets still fires.
struct LevelFaultCase {
    const char* Name;
    double FaultDivisions;
    const char* Setup; // CH1 settings
    Signal Input;
    double ExpectedLevel; // TRIG:MAI:LEV? after SETLEVEL, V
    bool Triggers; // after SETLEVEL
};

class TriggerLevelFault : public ::testing::TestWithParam<LevelFaultCase> { };

TEST_P(TriggerLevelFault, MovesTheNumberInProportionToTheOffset)
{
    const LevelFaultCase& c = GetParam();
    // The channel's own gain and offset errors are set to zero, because they would shift the level
    // as well and hide the share of the trigger fault within the 1 mV tolerance.
    ScopeFixture bench(Section("544A",
        QJsonObject { { "mainTriggerLevelDivisions", c.FaultDivisions },
            { "CH1",
                QJsonObject {
                    { "gainPercent", 0.0 }, { "offsetVolts", 0.0 }, { "offsetDivisions", 0.0 } } } }));
    bench.Net.Inputs["CH1"] = c.Input;
    // SETLEVEL comes last, since the error it picks up depends on the scale and offset in force.
    // Normal mode is set so that a trigger that does not fire shows as such and is not covered by
    // auto mode.
    bench.Send(QString("HEAD 0;TRIG:MAI:MOD NORM;:CH1:") + c.Setup + ";:TRIG:MAI SETL");
    EXPECT_NEAR(bench.Number("TRIG:MAI:LEV?"), c.ExpectedLevel, 1e-3);
    EXPECT_EQ(bench.Query("TRIG:STATE?") == "TRIGGER", c.Triggers);
}

// In HalfOffset 5 V is half the full 10 V, so a fault of one division adds 0.5 x 0.1 V = 0.05 V to
// 5 x 1.0005 = 5.0025 V. In NearFullOffsetSquare the middle is 9.8 V, read as 9.8049 V, and the
// fault adds 0.98 x 0.1 V, about 9.903 V in all. The steady inputs have no edge, so they do not
// trigger at any level.
INSTANTIATE_TEST_SUITE_P(SimScope, TriggerLevelFault,
    ::testing::Values(
        // The Trigger Level set-up: 10 V is the full offset at 100 mV/div.
        // The channel's own offset error (0.05 % of the offset) shows too.
        LevelFaultCase { "FullOffset", 1.0, "SCA 0.1;POS -3;OFFS 10", Dc(10.0), 10.005 + 0.1, false },
        LevelFaultCase {
            "FullOffsetNegative", -1.0, "SCA 0.1;POS -3;OFFS 10", Dc(10.0), 10.005 - 0.1, false },
        LevelFaultCase { "HalfOffset", 1.0, "SCA 0.1;OFFS 5", Dc(5.0), 5.0025 + 0.05, false },
        // At zero offset a small signal is found and triggered as on a
        // healthy unit, whatever the fault.
        LevelFaultCase { "ZeroOffsetSmallSine", 3.0, "SCA 0.1;OFFS 0", Sine(50e6, 0.1), 0.0, true },
        // Near the full offset the level is off, yet SETLEVEL's level fires.
        LevelFaultCase { "NearFullOffsetSquare", 1.0, "SCA 0.1;OFFS 9.8",
            Pulses(Signal::Kind::Square, 1e3, 9.7, 9.9), 9.8049 + 0.1 * 0.98, true }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimScopeMeasure, ATriggerLevelFaultMovesWhereAnExplicitLevelFires)
{
    // 100 mV/div at 9 V offset: 0.9 div of a 1 div fault, 90 mV.
    ScopeFixture bench(Section("544A", QJsonObject { { "mainTriggerLevelDivisions", 1.0 } }));
    bench.Net.Inputs["CH1"] = Pulses(Signal::Kind::Square, 1e3, 9.0, 9.1);
    // To the trigger the 9.0 to 9.1 V square wave looks about 90 mV higher, roughly 9.09 to 9.19
    // V. A level of 9.05 V, the true middle, is therefore below the whole signal, and 9.14 V is in
    // its middle.
    bench.Send("HEAD 0;TRIG:MAI:MOD NORM;:CH1:SCA 0.1;OFFS 9;:TRIG:MAI:LEV 9.05");
    EXPECT_EQ(bench.Query("TRIG:STATE?"), "READY");
    bench.Send("TRIG:MAI:LEV 9.14");
    EXPECT_EQ(bench.Query("TRIG:STATE?"), "TRIGGER");
}

} // namespace

// The station asks the scope what load each input puts on the cable, so two
// inputs sharing one 50 ohm source divide it correctly.
TEST(SimScopeMeasure, InputsReportTheImpedanceTheirSettingSelects)
{
    ScopeFixture bench;
    bench.Send("CH2:IMP FIF");
    EXPECT_DOUBLE_EQ(bench.Scope->InputImpedance("CH2"), 50.0);
    // CH1 was not touched and must keep 1 Mohm, so the setting of one channel may not show up on
    // another.
    EXPECT_DOUBLE_EQ(bench.Scope->InputImpedance("CH1"), 1.0e6);
    bench.Send("CH2:IMP MEG");
    EXPECT_DOUBLE_EQ(bench.Scope->InputImpedance("CH2"), 1.0e6);
    // Only a lower limit is checked here: the auxiliary input must not load the cable like a 50
    // ohm termination.
    EXPECT_GT(bench.Scope->InputImpedance("AUXTR"), 50.0);
}
