/*
 * Drives instruments on a GPIB bus behind a LAN gateway by turning bus calls into VXI-11
 * core-channel calls. Open finds the port, connects and creates a link to the bus interface
 * itself; links to devices are made on first use and cached by address in Links. A device call
 * finds its handle, gets the link through LinkFor and sends its request through Call, and
 * GatewayError turns the gateway's code into the bus status. A failed transport or a malformed
 * reply marks the gateway lost in Dead, and later requests then fail without using the network.
 * Bus control and listener probes prefer interface commands and fall back to other means where the
 * gateway has none.
 */
#include "gpib/drivers/Vxi11Driver.h"

#include "core/DurableWrite.h"
#include "gpib/drivers/Vxi11Channel.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace Vxi11;

namespace {

// The most ibrdf takes from a device that never ends its message.
constexpr qint64 MaxFileBytes = qint64(256) << 20;
// The most one write call carries, whatever larger size the gateway takes.
constexpr uint32_t MaxWritePiece = 1u << 20;
// The least a gateway must take in one write call.
constexpr uint32_t MinWritePiece = 1024;

// High byte first, matching the network order that Docmd announces: 1 becomes the bytes 00 01.
QByteArray Short(int16_t value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char((value >> 8) & 0xFF);
    bytes[1] = char(value & 0xFF);
    return bytes;
}

// Secondary addresses are held as their bus command byte, from 0x60 up, while the name carries
// them counted from 0: pad 5 with sad 0x62 on gpib0 gives "gpib0,5,2". Anything below 0x60 means
// no secondary address.
QString DeviceName(const QString& interface, int pad, int sad)
{
    QString name = interface + QLatin1Char(',') + QString::number(pad);
    if (sad >= 0x60)
        name += QLatin1Char(',') + QString::number(sad - 0x60);
    return name;
}

} // namespace

// Takes the text apart from its end: the interface after the slash, then the port, then the
// brackets. "[fe80::1]:1024/gpib1" gives host fe80::1, port 1024 and interface gpib1. The caller's
// target is written only once everything has passed.
bool Vxi11Driver::ParseTarget(const QString& text, Target* target, QString* error)
{
    QString t = text.trimmed();
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("vxi11")
                + (text.trimmed().isEmpty() ? QString() : QLatin1Char(':') + text.trimmed())
                + QStringLiteral(": ") + why;
        return false;
    };
    Target result;
    const int slash = t.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        result.Interface = t.mid(slash + 1);
        t = t.left(slash);
        static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,31}$"));
        // The pattern needs at least one letter, so a slash with nothing behind it is refused too.
        if (!name.match(result.Interface).hasMatch())
            return fail(QStringLiteral("the interface name must be a word such as gpib0"));
    }
    // HOST:PORT; an IPv6 address in brackets keeps its colons.
    const int colon = t.lastIndexOf(QLatin1Char(':'));
    // A bare IPv6 address such as fe80::1 has several colons and none after a bracket, so it is
    // taken whole as the host.
    if (colon > 0 && (t.count(QLatin1Char(':')) == 1 || t.at(colon - 1) == QLatin1Char(']'))) {
        bool ok = false;
        result.Port = t.mid(colon + 1).toInt(&ok);
        if (!ok || result.Port <= 0 || result.Port > 65535)
            return fail(QStringLiteral("the port is not a TCP port number"));
        t = t.left(colon);
    }
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        t = t.mid(1, t.size() - 2);
    if (t.isEmpty())
        return fail(QStringLiteral("give the gateway as vxi11:HOST, vxi11:HOST/gpib1 or vxi11:HOST:PORT"));
    result.Host = t;
    *target = result;
    return true;
}

// A code without a time-out becomes the longest one, because the network wait built on this value
// needs an end.
uint32_t Vxi11Driver::IoTimeoutMs(int tmo)
{
    double seconds = Gpib::TimeoutSeconds(tmo);
    if (seconds <= 0)
        seconds = Gpib::TimeoutSeconds(Gpib::T1000s);
    return static_cast<uint32_t>(std::lround(seconds * 1000.0));
}

Vxi11Driver::Vxi11Driver(Target target, std::unique_ptr<RpcChannel> channel)
    : Where(std::move(target))
    , Channel(std::move(channel))
{
}

