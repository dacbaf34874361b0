#pragma once

#include <QString>

// What a source puts on a cable, as the simulated scope sees it. Levels are
// open-circuit values of a source with the given output impedance; the scope
// computes what its input sees from its own input impedance (a 50 ohm source
// into a 50 ohm input delivers half).
struct Signal {
    enum class Kind {
        None, // nothing connected, or source off
        Dc, // constant Level
        Sine, // levelled sine: Amplitude peak-to-peak about Level, Frequency
        Square, // square wave between Level and Level + Amplitude, Frequency
        Edge, // fast rising edges (pulse), Level to Level + Amplitude, Frequency, RiseTime
        TimeMarkers, // narrow markers every 1/Frequency, height Amplitude
    };
    Kind SignalKind = Kind::None;
    double Level = 0.0; // V: DC level, or base level of square/edge/markers, or sine offset
    double Amplitude = 0.0; // V peak-to-peak
    double Frequency = 0.0; // Hz
    double RiseTime = 0.0; // s (10-90 %), 0 for ideal
    double Delay = 0.0; // s: cable and path delay added on the way
    double SourceImpedance = 0.0; // ohm: 0 for a stiff source, 50 for generators
    QString Origin; // which source, e.g. "SG", "CALIB", "CG", "PROBECOMP"

    bool Present() const { return SignalKind != Kind::None; }

    // Terminal level into a load of `loadOhms` (0 or less means open, 1 Mohm).
    Signal Into(double loadOhms) const;
    // Value at time t (seconds); periodic signals start a period at t = Delay.
    double ValueAt(double t) const;
    double Mean() const;
    double Max() const;
    double Min() const;
    double PeakToPeak() const { return Max() - Min(); }
    double Period() const { return Frequency > 0 ? 1.0 / Frequency : 0.0; }
};

// Where the simulated scope asks what is on its inputs, and the station asks
// the scope what it puts on its own outputs.
class SignalNetwork {
public:
    virtual ~SignalNetwork() = default;
    // Signal on a scope input: "CH1".."CH4", "AUXTR" (auxiliary trigger input).
    virtual Signal InputSignal(const QString& scopeInput) const = 0;
};

// What a device's input presents to the cable plugged into it. Several inputs
// on one net load a source together (two 50 ohm inputs take a third of a
// 50 ohm source's open-circuit level each), so the station asks the scope.
class SignalLoad {
public:
    virtual ~SignalLoad() = default;
    // Input impedance in ohms of "CH1".."CH4", "AUXTR"; 0 or less means 1 Mohm.
    virtual double InputImpedance(const QString& input) const = 0;
};

class SignalSource {
public:
    virtual ~SignalSource() = default;
    // Signal on one of the device's outputs (the scope: "PROBECOMP", "SIGOUT",
    // "MAINTR", "DELTR"; a generator: "OUT", ...).
    virtual Signal OutputSignal(const QString& port) const = 0;
};
