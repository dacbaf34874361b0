// A healthy simulated scope sits inside every specification of its model with
// margin (here: inside 70 % of each limit, where the verification marks a
// result as a clear pass), and each injected fault moves its own quantity and
// nothing else.

#include "ScopeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

// The argument is taken by value, so the caller's signal keeps its own source impedance and only
// the returned copy is marked as a 50 ohm source.
Signal FromGenerator(Signal s)
{
    s.SourceImpedance = 50.0;
    return s;
}

bool In(const QString& model, const QStringList& list)
{
    return list.contains(model);
}

// Membership selects the accuracy range edges, the offset fraction and the 250 ps channel skew
// limit. A model moved in or out of this list therefore changes several limits in the tests below
// at once.
const QStringList EarlyModels
    = { "510A", "520", "520A", "524A", "540", "540A", "544A", "620", "620A", "640", "640A", "644A" };

bool ReducedAux(const QString& model, int channel)
{
    return channel >= 3 && In(model, { "520", "520A", "524A" });
}

// The offset term of the DC accuracy specification.
double OffsetAccuracy(const QString& model, double position, double offset, double scale)
{
    // Worked example for a 754D at 5 mV/div, position -5, offset 1 V: the divisions term is 0.1 *
    // 0.005 = 0.0005 V, the fixed term 0.0015 V, and the net offset 1 + 0.025 = 1.025 V adds
    // 0.00205 V, so the result is 0.00405 V.
    const double divisions = model.startsWith('6') ? 0.6 : 0.1;
    const bool early = In(model, EarlyModels) || model == "510A";
    // The edges decide which range the round scales fall into, because the comparisons below are
    // strict. At 0.1 V/div an early model is above 0.0995 and gets the 0.015 V term, while a later
    // model is not above 0.1 and keeps 0.0015 V. The same happens at 1 V/div with 0.15 V and 0.015
    // V.
    const double low = early ? 0.0995 : 0.1, high = early ? 0.995 : 1.0;
    double volts = 0.0015, fraction = 0.002;
    if (scale > low) {
        volts = scale > high ? 0.15 : 0.015;
        // The 540 keeps the fraction 0.002 in the coarser ranges too, although it is an early
        // model. That is why it is tested before the early flag.
        fraction = model == "540" ? 0.002 : early ? 0.0035 : 0.0025;
    }
    return scale * divisions + volts + fraction * (offset - scale * position);
}

// No command of the test was refused (power-on and operation complete aside).
void ExpectAccepted(ScopeFixture& bench, const QString& model)
{
    // Mask 0x3C keeps bits 2 to 5 of the standard event register: query, device, execution and
    // command errors. Power-on (bit 7) and operation complete (bit 0) fall outside it. The event
    // queue is asked for only when the check fails, since the message is built only then.
    EXPECT_EQ(static_cast<int>(bench.Number("*ESR?")) & 0x3C, 0)
        << model.toStdString() << " " << bench.Query("ALLEV?").toStdString();
}

// Returns whichever immediate measurement the caller has selected (mean, peak to peak, high,
// frequency), not necessarily a mean. It averages 16 acquisitions, lets 5 s of simulated time pass
// so that the average follows the present input, and then goes back to sample mode, so a caller
// that needs another mode has to set it again.
double SettledMean(ScopeFixture& bench)
{
    bench.Send("ACQ:MODE AVE;NUMAV 16");
    bench.Time.Advance(5.0);
    const double v = bench.Number("MEASU:IMM:VAL?");
    bench.Send("ACQ:MODE SAM");
    return v;
}

// Sets the generator so that the scope reads `vpp` on the channel, as the
// verification's signal adjustment does.
void AdjustAmplitude(ScopeFixture& bench, const QString& channel, Signal signal, double vpp)
{
    // The time base follows the signal at 2.5 periods per division: 50 MHz gives 2.5 / 50e6 = 50
    // ns/div. The measurement is left on peak to peak of this channel, which the loop below reads
    // through SettledMean.
    bench.Send(QString(":HOR:MAI:SCA %1;:MEASU:METH MINM;IMM:SOU %2;TYP PK2;:TRIG:MAI SETL")
                   .arg(2.5 / signal.Frequency)
                   .arg(channel));
    signal.SourceImpedance = 50.0;
    // Each pass scales the generator by wanted over read: if 0.1 V is wanted and 0.08 V is read,
    // the amplitude grows by 1.25. Repeating it takes out what noise left in the first correction.
    // The channel must show the signal, because its reading is the divisor.
    for (int pass = 0; pass < 3; ++pass) {
        bench.Net.Inputs[channel] = signal;
        signal.Amplitude *= vpp / SettledMean(bench);
    }
    // The loop corrects after it measures, so the last correction reaches the input only here.
    bench.Net.Inputs[channel] = signal;
}

// The parameter is a model name, and each test builds its own bench from it, so no setting carries
// over from one test to the next. The tests finish with ExpectAccepted, also on their early exits:
// a refused setup command would leave an old setting in place, and a reading could then be inside
// its limit for the wrong reason.
class HealthyModel : public ::testing::TestWithParam<QString> { };