// If giving back one link loses the gateway, DestroyLink skips the others at once instead of
// waiting on each.
Vxi11Driver::~Vxi11Driver()
{
    std::lock_guard lock(Mutex);
    // Links are the gateway's resources; a gateway still there gets them back.
    for (const auto& entry : Links)
        DestroyLink(entry.second.Id);
    if (InterfaceLinked)
        DestroyLink(Interface.Id);
}

Vxi11Driver::OpenResult Vxi11Driver::Open(const QString& text)
{
    Target target;
    QString error;
    if (!ParseTarget(text, &target, &error))
        return { nullptr, error };
    const QString gateway = QStringLiteral("LAN gateway ") + target.Host;
    // Port 0 means that none was given, so the portmapper is asked. A port in the target skips
    // that step and needs no reachable portmapper.
    if (target.Port == 0) {
        target.Port = CoreChannelPort(target.Host, int(PortmapPort), SetupLimitMs, &error);
        if (target.Port == 0)
            return { nullptr,
                gateway + QStringLiteral(": ") + error
                    + QStringLiteral(" (is the gateway on, and is its port 111 reachable?)") };
    }
    auto channel = RpcChannel::Connect(target.Host, target.Port, SetupLimitMs, &error);
    if (!channel)
        return { nullptr, gateway + QStringLiteral(": ") + error };
    // The constructor takes a channel that is already connected; from here on, an early return
    // closes it through the driver's destructor.
    std::unique_ptr<Vxi11Driver> driver(new Vxi11Driver(target, std::move(channel)));
    // The interface link proves the gateway speaks the core channel and
    // knows the interface.
    int32_t refused = NoError;
    if (!driver->CreateLink(target.Interface, &driver->Interface, &refused)) {
        // A refusal is the gateway's own answer and points at the interface name. With no refusal
        // the connection itself failed, and Dead holds the reason.
        if (refused != NoError)
            return { nullptr,
                gateway
                    + QStringLiteral(": the gateway refused the interface \"%1\" (%2); "
                                     "check the interface name")
                          .arg(target.Interface, ErrorText(refused)) };
        return { nullptr, gateway + QStringLiteral(": ") + driver->Dead };
    }
    // Set only now, so that the destructor never gives back an interface link that was not made.
    driver->InterfaceLinked = true;
    return { std::move(driver), QString() };
}

QString Vxi11Driver::Name() const
{
    return QStringLiteral("VXI-11 core channel %1, interface %2").arg(Channel->Where(), Where.Interface);
}

QString Vxi11Driver::CaptionNote() const
{
    return QStringLiteral("LAN gateway ") + Where.Host;
}

// Sets the bus status for a gateway code and returns it; `count` is what had moved before the code
// came. Of the failures only the gateway's I/O time-out is given TIMO, which is how ibwait tells
// an unanswered poll from a real failure.
int Vxi11Driver::GatewayError(int32_t code, bool writing, long count)
{
    switch (code) {
    case NoError:
        return Ok(0, count);
    case IoTimeout:
        return Fail(Gpib::EABO, Gpib::TIMO, count);
    case Abort:
        return Fail(Gpib::EABO, 0, count);
    case IoError:
        // A write the bus did not take had nobody to take it.
        return Fail(writing ? Gpib::ENOL : Gpib::EBUS, 0, count);
    case DeviceNotAccessible:
        return Fail(Gpib::ENOL, 0, count);
    case SyntaxError:
    case ParameterError:
    case InvalidAddress:
        return Fail(Gpib::EARG, 0, count);
    case OperationNotSupported:
    case ChannelNotEstablished:
    case ChannelAlreadyEstablished:
        return Fail(Gpib::ECAP, 0, count);
    default:
        // Locks, resources, links: nothing the device layer has a word for.
        qWarning("LAN gateway %s: %s", qUtf8Printable(Where.Host), qUtf8Printable(ErrorText(code)));
        return Fail(Gpib::EDVR, 0, count);
    }
}

// Takes no lock itself; callers such as ibwrt already hold Mutex. A failed exchange is not tried
// again: a late reply could still arrive on the stream, so the gateway is given up instead. False
// always leaves the bus status set, so callers can return Last.
bool Vxi11Driver::Call(uint32_t procedure, const QByteArray& args, QByteArray* results, int limitMs)
{
    if (!Dead.isEmpty()) {
        Fail(Gpib::ENEB);
        return false;
    }
    QString why;
    if (!Channel->Call(CoreProgram, CoreVersion, procedure, args, results, limitMs, &why)) {
        Lost(why);
        return false;
    }
    return true;
}

