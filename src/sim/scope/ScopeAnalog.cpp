// The analog model of the simulated scope: channels, acquisition, trigger
// systems, measurements and the scope's own output signals.

#include "sim/scope/SimScopeImpl.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Models the scope's analog side by computing from signal descriptions instead of stored samples.
// ChannelSignal takes an input from the network and applies termination, coupling, bandwidth and
// skew; ToMeasured then adds gain and zero errors. ViewTrigger prepares what a trigger compares,
// Triggered decides, and MakeTimeline places the trigger so that Acquire can sample a record,
// which Analyse reduces for Measure. BuildHardware has to fill in the error figures before any of
// this. While the scope is stopped, the count and seed stored by Freeze replace fresh ones, so
// readings repeat.
constexpr double ScreenLimit = 5.12; // divisions the digitizer resolves either side of centre
constexpr double FiftyOhms = 50.0;
constexpr double MegOhm = 1.0e6;
constexpr double AuxInputOhms = 1500.0;
constexpr double HfRejectHz = 30e3;
constexpr double LfRejectHz = 80e3;
// Turns a record length into screen divisions: 500 points are 10 divisions, 50000 points are 1000.
constexpr double PointsPerDivision = 50.0;

// Groups the kinds whose edges have a rise time, which is what LowPass slows down in place of
// reducing the amplitude.
bool IsPulse(const Signal& s)
{
    return s.SignalKind == Signal::Kind::Square || s.SignalKind == Signal::Kind::Edge
        || s.SignalKind == Signal::Kind::TimeMarkers;
}

// Besides leaving out DC and absent signals, this demands a positive frequency. ViewTrigger uses
// it to decide whether a signal can trigger at all.
bool IsPeriodic(const Signal& s)
{
    return s.Present() && s.SignalKind != Signal::Kind::Dc && s.Frequency > 0;
}

// First-order low-pass acting on a signal description.
void LowPass(Signal& s, double cornerHz)
{
    // A corner of zero or less means no filtering, and an absent signal stays absent.
    if (cornerHz <= 0 || !s.Present())
        return;
    // A sine at the corner frequency falls to 0.707 of its amplitude. A pulse keeps its amplitude,
    // but its rise time grows by root sum of squares: 100 MHz contributes 3.5 ns, so a 1 ns edge
    // becomes about 3.6 ns.
    if (s.SignalKind == Signal::Kind::Sine && s.Frequency > 0)
        s.Amplitude /= std::sqrt(1.0 + std::pow(s.Frequency / cornerHz, 2));
    else if (IsPulse(s))
        s.RiseTime = std::sqrt(s.RiseTime * s.RiseTime + std::pow(0.35 / cornerHz, 2));
}

// y = a * x + b applied to every value of the signal.
void Affine(Signal& s, double a, double b)
{
    // An absent signal becomes 0 V DC first, so that b still shows up. Without this, a channel
    // with nothing connected would lose its zero error and SIGOUT its position.
    if (!s.Present()) {
        s.SignalKind = Signal::Kind::Dc;
        s.Level = 0.0;
        s.Amplitude = 0.0;
    }
    // The shift b goes into the level alone; the amplitude is a swing, so it is just scaled.
    s.Level = a * s.Level + b;
    s.Amplitude *= a;
}

struct Crossing {
    double Time;
    bool Rising;
};

// Crossings of `level` within [t0, t0 + span), refined by bisection.
std::vector<Crossing> FindCrossings(const Signal& s, double level, double t0, double span, int points = 4096)
{
    std::vector<Crossing> result;
    // The signal is sampled at equal steps, and a change of side between neighbouring samples
    // marks a crossing. The step therefore sets the shortest pulse that is sure to be noticed: a
    // span of 1 ms gives about 244 ns.
    const double step = span / points;
    double prevT = t0;
    double prevV = s.ValueAt(t0);
    for (int i = 1; i <= points; ++i) {
        const double t = t0 + i * step;
        const double v = s.ValueAt(t);
        // A value equal to the level counts as above it in both tests, so a sample exactly on the
        // level can't be reported twice.
        const bool up = prevV < level && v >= level;
        const bool down = prevV >= level && v < level;
        if (up || down) {
            double lo = prevT, hi = t;
            // Forty halvings shrink the interval by a factor of about 1e12, far finer than the
            // sampling step.
            for (int k = 0; k < 40; ++k) {
                const double mid = (lo + hi) / 2;
                const bool above = s.ValueAt(mid) >= level;
                // Works for both directions. On a rising edge a midpoint above the level lies
                // after the crossing, on a falling edge a midpoint below it does; in either case
                // the upper bound moves down.
                if (above == up)
                    hi = mid;
                else
                    lo = mid;
            }
            result.push_back({(lo + hi) / 2, up});
        }
        prevT = t;
        prevV = v;
    }
    return result;
}

// Compares serial numbers only within one series: length and first letter must match, and the rest
// must be a number. B021000 is at or below B021799; a serial of another letter or with other
// characters in it gives false.
bool SerialAtOrBelow(const QString& serial, const QString& limit)
{
    if (serial.size() != limit.size() || serial.isEmpty() || serial[0] != limit[0])
        return false;
    bool a = false, b = false;
    const long long n = serial.mid(1).toLongLong(&a);
    const long long m = limit.mid(1).toLongLong(&b);
    return a && b && n <= m;
}

// Levels and edges of one record as found by Analyse. Mid is filled only if Edges is true, so a
// measurement that needs crossings finds an empty list on a flat or noisy record.
struct Stats {
    double Min = 0, Max = 0, High = 0, Low = 0, Mean = 0, Rms = 0;
    bool Edges = false;               // enough amplitude to find edges
    std::vector<Crossing> Mid;        // crossings of the mid reference
    // The voltage half way between Low and High, at which the times in Mid are taken.
    double Mid50 = 0;
};

} // namespace