TEST_P(HealthyModel, ZeroAndDcGainInsideTheirLimits)
{
    const QString model = GetParam();
    ScopeFixture bench(Section(model, {}, true));
    const bool sixHundred = model.startsWith('6');
    const double gainFactor = In(model,
                                  { "620", "620A", "620B", "640", "640A", "644A", "644B", "654C", "680B",
                                      "680C", "684A", "684B", "684C", "744" })
        ? 0.015
        : 0.01;
    for (int ch = 1; ch <= 4; ++ch) {
        const QString name = QString("CH%1").arg(ch);
        bench.Send("*RST;HEAD 0;:SEL:" + name + " ON;:MEASU:IMM:TYP MEAN");
        // The zero check needs open inputs, and the gain rows of the previous channel have left a
        // DC level connected.
        bench.Net.Inputs.clear();
        for (const double scale : { 0.001, 0.1, 1.0, 10.0 }) {
            if (ReducedAux(model, ch) && scale < 0.1)
                continue;
            const bool early = In(model, EarlyModels);
            // These edges lie beside the round scales so that 0.1 and 1.0 V/div land in the
            // intended range. At 0.1 V/div a 754D may be off by 0.1 * 0.1 + 0.0015 = 0.0115 V, an
            // early 540 by 0.01 + 0.015 = 0.025 V; the check allows 70 % of that.
            const double additive = scale < (early ? 0.0995 : 0.1005) ? 0.0015
                : scale < (early ? 0.995 : 1.005)                     ? 0.015
                                                                      : 0.15;
            const double limit
                = ReducedAux(model, ch) ? 0.1 * scale : (sixHundred ? 0.6 : 0.1) * scale + additive;
            bench.Send(name + ":SCA " + QString::number(scale));
            EXPECT_LE(std::abs(SettledMean(bench)), 0.7 * limit)
                << model.toStdString() << " " << name.toStdString() << " zero at " << scale;
        }
        struct Row {
            double Scale, Offset, Level;
        };
        // With position -5, each level lies three divisions above the net offset. In the second
        // row the net offset is 10 + 5 * 0.2 = 11 V and the level is 11.6 V, which is 3 * 0.2 V
        // more. New rows should keep this relation so that the trace stays on the screen.
        std::vector<Row> rows = { { 0.005, 1, 1.04 }, { 0.2, 10, 11.6 }, { 1.0, 10, 18 } };
        if (ReducedAux(model, ch))
            rows = { { 0.1, 0.5, 1.3 }, { 1, 5, 13 }, { 10, 50, 130 } };
        for (const Row& row : rows) {
            for (const double sign : { 1.0, -1.0 }) {
                // Position, offset and level change sign together, so the second round is a mirror
                // image of the first and the tolerance, worked out from the unsigned row, holds
                // for both.
                const double p = -5 * sign, o = row.Offset * sign, v = row.Level * sign;
                bench.Send(name + QString(":SCA %1;POS %2;OFFS %3").arg(row.Scale).arg(p).arg(o));
                bench.Net.Inputs[name] = Dc(v);
                const double net = row.Offset - (-5) * row.Scale;
                const double a = ReducedAux(model, ch) ? std::abs(net) * gainFactor + 0.1 * row.Scale
                                                       : OffsetAccuracy(model, -5, row.Offset, row.Scale);
                // For a 754D in the second row: 0.6 V above the net offset at 1 % gives 0.006 V,
                // the offset term is 0.02 + 0.015 + 0.0025 * 11 = 0.0625 V, and 0.06 divisions are
                // 0.012 V. That makes 0.0805 V, of which the check allows 0.056 V.
                const double tolerance = (row.Level - net) * gainFactor + a + 0.06 * row.Scale;
                EXPECT_NEAR(SettledMean(bench), v, 0.7 * tolerance)
                    << model.toStdString() << " " << name.toStdString() << " gain at " << row.Scale;
            }
        }
    }
    ExpectAccepted(bench, model);
}

