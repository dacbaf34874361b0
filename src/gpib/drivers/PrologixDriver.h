#pragma once

#include "gpib/BusBackend.h"
#include "gpib/drivers/PrologixLink.h"

#include <QByteArray>
#include <QString>
#include <memory>

// What the driver keeps per device handle.
struct PrologixHandle : Gpib::DeviceSettings {
    // What the adapter read beyond the caller's buffer, handed out first.
    QByteArray Pending;
};

// A Prologix-style GPIB adapter (the Ethernet box on TCP port 1234 or the
// USB adapter's serial device) as a driver: its "++" commands make it the
// bus controller. Every exchange ends with "++ver", whose known answer marks
// where the adapter's reply ends, so a read needs no end character and a
// silent adapter is told from a slow device.
class PrologixDriver : public BusBackend<PrologixHandle> {
public:
    using OpenResult = BackendOpening<PrologixDriver>;

    static constexpr int DefaultPort = 1234;
    static constexpr int DefaultBaud = 115200;

    // `target` is what follows "prologix:": HOST[:PORT] or a device path.
    static OpenResult Open(const QString& target);
    // HOST[:PORT] as a network adapter is named: the host without an IPv6
    // address's brackets (a bare one keeps its colons) and the port's text.
    struct NetworkTarget {
        QString Host;
        bool HasPort = false;
        QString Port;
    };
    static NetworkTarget SplitNetworkTarget(const QString& target);
    // An adapter on a link already made; sets it up and asks for its version.
    static OpenResult OnLink(std::unique_ptr<PrologixLink> link);

    // Data bytes as the adapter must receive them: CR, LF, ESC and "+"
    // each preceded by ESC.
    static QByteArray Escape(const QByteArray& data);
    // The adapter's read time-out in ms for a time-out code (1-3000 ms).
    static int ReadTimeoutMs(int tmo);
    // The longest one exchange with a device of time-out code `tmo` may take,
    // however the adapter keeps talking: the time-out itself (the longest
    // code for "forever") and a margin for the adapter's own turnaround.
    static int ExchangeLimitMs(int tmo);
    // The most an adapter's reply may hold; a longer one is not a reply.
    static constexpr qsizetype MaxReplyBytes = qsizetype(16) << 20;

    ~PrologixDriver() override;

    // The adapter's own answer to "++ver", without its line end.
    QString Version() const;
    // Why the adapter is no longer usable; empty while it is.
    QString LinkError() const { return BusLost(); }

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
    using Handle = PrologixHandle;

    explicit PrologixDriver(std::unique_ptr<PrologixLink> link);
    bool Start(QString* error);
    bool ProbeListener(int pad, int sad, bool* listens) override;
    // The adapter gone: every call from now on fails at once.
    int Lost(const QString& why) { return LoseBus("Prologix adapter", why); }

    // Sends `commands` (each ending in LF) and "++ver", and collects what
    // the adapter answers before the version line. False when the link
    // failed, the adapter stopped answering for `quietLimitMs`, did not end
    // its reply within `limitMs` (at least the quiet limit) or sent more
    // than MaxReplyBytes: the adapter is then lost.
    bool Exchange(const QByteArray& commands, QByteArray* reply, int quietLimitMs, int limitMs);
    QByteArray Addressing(int pad, int sad);
    QByteArray ReadTimeout(int tmo);
    bool SerialPoll(int pad, int sad, int tmo, int* status, bool* answered);
    int Read(Handle& h, QByteArray& data, long maxBytes);

    std::unique_ptr<PrologixLink> Link;
    QByteArray Marker; // the "++ver" answer, line end included
    // What the adapter was last told, so unchanged settings are not resent.
    int AddressPad = -1;
    int AddressSad = -1;
    int TimeoutMs = -1;
    int EoiOn = -1;
};