// For procedures whose reply is just an error code. True means only that the gateway answered;
// whether it did the work is in *code.
bool Vxi11Driver::Simple(uint32_t procedure, const QByteArray& args, int32_t* code, int limitMs)
{
    QByteArray results;
    if (!Call(procedure, args, &results, limitMs))
        return false;
    XdrReader in(results);
    if (!in.I32(code)) {
        Lost(Channel->Where() + QStringLiteral(": the gateway's reply is cut short"));
        return false;
    }
    return true;
}

// Serves the procedures that share one argument list: link, flags, lock time-out and I/O time-out.
// Pass `stb` only for a procedure whose reply carries a status byte after the code, since the
// reply is then read for both.
int Vxi11Driver::GenericCall(uint32_t procedure, int32_t link, uint32_t ioMs, uint32_t* stb)
{
    XdrWriter args;
    args.I32(link);
    args.I32(0); // flags
    args.U32(0); // lock time-out
    args.U32(ioMs);
    QByteArray results;
    // The margin lets the gateway report its own time-out first. That is an ordinary bus error,
    // whereas running out of time here loses the whole gateway.
    if (!Call(procedure, args.Bytes(), &results, int(ioMs) + AnswerMarginMs))
        return Last.Get().ibsta;
    XdrReader in(results);
    int32_t code = NoError;
    if (!in.I32(&code) || (stb && !in.U32(stb)))
        return Lost(Channel->Where()
            + (stb ? QStringLiteral(": the gateway's reply to device_readstb is cut short")
                   : QStringLiteral(": the gateway's reply is cut short")));
    return GatewayError(code, false);
}

// Fails in two ways that callers must tell apart: *refused holds a code when the gateway said no,
// and stays NoError when the gateway was lost. On a refusal *link may have been written but names
// no usable link.
bool Vxi11Driver::CreateLink(const QString& device, LinkInfo* link, int32_t* refused)
{
    *refused = NoError;
    XdrWriter args;
    args.I32(0x56534350); // client id: any value, ours spells VSCP
    args.Bool(false); // no lock
    args.U32(0); // lock time-out
    args.Opaque(device.toLatin1());
    QByteArray results;
    if (!Call(Vxi11::CreateLink, args.Bytes(), &results, SetupLimitMs))
        return false;
    XdrReader in(results);
    int32_t code = 0;
    uint32_t abortPort = 0;
    // The abort port is read only to reach the receive size behind it, which ibwrt uses to cut its
    // data into pieces.
    if (!in.I32(&code) || !in.I32(&link->Id) || !in.U32(&abortPort) || !in.U32(&link->MaxReceive)) {
        Lost(Channel->Where() + QStringLiteral(": the gateway's reply to create_link is cut short"));
        return false;
    }
    if (code != NoError) {
        *refused = code;
        GatewayError(code, false);
        return false;
    }
    return true;
}

// The gateway's code is dropped, since nothing is left to do about a link it will not give up. A
// failed exchange still marks the gateway lost.
void Vxi11Driver::DestroyLink(int32_t id)
{
    if (!Dead.isEmpty())
        return;
    XdrWriter args;
    args.I32(id);
    int32_t code = 0;
    Simple(Vxi11::DestroyLink, args.Bytes(), &code, SetupLimitMs);
}

// The loss check comes before the cache, because a cached id is worth nothing without its
// connection.
bool Vxi11Driver::LinkFor(const Address& address, LinkInfo* link, int32_t* refused)
{
    *refused = NoError;
    if (!Dead.isEmpty()) {
        Fail(Gpib::ENEB);
        return false;
    }
    const auto it = Links.find(address);
    if (it != Links.end()) {
        *link = it->second;
        return true;
    }
    if (!CreateLink(DeviceName(Where.Interface, address.first, address.second), link, refused))
        return false;
    // Only a link that was granted is remembered, so a refused address is asked for again next
    // time.
    Links[address] = *link;
    return true;
}

