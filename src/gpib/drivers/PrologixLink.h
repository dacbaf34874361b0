#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// The byte pipe to a Prologix-style adapter: a TCP connection to the
// Ethernet box or the USB adapter's serial device. Every call is bounded in
// time, and a link that is gone says so instead of hanging.
class PrologixLink {
public:
    virtual ~PrologixLink() = default;

    // Sends all of `bytes`. False with *error set when the link is gone.
    virtual bool Send(const QByteArray& bytes, QString* error) = 0;
    // Appends what arrives within `waitMs` to `into`; nothing appended is a
    // quiet link. False with *error set when the link is gone.
    virtual bool Receive(QByteArray& into, int waitMs, QString* error) = 0;
    // "127.0.0.1:1234" or "/dev/ttyUSB0", for the caption and messages.
    virtual QString Where() const = 0;
};

// The adapter's Ethernet form: a connection to `host`:`port`, given up
// after `connectMs`.
std::unique_ptr<PrologixLink> OpenPrologixTcp(const QString& host, int port, int connectMs, QString* error);

// The adapter's USB form: a serial device at `baud`, 8N1, no flow control.
std::unique_ptr<PrologixLink> OpenPrologixSerial(const QString& device, int baud, QString* error);
