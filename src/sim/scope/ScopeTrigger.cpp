// The trigger systems of the simulated scope: what each one sees of its
// source, whether the scope triggers, its state and SETLEVEL.

#include "sim/scope/ScopeAnalog.h"

#include <algorithm>
#include <cmath>

using namespace ScopeAnalog;

namespace {

constexpr double HfRejectHz = 30e3;
constexpr double LfRejectHz = 80e3;

} // namespace

namespace ScopeAnalog {

std::vector<Crossing> FindCrossings(const Signal& s, double level, double t0, double span, int points)
{
    std::vector<Crossing> result;
    const double step = span / points;
    double prevT = t0;
    double prevV = s.ValueAt(t0);
    for (int i = 1; i <= points; ++i) {
        const double t = t0 + i * step;
        const double v = s.ValueAt(t);
        const bool up = prevV < level && v >= level;
        const bool down = prevV >= level && v < level;
        if (up || down) {
            double lo = prevT, hi = t;
            for (int k = 0; k < 40; ++k) {
                const double mid = (lo + hi) / 2;
                const bool above = s.ValueAt(mid) >= level;
                if (above == up)
                    hi = mid;
                else
                    lo = mid;
            }
            result.push_back({ (lo + hi) / 2, up });
        }
        prevT = t;
        prevV = v;
    }
    return result;
}

TriggerView ViewTrigger(const SimScope::Impl& d, bool delayedSystem)
{
    const EdgeSettings& e = delayedSystem ? d.Set.DelayedEdge : d.Set.MainEdge;
    TriggerView v;
    double scale = 1.0;
    double sensitivity = delayedSystem ? d.Faults.DelayedTriggerSensitivity : d.Faults.MainTriggerSensitivity;
    double levelError = 0.0;
    if (e.Source >= 1 && e.Source <= 4) {
        const ChannelSettings& ch = d.Set.Channel[e.Source - 1];
        const ChannelHardware& h = d.Hardware[e.Source - 1];
        v.Sig = d.ChannelSignal(e.Source);
        Affine(v.Sig, 1.0 + h.Gain,
            -ch.Offset * h.Gain + h.ZeroVolts + h.ZeroDivisions * ch.Scale + h.OffsetFraction * ch.Offset);
        scale = ch.Scale;
        // The trigger takes its own copy of the channel offset; the level
        // error is how far that copy is off, so it grows with the offset and
        // is the figure given at the full offset of the scale.
        const double errorDiv = delayedSystem ? d.DelayedTrigLevelDiv : d.MainTrigLevelDiv;
        levelError = errorDiv * scale * ch.Offset / OffsetRange(ch.Scale);
    } else if (e.Source == SourceAux) {
        v.Sig = d.Network->InputSignal(QStringLiteral("AUXTR")).Into(AuxInputOhms);
        sensitivity = d.Faults.AuxTriggerSensitivity;
    } else {
        v.Sig.SignalKind = Signal::Kind::Sine;
        v.Sig.Frequency = 60.0;
        v.Sig.Amplitude = 2.0;
    }
    if (!v.Sig.Present())
        Affine(v.Sig, 1.0, 0.0);
    switch (e.Couple) {
    case TrigCoupling::Ac:
        v.Sig.Level -= v.Sig.Mean();
        break;
    case TrigCoupling::HfReject:
        LowPass(v.Sig, HfRejectHz);
        break;
    case TrigCoupling::LfReject:
        v.Sig.Level -= v.Sig.Mean();
        if (v.Sig.SignalKind == Signal::Kind::Sine && v.Sig.Frequency > 0) {
            const double r = v.Sig.Frequency / LfRejectHz;
            v.Sig.Amplitude *= r / std::sqrt(1.0 + r * r);
        }
        break;
    default:
        break;
    }
    const double f = IsPeriodic(v.Sig) ? v.Sig.Frequency : 0.0;
    if (e.Source == SourceAux) {
        v.Hysteresis = 0.08 * std::sqrt(1.0 + std::pow(f / 200e6, 2)) * sensitivity;
    } else {
        const double corner = d.Info->RequiredBandwidthMHz[3] * 1e6 / 3.6;
        v.Hysteresis = 0.12 * scale * std::sqrt(1.0 + std::pow(f / corner, 2)) * sensitivity;
    }
    if (e.Couple == TrigCoupling::NoiseReject)
        v.Hysteresis *= 3.0;
    // The error moves where the comparator fires: an explicit level fires
    // that far from its number.
    v.LevelError = levelError;
    v.Level = e.Level - v.LevelError;
    v.Usable = IsPeriodic(v.Sig);
    return v;
}

} // namespace ScopeAnalog

static bool EdgeFires(const TriggerView& v)
{
    return v.Usable && v.Sig.Min() < v.Level - v.Hysteresis / 2 && v.Sig.Max() > v.Level + v.Hysteresis / 2;
}

// Widths of the pulses (above the level for positive polarity) the trigger sees.
static std::vector<double> PulseWidths(const TriggerView& v, bool positive)
{
    std::vector<double> widths;
    const double period = v.Sig.Period();
    const std::vector<Crossing> xs = FindCrossings(v.Sig, v.Level, 0.0, 2.0 * period);
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        if (xs[i].Rising == positive && xs[i + 1].Rising != positive)
            widths.push_back(xs[i + 1].Time - xs[i].Time);
    return widths;
}

bool SimScope::Impl::Triggered(bool delayedSystem) const
{
    const TriggerView main = ViewTrigger(*this, false);
    bool fires = false;
    if (Set.MainType == TrigType::Edge) {
        fires = EdgeFires(main);
    } else if (Set.MainType == TrigType::Pulse && EdgeFires(main)) {
        for (double w : PulseWidths(main, Set.PulsePositive)) {
            const double seen = w * (1.0 + PulseWidthRelative) + PulseWidthFixed;
            bool inside = seen >= Set.PulseLow && seen <= Set.PulseHigh;
            if (Set.PulseClass == 0) // glitch: narrower than the width setting
                inside = seen < Set.PulseLow;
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
        return QStringLiteral("SAVE");
    if (Triggered(true))
        return QStringLiteral("TRIGGER");
    return Set.MainNormal ? QStringLiteral("READY") : QStringLiteral("AUTO");
}

double SimScope::Impl::SetLevel(bool delayedSystem) const
{
    const TriggerView v = ViewTrigger(*this, delayedSystem);
    // SETLEVEL finds the peaks through the comparator itself, so the level it
    // sets fires half way up the signal whatever the level error; the error
    // shows in the number, which is what Trigger Level reads back.
    const double mid = (v.Sig.Max() + v.Sig.Min()) / 2.0;
    return mid + v.LevelError;
}
