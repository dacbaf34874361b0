#pragma once

#include "sim/Signal.h"
#include "sim/instruments/Tm5000Instrument.h"

// CG 5001 / CG 5011 calibration generator (TM5000). "MODE EDGE|MKRS|V" picks
// fast edges, time markers or a voltage square wave; "U/D" sets the mode's
// value (marker period in seconds, voltage amplitude in volts), "FREQ" the
// repetition rate of edges and squares, "OUT ON|OFF" the main output. The
// trigger output ("TRIG") runs at the signal's rate whatever "OUT" says.
class CalibrationGenerator : public Tm5000Instrument, public SignalSource {
public:
    // model: 5001 or 5011
    CalibrationGenerator(QString name, int model);

    void Init() override;
    Signal OutputSignal(const QString& port) const override;

    enum class Mode { Voltage, Edge, Markers };
    Mode CurrentMode() const { return SignalMode; }
    double MarkerPeriod() const { return Period; }
    double VoltageAmplitude() const { return Volts; }
    double Frequency() const { return Freq; }
    bool OutputOn() const { return On; }

    static constexpr double MarkerAmplitude = 1.0; // into 50 ohm
    static constexpr double EdgeAmplitude = 1.0; // into 50 ohm
    static constexpr double EdgeRiseTime = 1e-9;
    static constexpr double TriggerAmplitude = 1.0; // into 50 ohm

protected:
    Result Command(const QString& header, const QString& argument) override;
    bool Query(const QString& header, const QString& argument, QByteArray* answer) override;

private:
    Mode SignalMode = Mode::Voltage;
    double Period = 1e-3;
    double Volts = 0.5;
    double Freq = 1e3;
    bool On = false;
};
