#pragma once

#include "core/Clock.h"
#include "gpib/GpibDriver.h"
#include "gpib/drivers/Vxi11Protocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A LAN/GPIB gateway for tests: the VXI-11 core channel on a TCP port of
// 127.0.0.1 in front of a GPIB driver (a simulated bus), on a thread of its
// own. It also answers the portmapper's question for the core channel's
// port on the same port, so the lookup can be tried without a portmapper.
// It can misbehave on request: vanish mid-transfer, fall silent, flood.
class Vxi11Emulator {
public:
    explicit Vxi11Emulator(GpibDriver& bus, QString interfaceName = QStringLiteral("gpib0"));
    ~Vxi11Emulator();

    // Listens on 127.0.0.1:`port` (0: any free port). False with *error set.
    bool Listen(int port, QString* error);
    int Port() const { return TcpPort; }

    // The gateway goes away: connections closed, no new client served.
    void Vanish();
    // The gateway goes away by itself on the `count`th call from now,
    // without answering it: in the middle of whatever the host is doing.
    void VanishAfter(int count) { Countdown = count; }
    // Without interface commands device_docmd is refused as not supported.
    void OfferInterfaceCommands(bool offer) { Commands = offer; }
    // Calls are taken but never answered; the connection stays open.
    void Stall(bool stall) { Silent = stall; }
    // Each call is answered by an endless stream of fragments.
    void Flood(bool flood) { Flooding = flood; }
    // Device calls (write, read, serial poll, clear, local) fail with
    // `code` from now on; 0 lets them work again.
    void FailWith(int32_t code) { Forced = code; }
    // The station behind runs on `clock`, which the host's waits do not
    // move when the host is another program: before each call the clock is
    // moved on by the real time since the last, as a real bus's instruments
    // live on while the host waits.
    void FollowRealTime(VirtualClock& clock) { Follow = &clock; }
    // The largest write the links offer to take in one call.
    void SetMaxReceive(uint32_t bytes) { MaxReceive = bytes; }

    // Every call taken, in order: the procedure's name and, for
    // create_link, the device ("create_link gpib0,5"), for device_docmd
    // the command in hex.
    QStringList Calls() const;
    // Every message written to a device, whole (ended by the END flag).
    std::vector<QByteArray> Messages() const;
    // How many links are open now.
    int OpenLinks() const;
    // The largest piece of data one device_write carried.
    int LargestWrite() const { return Largest; }

private:
    struct Link {
        bool Interface = false;
        int Pad = 0;
        int Sad = 0;
        int EndUd = -1; // writes ended with END
        int PartUd = -1; // writes without it
        QByteArray Pending;
    };
    struct Client {
        int Fd = -1;
        Vxi11::RecordReader Input;
    };

    void Serve();
    void CloseAll();
    // The reply to one call message; empty when it must go unanswered.
    QByteArray Answer(const QByteArray& message, bool* vanish);
    QByteArray Core(uint32_t procedure, Vxi11::XdrReader& in, bool* garbage);
    QByteArray CreateLink(Vxi11::XdrReader& in, bool* garbage);
    QByteArray Write(Vxi11::XdrReader& in, bool* garbage);
    QByteArray Read(Vxi11::XdrReader& in, bool* garbage);
    QByteArray Generic(uint32_t procedure, Vxi11::XdrReader& in, bool* garbage);
    QByteArray Docmd(Vxi11::XdrReader& in, bool* garbage);
    void Note(const QString& call);
    bool FloodClient(int fd);

    GpibDriver& Bus;
    QString InterfaceName;
    std::atomic<bool> Stop { false };
    std::atomic<int> Countdown { -1 };
    std::atomic<bool> Commands { true };
    std::atomic<bool> Silent { false };
    std::atomic<bool> Flooding { false };
    std::atomic<uint32_t> MaxReceive { 4096 };
    std::atomic<int> Largest { 0 };
    std::atomic<int32_t> Forced { 0 };
    VirtualClock* Follow = nullptr;
    SteadyClock RealTime;
    double LastCall = -1.0;
    std::thread Worker;
    int ListenFd = -1;
    int TcpPort = 0;
    std::vector<Client> Clients;

    // Bus state seen through the interface link's commands.
    std::vector<std::pair<int, int>> Listeners;
    std::map<int32_t, Link> Links;
    int32_t NextLink = 1;

    mutable std::mutex Record;
    QStringList Taken;
    std::vector<QByteArray> Written;
    std::atomic<int> LinkCount { 0 };
};
