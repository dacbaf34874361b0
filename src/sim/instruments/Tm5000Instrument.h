#pragma once

#include "sim/SimDevice.h"
#include "sim/instruments/InstrumentFaults.h"

#include <QString>

// The common behaviour of a TM5000 plug-in on the bus: messages of commands
// separated by ";", each a header and an argument; "ID?", "INIT", "RQS",
// "ERR?"; a command it does not know is not answered and raises a service
// request with status byte 97 (113 while the instrument is still busy), an
// argument out of range with 98 (114).
class Tm5000Instrument : public SimDevice {
public:
    Tm5000Instrument(QString name, QString identification);

    void Write(const QByteArray& message) override;
    uint8_t SerialPoll() override;
    void DeviceClear() override;

    void SetFaults(const InstrumentFaults& faults) { Faults = faults; }
    const InstrumentFaults& InjectedFaults() const { return Faults; }
    QString Identification() const;

    // The instrument to its power-on state (also what "INIT" does).
    virtual void Init() = 0;

    // Virtual time until which the instrument is still busy.
    double BusyUntil() const { return BusyEnd; }

protected:
    enum class Result { Done, CommandError, ExecutionError };
    // A command (header upper-cased, argument trimmed).
    virtual Result Command(const QString& header, const QString& argument) = 0;
    // A query (header upper-cased without its "?"); returns false when the
    // instrument does not know it.
    virtual bool Query(const QString& header, const QString& argument, QByteArray* answer);

    void Busy(double seconds);
    bool IsBusy() const;
    // Number in TM5000 notation ("1.0E+6", ".01", " 500"); false when malformed.
    static bool ParseNumber(const QString& text, double* value);
    static QByteArray FormatNumber(double value);

    InstrumentFaults Faults;

private:
    void Report(Result result);
    QString IdText;
    double BusyEnd = 0.0;
    bool ServiceRequests = true;
    int LastError = 0;
    uint8_t Event = 65; // power-on service request until the first poll
};