QString MeasUnits(MeasType type)
{
    // The default covers the voltage measurements, including the cycle mean and RMS. A new type
    // with another unit needs its own case, or it would be reported in volts.
    switch (type) {
    case MeasType::Frequency: return "Hz";
    case MeasType::Burst: case MeasType::Delay: case MeasType::Fall: case MeasType::NegWidth:
    case MeasType::Period: case MeasType::PosWidth: case MeasType::Rise:
        return "s";
    case MeasType::NegDuty: case MeasType::PosDuty: case MeasType::NegOvershoot: case MeasType::PosOvershoot:
        return "%";
    case MeasType::Area: case MeasType::CycleArea: return "Vs";
    case MeasType::Phase: return "degrees";
    default: return "V";
    }
}

void SimScope::Impl::BuildHardware()
{
    // A healthy unit: small, different errors on each channel, all well inside
    // the specifications of every model.
    constexpr double gain[4] = {0.0020, -0.0015, 0.0010, -0.0025};
    constexpr double zeroDiv[4] = {0.015, -0.020, 0.010, -0.012};
    constexpr double zeroVolts[4] = {0.20e-3, -0.15e-3, 0.10e-3, -0.25e-3};
    constexpr double offsetFraction[4] = {0.0005, -0.0004, 0.0003, -0.0005};
    constexpr double bandwidth[4] = {1.25, 1.22, 1.28, 1.24};
    constexpr double skewPs[4] = {0.0, 8.0, -6.0, 11.0};
    for (int c = 0; c < 4; ++c) {
        // A fault set for a channel replaces the built-in error instead of adding to it.
        const ChannelFaults& f = Faults.Channel[c];
        ChannelHardware& h = Hardware[c];
        h.Gain = f.GainPercent ? *f.GainPercent / 100.0 : gain[c];
        // Setting either kind of zero fault replaces both defaults, and the kind not given becomes
        // zero. A fault of 10 mV on CH1 is thus exactly 10 mV, without the usual 0.015 divisions
        // on top.
        if (f.OffsetVolts || f.OffsetDivisions) {
            h.ZeroVolts = f.OffsetVolts.value_or(0.0);
            h.ZeroDivisions = f.OffsetDivisions.value_or(0.0);
        } else {
            h.ZeroVolts = zeroVolts[c];
            h.ZeroDivisions = zeroDiv[c];
        }
        h.OffsetFraction = offsetFraction[c];
        h.BandwidthFactor = bandwidth[c];
        // Zero stands for no fixed bandwidth; BandwidthHz then uses the model's figure times
        // BandwidthFactor.
        h.FixedBandwidthHz = f.BandwidthMHz ? *f.BandwidthMHz * 1e6 : 0.0;
        h.Skew = f.SkewPs.value_or(skewPs[c]) * 1e-12;
    }
    TimebaseError = Faults.TimebasePpm.value_or(2.0) * 1e-6;
    MainTrigLevelDiv = Faults.MainTriggerLevelDivisions.value_or(0.04);
    DelayedTrigLevelDiv = Faults.DelayedTriggerLevelDivisions.value_or(-0.05);
    // The value is a percentage, hence the division by 100: the default 0.002 becomes a relative
    // error of 2e-5.
    PulseWidthRelative = Faults.PulseWidthPercent.value_or(0.002) / 100.0;
    PulseWidthFixed = Faults.PulseWidthNs.value_or(0.15) * 1e-9;
    ProbeCompHz = Faults.ProbeCompHz.value_or(1000.5);
    ProbeCompVolts = Faults.ProbeCompVolts.value_or(0.5005);
    // The model's latency is stored first, because the serial number check below may overwrite it.
    DelayLatency = Info->DelayLatency;
    // Early TDS 744 units start the delayed sweep 15 ns early.
    if (Info->Model == "744" && SerialAtOrBelow(Serial, "B019999"))
        DelayLatency = 15e-9;
    SignalOutGain = 1.03;
}

double SimScope::Impl::BandwidthHz(int channel, double scale) const
{
    // Picks the bandwidth figure for 1, 2, 5 mV/div or anything above. The limits lie slightly
    // over the nominal steps so that rounding in the stored scale can't push 2 mV/div into the
    // next class.
    int index = scale <= 1.05e-3 ? 0 : scale <= 2.1e-3 ? 1 : scale <= 5.1e-3 ? 2 : 3;
    if (Info->ReducedAux && channel >= 3)
        index = 3;
    double required = Info->RequiredBandwidthMHz[index];
    // Early acquisition boards of these models are slower on CH2 at 1 mV/div.
    const bool oldBoard = (Info->Model == "540" || Info->Model == "540A" || Info->Model == "544A") && AcqBoardId == 0;
    if (oldBoard && channel == 2 && index == 0)
        required -= 50.0;
    const ChannelHardware& h = Hardware[channel - 1];
    // A fixed bandwidth applies to the scales above 5 mV/div, and shrinks in proportion on the
    // sensitive ones. If the model requires half as much at 1 mV/div, a fixed 400 MHz gives 200
    // MHz there.
    double hz = h.FixedBandwidthHz > 0 ? h.FixedBandwidthHz * required / Info->RequiredBandwidthMHz[3]
                                       : required * 1e6 * h.BandwidthFactor;
    // The limiter can only lower the result; a channel already slower than the chosen limit keeps
    // its own bandwidth.
    switch (Set.Channel[channel - 1].Limit) {
    case BandLimit::Twenty: hz = std::min(hz, 20e6); break;
    case BandLimit::Hundred: hz = std::min(hz, 100e6); break;
    case BandLimit::TwoFifty: hz = std::min(hz, 250e6); break;
    case BandLimit::Full: break;
    }
    return hz;
}