TEST_P(HealthyModel, BandwidthAtEveryScaleAndChannel)
{
    const QString model = GetParam();
    ScopeFixture bench(Section(model, {}, true));
    // The four columns are the required megahertz at 1 mV, 2 mV, 5 mV and 100 mV per division, in
    // the order of the scales in the loop below. A model found in no row keeps the default that
    // follows the table.
    const std::map<QStringList, std::array<double, 4>> table = {
        { { "620", "620A", "640", "640A", "644A" }, { 200, 300, 500, 500 } },
        { { "620B", "644B", "654C" }, { 250, 300, 450, 500 } },
        { { "510A", "520", "520A", "524A", "540", "540A", "544A" }, { 250, 350, 500, 500 } },
        { { "580D", "680B", "680C", "684A", "684B", "684C", "782A", "784A", "784C", "784D" },
            { 500, 600, 750, 1000 } },
    };
    std::array<double, 4> required = { 450, 500, 500, 500 };
    for (const auto& [models, mhz] : table)
        if (models.contains(model))
            required = mhz;
    for (int ch = 1; ch <= 4; ++ch) {
        const QString name = QString("CH%1").arg(ch);
        for (int index = 0; index < 4; ++index) {
            const double scale = std::array<double, 4> { 0.001, 0.002, 0.005, 0.1 }[index];
            if (ReducedAux(model, ch) && index < 3)
                continue;
            // The reduced inputs are measured only at 0.1 V/div, which is the last column.
            const double frequency = required[ReducedAux(model, ch) ? 3 : index] * 1e6;
            bench.Send(
                "*RST;HEAD 0;:SEL:" + name + " ON;:" + name + ":IMP FIF;SCA " + QString::number(scale));
            bench.Send("MEASU:METH MINM;IMM:TYP PK2;:HOR:MAI:SCA 5E-6");
            // A slow 50 kHz sine gives the reference. Both readings take the same path with the
            // same amplitude and scale, so gain error and source loading cancel in the ratio and
            // only the roll-off remains. The time base changes with the frequency, so that either
            // sine shows whole periods on the screen.
            bench.Net.Inputs[name] = FromGenerator(Sine(50e3, 12 * scale));
            const double reference = SettledMean(bench);
            bench.Send("HOR:MAI:SCA 1E-9");
            bench.Net.Inputs[name] = FromGenerator(Sine(frequency, 12 * scale));
            const double ratio = SettledMean(bench) / reference;
            // The bandwidth limit is 0.708 of the reference, the -3 dB point. The factor 1.05 asks
            // for at least 0.743, which keeps a healthy model clear of the limit.
            EXPECT_GE(ratio, 0.708 * 1.05)
                << model.toStdString() << " " << name.toStdString() << " " << scale;
            EXPECT_LE(ratio, 0.95) << "a real front end rolls off before its bandwidth";
        }
    }
    ExpectAccepted(bench, model);
}

