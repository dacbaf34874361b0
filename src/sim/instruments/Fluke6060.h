#pragma once

#include "sim/Signal.h"
#include "sim/SimDevice.h"
#include "sim/instruments/InstrumentFaults.h"

// Fluke 6060-series synthesized signal generator (6060B, 6061A, 6062A): two-
// letter commands with the value and unit run together ("AP10MV", "FR1MZ",
// "RO1"), separated by ";". "ID?" and "ID??" answer the model. A command it
// does not know sets the syntax-error bit of its status byte and raises a
// service request; out-of-range values the entry-error bit.
class Fluke6060 : public SimDevice, public SignalSource {
public:
    // model: "6060B", "6061A" or "6062A"
    Fluke6060(QString name, QString model);

    void Write(const QByteArray& message) override;
    uint8_t SerialPoll() override;
    Signal OutputSignal(const QString& port) const override;

    void SetFaults(const InstrumentFaults& faults) { Faults = faults; }
    void Clear();

    double LevelVoltsRms() const { return LevelRms; }
    double Frequency() const { return Freq; }
    bool OutputOn() const { return On; }
    double MinFrequency() const;
    double MaxFrequency() const;

    static constexpr uint8_t SyntaxError = 0x62;
    static constexpr uint8_t EntryError = 0x61;
    static constexpr double MaxLevelRms = 1.0;

private:
    bool Execute(const QString& command);

    InstrumentFaults Faults;
    QString Model;
    double LevelRms = 0.0;
    double Freq = 1e6;
    bool On = false;
    uint8_t Event = 0;
};
