// Acquisition of the simulated scope: the sweep timing behind averaging and
// the frozen record, where the trigger falls in time, and the records and
// cursor levels it acquires.

#include "sim/scope/ScopeAnalog.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace ScopeAnalog;

namespace {

// Values beyond this are clipped, as in a digitizer that is overdriven.
constexpr double ScreenLimit = 5.12; // divisions the digitizer resolves either side of centre
constexpr double PointsPerDivision = 50.0;

// What one acquisition needs besides the source: where the trigger fell.
struct Timeline {
    bool Triggered = false;
    double TriggerTime = 0.0; // real time of the trigger event on the source signals
    double Reference = 0.0; // scope time of the record's reference point from the trigger
};

} // namespace

double SimScope::Impl::AcquisitionPeriod() const
{
    // 50 points make a division, so 500 points at 20 ms per division last 0.2 s and give a period
    // of 0.3 s. Fast sweeps are held at 0.1 s.
    const double record = Set.RecordLength / PointsPerDivision * Set.MainScale;
    const double delayed = Set.Mode == HorMode::Main ? 0.0 : Set.DelayTime;
    return std::max(0.1, 1.5 * (record + delayed));
}

int SimScope::Impl::AveragedCount() const
{
    if (Set.Acquire != AcqMode::Average)
        return 1;
    if (!Set.Running)
        return FrozenCount;
    // The count follows from the virtual time since the last restart, with no sweeps simulated.
    // The first counts at once: 0.65 s at a period of 0.3 s gives 1 + 2 = 3, limited to
    // NumAverages.
    const double elapsed = std::max(0.0, Now() - AcqRestart);
    const double done = 1.0 + std::floor(elapsed / AcquisitionPeriod());
    return static_cast<int>(std::min<double>(Set.NumAverages, done));
}

void SimScope::Impl::RestartAcquisition()
{
    AcqRestart = Now();
}

void SimScope::Impl::Freeze()
{
    // Must run while Set.Running is still true; once stopped in average mode, AveragedCount
    // returns FrozenCount itself and the old number would be kept.
    FrozenCount = AveragedCount();
    FrozenSeed = NextSeed();
}

uint64_t SimScope::Impl::NextSeed()
{
    return Random();
}

static Timeline MakeTimeline(const SimScope::Impl& d, std::mt19937_64& rng)
{
    Timeline line;
    const TriggerView main = ViewTrigger(d, false);
    line.Triggered = d.Triggered(false);
    const double period = main.Sig.Period();
    if (line.Triggered) {
        const bool rising = d.Set.MainType == TrigType::Edge ? d.Set.MainEdge.Rising : d.Set.PulsePositive;
        // Takes the first crossing with the wanted slope within one period; if none is found the
        // trigger time stays 0.
        for (const Crossing& x : FindCrossings(main.Sig, main.Level, 0.0, period)) {
            if (x.Rising == rising) {
                line.TriggerTime = x.Time;
                break;
            }
        }
    } else {
        // Without a trigger each sweep starts at a random phase. A signal without a period gets a
        // range of 1 s, since the distribution needs one that is not empty.
        std::uniform_real_distribution<double> phase(0.0, period > 0 ? period : 1.0);
        line.TriggerTime = phase(rng);
    }
    if (d.Set.Mode == HorMode::Delayed)
        line.Reference = d.Set.DelayTime - d.DelayLatency;
    return line;
}