// Gives an address's link back unless a handle still uses it. A handle that moves away must have
// its new address stored first, or it would keep the old link itself.
void Vxi11Driver::Release(const Address& address)
{
    for (const auto& entry : Handles) {
        if (entry.second.Pad == address.first && entry.second.Sad == address.second)
            return;
    }
    const auto it = Links.find(address);
    if (it == Links.end())
        return;
    const int32_t id = it->second.Id;
    // Removed from the map before the call, so that an id already given back can't be found there
    // even if the call fails.
    Links.erase(it);
    DestroyLink(id);
}

// Runs one command on the interface link rather than on a device. True means the gateway answered;
// *code says whether it carried the command out.
bool Vxi11Driver::Docmd(
    int32_t command, const QByteArray& dataIn, int32_t dataSize, QByteArray* dataOut, int32_t* code)
{
    XdrWriter args;
    args.I32(Interface.Id);
    args.I32(0); // flags
    args.U32(IoTimeoutMs(Gpib::T1s));
    args.U32(0); // lock time-out
    args.I32(command);
    args.Bool(true); // network order
    args.I32(dataSize);
    args.Opaque(dataIn);
    QByteArray results;
    if (!Call(DeviceDocmd, args.Bytes(), &results, int(IoTimeoutMs(Gpib::T1s)) + AnswerMarginMs))
        return false;
    XdrReader in(results);
    if (!in.I32(code) || !in.Opaque(dataOut, 64)) {
        Lost(Channel->Where() + QStringLiteral(": the gateway's reply to device_docmd is cut short"));
        return false;
    }
    // Commands is below 0 until the first answer, then 1 if the gateway knows interface commands
    // and 0 if not. Later calls use it to skip commands that cannot work.
    if (Commands < 0)
        Commands = *code == OperationNotSupported ? 0 : 1;
    return true;
}

// False means the question could not be settled, with the bus status saying why; *listens counts
// only when true is returned.
bool Vxi11Driver::Listens(const Address& address, bool* listens)
{
    *listens = false;
    int32_t code = NoError;
    QByteArray out;
    if (Commands != 0) {
        // Unlisten, then address the one device to listen: it holds NDAC
        // (not data accepted) once it is there.
        QByteArray bytes;
        // For pad 5 with sad 0x62 the bytes are Unlisten, ListenBase + 5 and 0x62.
        bytes += Unlisten;
        bytes += char(ListenBase + address.first);
        if (address.second >= 0x60)
            bytes += char(address.second);
        if (!Docmd(CmdSendCommand, bytes, int32_t(bytes.size()), &out, &code))
            return false;
        if (code == NoError) {
            if (!Docmd(CmdBusStatus, Short(BusNdac), 2, &out, &code))
                return false;
            // The bus line has been read, so the device is released from listening. This reply
            // gets its own buffer and code, because `out` and `code` still hold the answer that is
            // judged below.
            int32_t unlisten = NoError;
            QByteArray ignored;
            if (!Docmd(CmdSendCommand, QByteArray(1, Unlisten), 1, &ignored, &unlisten))
                return false;
        }
        if (code == NoError) {
            *listens = std::any_of(out.cbegin(), out.cend(), [](char c) { return c != 0; });
            return true;
        }
        if (code != OperationNotSupported) {
            GatewayError(code, false);
            return false;
        }
        // Remembered so that the next probe goes straight to the serial poll.
        Commands = 0;
    }
    // No interface commands: a device that answers a serial poll at once listens.
    const bool kept = Links.count(address) != 0;
    LinkInfo link;
    int32_t refused = NoError;
    if (!LinkFor(address, &link, &refused)) {
        // The gateway knows nobody at that address.
        return Dead.isEmpty() && refused != NoError;
    }
    uint32_t status = 0;
    const int polled = GenericCall(DeviceReadStb, link.Id, ListenerPollMs, &status);
    // A lost gateway says nothing about the device, so it must not pass for an empty address.
    if (!Dead.isEmpty())
        return false;
    *listens = !(polled & Gpib::ERR);
    // A link made just for this probe is given back, while one that was there before stays cached.
    if (!kept)
        Release(address);
    return Dead.isEmpty();
}

