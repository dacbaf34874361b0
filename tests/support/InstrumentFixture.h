#pragma once

#include "sim/SimBus.h"
#include "sim/SimDevice.h"
#include "support/TestContext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// What the instruments of an instrument-control test received, in bus order
// across all of them: "SG: AMPL 3;OUT ON", "AT: <local>", with the virtual
// time of each event.
struct BenchEvent {
    QString Line;
    double Time = 0.0;
};

class BenchLog {
public:
    void Add(const QString& line, double time) { Events.push_back({ line, time }); }
    QStringList Lines() const;
    // Lines of one device, without its "NAME: " prefix.
    QStringList Of(const QString& device) const;
    // Time of the first event whose line equals `line`; -1 when none.
    double TimeOf(const QString& line) const;
    void Clear() { Events.clear(); }

    std::vector<BenchEvent> Events;
};

// An instrument that records every message and go-to-local into the log and
// answers listed queries. An optional hook sees each message (a test uses it
// to let the instrument's setting drive a signal).
class RecordingInstrument : public SimDevice {
public:
    RecordingInstrument(QString name, BenchLog& log);

    void Reply(const QString& message, const QByteArray& answer) { Replies[message] = answer; }
    std::function<void(const QString& message)> OnWrite;

    void Write(const QByteArray& message) override;
    void GoToLocal() override;

private:
    BenchLog& Log;
    std::map<QString, QByteArray> Replies;
};

// A fresh context on a simulated bus with recording instruments attached.
struct InstrumentFixture {
    InstrumentFixture();
    ~InstrumentFixture();

    // Attaches a recording instrument named `name` at `address` and returns
    // a device handle for it.
    int16_t Add(const QString& name, int address);
    // Attaches any device and returns a handle for it.
    int16_t Attach(int address, std::shared_ptr<SimDevice> device);
    RecordingInstrument& Instrument(const QString& name);

    TestContext T;
    Context& Ctx;
    SimBus Bus;
    BenchLog Log;

private:
    std::map<QString, std::shared_ptr<RecordingInstrument>> Instruments;
};
