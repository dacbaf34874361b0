#pragma once

#include "sim/SimDevice.h"

#include <QByteArray>
#include <map>
#include <vector>

// A small scriptable device for bus tests: it answers listed messages,
// optionally after a delay in virtual time, and records what reached it.
class ScriptDevice : public SimDevice {
public:
    explicit ScriptDevice(QString name = QStringLiteral("test device"));

    // The answer queued when `message` arrives (compared without trailing
    // CR/LF). An answer may be made readable only `delay` seconds later.
    void Reply(const QByteArray& message, const QByteArray& answer, double delay = 0.0);
    // Queues an answer now, as if the device had produced it on its own.
    void Produce(const QByteArray& answer, double delay = 0.0) { QueueAnswer(answer, delay); }
    // Sets the service-request bit, as a device with an event to report.
    void RaiseService() { RequestService(); }
    void SetStatusBits(uint8_t bits) { Status |= bits; }
    // Unlisted queries (messages ending in '?') get their own text back.
    bool EchoQueries = false;

    void Write(const QByteArray& message) override;
    uint8_t SerialPoll() override;
    void DeviceClear() override;
    void GoToLocal() override;

    std::vector<QByteArray> Received;
    int Polls = 0;
    int Clears = 0;
    int Locals = 0;

private:
    struct Answer {
        QByteArray Text;
        double Delay = 0.0;
    };
    std::map<QByteArray, Answer> Replies;
};

// A device that answers "ID?" (and "*IDN?") with a fixed identification,
// CR LF terminated as the instruments do.
class IdDevice : public ScriptDevice {
public:
    explicit IdDevice(const QByteArray& id, QByteArray terminator = "\r\n");
    const QByteArray Id;
};