double SimScope::InputImpedance(const QString& input) const
{
    if (input == QLatin1String("AUXTR"))
        return AuxInputOhms;
    static const QStringList channels{"CH1", "CH2", "CH3", "CH4"};
    const int n = channels.indexOf(input);
    // A name that is neither AUXTR nor a channel is treated as a high impedance input. For a
    // channel, the index found is already counted from 0.
    if (n < 0)
        return MegOhm;
    return D->Set.Channel[n].FiftyOhm ? FiftyOhms : MegOhm;
}

// Gives the voltage at the channel after its input stage, still without gain and zero errors.
// Callers add those themselves, through ToMeasured or, in ViewTrigger, through Affine.
Signal SimScope::Impl::ChannelSignal(int channel) const
{
    const ChannelSettings& ch = Set.Channel[channel - 1];
    // Grounded coupling returns an absent signal, whatever is connected.
    if (ch.Couple == Coupling::Gnd)
        return Signal{};
    // The termination comes first, since it decides the level that coupling and bandwidth then act
    // on.
    Signal s = Network->InputSignal(QString("CH%1").arg(channel)).Into(ch.FiftyOhm ? FiftyOhms : MegOhm);
    if (!s.Present())
        return s;
    // Taking the mean off the level centres the signal on 0 V and leaves its shape unchanged.
    if (ch.Couple == Coupling::Ac)
        s.Level -= s.Mean();
    LowPass(s, BandwidthHz(channel, ch.Scale));
    s.Delay += Hardware[channel - 1].Skew;
    return s;
}

double SimScope::Impl::ToMeasured(int channel, double inputVolts) const
{
    const ChannelSettings& ch = Set.Channel[channel - 1];
    const ChannelHardware& h = Hardware[channel - 1];
    // The gain error acts on the distance from the offset, so an input equal to the offset shows
    // none. With default CH1 errors, 0.1 V/div and no offset, 0.3 V reads 0.3006 plus 0.0002 plus
    // 0.0015, or 0.3023 V.
    return ch.Offset + (inputVolts - ch.Offset) * (1.0 + h.Gain) + h.ZeroVolts + h.ZeroDivisions * ch.Scale
        + h.OffsetFraction * ch.Offset;
}

double SimScope::Impl::NoiseRms(int channel) const
{
    if (!NoiseOn)
        return 0.0;
    // Two percent of a division plus a fixed 40 uV, which dominates at the most sensitive scales.
    // At 0.1 V/div this is 2.04 mV.
    return 0.02 * Set.Channel[channel - 1].Scale + 40e-6;
}

double SimScope::Impl::AcquisitionPeriod() const
{
    // The record's length in time at the main scale. 500 points at 0.1 s/div last 1 s, giving a
    // period of 1.5 s; at 1 ms/div the result would be 15 ms, so the lower limit of 0.1 s applies.
    // That limit also keeps callers from dividing by zero.
    const double record = Set.RecordLength / PointsPerDivision * Set.MainScale;
    const double delayed = Set.Mode == HorMode::Main ? 0.0 : Set.DelayTime;
    return std::max(0.1, 1.5 * (record + delayed));
}

int SimScope::Impl::AveragedCount() const
{
    if (Set.Acquire != AcqMode::Average)
        return 1;
    // A stopped scope keeps the count stored by Freeze, so the noise of an averaged record doesn't
    // keep falling after the stop.
    if (!Set.Running)
        return FrozenCount;
    const double elapsed = std::max(0.0, Now() - AcqRestart);
    // The first acquisition counts at once, hence the 1: after 0.25 s with a period of 0.1 s the
    // count is 3. It stops rising at NumAverages.
    const double done = 1.0 + std::floor(elapsed / AcquisitionPeriod());
    return static_cast<int>(std::min<double>(Set.NumAverages, done));
}

void SimScope::Impl::RestartAcquisition()
{
    // Only the time is stored; since AveragedCount works from it, the average begins again at one.
    AcqRestart = Now();
}

void SimScope::Impl::Freeze()
{
    // Has to run while Running is still true. Otherwise AveragedCount would return the previous
    // FrozenCount, and the averages reached since then would be lost.
    FrozenCount = AveragedCount();
    // The stored seed makes later reads of the stopped record produce the same noise each time.
    FrozenSeed = NextSeed();
}

uint64_t SimScope::Impl::NextSeed()
{
    return Random();
}

namespace {

// The signal a trigger system compares with its level, in the volts of its
// source, and the figures it needs to decide.
struct TriggerView {
    Signal Sig;
    double Level = 0.0;      // effective comparator level
    double Hysteresis = 0.0; // signal swing the comparator needs beyond the level
    double LevelError = 0.0; // how far SETLEVEL misplaces the level, V
    // False for a signal without a period, which keeps EdgeFires from firing on a DC level.
    bool Usable = false;
};

} // namespace