TEST_P(HealthyModel, TimingAndTriggerInsideTheirLimits)
{
    const QString model = GetParam();
    ScopeFixture bench(Section(model, {}, true));

    // Delay between channels, also the differences calculated from them.
    const double skewLimit = In(model, EarlyModels)                                            ? 250e-12
        : In(model, { "620B", "644B", "654C", "680B", "680C", "684A", "684B", "684C", "744" }) ? 100e-12
                                                                                               : 50e-12;
    // Indexed by channel number. Entries 0 and 1 stay zero, since CH1 is the reference that the
    // other channels are measured against.
    std::array<double, 5> delay {};
    for (int ch = 2; ch <= 4; ++ch) {
        bench.Net.Inputs["CH1"] = Pulses(Signal::Kind::Edge, 1e6, 0.0, 0.35, 0.5e-9);
        bench.Net.Inputs[QString("CH%1").arg(ch)] = Pulses(Signal::Kind::Edge, 1e6, 0.0, 0.35, 0.5e-9);
        // The offset of 0.17 V puts the middle of the 0 to 0.35 V edge near the centre of the
        // screen on both channels, where the delay is timed.
        bench.Send(
            QString("*RST;HEAD 0;:CH1:SCA 0.1;OFFS 0.17;:CH%1:SCA 0.1;OFFS 0.17;:SEL:CH%1 ON").arg(ch));
        bench.Send(QString(
            "HOR:MAI:SEC 200E-12;:TRIG:MAI SETL;:MEASU:METH HIST;MEAS1:TYP DEL;SOURCE1 CH1;SOURCE2 CH%1")
                       .arg(ch));
        // A single delay reading carries noise that is not skew, so ten are averaged.
        double sum = 0;
        for (int n = 0; n < 10; ++n)
            sum += bench.Number("MEASU:MEAS1:VAL?");
        delay[ch] = sum / 10;
    }
    // Delays between channels 2, 3 and 4 come from subtraction, because each was measured against
    // CH1: 30 ps on CH3 and 10 ps on CH2 mean 20 ps between them. Two channels can each be inside
    // the limit and still be too far apart, if their signs differ.
    for (const double d :
        { delay[2], delay[3], delay[4], delay[3] - delay[2], delay[4] - delay[2], delay[4] - delay[3] })
        EXPECT_LE(std::abs(d), 0.7 * skewLimit) << model.toStdString();

    // Long-term time base: the marker edge 10 ms after the trigger, found on the
    // delayed sweep where the model's procedure expects it.
    const double expected
        = In(model, { "520D", "540D", "580D", "654C", "680C", "684C", "714L", "724D", "754D", "784D" })
        ? 0.010000016
        : 0.01;
    bench.Net.Inputs.clear();
    // Markers at 100 Hz come every 10 ms, so the one after the trigger marker falls at the
    // expected delay.
    bench.Net.Inputs["CH1"] = Pulses(Signal::Kind::TimeMarkers, 100.0, 0.0, 1.0, 1e-9);
    bench.Send("*RST;HEAD 0;:CH1:SCA .2;POS -2.5;:TRIG:MAI:LEV .5;:HOR:MAI:SCA 1E-3;:CURS:FUNC PAI");
    bench.Send("HOR:MOD DELAYE;DEL:SCA 1E-7");
    // Twelve digits are needed: the default of six would turn 0.010000016 into 0.01 and lose the
    // 16 ns. The cursor positions below are sent the same way.
    bench.Send(QString("HOR:DEL:TIM %1").arg(expected, 0, 'g', 12));
    bench.Send("ACQ:MOD AVE;NUMAV 16");
    bench.Time.Advance(3.0);
    // Stopping the acquisition freezes the averaged record, so that all cursor readings below look
    // at the same edge.
    bench.Send("ACQ:STATE OFF");
    double lo = -450e-9, hi = 450e-9;
    // Bisection for the 0.5 V crossing of the rising edge. The voltage at lo is taken to be below
    // 0.5 V and the voltage at hi at or above it, so the edge has to lie inside the window. Thirty
    // halvings shrink 900 ns to less than a femtosecond.
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2;
        bench.Send(QString("CURS:VBA:POSITION2 %1").arg(mid, 0, 'g', 12));
        (bench.Number("CURSOR:PAI:HPOS2?") >= 0.5 ? hi : lo) = mid;
    }
    const double ppmLimit = In(model,
                                { "620", "620A", "620B", "640", "640A", "644A", "644B", "654C", "680B",
                                    "680C", "684A", "684B", "684C" })
        ? 100e-6
        : 25e-6;
    // The search gives the distance from the expected delay, so dividing by about 10 ms turns it
    // into a relative error: 100 ns is 10 ppm. With a 25 ppm limit the edge may be off by 17.5
    // ppm, or 175 ns.
    EXPECT_LE(std::abs(lo / expected), 0.7 * ppmLimit) << model.toStdString();

    // Trigger level by SETLEVEL on 10 V DC.
    const double scale
        = In(model, { "620", "620A", "640", "640A", "644A", "520", "520A", "524A", "540", "540A", "544A" })
        ? 0.1
        : 0.2;
    const double factor = In(model, { "620", "620A", "640", "640A", "644A" }) ? 0.2 : 0.3;
    const double net = 10 + 3 * scale;
    const double tolerance = (10 - net) * 0.02 + scale * factor + OffsetAccuracy(model, -3, 10, scale);
    bench.Net.Inputs["CH1"] = Dc(10.0);
    bench.Send(QString("*RST;HEAD 0;:CH1:SCA %1;POS -3;OFFS 10;:HOR:DEL:MOD TRIGA;:ACQ:MODE HIR").arg(scale));
    for (const QString system : { "MAI", "DEL" })
        for (const QString slope : { "RIS", "FALL" }) {
            // A DC input has a single level, so SETLEVEL has to arrive at 10 V for either slope
            // and in both trigger systems.
            bench.Send("TRIG:" + system + ":EDGE:SLOP " + slope + ";:TRIG:" + system + " SETL");
            EXPECT_NEAR(bench.Number("TRIG:" + system + ":LEV?"), 10.0, 0.7 * tolerance)
                << model.toStdString() << " " << system.toStdString();
        }

    // Pulse-width trigger: the width it sees is inside 70 % of the tolerance.
    struct Pass {
        double Hz, Tolerance;
    };
    const double percent
        = In(model, { "510A", "520", "520A", "524A", "540", "540A", "544A" }) ? 0.0025 : 0.01;
    for (const Pass& pass : { Pass { 100e6, 1.5e-9 }, Pass { 0.25e6, percent * 2e-6 / 100 + 0.1e-6 } }) {
        // A sine crosses zero every half period, so that is the pulse width: 5 ns at 100 MHz and 2
        // us at 0.25 MHz. For the first, the window is 5 ns plus and minus 0.7 * 1.5 ns, from 3.95
        // to 6.05 ns.
        const double half = 0.5 / pass.Hz;
        bench.Net.Inputs["CH1"] = FromGenerator(Sine(pass.Hz, 0.5));
        // Normal mode matters: in auto mode the scope would sweep without a trigger, and the state
        // would not show whether the width was accepted.
        bench.Send("*RST;HEAD 0;:CH1:IMP FIF;:TRIG:MAI:TYP PULSE;MODE NORM;PUL:CLA WIDTH;WID:WHE WIT");
        bench.Send(QString("TRIG:MAI:PUL:WID:LOWL %1;HIGHL %2")
                       .arg(half - 0.7 * pass.Tolerance)
                       .arg(half + 0.7 * pass.Tolerance));
        EXPECT_EQ(bench.Query("TRIG:STATE?").toStdString(), "TRIGGER")
            << model.toStdString() << " " << pass.Hz;
    }
    ExpectAccepted(bench, model);
}

