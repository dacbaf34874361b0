#pragma once

#include "gpib/GpibDriver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

// A Prologix-style adapter for tests: it takes the "++" protocol on a TCP
// port of 127.0.0.1 or on a pseudo-terminal and carries it out on a GPIB
// driver (a simulated bus), one client at a time, on a thread of its own.
class PrologixEmulator {
public:
    static constexpr const char* VersionLine = "Prologix GPIB-ETHERNET version 01.06.06.00 (test emulator)";

    explicit PrologixEmulator(GpibDriver& bus);
    ~PrologixEmulator();

    // Listens on 127.0.0.1:`port` (0: any free port). False with *error set.
    bool ListenTcp(int port, QString* error);
    int Port() const { return TcpPort; }
    // Opens a pseudo-terminal; its device path is what a client opens.
    bool OpenPty(QString* error);
    QString PtyPath() const { return Pty; }

    // The adapter goes away: the connection or terminal is closed and no
    // new client is served.
    void Vanish();
    // The adapter goes away by itself after taking `count` more "++"
    // commands, in the middle of whatever the host is doing.
    void VanishAfter(int count) { Countdown = count; }
    // Every "++" command received, in order, without its line end.
    QStringList Commands() const;
    // Every data message sent to a device, escapes removed.
    std::vector<QByteArray> Messages() const;

    // Feeds bytes from the host and returns the adapter's answer: the
    // protocol alone, for a test without any transport.
    QByteArray Take(const QByteArray& input);

private:
    void ServeTcp();
    void ServePty();
    void Line(const QByteArray& line, bool command, QByteArray& out);
    void Command(const QByteArray& text, QByteArray& out);
    int Handle();

    GpibDriver& Bus;
    std::atomic<bool> Stop { false };
    std::atomic<int> Countdown { -1 };
    std::thread Worker;
    int ListenFd = -1;
    int ClientFd = -1;
    int PtyFd = -1;
    int TcpPort = 0;
    QString Pty;

    // Parser state carried between chunks of input.
    QByteArray Current;
    bool Escaped = false;
    bool CurrentHasEscape = false;
    // The adapter's settings.
    int Addr = 0;
    int Sad = 0;
    int Auto = 0;
    int Eoi = 1;
    int Eos = 0;
    int ReadTmoMs = 500;
    int EotEnable = 0;
    int EotChar = 0;
    int Ud = -1;

    mutable std::mutex Record;
    QStringList Received;
    std::vector<QByteArray> Sent;
};