void Vxi11Driver::SendIFC(int board)
{
    std::lock_guard lock(Mutex);
    if (board != 0) {
        Fail(Gpib::ENEB);
        return;
    }
    if (!Dead.isEmpty()) {
        Fail(Gpib::ENEB);
        return;
    }
    int32_t code = NoError;
    QByteArray out;
    if (Commands != 0) {
        if (!Docmd(CmdIfcControl, QByteArray(), 0, &out, &code))
            return;
        // Only a gateway without the command falls through to the device clear. Any other answer,
        // good or bad, is the result.
        if (code != OperationNotSupported) {
            GatewayError(code, false);
            return;
        }
    }
    // Without interface commands, a clear of the interface link pulses IFC.
    GenericCall(DeviceClear, Interface.Id, IoTimeoutMs(Gpib::T1s));
}

int Vxi11Driver::ibsre(int board, int v)
{
    std::lock_guard lock(Mutex);
    if (board != 0 || !Dead.isEmpty())
        return Fail(Gpib::ENEB);
    if (Commands == 0)
        return Ok(); // the gateway asserts REN itself as controller
    int32_t code = NoError;
    QByteArray out;
    if (!Docmd(CmdRenControl, Short(v ? 1 : 0), 2, &out, &code))
        return Last.Get().ibsta;
    // Treated like the known lack of commands above: the gateway looks after REN, so nothing has
    // failed.
    if (code == OperationNotSupported)
        return Ok();
    return GatewayError(code, false);
}

// Any secondary value below 0x60 is made 0, so that one device has a single key in Links.
bool Vxi11Driver::ProbeListener(int pad, int sad, bool* listens)
{
    return Listens({ pad, sad >= 0x60 ? sad : 0 }, listens);
}

int Vxi11Driver::ibpad(int ud, int pad)
{
    std::lock_guard lock(Mutex);
    Gpib::DeviceSettings* found = Find(ud);
    if (!found)
        return Fail(Gpib::EDVR);
    if (pad < 0 || pad > Gpib::MaxAddress)
        return Fail(Gpib::EARG);
    const Address before { found->Pad, found->Sad };
    // Stored before Release, which looks for handles still at the old address. With two handles at
    // 5, moving one to 7 keeps the link of 5; the link for 7 is made at its first use.
    found->Pad = pad;
    // The link of the old address goes back to the gateway once nobody uses it.
    if (before.first != pad)
        Release(before);
    return Ok();
}

// Gives the caller a copy of the handle's settings along with its link. On false the bus status is
// already set, be it for a bad handle, a refused link or a lost gateway.
bool Vxi11Driver::HandleLink(int ud, Gpib::DeviceSettings* h, LinkInfo* link)
{
    const Gpib::DeviceSettings* found = Find(ud);
    if (!found) {
        Fail(Gpib::EDVR);
        return false;
    }
    *h = *found;
    int32_t refused = NoError;
    return LinkFor({ h->Pad, h->Sad }, link, &refused);
}

// Runs a procedure that needs only a link and the handle's own time-out. The caller must hold
// Mutex.
int Vxi11Driver::OnHandle(int ud, uint32_t procedure, uint32_t* stb)
{
    Gpib::DeviceSettings h;
    LinkInfo link;
    if (!HandleLink(ud, &h, &link))
        return Last.Get().ibsta;
    return GenericCall(procedure, link.Id, IoTimeoutMs(h.Tmo), stb);
}

int Vxi11Driver::ibclr(int ud)
{
    std::lock_guard lock(Mutex);
    return OnHandle(ud, DeviceClear);
}

int Vxi11Driver::ibloc(int ud)
{
    std::lock_guard lock(Mutex);
    return OnHandle(ud, DeviceLocal);
}

int Vxi11Driver::ibrsp(int ud, char* spr)
{
    std::lock_guard lock(Mutex);
    if (!Find(ud))
        return Fail(Gpib::EDVR);
    if (!spr)
        return Fail(Gpib::EARG);
    uint32_t status = 0;
    const int polled = OnHandle(ud, DeviceReadStb, &status);
    // On failure *spr is left as it was.
    if (polled & Gpib::ERR)
        return polled;
    *spr = static_cast<char>(status & 0xFF);
    return Ok(0, 1);
}