// Trigger sensitivity: small signals trigger every system from both sides.
TEST_P(HealthyModel, TriggersOnTheSpecifiedSmallSignals)
{
    const QString model = GetParam();
    ScopeFixture bench(Section(model, {}, true));
    const double full
        = In(model, { "580D", "680B", "680C", "684A", "684B", "684C", "782A", "784A", "784C", "784D" })
        ? 1e9
        : 500e6;
    const double fullDivisions = model == "510A" ? 1.5 : 1.0;
    struct Case {
        QString System;
        double Hz, Vpp;
    };
    const std::vector<Case> cases = { { "MAI", 50e6, 0.035 }, { "DEL", 50e6, 0.035 },
        { "MAI", full, 0.1 * fullDivisions }, { "DEL", full, 0.1 * fullDivisions } };
    for (const Case& c : cases) {
        bench.Send("*RST;HEAD 0;:CH1:IMP FIF;SCA .1;:HOR:DEL:MOD TRIGA;:TRIG:MAI:MOD NORM");
        // The amplitude is adjusted on the screen at the test frequency, so the roll-off of the
        // channel does not make the signal smaller than the specified one. This happens on the
        // main sweep, before the delayed one is turned on.
        AdjustAmplitude(bench, "CH1", Sine(c.Hz, c.Vpp), c.Vpp);
        if (c.System == "DEL")
            bench.Send("HOR:MODE DELAYE");
        for (const double side : { -1.0, 1.0 }) {
            bool found = false;
            // The search starts at the peak of the signal, half of the peak-to-peak value in
            // millivolts, and steps 2 mV towards zero until the scope triggers. For 0.1 V it tries
            // 50, 48 and so on down to 0, with the sign taken from side.
            for (int mv = static_cast<int>(std::lround(c.Vpp * 500)); mv >= 0 && !found; mv -= 2)
                if (c.System == "DEL") {
                    // The main level is put to zero because the delayed system waits for the main
                    // trigger first; only then does the state depend on the delayed level.
                    bench.Send(QString("TRIG:MAI:LEV 0;:TRIG:DEL:LEV %1E-3").arg(side * mv));
                    found = bench.Query("TRIG:STATE?") == "TRIGGER";
                } else {
                    bench.Send(QString("TRIG:MAI:LEV %1E-3").arg(side * mv));
                    found = bench.Query("TRIG:STATE?") == "TRIGGER";
                }
            EXPECT_TRUE(found) << model.toStdString() << " " << c.System.toStdString() << " " << c.Hz << " "
                               << side;
        }
    }
    // The auxiliary trigger input is not checked on these three models, so the test ends here with
    // the usual check for refused commands.
    if (In(model, { "520", "520A", "524A" }))
        return ExpectAccepted(bench, model);
    const double auxVolts = In(model, { "510A", "540", "540A", "544A", "620", "620A", "640", "640A", "644A" })
        ? 0.25
        : In(model,
              { "580D", "620B", "644B", "680B", "680C", "684A", "684B", "684C", "782A", "784A", "784C",
                  "784D" })
        ? 0.5
        : 0.75;
    bench.Net.Inputs["AUXTR"] = Sine(100e6, auxVolts);
    bench.Send("*RST;HEAD 0;:TRIG:MAI:MOD NORM;EDGE:SOU AUX;:TRIG:MAI:LEV 0");
    EXPECT_EQ(bench.Query("TRIG:STATE?").toStdString(), "TRIGGER") << model.toStdString();
    ExpectAccepted(bench, model);
}

// The compensator and rear-panel outputs, read through the scope's own
// channel as the verification does.
TEST_P(HealthyModel, OutputsInsideTheirLimits)
{
    const QString model = GetParam();
    ScopeFixture bench(Section(model, {}, true));
    const Signal comp = bench.Scope->OutputSignal("PROBECOMP");
    EXPECT_NEAR(comp.Frequency, 1000.0, 0.7 * 50.0);
    EXPECT_NEAR(comp.Amplitude, 0.5, 0.7 * 0.005);
    bench.Net.Inputs["CH1"] = comp;
    bench.Send("HEAD 0;CH1:SCA .2;:TRIG:MAI SETLEV;:MEASU:METH MINM;IMM:TYP FREQ");
    // Compares the scope's own frequency reading with the signal that was connected, so it tests
    // the measuring path; the limits of the output itself were checked above.
    EXPECT_NEAR(SettledMean(bench), comp.Frequency, 1.0);

    if (In(model, { "520", "520A", "524A" }))
        return ExpectAccepted(bench, model);
    const bool narrow = In(model, { "510A", "540", "540A", "544A" });
    const double nominal = In(model,
                               { "510A", "540", "540A", "544A", "620", "620A", "620B", "640", "640A", "644A",
                                   "644B", "654C", "680B", "680C", "684A", "684B", "684C" })
        ? 0.1
        : 0.11;
    const double percent = narrow ? 10.0 : 20.0;
    // The square wave on CH3 is what the scope triggers on while CH1 looks at its rear outputs. It
    // is connected before SETLEV so that there is a signal to set the level on.
    bench.Net.Inputs["CH3"] = Pulses(Signal::Kind::Square, 1e3, 0.0, 0.5);
    bench.Send("*RST;HEAD 0;:CH3:OFFS .25;:TRIG:MAI:EDGE:SOU CH3;:TRIG:MAI SETLEV;:MEASU:METH MINM");
    for (const QString port : { "MAINTR", "DELTR" }) {
        for (const bool fifty : { false, true }) {
            bench.Net.Inputs["CH1"] = bench.Scope->OutputSignal(port);
            bench.Send(fifty ? "CH1:SCA .5;OFFS 1;IMP FIF" : "CH1:SCA 1;OFFS 2;IMP MEG");
            bench.Send("MEASU:IMM:SOU CH1;TYP LOW");
            EXPECT_LE(SettledMean(bench), fifty ? 0.25 : 0.7) << model.toStdString() << port.toStdString();
            bench.Send("MEASU:IMM:TYP HIGH");
            EXPECT_GE(SettledMean(bench), fifty ? 1.0 : 2.5) << model.toStdString() << port.toStdString();
        }
    }
    for (const bool fifty : { false, true }) {
        bench.Net.Inputs["CH1"] = bench.Scope->OutputSignal("SIGOUT");
        bench.Send(fifty ? "CH1:SCA .01;OFFS 0;IMP FIF" : "CH1:SCA .02;OFFS 0;IMP MEG");
        bench.Send("MEASU:IMM:SOU CH1;TYP AMPL");
        // The 50 ohm load halves the signal output. With 0.11 V nominal, 0.055 V is expected; 20 %
        // of it is 0.011 V, and the check allows 0.0077 V.
        const double expected = fifty ? nominal / 2 : nominal;
        EXPECT_NEAR(SettledMean(bench), expected, 0.7 * expected * percent / 100) << model.toStdString();
    }
    ExpectAccepted(bench, model);
}

