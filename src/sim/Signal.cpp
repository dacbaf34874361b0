#include "sim/Signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// An open input of the scope is 1 Mohm.
constexpr double OpenLoadOhms = 1.0e6;

// Time markers are narrow pulses: this share of each period is high.
constexpr double MarkerDuty = 0.1;

// A linear ramp whose 10-90 % time is `riseTime` runs 0-100 % in riseTime / 0.8.
// Edges are centred on their nominal instant, so the 50 % crossing stays put
// whatever the rise time is (skew and period are measured there).
double RampShare(double sinceEdge, double riseTime)
{
    if (riseTime <= 0)
        return sinceEdge >= 0 ? 1.0 : 0.0;
    const double full = riseTime / 0.8;
    return std::clamp(sinceEdge / full + 0.5, 0.0, 1.0);
}

// Fraction of the way from Level to Level + Amplitude for a pulse train that
// rises at each period start and falls after `duty` of the period.
double PulseShare(double t, double period, double duty, double riseTime)
{
    if (period <= 0) // no repetition: a single step at t = 0
        return RampShare(t, riseTime);
    double phase = std::fmod(t, period);
    if (phase < 0)
        phase += period;
    const double high = duty * period;
    // The nearest edges: the rise at 0 (or at the next period), the fall at `high`.
    const double sinceRise = phase <= (high + period) / 2 ? phase : phase - period;
    const double sinceFall = phase - high;
    if (std::abs(sinceRise) <= std::abs(sinceFall))
        return RampShare(sinceRise, riseTime);
    return 1.0 - RampShare(sinceFall, riseTime);
}

bool IsConstantKind(const Signal& s)
{
    using K = Signal::Kind;
    return s.SignalKind == K::Dc
        || ((s.SignalKind == K::Sine || s.SignalKind == K::TimeMarkers) && s.Frequency <= 0);
}

bool IsPulseKind(Signal::Kind kind)
{
    return kind == Signal::Kind::Square || kind == Signal::Kind::Edge || kind == Signal::Kind::TimeMarkers;
}

} // namespace

Signal Signal::Into(double loadOhms) const
{
    if (!Present())
        return *this;
    const double load = loadOhms > 0 ? loadOhms : OpenLoadOhms;
    const double source = std::max(SourceImpedance, 0.0);
    const double share = load / (source + load);
    Signal terminal = *this;
    terminal.Level = Level * share;
    terminal.Amplitude = Amplitude * share;
    // What a further load would see: the source and this load in parallel.
    terminal.SourceImpedance = source * load / (source + load);
    return terminal;
}

double Signal::ValueAt(double t) const
{
    const double local = t - Delay;
    switch (SignalKind) {
    case Kind::None:
        return 0.0;
    case Kind::Dc:
        return Level;
    case Kind::Sine:
        if (Frequency <= 0)
            return Level;
        return Level + Amplitude / 2.0 * std::sin(2.0 * std::numbers::pi * Frequency * local);
    case Kind::Square:
    case Kind::Edge:
        return Level + Amplitude * PulseShare(local, Period(), 0.5, RiseTime);
    case Kind::TimeMarkers:
        if (Frequency <= 0) // no rate, no markers
            return Level;
        return Level + Amplitude * PulseShare(local, Period(), MarkerDuty, RiseTime);
    }
    return 0.0;
}

double Signal::Mean() const
{
    switch (SignalKind) {
    case Kind::None:
        return 0.0;
    case Kind::Dc:
    case Kind::Sine:
        return Level;
    case Kind::Square:
    case Kind::Edge:
        // Rising and falling ramps are mirror images, so they cancel out.
        return Level + Amplitude / 2.0;
    case Kind::TimeMarkers:
        return Frequency > 0 ? Level + Amplitude * MarkerDuty : Level;
    }
    return 0.0;
}

double Signal::Max() const
{
    if (SignalKind == Kind::None)
        return 0.0;
    if (IsConstantKind(*this))
        return Level;
    if (SignalKind == Kind::Sine)
        return Level + std::abs(Amplitude) / 2.0;
    if (IsPulseKind(SignalKind))
        return std::max(Level, Level + Amplitude);
    return 0.0;
}

double Signal::Min() const
{
    if (SignalKind == Kind::None)
        return 0.0;
    if (IsConstantKind(*this))
        return Level;
    if (SignalKind == Kind::Sine)
        return Level - std::abs(Amplitude) / 2.0;
    if (IsPulseKind(SignalKind))
        return std::min(Level, Level + Amplitude);
    return 0.0;
}