int Vxi11Driver::ibwrt(int ud, const QByteArray& data)
{
    std::lock_guard lock(Mutex);
    Gpib::DeviceSettings h;
    LinkInfo link;
    if (!HandleLink(ud, &h, &link))
        return Last.Get().ibsta;
    // A gateway that names 0 or a tiny size still gets 1024 bytes per call, and one that names a
    // huge size gets no more than 1 MiB.
    const qsizetype piece = std::clamp(link.MaxReceive, MinWritePiece, MaxWritePiece);
    const int limit = int(IoTimeoutMs(h.Tmo)) + AnswerMarginMs;
    qsizetype sent = 0;
    // The body runs once even for empty data, so an empty write still reaches the gateway. With
    // pieces of 1024, 2500 bytes go out as 1024, 1024 and 452.
    do {
        const QByteArray part = data.mid(sent, piece);
        const bool last = sent + part.size() >= data.size();
        XdrWriter args;
        args.I32(link.Id);
        args.U32(IoTimeoutMs(h.Tmo));
        args.U32(0);
        // END goes only with the piece that reaches the end of the data, or the device would see
        // its message end early. If the gateway takes 400 of a last 452 bytes, the next round
        // offers the other 52, again with END.
        args.I32(last && h.Eot ? FlagEnd : 0);
        args.Opaque(part);
        QByteArray results;
        if (!Call(DeviceWrite, args.Bytes(), &results, limit)) {
            // The failed call knows nothing of the earlier pieces, so their total is put into the
            // count here.
            Last.SetCount(sent);
            return Last.Get().ibsta;
        }
        XdrReader in(results);
        int32_t code = NoError;
        uint32_t taken = 0;
        // A count above what was offered would push `sent` past the data, so it is taken as a
        // broken reply.
        if (!in.I32(&code) || !in.U32(&taken) || taken > uint32_t(part.size()))
            return Lost(
                Channel->Where() + QStringLiteral(": the gateway's reply to device_write makes no sense"));
        sent += taken;
        if (code != NoError)
            return GatewayError(code, true, sent);
        // A gateway that takes nothing without saying why would be asked forever.
        if (taken == 0 && !part.isEmpty())
            return Fail(Gpib::EABO, Gpib::TIMO, sent);
    } while (sent < data.size());
    return Ok(0, sent);
}

// One read request to the gateway. *ended tells whether the message is complete, as opposed to the
// request merely being filled, so callers repeat the call until it is set. The caller must hold
// Mutex.
int Vxi11Driver::Read(const Gpib::DeviceSettings& h, QByteArray& data, long maxBytes, bool* ended)
{
    *ended = false;
    LinkInfo link;
    int32_t refused = NoError;
    if (!LinkFor({ h.Pad, h.Sad }, &link, &refused))
        return Last.Get().ibsta;
    const uint32_t request = uint32_t(std::min<long>(maxBytes, long(MaxReadPiece)));
    // The read bit decides whether an end character counts at all; the low byte of Eos is that
    // character.
    const bool eos = (h.Eos & Gpib::EosReadBit) != 0;
    XdrWriter args;
    args.I32(link.Id);
    args.U32(request);
    args.U32(IoTimeoutMs(h.Tmo));
    args.U32(0);
    args.I32(eos ? FlagTermCharSet : 0);
    args.U32(eos ? uint32_t(h.Eos & 0xFF) : 0);
    QByteArray results;
    if (!Call(DeviceRead, args.Bytes(), &results, int(IoTimeoutMs(h.Tmo)) + AnswerMarginMs))
        return Last.Get().ibsta;
    XdrReader in(results);
    int32_t code = NoError;
    int32_t reason = 0;
    // More bytes than were asked for are refused, which keeps ibrd within its caller's limit.
    if (!in.I32(&code) || !in.I32(&reason) || !in.Opaque(&data, request))
        return Lost(Channel->Where() + QStringLiteral(": the gateway's reply to device_read makes no sense"));
    // An error can come with bytes that arrived before it, so the count reports them.
    if (code != NoError)
        return GatewayError(code, false, data.size());
    *ended = (reason & (ReasonEnd | ReasonChar)) != 0;
    // Each call either ends the message or brings something: a gateway
    // that does neither would be asked forever.
    if (!*ended && data.isEmpty())
        return Lost(Channel->Where() + QStringLiteral(": the gateway ended a read with nothing and no end"));
    return Ok(*ended ? Gpib::END : 0, data.size());
}