// The prefix and the model give each instance a name made of letters and digits, as GoogleTest
// demands, so a failure shows its model.
INSTANTIATE_TEST_SUITE_P(SimScope, HealthyModel, ::testing::ValuesIn(SimScope::SupportedModels()),
    [](const auto& info) { return ("TDS" + info.param).toStdString(); });

// --- faults ------------------------------------------------------------------

using Fingerprint = std::map<std::string, double>;

// Every quantity a fault could move, read on a noiseless scope.
Fingerprint Take(const QJsonObject& faults)
{
    ScopeFixture bench(Section("754D", faults));
    Fingerprint f;
    // Starts each group of readings from reset. The error check comes first and covers the
    // commands of the group before; *CLS then clears the events, so a refusal is reported once, in
    // the group where it arose. Inputs are cleared because a scope reset does not unplug a signal.
    auto fresh = [&](const QString& setup) {
        EXPECT_EQ(static_cast<int>(bench.Number("*ESR?")) & 0x3C, 0)
            << "refused before " << setup.toStdString() << ": " << bench.Query("ALLEV?").toStdString();
        bench.Net.Inputs.clear();
        bench.Send("*RST;HEAD 0;*CLS");
        bench.Send(setup);
    };
    for (int ch = 1; ch <= 4; ++ch) {
        const QString name = QString("CH%1").arg(ch);
        const std::string key = name.toStdString();
        fresh(":SEL:" + name + " ON;:" + name + ":SCA 0.01;:MEASU:METH MINM;IMM:TYP MEAN");
        f[key + ".zero"] = bench.Number("MEASU:IMM:VAL?");
        bench.Send(name + ":SCA 0.1");
        bench.Net.Inputs[name] = Dc(0.4);
        const double up = bench.Number("MEASU:IMM:VAL?");
        bench.Net.Inputs[name] = Dc(-0.4);
        // Taking the difference of the two levels removes any offset. With a gain error of 2 % the
        // readings are 0.408 and -0.408 V, giving 1.02; with an offset of 4 mV they are 0.404 and
        // -0.396 V, still giving 1.
        f[key + ".gain"] = (up - bench.Number("MEASU:IMM:VAL?")) / 0.8;
        bench.Send(name + ":SCA 0.01;IMP FIF;:MEASU:IMM:TYP PK2;:HOR:MAI:SCA 5E-6");
        bench.Net.Inputs[name] = FromGenerator(Sine(50e3, 0.12));
        const double reference = bench.Number("MEASU:IMM:VAL?");
        bench.Send("HOR:MAI:SCA 1E-9");
        bench.Net.Inputs[name] = FromGenerator(Sine(500e6, 0.12));
        f[key + ".bandwidth"] = bench.Number("MEASU:IMM:VAL?") / reference;
        if (ch > 1) {
            fresh(QString(":CH1:SCA 0.1;:CH%1:SCA 0.1;:SEL:CH%1 ON;:HOR:MAI:SEC 200E-12").arg(ch));
            bench.Net.Inputs["CH1"] = Pulses(Signal::Kind::Edge, 1e6, -0.2, 0.2, 0.5e-9);
            bench.Net.Inputs[name] = Pulses(Signal::Kind::Edge, 1e6, -0.2, 0.2, 0.5e-9);
            bench.Send(QString("MEASU:MEAS1:TYP DEL;SOURCE1 CH1;SOURCE2 CH%1").arg(ch));
            f[key + ".delay"] = bench.Number("MEASU:MEAS1:VAL?");
        }
    }
    fresh(":CH1:SCA .2;:TRIG:MAI:LEV .5;:HOR:MAI:SCA 1E-3;:HOR:MOD DELAYE;DEL:SCA 1E-7;TIM "
          "0.010000016;:CURS:FUNC PAI");
    bench.Net.Inputs["CH1"] = Pulses(Signal::Kind::TimeMarkers, 100.0, 0.0, 1.0, 1e-9);
    // The window has to hold the injected time base fault: 40 ppm of 10 ms is 400 ns. Widen it
    // before testing a larger one.
    double lo = -450e-9, hi = 450e-9;
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2;
        bench.Send(QString("CURS:VBA:POSITION2 %1").arg(mid, 0, 'g', 12));
        (bench.Number("CURSOR:PAI:HPOS2?") >= 0.5 ? hi : lo) = mid;
    }
    f["timebase"] = lo;

    // At the full offset of the scale, where a trigger level fault is given.
    fresh(":CH1:SCA 0.05;OFFS 1;:TRIG:MAI SETL;:TRIG:DEL SETL");
    bench.Net.Inputs["CH1"] = Dc(1.0);
    // The levels are set again now that 1 V is connected; the setup above ran with open inputs.
    bench.Send("TRIG:MAI SETL;:TRIG:DEL SETL");
    f["main.level"] = bench.Number("TRIG:MAI:LEV?");
    f["delayed.level"] = bench.Number("TRIG:DEL:LEV?");

    fresh(":CH1:SCA 0.1;:CH2:SCA 0.1;:TRIG:MAI:MOD NORM;LEV 0;:TRIG:DEL:EDGE:SOU CH2;:TRIG:DEL:LEV 0");
    bench.Net.Inputs["CH1"] = Sine(50e6, 0.035);
    f["main.triggers"] = bench.Query("TRIG:STATE?") == "TRIGGER";
    // The main system gets a much larger signal here, so it triggers even when it has been made
    // insensitive, and the small signal on CH2 alone decides the delayed reading.
    bench.Net.Inputs["CH1"] = Sine(50e6, 0.4);
    bench.Net.Inputs["CH2"] = Sine(50e6, 0.035);
    bench.Send("HOR:DEL:MOD TRIGA;:HOR:MODE DELAYED");
    f["delayed.triggers"] = bench.Query("TRIG:STATE?") == "TRIGGER";
    fresh(":TRIG:MAI:MOD NORM;EDGE:SOU AUX;:TRIG:MAI:LEV 0");
    bench.Net.Inputs["AUXTR"] = Sine(50e6, 0.12);
    f["aux.triggers"] = bench.Query("TRIG:STATE?") == "TRIGGER";

    // The half period of the 100 MHz sine is 5 ns, just under this window, so a healthy scope does
    // not trigger and reads 0. A width error of 30 % makes it 6.5 ns, which falls inside and reads
    // 1.
    fresh(":TRIG:MAI:TYP PULSE;MODE NORM;PUL:CLA WIDTH;WID:WHE WIT;LOWL 5.5E-9;HIGHL 10E-9");
    bench.Net.Inputs["CH1"] = Sine(100e6, 0.5);
    f["pulse.width"] = bench.Query("TRIG:STATE?") == "TRIGGER";

    const Signal comp = bench.Scope->OutputSignal("PROBECOMP");
    f["probecomp.hz"] = comp.Frequency;
    f["probecomp.volts"] = comp.Amplitude;
    fresh(":TRIG:MAI:EDGE:SOU CH3;:TRIG:MAI SETLEV");
    bench.Net.Inputs["CH3"] = Pulses(Signal::Kind::Square, 1e3, 0.0, 0.5);
    bench.Send("CH3:OFFS .25;:TRIG:MAI SETLEV");
    f["maintr.high50"] = bench.Scope->OutputSignal("MAINTR").Into(50).Max();
    f["deltr.high50"] = bench.Scope->OutputSignal("DELTR").Into(50).Max();
    f["sigout.pp50"] = bench.Scope->OutputSignal("SIGOUT").Into(50).PeakToPeak();
    f["selfcal"] = bench.Number("*CAL?");
    bench.Send("PASSWORD GRANITE");
    // The reply is text, so its length serves as the number to compare.
    f["errlog"] = bench.Query("ERRLOG?").size();
    // An empty setup, sent only for the error check that fresh makes on the commands of the last
    // group.
    fresh("");
    return f;
}

