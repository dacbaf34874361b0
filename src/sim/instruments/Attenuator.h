#pragma once

#include "sim/Signal.h"
#include "sim/instruments/Tm5000Instrument.h"

// AT 5010 programmable 50 ohm attenuator (TM5000): "ATT" with the division
// factor, 1 to 1000; "INIT" goes back to 1. It sits between a source and the
// station: what comes out is what goes in divided by the factor.
class Attenuator : public Tm5000Instrument {
public:
    explicit Attenuator(QString name);

    void Init() override;
    double Factor() const { return AttFactor; }
    // The factor the signal really sees (with an injected level error).
    double Gain() const;

    static constexpr double MaxFactor = 1000.0;

protected:
    Result Command(const QString& header, const QString& argument) override;
    bool Query(const QString& header, const QString& argument, QByteArray* answer) override;

private:
    double AttFactor = 1.0;
};

// The PG 509 pulse generator of the station, reached through the second AT
// 5010 that sits at its output (which is why the program knows it by that
// unit's identification): a 1 MHz square of 1 V into 50 ohm, divided by the
// attenuator's factor.
class Pg509 : public Attenuator, public SignalSource {
public:
    explicit Pg509(QString name);
    Signal OutputSignal(const QString& port) const override;
};