int Vxi11Driver::ibrd(int ud, QByteArray& data, long maxBytes)
{
    std::lock_guard lock(Mutex);
    data.clear();
    const Gpib::DeviceSettings* found = Find(ud);
    if (!found)
        return Fail(Gpib::EDVR);
    // A request for nothing succeeds without asking the gateway.
    if (maxBytes <= 0)
        return Ok();
    const Gpib::DeviceSettings h = *found;
    // A large buffer is filled by several calls, until the message ends.
    QByteArray piece;
    bool ended = false;
    for (;;) {
        // Each round asks only for what still fits: with 10000 wanted and 4000 in, the next
        // request is for 6000 at most.
        const int status = Read(h, piece, maxBytes - long(data.size()), &ended);
        data += piece;
        if (status & Gpib::ERR) {
            Last.SetCount(data.size());
            return status;
        }
        // A buffer that fills before the message ends returns without END, which tells the caller
        // that more is to come.
        if (ended || data.size() >= maxBytes)
            return Ok(ended ? Gpib::END : 0, data.size());
    }
}

int Vxi11Driver::ibwait(int ud, int mask)
{
    // Each poll goes through ibrsp, which takes Mutex itself. Bit 0x40 of the status byte is the
    // service request: 0x50 counts as a request, 0x10 does not.
    return WaitForService(ud, mask, [this, ud](const Gpib::DeviceSettings&, bool* requesting) {
        char status = 0;
        const int polled = ibrsp(ud, &status);
        // A poll nobody answered in time is no request; any other failure ends the wait.
        if ((polled & Gpib::ERR) && !(polled & Gpib::TIMO))
            return false;
        *requesting = !(polled & Gpib::ERR) && (status & 0x40);
        return true;
    });
}

void Vxi11Driver::DevClear(int board, int16_t address)
{
    std::lock_guard lock(Mutex);
    if (board != 0) {
        Fail(Gpib::ENEB);
        return;
    }
    // The low byte is the primary address and the high byte the secondary: 0x6205 means pad 5 with
    // sad 0x62.
    const int pad = address & 0xFF;
    const int sad = (address >> 8) & 0xFF;
    if (address < 0 || pad > Gpib::MaxAddress) {
        Fail(Gpib::EARG);
        return;
    }
    const Address where { pad, sad >= 0x60 ? sad : 0 };
    LinkInfo link;
    int32_t refused = NoError;
    if (!LinkFor(where, &link, &refused))
        return;
    GenericCall(DeviceClear, link.Id, IoTimeoutMs(Gpib::T3s));
    // Release may send a call of its own, so the clear's status is saved and put back afterwards.
    // If the gateway was lost meanwhile, that loss stands instead.
    const GpibStatus status = Last.Get();
    Release(where);
    if (Dead.isEmpty())
        Last.Set(status);
}

int Vxi11Driver::ibrdf(int ud, const QString& path)
{
    std::lock_guard lock(Mutex);
    const Gpib::DeviceSettings* found = Find(ud);
    if (!found)
        return Fail(Gpib::EDVR);
    const Gpib::DeviceSettings h = *found;
    // The file is replaced whole once the message is in (a time-out keeps
    // what arrived); a file error keeps the old one and, as the libraries
    // do, leaves the system's error number in ibcnt.
    DurableFile file(path);
    if (!file.Open().isEmpty())
        return Fail(Gpib::EFSO, 0, file.ErrorNumber());
    qint64 total = 0;
    int status = 0;
    for (;;) {
        // A fresh buffer each round, so a read that fails early leaves nothing to be written.
        QByteArray piece;
        bool ended = false;
        status = Read(h, piece, long(MaxReadPiece), &ended);
        if (!piece.isEmpty() && !file.Write(piece).isEmpty())
            return Fail(Gpib::EFSO, 0, file.ErrorNumber());
        total += piece.size();
        // The cap is checked after a piece is written, so the file can pass 256 MiB by less than
        // one piece.
        if ((status & Gpib::ERR) || ended || total >= MaxFileBytes)
            break;
    }
    // Reached after a failed read as well; the read's error is still returned in `status`.
    if (!file.Commit().isEmpty())
        return Fail(Gpib::EFSO, 0, file.ErrorNumber());
    // The last read left only its own piece in the count, so the whole file's size replaces it.
    Last.SetCount(long(total));
    return status;
}