struct FaultCase {
    const char* Name;
    QJsonObject Faults;
    // Holds fingerprint keys, spelled exactly as Take writes them, because the test looks up each
    // key of the healthy fingerprint in this set.
    std::set<std::string> Moves;
};

class Faults : public ::testing::TestWithParam<FaultCase> { };

TEST_P(Faults, MoveExactlyTheirQuantity)
{
    // Static, so that the healthy fingerprint is taken once and shared by the cases run in the
    // same process.
    static const Fingerprint healthy = Take({});
    const Fingerprint faulty = Take(GetParam().Faults);
    for (const auto& [key, value] : healthy) {
        // Sampling a sine at another phase moves a reading by a few parts per
        // million; a fault moves it by far more.
        const double other = faulty.at(key);
        // Edge times move by femtoseconds when a level moves; that is no skew.
        const double floor = key.ends_with(".delay") ? 0.5e-12 : key == "timebase" ? 0.1e-9 : 0.0;
        // The threshold is a thousandth of the larger reading, but not less than the floor for
        // times. A gain going from 1 to 1.02 has moved, as 0.02 is above 0.00102. The comparison
        // is strict, so two readings of zero count as unmoved.
        const bool moved
            = std::abs(other - value) > std::max(floor, 1e-3 * std::max(std::abs(other), std::abs(value)));
        // Works in both directions: a listed quantity that stays put fails, and so does an
        // unlisted one that moves.
        EXPECT_EQ(moved, GetParam().Moves.count(key) == 1)
            << key << ": healthy " << value << ", with the fault " << faulty.at(key);
    }
}

