#pragma once

#include "sim/Signal.h"
#include "sim/instruments/Tm5000Instrument.h"

// SG 5030 programmable levelled sine-wave generator (TM5000): "AMPL" in volts
// peak-to-peak into 50 ohm, "FRE" in hertz, "OUT ON|OFF", "REFREQ ON|OFF"
// (the 50 kHz reference instead of the set frequency).
class Sg5030 : public Tm5000Instrument, public SignalSource {
public:
    explicit Sg5030(QString name);

    void Init() override;
    Signal OutputSignal(const QString& port) const override;

    double Amplitude() const { return Ampl; }
    double Frequency() const { return Freq; }
    bool OutputOn() const { return On; }

    static constexpr double MinAmplitude = 0.0044;
    static constexpr double MaxAmplitude = 5.5;
    static constexpr double MinFrequency = 0.1;
    static constexpr double MaxFrequency = 550e6;
    static constexpr double ReferenceFrequency = 50e3;

protected:
    Result Command(const QString& header, const QString& argument) override;
    bool Query(const QString& header, const QString& argument, QByteArray* answer) override;

private:
    double Ampl = 0.01;
    double Freq = ReferenceFrequency;
    bool On = false;
    bool Reference = false;
};
