#pragma once

#include "sim/Signal.h"
#include "sim/instruments/InstrumentFaults.h"

#include <QString>

// The sine a signal generator with a 50 ohm source puts out when set to
// `loadedPeakToPeak` volts into 50 ohm at `hertz`, with the level and
// frequency errors of `faults`. The open-circuit level is twice the set one.
inline Signal GeneratorSine(
    double loadedPeakToPeak, double hertz, const InstrumentFaults& faults, const QString& origin)
{
    Signal s;
    s.SignalKind = Signal::Kind::Sine;
    s.Amplitude = 2.0 * loadedPeakToPeak * (1.0 + faults.LevelError);
    s.Frequency = hertz * (1.0 + faults.FrequencyError);
    s.SourceImpedance = 50.0;
    s.Origin = origin;
    return s;
}
