#pragma once

// Internals of the scope's analog model shared by its source files: signal
// conditioning, level crossings and the view each trigger system has of its
// source.

#include "sim/scope/SimScopeImpl.h"

#include <cmath>
#include <vector>

namespace ScopeAnalog {

constexpr double AuxInputOhms = 1500.0;

inline bool IsPulse(const Signal& s)
{
    return s.SignalKind == Signal::Kind::Square || s.SignalKind == Signal::Kind::Edge
        || s.SignalKind == Signal::Kind::TimeMarkers;
}

inline bool IsPeriodic(const Signal& s)
{
    return s.Present() && s.SignalKind != Signal::Kind::Dc && s.Frequency > 0;
}

// First-order low-pass acting on a signal description.
inline void LowPass(Signal& s, double cornerHz)
{
    if (cornerHz <= 0 || !s.Present())
        return;
    if (s.SignalKind == Signal::Kind::Sine && s.Frequency > 0)
        s.Amplitude /= std::sqrt(1.0 + std::pow(s.Frequency / cornerHz, 2));
    else if (IsPulse(s))
        s.RiseTime = std::sqrt(s.RiseTime * s.RiseTime + std::pow(0.35 / cornerHz, 2));
}

// y = a * x + b applied to every value of the signal.
inline void Affine(Signal& s, double a, double b)
{
    if (!s.Present()) {
        s.SignalKind = Signal::Kind::Dc;
        s.Level = 0.0;
        s.Amplitude = 0.0;
    }
    s.Level = a * s.Level + b;
    s.Amplitude *= a;
}

struct Crossing {
    double Time;
    bool Rising;
};

// Crossings of `level` within [t0, t0 + span), refined by bisection.
std::vector<Crossing> FindCrossings(const Signal& s, double level, double t0, double span, int points = 4096);

inline bool SerialAtOrBelow(const QString& serial, const QString& limit)
{
    if (serial.size() != limit.size() || serial.isEmpty() || serial[0] != limit[0])
        return false;
    bool a = false, b = false;
    const long long n = serial.mid(1).toLongLong(&a);
    const long long m = limit.mid(1).toLongLong(&b);
    return a && b && n <= m;
}

// The signal a trigger system compares with its level, in the volts of its
// source, and the figures it needs to decide.
struct TriggerView {
    Signal Sig;
    double Level = 0.0; // effective comparator level
    double Hysteresis = 0.0; // signal swing the comparator needs beyond the level
    double LevelError = 0.0; // how far the level fires from its number (and SETLEVEL's number is off), V
    bool Usable = false;
};

// Trigger view of one system (main or delayed).
TriggerView ViewTrigger(const SimScope::Impl& d, bool delayedSystem);

} // namespace ScopeAnalog