Record SimScope::Impl::Acquire(int source)
{
    Record rec;
    const ChannelSettings& ch = Set.Channel[source - 1];
    const bool delayed = Set.Mode == HorMode::Delayed;
    const double scale = delayed ? Set.DelayedScale : Set.MainScale;
    // The span follows the full record length while the number of points is limited: 5000 points
    // cover 100 divisions, stored as 2000 points 0.05 division apart.
    const int points = std::clamp(Set.RecordLength, 50, 2000);
    const double span = Set.RecordLength / PointsPerDivision * scale;
    rec.Step = span / points;
    // Times count from the trigger: at 20 % of a 10 division span the record starts 2 divisions
    // before it.
    rec.Start = -Set.TriggerPosition / 100.0 * span;
    rec.Scale = ch.Scale;
    rec.Active = ch.Displayed;

    const int count = AveragedCount();
    // Averaging n sweeps divides the noise by sqrt(n), so 16 sweeps leave a quarter.
    double sigma = NoiseRms(source) / std::sqrt(static_cast<double>(count));
    if (Set.Acquire == AcqMode::HiRes)
        sigma /= 3.0;
    rec.Noise = sigma;
    // A running scope draws a new seed for each call. A stopped one reuses FrozenSeed, so the same
    // channel repeats its noise, and mixing in the source gives each channel its own.
    std::mt19937_64 rng(Set.Running ? NextSeed() : FrozenSeed ^ static_cast<uint64_t>(source));
    std::normal_distribution<double> noise(0.0, 1.0);
    const Timeline line = MakeTimeline(*this, rng);
    const Signal s = ChannelSignal(source);
    // An average of untriggered sweeps keeps only the mean of the signal.
    const bool smeared = !line.Triggered && count > 1 && IsPeriodic(s);
    const double smearedValue = s.Mean();

    const double timebase = 1.0 + TimebaseError;
    // Clips in divisions from the screen centre, then converts back to volts: at 1 V per division
    // with no offset or position, 7 V becomes 5.12 V. ch is copied because rec.Trace keeps this
    // lambda after the return.
    auto onScreen = [ch](double v) {
        const double div = std::clamp((v - ch.Offset) / ch.Scale + ch.Position, -ScreenLimit, ScreenLimit);
        return (div - ch.Position) * ch.Scale + ch.Offset;
    };
    // Converts scope time to real time: with a timebase error of 0.01, 10 ms on the scope is 9.90
    // ms of signal. It captures this, so rec.Trace must not be called once the Impl is gone.
    auto measured = [this, source, s, line, smeared, smearedValue, timebase](double tau) {
        const double t = line.TriggerTime + (line.Reference + tau) / timebase;
        return ToMeasured(source, smeared ? smearedValue : s.ValueAt(t));
    };
    rec.Volts.resize(points);
    // Noise is added before clipping, so no point leaves the screen range. Trace below gives the
    // same curve without noise.
    for (int k = 0; k < points; ++k)
        rec.Volts[k] = onScreen(measured(rec.Start + k * rec.Step) + sigma * noise(rng));
    rec.Trace = [onScreen, measured](double tau) { return onScreen(measured(tau)); };
    return rec;
}

double SimScope::Impl::CursorLevel(int cursor)
{
    const int source = std::clamp(Set.Selected, 1, 4);
    const ChannelSettings& ch = Set.Channel[source - 1];
    const double tau = Set.VBar[cursor - 1];
    const int count = AveragedCount();
    const double sigma = NoiseRms(source) / std::sqrt(static_cast<double>(count));
    // A stopped record gives the same level at the same place every time.
    const uint64_t seed = Set.Running
        ? NextSeed()
        : FrozenSeed ^ static_cast<uint64_t>(std::llround(tau * 1e13)) ^ (source * 977u);
    // Rounding tau to steps of 0.1 ps makes the seed repeatable for a cursor that has not moved.
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    // The timeline has its own generator, seeded without the cursor time, so on a stopped
    // untriggered record both cursors see the same random phase.
    std::mt19937_64 lineRng(Set.Running ? NextSeed() : FrozenSeed);
    const Timeline line = MakeTimeline(*this, lineRng);
    const Signal s = ChannelSignal(source);
    const bool smeared = !line.Triggered && count > 1 && IsPeriodic(s);
    const double t = line.TriggerTime + (line.Reference + tau) / (1.0 + TimebaseError);
    const double input = smeared ? s.Mean() : s.ValueAt(t);
    const double v = ToMeasured(source, input) + sigma * noise(rng);
    // Clipped to the same screen range as the points in Acquire, so a cursor on an overdriven
    // trace reads the clipped level.
    const double div = std::clamp((v - ch.Offset) / ch.Scale + ch.Position, -ScreenLimit, ScreenLimit);
    return (div - ch.Position) * ch.Scale + ch.Offset;
}
