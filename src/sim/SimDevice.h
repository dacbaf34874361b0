#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>

class Clock;

// A device on the simulated bus: it receives whole messages (the controller
// marks the last byte with EOI), keeps an output queue the controller reads
// from, and has a status byte for serial polls. Instruments and the scope
// derive from it and interpret the messages.
class SimDevice {
public:
    explicit SimDevice(QString name);
    virtual ~SimDevice();

    const QString& Name() const { return DeviceName; }

    // One complete message from the controller.
    virtual void Write(const QByteArray& message) = 0;
    // A device that takes a message piece by piece (bulk data sinks) says so;
    // it then gets every write as it comes, `end` with the EOI byte, and the
    // bus keeps nothing of it.
    virtual bool TakesParts() const { return false; }
    virtual void WritePart(const QByteArray& part, bool end) { (void)part, (void)end; }

    // Serial poll: the status byte; a pending service request is cleared.
    virtual uint8_t SerialPoll();
    // The status byte as the bus sees it without polling (the SRQ line is
    // bit 6); a device that overrides SerialPoll overrides this too.
    virtual uint8_t PeekStatus() const { return Status; }
    // Selected device clear: input and output queues are emptied.
    virtual void DeviceClear();
    // Go to local / remote enable.
    virtual void GoToLocal();
    void SetRemote(bool remote) { IsRemote = remote; }
    bool Remote() const { return IsRemote; }

    // Output queue. An answer may become readable only later in virtual time
    // (a device that is still busy); the bus waits for it within its time-out.
    // A bulk data source overrides these three to produce its answer as it
    // is read.
    virtual bool HasOutput() const { return !Output.empty(); }
    // Virtual time at which the first queued answer can be read.
    virtual double OutputReadyAt() const;
    // Takes up to maxBytes of the first answer; `end` is set when the answer
    // is complete (the device asserted EOI with its last byte).
    virtual QByteArray TakeOutput(long maxBytes, bool* end);

    // The bus this device is attached to gives it the station clock.
    void AttachClock(Clock* clock) { BusClock = clock; }

protected:
    // Queues an answer, readable `delay` seconds of virtual time from now.
    void QueueAnswer(const QByteArray& answer, double delay = 0.0);
    void ClearOutput() { Output.clear(); }
    double Now() const;

    // Status byte bits the device maintains itself; bit 6 (64, RQS) is set by
    // RequestService and cleared by the serial poll.
    uint8_t Status = 0;
    void RequestService() { Status |= 0x40; }

private:
    struct Pending {
        QByteArray Data;
        double ReadyAt = 0.0;
    };
    QString DeviceName;
    std::deque<Pending> Output;
    Clock* BusClock = nullptr;
    bool IsRemote = false;
};