// Trigger view of one system (main or delayed).
static TriggerView ViewTrigger(const SimScope::Impl& d, bool delayedSystem)
{
    const EdgeSettings& e = delayedSystem ? d.Set.DelayedEdge : d.Set.MainEdge;
    TriggerView v;
    // Volts per division of the source. It stays 1 for sources without a channel scale, so the
    // level error in divisions then counts as volts.
    double scale = 1.0;
    double sensitivity = delayedSystem ? d.Faults.DelayedTriggerSensitivity : d.Faults.MainTriggerSensitivity;
    double errorDiv = delayedSystem ? d.DelayedTrigLevelDiv : d.MainTrigLevelDiv;
    if (e.Source >= 1 && e.Source <= 4) {
        const ChannelSettings& ch = d.Set.Channel[e.Source - 1];
        const ChannelHardware& h = d.Hardware[e.Source - 1];
        v.Sig = d.ChannelSignal(e.Source);
        // The same errors as in ToMeasured, multiplied out into a factor and a shift, so the
        // trigger compares the voltage the screen shows. With a gain error of 0.002 and an offset
        // of 1 V, the gain term contributes a shift of -2 mV.
        Affine(v.Sig, 1.0 + h.Gain,
               -ch.Offset * h.Gain + h.ZeroVolts + h.ZeroDivisions * ch.Scale + h.OffsetFraction * ch.Offset);
        scale = ch.Scale;
    } else if (e.Source == SourceAux) {
        v.Sig = d.Network->InputSignal("AUXTR").Into(AuxInputOhms);
        // The auxiliary input has its own sensitivity and no level error, whichever trigger system
        // uses it.
        sensitivity = d.Faults.AuxTriggerSensitivity;
        errorDiv = 0.0;
    } else {
        // Any other source number gives a steady 60 Hz sine, independent of what is connected.
        v.Sig.SignalKind = Signal::Kind::Sine;
        v.Sig.Frequency = 60.0;
        v.Sig.Amplitude = 2.0;
    }
    // Gives an absent signal a defined level of 0 V, so that its minimum and maximum can be used.
    // It remains unusable as a trigger, because it becomes DC.
    if (!v.Sig.Present())
        Affine(v.Sig, 1.0, 0.0);
    switch (e.Couple) {
    case TrigCoupling::Ac: v.Sig.Level -= v.Sig.Mean(); break;
    case TrigCoupling::HfReject: LowPass(v.Sig, HfRejectHz); break;
    case TrigCoupling::LfReject:
        v.Sig.Level -= v.Sig.Mean();
        // First-order high-pass: a sine at 80 kHz falls to 0.707, one at 8 kHz to about 0.1. Other
        // signal kinds lose just their mean.
        if (v.Sig.SignalKind == Signal::Kind::Sine && v.Sig.Frequency > 0) {
            const double r = v.Sig.Frequency / LfRejectHz;
            v.Sig.Amplitude *= r / std::sqrt(1.0 + r * r);
        }
        break;
    default: break;
    }
    const double f = IsPeriodic(v.Sig) ? v.Sig.Frequency : 0.0;
    if (e.Source == SourceAux) {
        v.Hysteresis = 0.08 * std::sqrt(1.0 + std::pow(f / 200e6, 2)) * sensitivity;
    } else {
        // The swing needed grows with frequency. It starts at 0.12 divisions and reaches about
        // 0.45 at the model's full bandwidth, where the frequency is 3.6 times the corner.
        const double corner = d.Info->RequiredBandwidthMHz[3] * 1e6 / 3.6;
        v.Hysteresis = 0.12 * scale * std::sqrt(1.0 + std::pow(f / corner, 2)) * sensitivity;
    }
    // Noise rejection triples the swing needed, from 0.12 to 0.36 divisions at low frequency.
    if (e.Couple == TrigCoupling::NoiseReject)
        v.Hysteresis *= 3.0;
    v.Level = e.Level;
    // Kept apart from Level, since it matters when SetLevel finds a level and not when signals are
    // compared. The default of 0.04 divisions is 4 mV at 0.1 V/div.
    v.LevelError = errorDiv * scale;
    v.Usable = IsPeriodic(v.Sig);
    return v;
}

static bool EdgeFires(const TriggerView& v)
{
    // The signal has to go beyond the level by half the hysteresis on both sides. With 12 mV of
    // hysteresis around 0 V it must get below -6 mV and above +6 mV. The slope isn't tested here;
    // MakeTimeline uses it to pick the edge.
    return v.Usable && v.Sig.Min() < v.Level - v.Hysteresis / 2 && v.Sig.Max() > v.Level + v.Hysteresis / 2;
}

// Widths of the pulses (above the level for positive polarity) the trigger sees.
static std::vector<double> PulseWidths(const TriggerView& v, bool positive)
{
    std::vector<double> widths;
    const double period = v.Sig.Period();
    // Two periods are searched so that a pulse cut off by the start is seen whole in the next
    // cycle. The same pulse may be listed twice, which does no harm because one match is enough
    // for Triggered.
    const std::vector<Crossing> xs = FindCrossings(v.Sig, v.Level, 0.0, 2.0 * period);
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        if (xs[i].Rising == positive && xs[i + 1].Rising != positive)
            widths.push_back(xs[i + 1].Time - xs[i].Time);
    return widths;
}

// The main system decides first. The delayed one is consulted only if asked for, outside the main
// display mode and with the delay waiting for a trigger; then both must fire.
bool SimScope::Impl::Triggered(bool delayedSystem) const
{
    const TriggerView main = ViewTrigger(*this, false);
    bool fires = false;
    if (Set.MainType == TrigType::Edge) {
        fires = EdgeFires(main);
    } else if (Set.MainType == TrigType::Pulse && EdgeFires(main)) {
        for (double w : PulseWidths(main, Set.PulsePositive)) {
            // The scope judges the width with its own error: with the defaults, a real 100 ns
            // pulse is seen as 100.152 ns. A limit within that margin can therefore decide
            // differently than the true width would.
            const double seen = w * (1.0 + PulseWidthRelative) + PulseWidthFixed;
            bool inside = seen >= Set.PulseLow && seen <= Set.PulseHigh;
            if (Set.PulseClass == 0) // glitch: narrower than the width setting
                inside = seen < Set.PulseLow;
            // For class 2 the test can be turned round, so that widths outside PulseLow to
            // PulseHigh fire.
            if (Set.PulseClass == 2 && !Set.PulseWithin)
                inside = !inside;
            if (inside) {
                fires = true;
                break;
            }
        }
    }
    if (!delayedSystem || Set.Mode == HorMode::Main || !Set.DelayTriggerAfter)
        return fires;
    return fires && EdgeFires(ViewTrigger(*this, true));
}

