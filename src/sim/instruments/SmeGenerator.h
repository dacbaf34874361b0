#pragma once

#include "sim/Signal.h"
#include "sim/SimDevice.h"
#include "sim/instruments/InstrumentFaults.h"

#include <QStringList>
#include <deque>

// R&S SME02/03/06 signal generator: SCPI with the IEEE 488.2 common commands
// and status registers. Levels are rms volts into 50 ohm when given in V (or
// after "UNIT:POW V"), dBm otherwise; errors go to the error queue
// ("SYST:ERR?") and the event status register, summarised in the status byte.
class SmeGenerator : public SimDevice, public SignalSource {
public:
    // model: 2, 3 or 6 (SME02, SME03, SME06).
    SmeGenerator(QString name, int model, QString serial = QStringLiteral("831234/012"));

    void Write(const QByteArray& message) override;
    uint8_t SerialPoll() override;
    void DeviceClear() override;
    Signal OutputSignal(const QString& port) const override;

    void SetFaults(const InstrumentFaults& faults) { Faults = faults; }
    void Reset();

    double LevelVoltsRms() const { return LevelRms; }
    double Frequency() const { return Freq; }
    bool OutputOn() const { return On; }
    double MaxFrequency() const;

    static constexpr double MinFrequency = 5e3;
    static constexpr double MaxLevelDbm = 16.0;
    static constexpr double MinLevelDbm = -144.0;

private:
    void Execute(const QString& command);
    void Error(int code, const char* text);
    void UpdateStatus();
    bool ParseLevel(const QString& text, double* rmsVolts) const;
    static bool ParseFrequency(const QString& text, double* hertz);
    static bool SplitNumberAndUnit(const QString& text, double* value, QString* unit);

    InstrumentFaults Faults;
    int Model;
    QString Serial;
    double LevelRms = 0.0;
    double Freq = 100e6;
    bool On = false;
    bool UnitVolts = false;
    uint8_t Esr = 0;
    uint8_t Ese = 0;
    uint8_t Sre = 0;
    std::deque<QString> Errors;
};
