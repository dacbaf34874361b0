#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

// What the network backends share of plain sockets: the driver is called
// from whichever thread runs the test, and a descriptor with poll() belongs
// to no thread.

// A connection to `host`:`port` made within `limitMs`: a connected,
// non-blocking, close-on-exec descriptor with no delay for small packets,
// which the caller closes. -1 with *why set to the reason (without the
// place: the caller names it) when the port is no TCP port, the host is
// unknown or no address of it answers in time.
int ConnectTcp(const QString& host, int port, int limitMs, QString* why);

// The system's text for an error number.
QString SystemErrorText(int code);

// Sends all of `bytes` on the non-blocking `fd` while `timer` is within
// `limitMs`. False with *why set when the connection is lost, or to `stuck`
// when the peer takes nothing more until then: a stuck peer is as good as
// none.
bool SendAll(int fd, const QByteArray& bytes, const QElapsedTimer& timer, int limitMs, const QString& stuck,
    QString* why);
