#pragma once

#include "gpib/BusBackend.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <utility>

namespace Vxi11 {
class RpcChannel;
}

// A LAN/GPIB gateway as a driver: the VXI-11 core channel over ONC RPC on
// TCP. Each device address gets a link ("gpib0,N" or "gpib0,N,M"); interface
// clear and the listener search go through the interface link ("gpib0") and
// its interface commands, or, where the gateway has none, by polling each
// address with a short time-out. Every call is bounded in time: a gateway
// that stops answering, closes the connection or talks nonsense is lost, and
// from then on every call fails at once.
class Vxi11Driver : public BusBackend<Gpib::DeviceSettings> {
public:
    using OpenResult = BackendOpening<Vxi11Driver>;

    // What follows "vxi11:": HOST, HOST:PORT (the core channel's port, no
    // portmapper asked) and either with "/INTERFACE".
    struct Target {
        QString Host;
        int Port = 0; // 0: ask the gateway's portmapper
        QString Interface = QStringLiteral("gpib0");
    };
    static bool ParseTarget(const QString& text, Target* target, QString* error);

    static OpenResult Open(const QString& target);

    // How long the gateway may take beyond a call's own I/O time-out before
    // it counts as gone.
    static constexpr int AnswerMarginMs = 2000;
    // Connecting, the portmapper and calls that move no data.
    static constexpr int SetupLimitMs = 3000;
    // A listener answers a serial poll at once; nobody answers within this.
    static constexpr int ListenerPollMs = 100;
    // The io_timeout of a time-out code: the code's time, the longest code
    // for "no time-out".
    static uint32_t IoTimeoutMs(int tmo);
    // The most one read call asks for, and the most a read reply may hold.
    static constexpr uint32_t MaxReadPiece = 1u << 20;

    ~Vxi11Driver() override;

    // Why the gateway is no longer usable; empty while it is.
    QString LinkError() const { return BusLost(); }
    // The port of the core channel the driver talks to.
    int Port() const { return Where.Port; }

    QString Name() const override;
    bool IsSimulated() const override { return false; }
    QString CaptionNote() const override;
    void SendIFC(int board) override;
    int ibsre(int board, int v) override;
    int ibpad(int ud, int pad) override;
    int ibclr(int ud) override;
    int ibrsp(int ud, char* spr) override;
    int ibwrt(int ud, const QByteArray& data) override;
    int ibrd(int ud, QByteArray& data, long maxBytes) override;
    int ibwait(int ud, int mask) override;
    int ibloc(int ud) override;
    void DevClear(int board, int16_t address) override;
    int ibrdf(int ud, const QString& path) override;

private:
    using Address = std::pair<int, int>; // primary, secondary (0 or 0x60-0x7E)
    struct LinkInfo {
        int32_t Id = 0;
        uint32_t MaxReceive = 0;
    };

    Vxi11Driver(Target target, std::unique_ptr<Vxi11::RpcChannel> channel);

    // The gateway gone: every call from now on fails at once.
    int Lost(const QString& why) { return LoseBus("LAN gateway", why); }
    bool ProbeListener(int pad, int sad, bool* listens) override;
    // A core channel error code as the device layer's status.
    int GatewayError(int32_t code, bool writing, long count = 0);

    // One call; false when the gateway is lost (status set).
    bool Call(uint32_t procedure, const QByteArray& args, QByteArray* results, int limitMs);
    // A call whose results are a Device_Error; *code receives it.
    bool Simple(uint32_t procedure, const QByteArray& args, int32_t* code, int limitMs);
    // A call with the generic parameters: `link`, no flags, no lock wait and
    // `ioMs` for the bus, the gateway given AnswerMarginMs more to answer.
    // Its Device_Error is mapped to the status, which it returns; `stb`,
    // where given, receives the status byte that follows (device_readstb).
    int GenericCall(uint32_t procedure, int32_t link, uint32_t ioMs, uint32_t* stb = nullptr);
    // The link of an address, made on first use. False with the status set.
    bool LinkFor(const Address& address, LinkInfo* link, int32_t* refused);
    bool CreateLink(const QString& device, LinkInfo* link, int32_t* refused);
    void DestroyLink(int32_t id);
    // Drops the link of `address` when no handle is on that address any more.
    void Release(const Address& address);
    bool Docmd(
        int32_t command, const QByteArray& dataIn, int32_t dataSize, QByteArray* dataOut, int32_t* code);
    // Whether something listens at `address`: true/false, or the gateway lost.
    bool Listens(const Address& address, bool* listens);
    // The settings of handle `ud` and the link of its address. False with
    // the status set, EDVR for a handle never opened.
    bool HandleLink(int ud, Gpib::DeviceSettings* h, LinkInfo* link);
    // A generic call on the link of handle `ud`, with its time-out.
    int OnHandle(int ud, uint32_t procedure, uint32_t* stb = nullptr);
    int Read(const Gpib::DeviceSettings& h, QByteArray& data, long maxBytes, bool* ended);

    Target Where;
    std::unique_ptr<Vxi11::RpcChannel> Channel;
    LinkInfo Interface;
    bool InterfaceLinked = false;
    // -1 not yet known, 0 the gateway refuses interface commands, 1 it takes them.
    int Commands = -1;
    std::map<Address, LinkInfo> Links;
};