QString SimScope::Impl::TriggerState() const
{
    if (!Set.Running)
        return "SAVE";
    // Asks about both systems, so while a delayed trigger is awaited the state isn't TRIGGER until
    // that one fires too.
    if (Triggered(true))
        return "TRIGGER";
    return Set.MainNormal ? "READY" : "AUTO";
}

double SimScope::Impl::SetLevel(bool delayedSystem) const
{
    const TriggerView v = ViewTrigger(*this, delayedSystem);
    // SETLEVEL puts the level half way between the peaks the trigger system
    // finds; the error of its level converter shows in the level read back.
    const double mid = (v.Sig.Max() + v.Sig.Min()) / 2.0;
    // Returns the level without storing it. With the main system on a channel at 0.1 V/div and a
    // signal seen as 0 to 1 V, the result is 0.504 V.
    return mid + v.LevelError;
}

namespace {

// What one acquisition needs besides the source: where the trigger fell.
struct Timeline {
    bool Triggered = false;
    double TriggerTime = 0.0; // real time of the trigger event on the source signals
    double Reference = 0.0;   // scope time of the record's reference point from the trigger
};

} // namespace

static Timeline MakeTimeline(const SimScope::Impl& d, std::mt19937_64& rng)
{
    Timeline line;
    const TriggerView main = ViewTrigger(d, false);
    // Only the main trigger sets the time reference, so the delayed system is left out here.
    line.Triggered = d.Triggered(false);
    const double period = main.Sig.Period();
    if (line.Triggered) {
        const bool rising = d.Set.MainType == TrigType::Edge ? d.Set.MainEdge.Rising : d.Set.PulsePositive;
        // One period holds each edge of the signal, and the first with the right slope is taken.
        // For a pulse trigger this is the edge that begins the pulse. If none is found, the
        // trigger time stays 0.
        for (const Crossing& x : FindCrossings(main.Sig, main.Level, 0.0, period)) {
            if (x.Rising == rising) {
                line.TriggerTime = x.Time;
                break;
            }
        }
    } else {
        // Without a trigger the sweep starts at a random point of the period, so an untriggered
        // display changes from one acquisition to the next. A signal without a period uses a range
        // of one second to keep the distribution valid.
        std::uniform_real_distribution<double> phase(0.0, period > 0 ? period : 1.0);
        line.TriggerTime = phase(rng);
    }
    // The delayed record sits one delay after the trigger, less the latency: a delay of 1 us with
    // 15 ns of latency puts the reference at 985 ns.
    if (d.Set.Mode == HorMode::Delayed)
        line.Reference = d.Set.DelayTime - d.DelayLatency;
    return line;
}

// Expects a source of 1 to 4 and uses it as an index without checking; Measure tests it
// beforehand.
Record SimScope::Impl::Acquire(int source)
{
    Record rec;
    const ChannelSettings& ch = Set.Channel[source - 1];
    const bool delayed = Set.Mode == HorMode::Delayed;
    const double scale = delayed ? Set.DelayedScale : Set.MainScale;
    // Long records are computed with at most 2000 points. The step is stretched to match, so the
    // record still covers the full time: 500 points at 1 ms/div give 10 ms in steps of 20 us.
    const int points = std::clamp(Set.RecordLength, 50, 2000);
    const double span = Set.RecordLength / PointsPerDivision * scale;
    rec.Step = span / points;
    // Times count from the reference point. With the trigger at 50 percent, a record of 10 ms
    // starts at -5 ms.
    rec.Start = -Set.TriggerPosition / 100.0 * span;
    rec.Scale = ch.Scale;
    rec.Active = ch.Displayed;

    const int count = AveragedCount();
    // Noise falls with the square root of the number of averages, so 16 of them leave a quarter.
    double sigma = NoiseRms(source) / std::sqrt(static_cast<double>(count));
    if (Set.Acquire == AcqMode::HiRes)
        sigma /= 3.0;
    rec.Noise = sigma;
    // While running, each record gets a new seed. When stopped, the seed depends on the source
    // alone, so rereading a channel repeats its noise while different channels still differ.
    // MakeTimeline draws from the same generator first, so the order of these steps affects an
    // untriggered record.
    std::mt19937_64 rng(Set.Running ? NextSeed() : FrozenSeed ^ static_cast<uint64_t>(source));
    std::normal_distribution<double> noise(0.0, 1.0);
    const Timeline line = MakeTimeline(*this, rng);
    const Signal s = ChannelSignal(source);
    // An average of untriggered sweeps keeps only the mean of the signal.
    const bool smeared = !line.Triggered && count > 1 && IsPeriodic(s);
    const double smearedValue = s.Mean();

    rec.Volts.resize(points);
    for (int k = 0; k < points; ++k) {
        const double tau = rec.Start + k * rec.Step;
        // Converts scope time to real time. With a timebase error of 2 ppm, 10 ms on the scope is
        // 9.99998 ms on the signal.
        const double t = line.TriggerTime + (line.Reference + tau) / (1.0 + TimebaseError);
        const double input = smeared ? smearedValue : s.ValueAt(t);
        const double v = ToMeasured(source, input) + sigma * noise(rng);
        // Clipping happens in screen divisions, after the position is added, and is then converted
        // back to volts. At 0.1 V/div without offset, an input of 0.6 V reads 0.512 V; with the
        // trace moved up 2 divisions it already clips at 0.312 V.
        const double div = std::clamp((v - ch.Offset) / ch.Scale + ch.Position, -ScreenLimit, ScreenLimit);
        rec.Volts[k] = (div - ch.Position) * ch.Scale + ch.Offset;
    }
    return rec;
}