// The offset fault lists three quantities because both trigger levels are set on CH1, the channel
// that carries it. A further fault needs its own reading in Take, or there is nothing for it to
// move.
INSTANTIATE_TEST_SUITE_P(SimScope, Faults,
    ::testing::Values(
        FaultCase { "Gain", { { "CH2", QJsonObject { { "gainPercent", 2.0 } } } }, { "CH2.gain" } },
        FaultCase { "Offset", { { "CH1", QJsonObject { { "offsetVolts", 0.004 } } } },
            { "CH1.zero", "main.level", "delayed.level" } },
        FaultCase {
            "Bandwidth", { { "CH3", QJsonObject { { "bandwidthMHz", 380 } } } }, { "CH3.bandwidth" } },
        FaultCase { "Skew", { { "CH4", QJsonObject { { "skewPs", 80 } } } }, { "CH4.delay" } },
        FaultCase { "TimeBase", { { "timebasePpm", 40 } }, { "timebase" } },
        FaultCase { "MainTriggerLevel", { { "mainTriggerLevelDivisions", 0.5 } }, { "main.level" } },
        FaultCase { "DelayedTriggerLevel", { { "delayedTriggerLevelDivisions", 0.5 } }, { "delayed.level" } },
        FaultCase { "MainTriggerInsensitive", { { "mainTriggerSensitivity", 4 } }, { "main.triggers" } },
        FaultCase {
            "DelayedTriggerInsensitive", { { "delayedTriggerSensitivity", 4 } }, { "delayed.triggers" } },
        FaultCase { "AuxTriggerInsensitive", { { "auxTriggerSensitivity", 4 } }, { "aux.triggers" } },
        FaultCase { "PulseWidth", { { "pulseWidthPercent", 30 } }, { "pulse.width" } },
        FaultCase { "ProbeCompFrequency", { { "probeCompHz", 1100 } }, { "probecomp.hz" } },
        FaultCase { "ProbeCompLevel", { { "probeCompVolts", 0.46 } }, { "probecomp.volts" } },
        FaultCase { "DeadMainTriggerOut", { { "mainTrigOut", "dead" } }, { "maintr.high50" } },
        FaultCase { "WeakDelayedTriggerOut", { { "delayedTrigOut", "weak" } }, { "deltr.high50" } },
        FaultCase { "WeakSignalOut", { { "signalOut", "weak" } }, { "sigout.pp50" } },
        FaultCase { "SelfCalibration", { { "selfCalFails", true } }, { "selfcal" } },
        FaultCase { "ErrorLog", { { "errorLog", QJsonArray { "proc exception" } } }, { "errlog" } }),
    [](const auto& info) { return std::string(info.param.Name); });

// Faults large enough to fail the checks the verification makes.
TEST(SimScopeFaults, InjectedFaultsLeaveTheLimits)
{
    const Fingerprint healthy = Take({});
    // These compare with the whole limits, not with 70 % of them. The gain error is 0.02 against
    // 0.015, the skew 80 ps against 50 ps, and the time base 400 ns over 10 ms, or 40 ppm, against
    // 25 ppm.
    EXPECT_GT(Take({ { "CH2", QJsonObject { { "gainPercent", 2.0 } } } }).at("CH2.gain") - 1.0, 0.015);
    EXPECT_LT(Take({ { "CH3", QJsonObject { { "bandwidthMHz", 380 } } } }).at("CH3.bandwidth"), 0.708);
    EXPECT_GT(Take({ { "CH4", QJsonObject { { "skewPs", 80 } } } }).at("CH4.delay"), 50e-12);
    EXPECT_GT(Take({ { "timebasePpm", 40 } }).at("timebase") / 0.01, 25e-6);
    EXPECT_LT(Take({ { "mainTrigOut", "dead" } }).at("maintr.high50"), 1.0);
    EXPECT_LT(Take({ { "delayedTrigOut", "weak" } }).at("deltr.high50"), 1.0);
    // The healthy output has to pass the same 1 V line, otherwise the two checks above would prove
    // nothing about the faults.
    EXPECT_GE(healthy.at("maintr.high50"), 1.0);
}

// Early acquisition boards of the 540 family are slower on CH2 at 1 mV/div;
// the scope says so in its board identity.
TEST(SimScopeFaults, OldAcquisitionBoardIsSlowerOnChannelTwo)
{
    // Only the board number differs between the two rounds. Noise is off, so single readings are
    // enough here, without averaging.
    for (const int board : { 0, 1 }) {
        ScopeFixture bench(QJsonObject { { "model", "544A" }, { "acqBoardId", board }, { "noise", false } });
        bench.Send("HEAD 0;PASSWORD GRANITE");
        EXPECT_EQ(bench.Number("ACQBRDID?"), board);
        bench.Send("SEL:CH2 ON;:CH2:IMP FIF;SCA 0.001;:MEASU:METH MINM;IMM:TYP PK2;:HOR:MAI:SCA 5E-6");
        bench.Net.Inputs["CH2"] = FromGenerator(Sine(50e3, 0.012));
        const double reference = bench.Number("MEASU:IMM:VAL?");
        bench.Send("HOR:MAI:SCA 1E-9");
        bench.Net.Inputs["CH2"] = FromGenerator(Sine(250e6, 0.012));
        const double ratio = bench.Number("MEASU:IMM:VAL?") / reference;
        // At 250 MHz, the frequency required of this family at 1 mV/div, board 0 has already
        // dropped below the -3 dB point and board 1 has not.
        if (board == 0)
            EXPECT_LT(ratio, 0.708);
        else
            EXPECT_GT(ratio, 0.708);
    }
}

} // namespace
