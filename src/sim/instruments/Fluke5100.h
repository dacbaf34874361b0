#pragma once

#include "sim/Signal.h"
#include "sim/SimDevice.h"
#include "sim/instruments/InstrumentFaults.h"

// Fluke 5100A/B calibrator. A setting is a value, the function letter (V, A
// or Z), optional wiring codes X0/X1 (two-/four-wire) and R0/R1 (remote
// sense, volts only), a frequency followed by "H" for AC, the polarity "+" or
// "-" for DC, and ",N" to enter it; "CC" in front clears first, "CC" alone
// clears the output. It answers "0." to "ID?". A setting it cannot take
// leaves the output unchanged and sets the error bit of its status byte.
class Fluke5100 : public SimDevice, public SignalSource {
public:
    explicit Fluke5100(QString name);

    void Write(const QByteArray& message) override;
    uint8_t SerialPoll() override;
    Signal OutputSignal(const QString& port) const override;

    void SetFaults(const InstrumentFaults& faults) { Faults = faults; }

    enum class Function { Volts, Amperes, Ohms };
    bool Operating() const { return Operate; }
    double Value() const { return SetValue; }
    double FrequencyHz() const { return Freq; }
    Function CurrentFunction() const { return Func; }
    bool FourWire() const { return Wiring4; }

    static constexpr double MaxVolts = 1100.0;
    static constexpr uint8_t ErrorStatus = 0x60;

private:
    bool Apply(const QString& text);
    void ClearOutput();

    InstrumentFaults Faults;
    bool Operate = false;
    double SetValue = 0.0;
    double Freq = 0.0;
    Function Func = Function::Volts;
    bool Wiring4 = false;
    uint8_t Event = 0;
};