double SimScope::Impl::CursorLevel(int cursor)
{
    // The selected channel is forced into 1 to 4, because it indexes the settings.
    const int source = std::clamp(Set.Selected, 1, 4);
    const ChannelSettings& ch = Set.Channel[source - 1];
    // The cursor number counts from 1. Its time is relative to the same reference as in Acquire,
    // and the steps below match that function for this single point; a change to one belongs in
    // the other.
    const double tau = Set.VBar[cursor - 1];
    const int count = AveragedCount();
    const double sigma = NoiseRms(source) / std::sqrt(static_cast<double>(count));
    // A stopped record gives the same level at the same place every time.
    const uint64_t seed = Set.Running ? NextSeed()
                                      : FrozenSeed ^ static_cast<uint64_t>(std::llround(tau * 1e13)) ^ (source * 977u);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    // A generator separate from the noise. When stopped, it is seeded without the cursor time, so
    // both cursors share one trigger point and their difference fits a single record.
    std::mt19937_64 lineRng(Set.Running ? NextSeed() : FrozenSeed);
    const Timeline line = MakeTimeline(*this, lineRng);
    const Signal s = ChannelSignal(source);
    const bool smeared = !line.Triggered && count > 1 && IsPeriodic(s);
    const double t = line.TriggerTime + (line.Reference + tau) / (1.0 + TimebaseError);
    const double input = smeared ? s.Mean() : s.ValueAt(t);
    const double v = ToMeasured(source, input) + sigma * noise(rng);
    const double div = std::clamp((v - ch.Offset) / ch.Scale + ch.Position, -ScreenLimit, ScreenLimit);
    return (div - ch.Position) * ch.Scale + ch.Offset;
}

namespace {

Stats Analyse(const std::vector<double>& v, double start, double step, bool histogram, double noise, double scale)
{
    Stats st;
    // An empty record returns zeros with Edges false.
    if (v.empty())
        return st;
    const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
    st.Min = *mn;
    st.Max = *mx;
    double sum = 0, sq = 0;
    for (double x : v) {
        sum += x;
        sq += x * x;
    }
    st.Mean = sum / v.size();
    st.Rms = std::sqrt(sq / v.size());
    // The extremes serve as High and Low unless the histogram below finds better levels.
    st.High = st.Max;
    st.Low = st.Min;
    if (histogram && st.Max > st.Min) {
        // The most frequent level in each half of the range.
        constexpr int bins = 200;
        std::vector<int> count(bins, 0);
        const double width = (st.Max - st.Min) / bins;
        // The maximum itself would fall into bin 200, so the index is held at 199.
        for (double x : v)
            ++count[std::min(bins - 1, static_cast<int>((x - st.Min) / width))];
        // Searching the halves separately finds the flat top and bottom of a pulse and ignores
        // brief overshoot. For a record from 0 to 1 V, bins are 5 mV wide and the halves meet at
        // 0.5 V.
        const auto high = std::max_element(count.begin() + bins / 2, count.end());
        const auto low = std::max_element(count.begin(), count.begin() + bins / 2);
        st.High = st.Min + (std::distance(count.begin(), high) + 0.5) * width;
        st.Low = st.Min + (std::distance(count.begin(), low) + 0.5) * width;
        // Refine each to the mean of the points in its bin and the neighbours.
        auto refine = [&](double centre) {
            double s = 0;
            int n = 0;
            for (double x : v)
                if (std::abs(x - centre) <= 1.5 * width) {
                    s += x;
                    ++n;
                }
            return n ? s / n : centre;
        };
        st.High = refine(st.High);
        st.Low = refine(st.Low);
    }
    const double amplitude = st.High - st.Low;
    st.Mid50 = st.Low + amplitude / 2;
    // Edges are looked for only if the amplitude reaches 0.3 divisions and 8 times the noise. At
    // 0.1 V/div with 2.04 mV of noise the first limit decides, at 30 mV.
    st.Edges = amplitude >= std::max(0.3 * scale, 8.0 * noise) && amplitude > 0;
    if (!st.Edges)
        return st;
    // A dead band around the middle keeps noise from producing extra crossings. At an amplitude of
    // 0.5 V and 2 mV of noise it is 25 mV either way.
    const double band = std::max(0.05 * amplitude, 3.0 * noise);
    int state = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        int now = v[i] > st.Mid50 + band ? 1 : v[i] < st.Mid50 - band ? -1 : 0;
        // Points inside the band leave the state as it is, so a crossing is counted once the
        // record comes out on the opposite side. The first state found only sets the start and
        // counts as no crossing.
        if (now == 0 || now == state)
            continue;
        if (state != 0) {
            const bool rising = now == 1;
            size_t j = i;
            // The band is left later than the middle is passed, so this walks back to the last
            // point on the old side.
            while (j > 0 && !(rising ? v[j - 1] < st.Mid50 : v[j - 1] > st.Mid50))
                --j;
            double t = start + j * step;
            if (j > 0) {
                // Linear interpolation between the points either side of the middle: 0.4 V and 0.6
                // V around 0.5 V give a time half way between them. The two differ, because one
                // lies strictly beyond the middle.
                const double frac = (st.Mid50 - v[j - 1]) / (v[j] - v[j - 1]);
                t = start + (j - 1 + frac) * step;
            }
            st.Mid.push_back({t, rising});
        }
        state = now;
    }
    return st;
}

// Time where the record passes `level` near index `from`, scanning in `direction`.
double LevelTime(const std::vector<double>& v, double start, double step, size_t from, double level, int direction,
                 bool* found)
{
    // Signed, since scanning backwards makes the index negative at the end. The record must not be
    // empty, or size() - 1 would wrap round.
    long i = static_cast<long>(std::min(from, v.size() - 1));
    *found = false;
    while (i + direction >= 0 && i + direction < static_cast<long>(v.size())) {
        const double a = v[i], b = v[i + direction];
        // The product is zero or negative if the level lies between the two points or touches one.
        // Equal points are skipped, as the interpolation would divide by zero.
        if ((a - level) * (b - level) <= 0 && a != b) {
            *found = true;
            const double frac = (level - a) / (b - a);
            return start + (i + frac * direction) * step;
        }
        i += direction;
    }
    // Zero is also a valid time within a record, so callers have to look at found, not at the
    // result.
    return 0.0;
}

// Going backwards it returns the last crossing of that direction. The pointer refers into st.Mid,
// so it is good only as long as that Stats object exists; null means there is no such crossing.
const Crossing* FirstCrossing(const Stats& st, bool rising, bool forwards)
{
    if (forwards) {
        for (const Crossing& x : st.Mid)
            if (x.Rising == rising)
                return &x;
    } else {
        for (auto it = st.Mid.rbegin(); it != st.Mid.rend(); ++it)
            if (it->Rising == rising)
                return &*it;
    }
    return nullptr;
}

} // namespace

double SimScope::Impl::Measure(const Settings::Measurement& m, bool displayOnly, bool* valid)
{
    *valid = false;
    if (m.Source1 < 1 || m.Source1 > 4)
        return Tek::NotValid;
    // Takes a new record for each measurement. On a running scope two calls in a row therefore see
    // different noise.
    Record rec = Acquire(m.Source1);
    if (displayOnly && !rec.Active)
        return Tek::NotValid;
    // Gating: only the part of the record between the vertical bar cursors.
    std::vector<double> v = rec.Volts;
    double start = rec.Start;
    if (Set.Gating) {
        // The cursors may stand in either order; points exactly on a cursor are included.
        const double a = std::min(Set.VBar[0], Set.VBar[1]);
        const double b = std::max(Set.VBar[0], Set.VBar[1]);
        std::vector<double> gated;
        double first = 0;
        for (size_t k = 0; k < rec.Volts.size(); ++k) {
            const double t = rec.Start + k * rec.Step;
            if (t >= a && t <= b) {
                // The time of the first point kept becomes the new start, so crossing times remain
                // on the record's scale after gating.
                if (gated.empty())
                    first = t;
                gated.push_back(rec.Volts[k]);
            }
        }
        if (gated.size() < 2)
            return Tek::NotValid;
        v = std::move(gated);
        start = first;
    }
    const double step = rec.Step;
    const Stats st = Analyse(v, start, step, Set.Histogram, rec.Noise, rec.Scale);
    const double amplitude = st.High - st.Low;

    // Uses the first two crossings in the same direction, rising ones first. Falling ones are
    // tried only if there are fewer than two rising, so one whole cycle of either kind is enough.
    auto period = [&](double* out) {
        for (bool rising : {true, false}) {
            const Crossing* first = nullptr;
            for (const Crossing& x : st.Mid) {
                if (x.Rising != rising)
                    continue;
                if (!first) {
                    first = &x;
                } else {
                    *out = x.Time - first->Time;
                    return true;
                }
            }
        }
        return false;
    };
    // Waits for an edge that begins a pulse of the wanted polarity, so a pulse already under way
    // at the start of the record isn't measured short.
    auto width = [&](bool positive, double* out) {
        const Crossing* open = nullptr;
        for (const Crossing& x : st.Mid) {
            if (!open && x.Rising == positive)
                open = &x;
            else if (open && x.Rising != positive) {
                *out = x.Time - open->Time;
                return true;
            }
        }
        return false;
    };
    // Marks one period from the first rising crossing as a range of indexes, with the end
    // excluded. The end is held to the record's length, and fewer than two points count as no
    // cycle.
    auto cycle = [&](size_t* from, size_t* to) {
        const Crossing* first = FirstCrossing(st, true, true);
        double p = 0;
        if (!first || !period(&p))
            return false;
        *from = static_cast<size_t>(std::max(0.0, (first->Time - start) / step));
        *to = std::min(v.size(), static_cast<size_t>((first->Time + p - start) / step));
        return *to > *from + 1;
    };

    double value = 0;
    switch (m.Type) {
    case MeasType::Maximum: value = st.Max; break;
    case MeasType::Minimum: value = st.Min; break;
    case MeasType::PkPk: value = st.Max - st.Min; break;
    case MeasType::Mean: value = st.Mean; break;
    case MeasType::Rms: value = st.Rms; break;
    case MeasType::High: value = st.High; break;
    case MeasType::Low: value = st.Low; break;
    case MeasType::Amplitude: value = amplitude; break;
    case MeasType::Area: value = st.Mean * step * v.size(); break;
    case MeasType::PosOvershoot:
    case MeasType::NegOvershoot:
        // A flat record has no amplitude to relate the overshoot to. With Low 0 V, High 1 V and a
        // maximum of 1.1 V the result is 10 percent.
        if (amplitude <= 0)
            return Tek::NotValid;
        value = (m.Type == MeasType::PosOvershoot ? st.Max - st.High : st.Low - st.Min) / amplitude * 100.0;
        break;
    case MeasType::Frequency:
    case MeasType::Period: {
        double p = 0;
        if (!period(&p) || p <= 0)
            return Tek::NotValid;
        value = m.Type == MeasType::Period ? p : 1.0 / p;
        break;
    }
    case MeasType::PosWidth:
    case MeasType::NegWidth:
        if (!width(m.Type == MeasType::PosWidth, &value))
            return Tek::NotValid;
        break;
    case MeasType::PosDuty:
    case MeasType::NegDuty: {
        double p = 0, w = 0;
        if (!period(&p) || !width(m.Type == MeasType::PosDuty, &w))
            return Tek::NotValid;
        value = w / p * 100.0;
        break;
    }
    // Covers the time from the first crossing to the last, whichever their directions.
    case MeasType::Burst:
        if (st.Mid.size() < 2)
            return Tek::NotValid;
        value = st.Mid.back().Time - st.Mid.front().Time;
        break;
    case MeasType::CycleMean:
    case MeasType::CycleRms:
    case MeasType::CycleArea: {
        size_t from = 0, to = 0;
        if (!cycle(&from, &to))
            return Tek::NotValid;
        double sum = 0, sq = 0;
        for (size_t k = from; k < to; ++k) {
            sum += v[k];
            sq += v[k] * v[k];
        }
        const double n = static_cast<double>(to - from);
        value = m.Type == MeasType::CycleMean ? sum / n : m.Type == MeasType::CycleRms ? std::sqrt(sq / n) : sum * step;
        break;
    }
    case MeasType::Rise:
    case MeasType::Fall: {
        const bool rising = m.Type == MeasType::Rise;
        const Crossing* x = FirstCrossing(st, rising, true);
        if (!x)
            return Tek::NotValid;
        const size_t at = static_cast<size_t>(std::max(0.0, (x->Time - start) / step));
        const double p10 = st.Low + 0.1 * amplitude, p90 = st.Low + 0.9 * amplitude;
        bool a = false, b = false;
        // On a rising edge the 10 percent level is searched backwards from the middle and the 90
        // percent level forwards; on a falling edge the directions swap. The nearest passage on
        // each side is thus taken, not one from another edge.
        const double t10 = LevelTime(v, start, step, at, p10, rising ? -1 : 1, &a);
        const double t90 = LevelTime(v, start, step, at, p90, rising ? 1 : -1, &b);
        if (!a || !b)
            return Tek::NotValid;
        // On a falling edge the 90 percent time comes first, so the sign is dropped.
        value = std::abs(t90 - t10);
        break;
    }
    case MeasType::Delay:
    case MeasType::Phase: {
        if (m.Source2 < 1 || m.Source2 > 4)
            return Tek::NotValid;
        Record other = Acquire(m.Source2);
        if (displayOnly && !other.Active)
            return Tek::NotValid;
        const Stats st2 = Analyse(other.Volts, other.Start, other.Step, Set.Histogram, other.Noise, other.Scale);
        const bool phase = m.Type == MeasType::Phase;
        // Phase compares the first rising edge of both sources whatever the edge settings say;
        // delay follows the chosen edges and search direction.
        const Crossing* a = FirstCrossing(st, phase ? true : m.Edge1Rising, phase || m.Forwards);
        const Crossing* b = FirstCrossing(st2, phase ? true : m.Edge2Rising, phase || m.Forwards);
        if (!st.Edges || !st2.Edges || !a || !b)
            return Tek::NotValid;
        // Positive when the second source comes later.
        value = b->Time - a->Time;
        if (phase) {
            double p = 0;
            if (!period(&p) || p <= 0)
                return Tek::NotValid;
            // Relative to the period of the first source: 0.25 ms at a period of 1 ms is 90
            // degrees.
            value = value / p * 360.0;
        }
        break;
    }
    }
    *valid = true;
    return value;
}

Signal SimScope::Impl::Output(const QString& port) const
{
    Signal out;
    if (port == "PROBECOMP") {
        out.SignalKind = Signal::Kind::Square;
        out.Frequency = ProbeCompHz;
        out.Amplitude = ProbeCompVolts;
        // Early TDS 520 and 540 units centre their compensator square wave on 0 V.
        const bool centred = (Info->Model == "520" && SerialAtOrBelow(Serial, "B021799"))
            || (Info->Model == "540" && SerialAtOrBelow(Serial, "B023299"));
        // Level is the bottom of the square wave, so minus half the amplitude makes it swing
        // evenly about 0 V, and zero makes it start there.
        out.Level = centred ? -ProbeCompVolts / 2.0 : 0.0;
        out.RiseTime = 200e-9;
        out.Origin = "PROBECOMP";
        return out;
    }
    if (port == "MAINTR" || port == "DELTR") {
        const bool main = port == "MAINTR";
        const OutputFault fault = main ? Faults.MainTrigOut : Faults.DelayedTrigOut;
        if (fault == OutputFault::Dead)
            return Signal{};
        constexpr double low = 0.15, high = 3.9;
        // A weak output differs only in its source impedance, ten times the normal one; its
        // open-circuit levels stay the same.
        out.SourceImpedance = fault == OutputFault::Weak ? 600.0 : 60.0;
        out.Origin = port;
        // The main view supplies the frequency for both trigger outputs. DELTR differs in that
        // Triggered is also asked about the delayed system.
        const TriggerView view = ViewTrigger(*this, false);
        if (Triggered(!main) && view.Sig.Frequency > 0) {
            out.SignalKind = Signal::Kind::Square;
            out.Frequency = view.Sig.Frequency;
            out.Level = low;
            out.Amplitude = high - low;
            out.RiseTime = 3e-9;
        } else {
            out.SignalKind = Signal::Kind::Dc; // idle: high
            out.Level = high;
        }
        return out;
    }
    if (port == "SIGOUT") {
        if (Faults.SignalOut == OutputFault::Dead)
            return Signal{};
        // Index 2 is CH3, the same channel whose signal is fetched below; the two have to be
        // changed together.
        const ChannelSettings& ch = Set.Channel[2];
        const double gain = Info->SignalOutPerDivision * SignalOutGain;
        out = ChannelSignal(3);
        // Converts input volts to the trace's place on the screen in divisions, then to output
        // volts. At 0.1 V/div with position 1 and no offset, 0.2 V is 3 divisions and gives three
        // times the gain.
        Affine(out, gain / ch.Scale, (ch.Position - ch.Offset / ch.Scale) * gain);
        out.SourceImpedance = Faults.SignalOut == OutputFault::Weak ? 200.0 : 50.0;
        // Drops the skew that ChannelSignal added to the delay.
        out.Delay = 0.0;
        out.Origin = "SIGOUT";
        return out;
    }
    // An unknown port name gives the default signal.
    return out;
}
