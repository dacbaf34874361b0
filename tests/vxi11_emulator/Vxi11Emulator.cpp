/*
 * Answers VXI-11 core calls and the portmapper's getport over TCP on the loopback address,
 * carrying them out on a GpibDriver. Once Listen has opened the port, one worker thread polls the
 * listener and the clients, collects bytes into records and passes each complete message to
 * Answer. Answer applies the configured faults first and then lets Core dispatch to the procedure,
 * which finds its bus descriptors through the link id that create_link gave out. The call and
 * message logs are shared with other threads under the Record mutex, while links, listeners and
 * clients belong to the worker until it has been joined.
 */
#include "Vxi11Emulator.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Vxi11;

namespace {

// Longest single wait in poll, and so about the longest an idle worker takes to notice Stop.
constexpr int PollMs = 50;

// Rounds up to a code the driver knows: 500 ms is more than T300ms covers, so it gets T1s. Zero
// gives T300ms, and anything beyond the longest code is cut to T1000s.
int CodeForMs(uint32_t ms)
{
    // The shortest time-out code that waits at least as long.
    for (int code = Gpib::T300ms; code <= Gpib::T1000s; ++code) {
        if (Gpib::TimeoutSeconds(code) * 1000.0 >= ms)
            return code;
    }
    return Gpib::T1000s;
}

// Translates the driver's status into a VXI-11 error. The ERR bit decides first; without it the
// other bits are not looked at.
int32_t ErrorOf(const GpibStatus& s)
{
    if (!(s.ibsta & Gpib::ERR))
        return NoError;
    // The driver reports an I/O call that ran out of time as aborted, so EABO counts as a time-out
    // as well.
    if (s.ibsta & Gpib::TIMO || s.iberr == Gpib::EABO)
        return IoTimeout;
    if (s.iberr == Gpib::EARG)
        return ParameterError;
    return IoError;
}

// Sends everything or returns false. Non-blocking sends keep a client that does not read from
// holding the worker past a stop, and MSG_NOSIGNAL turns a closed connection into an error return
// where SIGPIPE would end the process.
bool WriteAll(int fd, const QByteArray& data, const std::atomic<bool>& stop)
{
    qsizetype done = 0;
    while (done < data.size() && !stop) {
        const ssize_t n = ::send(fd, data.constData() + done, static_cast<size_t>(data.size() - done),
            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The send buffer is full: wait a short while for room, then go round again so that
            // stop is tested.
            pollfd p { fd, POLLOUT, 0 };
            ::poll(&p, 1, PollMs);
            continue;
        }
        if (n <= 0)
            return false;
        done += n;
    }
    // The loop may also have ended because of stop, with only part of the data sent.
    return done == data.size();
}

// Result body for procedures that return nothing but an error code.
QByteArray ErrorOnly(int32_t code)
{
    XdrWriter out;
    out.I32(code);
    return out.Bytes();
}

} // namespace

Vxi11Emulator::Vxi11Emulator(GpibDriver& bus, QString interfaceName)
    : Bus(bus)
    , InterfaceName(std::move(interfaceName))
{
}

Vxi11Emulator::~Vxi11Emulator()
{
    // The worker runs on this object's members, so it has to be joined before they are destroyed.
    Vanish();
}

// Port 0 lets the system choose a free port. On failure the descriptor stays in ListenFd until
// CloseAll closes it.
bool Vxi11Emulator::Listen(int port, QString* error)
{
    ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(ListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (ListenFd < 0 || ::bind(ListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0
        || ::listen(ListenFd, 4) < 0) {
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(errno);
        return false;
    }
    // Reads back the port really bound, which matters when 0 was asked for; getport later hands
    // this number to clients.
    socklen_t length = sizeof address;
    ::getsockname(ListenFd, reinterpret_cast<sockaddr*>(&address), &length);
    TcpPort = ntohs(address.sin_port);
    // Started last, so that Serve finds the listener and the port already set.
    Worker = std::thread([this] { Serve(); });
    return true;
}

// The order matters: the worker must be told to stop and be joined before the descriptors it polls
// are closed. A second call finds nothing left to join or close.
void Vxi11Emulator::Vanish()
{
    Stop = true;
    if (Worker.joinable())
        Worker.join();
    CloseAll();
}

// Runs either on the worker, just before it returns, or in Vanish after the join, so two threads
// never change Clients at once.
void Vxi11Emulator::CloseAll()
{
    for (Client& c : Clients) {
        if (c.Fd >= 0)
            ::close(c.Fd);
    }
    Clients.clear();
    if (ListenFd >= 0)
        ::close(ListenFd);
    ListenFd = -1;
}

QStringList Vxi11Emulator::Calls() const
{
    // The worker may be appending at this moment, so the list is copied under the lock.
    std::lock_guard lock(Record);
    return Taken;
}

std::vector<QByteArray> Vxi11Emulator::Messages() const
{
    std::lock_guard lock(Record);
    return Written;
}

int Vxi11Emulator::OpenLinks() const
{
    // Kept in step with the size of Links, so that callers need not touch the map the worker
    // changes.
    return LinkCount;
}

void Vxi11Emulator::Note(const QString& call)
{
    std::lock_guard lock(Record);
    Taken << call;
}

bool Vxi11Emulator::FloodClient(int fd)
{
    // Fragments not marked last, one after another, for as long as the
    // client takes them.
    XdrWriter header;
    // In RPC record marking the top bit flags the last fragment and the rest is the length. 65536
    // leaves that bit clear, so the client keeps expecting more.
    header.U32(65536);
    const QByteArray fragment = header.Bytes() + QByteArray(65536, 'F');
    while (!Stop) {
        if (!WriteAll(fd, fragment, Stop))
            return false;
    }
    // Reached only when Stop is set; the caller closes the connection either way.
    return false;
}

void Vxi11Emulator::Serve()
{
    while (!Stop) {
        // Rebuilt every round: entry 0 is the listener and entry i is Clients[i - 1].
        std::vector<pollfd> fds;
        fds.push_back({ ListenFd, POLLIN, 0 });
        for (const Client& c : Clients)
            fds.push_back({ c.Fd, POLLIN, 0 });
        if (::poll(fds.data(), fds.size(), PollMs) <= 0)
            continue;
        // A new client goes to the end of Clients, which leaves the pairing with fds intact; it is
        // first polled in the next round.
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                Clients.push_back({ fd, RecordReader() });
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Client& c = Clients[i - 1];
            char buffer[65536];
            const ssize_t n = ::recv(c.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                ::close(c.Fd);
                // Only marked here. Erasing inside the loop would shift the clients that the
                // remaining fds entries refer to, so that waits until the loop is done.
                c.Fd = -1;
                continue;
            }
            if (n < 0)
                continue;
            c.Input.Feed(buffer, n);
            // One receive may bring part of a message or several at once, so records are taken
            // until none is complete.
            for (;;) {
                QByteArray message;
                bool complete = false;
                QString why;
                // False means the stream cannot be split into records any more, so the connection
                // is dropped.
                if (!c.Input.Next(&message, &complete, &why)) {
                    ::close(c.Fd);
                    c.Fd = -1;
                    break;
                }
                if (!complete)
                    break;
                bool vanish = false;
                const QByteArray reply = Answer(message, &vanish);
                if (vanish) {
                    // Gone without a word: every connection and the listener with it.
                    CloseAll();
                    // CloseAll has emptied Clients, so c no longer refers to anything and the
                    // worker has to leave at once.
                    return;
                }
                // The call has already been carried out and noted by Answer; only its reply is
                // replaced by the flood.
                if (Flooding) {
                    FloodClient(c.Fd);
                    ::close(c.Fd);
                    c.Fd = -1;
                    break;
                }
                // No reply to send, as when Silent is set: the connection stays open and the
                // client is left waiting.
                if (reply.isEmpty())
                    continue;
                if (!WriteAll(c.Fd, Vxi11::Record(reply), Stop)) {
                    ::close(c.Fd);
                    c.Fd = -1;
                    break;
                }
            }
        }
        Clients.erase(
            std::remove_if(Clients.begin(), Clients.end(), [](const Client& c) { return c.Fd < 0; }),
            Clients.end());
    }
}

QByteArray Vxi11Emulator::Answer(const QByteArray& message, bool* vanish)
{
    CallHeader call;
    if (!ParseCall(message, &call))
        return {};
    // Counts every call with a readable header, getport included. Set to 3, it lets two calls
    // through and vanishes on the third; 0 turns it off.
    if (Countdown > 0 && --Countdown == 0) {
        *vanish = true;
        return {};
    }
    if (Silent)
        return {};
    if (Follow) {
        const double now = RealTime.Now();
        // Moves the followed clock on by the real time since the previous call. A negative
        // LastCall means there was none, so the first call only sets the mark.
        if (LastCall >= 0.0 && now > LastCall)
            Follow->Advance(now - LastCall);
        LastCall = now;
    }
    XdrReader in(message, call.ArgumentsAt);
    // The portmapper is answered on the same port as the core channel, and only its getport
    // procedure is served.
    if (call.Program == PortmapProgram) {
        uint32_t program = 0;
        uint32_t version = 0;
        uint32_t protocol = 0;
        uint32_t port = 0;
        if (call.Procedure != PortmapGetPort)
            return ReplyMessage(call.Xid, AcceptProcedureUnavailable, {});
        if (!in.U32(&program) || !in.U32(&version) || !in.U32(&protocol) || !in.U32(&port))
            return ReplyMessage(call.Xid, AcceptGarbageArguments, {});
        Note(QStringLiteral("getport"));
        XdrWriter out;
        // Port 0 is the portmapper's answer for a program that is not registered.
        out.U32(program == CoreProgram && version == CoreVersion && protocol == IpProtoTcp ? TcpPort : 0);
        return ReplyMessage(call.Xid, AcceptSuccess, out.Bytes());
    }
    if (call.Program != CoreProgram)
        return ReplyMessage(call.Xid, AcceptProgramUnavailable, {});
    if (call.Version != CoreVersion)
        return ReplyMessage(call.Xid, AcceptProgramMismatch, {});
    bool garbage = false;
    // Covers the procedures numbered from DeviceWrite to DeviceLocal, so links can still be
    // created and destroyed while the error is forced.
    if (Forced != NoError && call.Procedure >= DeviceWrite && call.Procedure <= DeviceLocal) {
        // The gateway's own error: an error code and the rest of the
        // procedure's results empty.
        Note(QStringLiteral("failed %1").arg(call.Procedure));
        XdrWriter out;
        out.I32(Forced);
        // The body must have the shape the client decodes for that procedure: a size after a
        // write, a status byte after readstb, a reason and data after a read.
        if (call.Procedure == DeviceWrite || call.Procedure == DeviceReadStb)
            out.U32(0);
        if (call.Procedure == DeviceRead) {
            out.I32(0);
            out.Opaque({});
        }
        return ReplyMessage(call.Xid, AcceptSuccess, out.Bytes());
    }
    const QByteArray results = Core(call.Procedure, in, &garbage);
    // Tested before the empty check, because unreadable arguments also come back with empty
    // results.
    if (garbage)
        return ReplyMessage(call.Xid, AcceptGarbageArguments, {});
    // Every served procedure returns at least an error code, so empty means that Core does not
    // know the number.
    if (results.isEmpty())
        return ReplyMessage(call.Xid, AcceptProcedureUnavailable, {});
    return ReplyMessage(call.Xid, AcceptSuccess, results);
}

QByteArray Vxi11Emulator::Core(uint32_t procedure, XdrReader& in, bool* garbage)
{
    switch (procedure) {
    case Vxi11::CreateLink:
        return CreateLink(in, garbage);
    case DeviceWrite:
        return Write(in, garbage);
    case DeviceRead:
        return Read(in, garbage);
    case DeviceReadStb:
    case DeviceTrigger:
    case DeviceClear:
    case DeviceRemote:
    case DeviceLocal:
        return Generic(procedure, in, garbage);
    case DeviceDocmd:
        return Docmd(in, garbage);
    case DestroyLink: {
        int32_t lid = 0;
        if (!in.I32(&lid)) {
            *garbage = true;
            return {};
        }
        // Noted once the arguments are read but before the link is looked up, here as in the other
        // procedures, so calls refused for a bad link show up in Calls too.
        Note(QStringLiteral("destroy_link"));
        const auto it = Links.find(lid);
        if (it == Links.end())
            return ErrorOnly(InvalidLink);
        Links.erase(it);
        --LinkCount;
        return ErrorOnly(NoError);
    }
    default:
        return {};
    }
}

// The device name is the interface name alone, or followed by a primary and perhaps a secondary
// address. With an interface named gpib0, "gpib0" opens the interface itself, "gpib0,5" device 5,
// and "gpib0,5,2" device 5 with secondary address 2.
QByteArray Vxi11Emulator::CreateLink(XdrReader& in, bool* garbage)
{
    int32_t client = 0;
    bool lock = false;
    uint32_t lockTimeout = 0;
    QByteArray device;
    if (!in.I32(&client) || !in.Bool(&lock) || !in.U32(&lockTimeout) || !in.Opaque(&device, 256)) {
        *garbage = true;
        return {};
    }
    Note(QStringLiteral("create_link ") + QString::fromLatin1(device));
    XdrWriter out;
    // A refusal still writes all four result fields, because the client decodes them whatever the
    // error code.
    auto refuse = [&](int32_t code) {
        out.I32(code);
        out.I32(0);
        out.U32(0);
        out.U32(0);
        return out.Bytes();
    };
    const QList<QByteArray> parts = device.split(',');
    if (QString::fromLatin1(parts[0]) != InterfaceName || parts.size() > 3)
        return refuse(DeviceNotAccessible);
    Link link;
    if (parts.size() == 1) {
        link.Interface = true;
    } else {
        bool ok = false;
        link.Pad = parts[1].toInt(&ok);
        if (!ok || link.Pad < 0 || link.Pad > 30)
            return refuse(InvalidAddress);
        if (parts.size() == 3) {
            const int sad = parts[2].toInt(&ok);
            if (!ok || sad < 0 || sad > 30)
                return refuse(InvalidAddress);
            // The driver takes secondary addresses with 0x60 added, so 2 becomes 0x62.
            link.Sad = 0x60 + sad;
        }
        // Two descriptors for one device: the first asserts END with the last byte, the second
        // does not. Write picks between them by the client's end flag.
        link.EndUd = Bus.ibdev(0, link.Pad, link.Sad, Gpib::T1s, 1, 0);
        link.PartUd = Bus.ibdev(0, link.Pad, link.Sad, Gpib::T1s, 0, 0);
        if (link.EndUd < 0 || link.PartUd < 0)
            return refuse(OutOfResources);
    }
    // Ids only count up, so one from a destroyed link does not come to mean a later link.
    const int32_t lid = NextLink++;
    Links[lid] = link;
    ++LinkCount;
    out.I32(NoError);
    out.I32(lid);
    out.U32(0); // no abort channel
    out.U32(MaxReceive);
    return out.Bytes();
}

QByteArray Vxi11Emulator::Write(XdrReader& in, bool* garbage)
{
    int32_t lid = 0;
    uint32_t ioTimeout = 0;
    uint32_t lockTimeout = 0;
    int32_t flags = 0;
    QByteArray data;
    if (!in.I32(&lid) || !in.U32(&ioTimeout) || !in.U32(&lockTimeout) || !in.I32(&flags)
        || !in.Opaque(&data, MaxMessageBytes)) {
        *garbage = true;
        return {};
    }
    Note(QStringLiteral("device_write"));
    Largest = std::max<int>(Largest, int(data.size()));
    XdrWriter out;
    const auto it = Links.find(lid);
    // An interface link has no device descriptors, so there is nothing to write to.
    if (it == Links.end() || it->second.Interface) {
        out.I32(InvalidLink);
        out.U32(0);
        return out.Bytes();
    }
    Link& link = it->second;
    const bool end = (flags & FlagEnd) != 0;
    const int ud = end ? link.EndUd : link.PartUd;
    Bus.ibtmo(ud, CodeForMs(ioTimeout));
    Bus.ibwrt(ud, data);
    const GpibStatus s = Bus.Status();
    const int32_t code = ErrorOf(s);
    if (code == NoError) {
        // Pieces are joined until one carries the end flag: "*ID" without it and "N?" with it are
        // recorded as the single message "*IDN?". A failed piece adds nothing.
        link.Pending += data;
        if (end) {
            std::lock_guard lock(Record);
            Written.push_back(link.Pending);
            link.Pending.clear();
        }
    }
    out.I32(code);
    // After an error the client gets the driver's count, held at zero or above because a negative
    // number would turn into a huge unsigned one.
    out.U32(code == NoError ? uint32_t(data.size()) : uint32_t(std::max<long>(0, s.ibcnt)));
    return out.Bytes();
}

QByteArray Vxi11Emulator::Read(XdrReader& in, bool* garbage)
{
    int32_t lid = 0;
    uint32_t request = 0;
    uint32_t ioTimeout = 0;
    uint32_t lockTimeout = 0;
    int32_t flags = 0;
    uint32_t termChar = 0;
    if (!in.I32(&lid) || !in.U32(&request) || !in.U32(&ioTimeout) || !in.U32(&lockTimeout) || !in.I32(&flags)
        || !in.U32(&termChar)) {
        *garbage = true;
        return {};
    }
    Note(QStringLiteral("device_read"));
    XdrWriter out;
    const auto it = Links.find(lid);
    if (it == Links.end() || it->second.Interface) {
        out.I32(InvalidLink);
        out.I32(0);
        out.Opaque({});
        return out.Bytes();
    }
    const int ud = it->second.EndUd;
    Bus.ibtmo(ud, CodeForMs(ioTimeout));
    // Caps a single answer at 1,048,576 bytes, whatever the client asks for.
    request = std::min<uint32_t>(request, 1u << 20);
    const bool byChar = (flags & FlagTermCharSet) != 0;
    QByteArray data;
    int32_t reason = 0;
    int32_t code = NoError;
    // With an end character the answer is taken a byte at a time, so
    // nothing after it is lost.
    while (uint32_t(data.size()) < request) {
        QByteArray piece;
        Bus.ibrd(ud, piece, byChar ? 1 : long(request - data.size()));
        const GpibStatus s = Bus.Status();
        // Added before the error check, so bytes that arrived ahead of a time-out still reach the
        // client along with the error code.
        data += piece;
        code = ErrorOf(s);
        if (code != NoError)
            break;
        // Both sides are reduced to unsigned bytes; a plain char of 0x80 or more could otherwise
        // be negative and never match. This test comes before END, so a matching last byte reports
        // only ReasonChar.
        if (byChar && !piece.isEmpty() && uchar(piece.back()) == uchar(termChar)) {
            reason |= ReasonChar;
            break;
        }
        if (s.ibsta & Gpib::END) {
            reason |= ReasonEnd;
            break;
        }
        // Neither data nor an end: asking again could repeat for ever.
        if (piece.isEmpty())
            break;
    }
    // Can be set together with ReasonEnd, when the message exactly fills the request.
    if (code == NoError && uint32_t(data.size()) >= request)
        reason |= ReasonRequestCount;
    out.I32(code);
    out.I32(reason);
    out.Opaque(data);
    return out.Bytes();
}

QByteArray Vxi11Emulator::Generic(uint32_t procedure, XdrReader& in, bool* garbage)
{
    int32_t lid = 0;
    int32_t flags = 0;
    uint32_t lockTimeout = 0;
    uint32_t ioTimeout = 0;
    // Here the lock time-out comes before the I/O time-out, the reverse of the write, read and
    // docmd arguments.
    if (!in.I32(&lid) || !in.I32(&flags) || !in.U32(&lockTimeout) || !in.U32(&ioTimeout)) {
        *garbage = true;
        return {};
    }
    static const std::map<uint32_t, QString> names { { DeviceReadStb, QStringLiteral("device_readstb") },
        { DeviceTrigger, QStringLiteral("device_trigger") }, { DeviceClear, QStringLiteral("device_clear") },
        { DeviceRemote, QStringLiteral("device_remote") }, { DeviceLocal, QStringLiteral("device_local") } };
    // The table must name every procedure that Core sends here, since at() throws for a missing
    // one.
    Note(names.at(procedure));
    XdrWriter out;
    const auto it = Links.find(lid);
    if (it == Links.end()) {
        out.I32(InvalidLink);
        if (procedure == DeviceReadStb)
            out.U32(0);
        return out.Bytes();
    }
    const Link& link = it->second;
    if (link.Interface) {
        // A clear of the interface pulses IFC; the rest concern devices.
        if (procedure == DeviceClear) {
            Bus.SendIFC(0);
            // IFC unaddresses every device on the bus, so the remembered listeners go with it.
            Listeners.clear();
            return ErrorOnly(NoError);
        }
        out.I32(OperationNotSupported);
        if (procedure == DeviceReadStb)
            out.U32(0);
        return out.Bytes();
    }
    Bus.ibtmo(link.EndUd, CodeForMs(ioTimeout));
    switch (procedure) {
    case DeviceReadStb: {
        char status = 0;
        Bus.ibrsp(link.EndUd, &status);
        out.I32(ErrorOf(Bus.Status()));
        // Through uchar, so that a status byte of 0x80 or more is not sign-extended into the
        // 32-bit field.
        out.U32(uchar(status));
        return out.Bytes();
    }
    case DeviceClear:
        Bus.ibclr(link.EndUd);
        return ErrorOnly(ErrorOf(Bus.Status()));
    case DeviceLocal:
        Bus.ibloc(link.EndUd);
        return ErrorOnly(ErrorOf(Bus.Status()));
    // Trigger and remote are acknowledged without a bus call.
    default:
        return ErrorOnly(NoError);
    }
}

QByteArray Vxi11Emulator::Docmd(XdrReader& in, bool* garbage)
{
    int32_t lid = 0;
    int32_t flags = 0;
    uint32_t ioTimeout = 0;
    uint32_t lockTimeout = 0;
    int32_t command = 0;
    bool network = false;
    int32_t size = 0;
    QByteArray data;
    if (!in.I32(&lid) || !in.I32(&flags) || !in.U32(&ioTimeout) || !in.U32(&lockTimeout) || !in.I32(&command)
        || !in.Bool(&network) || !in.I32(&size) || !in.Opaque(&data, 4096)) {
        *garbage = true;
        return {};
    }
    Note(QStringLiteral("device_docmd %1").arg(command, 0, 16));
    XdrWriter out;
    auto answer = [&](int32_t code, const QByteArray& bytes) {
        out.I32(code);
        out.Opaque(bytes);
        return out.Bytes();
    };
    const auto it = Links.find(lid);
    if (it == Links.end())
        return answer(InvalidLink, {});
    // Bus commands are served only when Commands is set, and only on a link to the interface
    // itself.
    if (!Commands || !it->second.Interface)
        return answer(OperationNotSupported, {});
    switch (command) {
    case CmdSendCommand:
        // The command bytes are not passed to the driver; they only update the list of addressed
        // devices, which the NDAC query reads later.
        for (const char byte : data) {
            // Drops the eighth bit, which is not part of a GPIB command.
            const int c = uchar(byte) & 0x7F;
            // Unlisten empties the list, a listen address adds a device, and a secondary address
            // completes the device added last. That one is stored with its base still included.
            if (c == Unlisten)
                Listeners.clear();
            else if (c >= ListenBase && c < ListenBase + 31)
                Listeners.push_back({ c - ListenBase, 0 });
            else if (c >= SecondaryBase && c < SecondaryBase + 31 && !Listeners.empty())
                Listeners.back().second = c;
        }
        return answer(NoError, data);
    case CmdBusStatus: {
        if (data.size() != 2)
            return answer(ParameterError, {});
        // The number of the wanted bus line arrives as two bytes, high byte first.
        const int what = (uchar(data[0]) << 8) | uchar(data[1]);
        int16_t value = 0;
        if (what == BusNdac) {
            // A device addressed to listen holds NDAC.
            for (const auto& listener : Listeners) {
                std::vector<int16_t> found;
                // Packs the primary address into the low byte and the secondary into the high one:
                // 5 with 0x62 becomes 0x6205. The driver is asked whether a device is really
                // there, so addressing an empty address does not show NDAC.
                Bus.FindLstn(0, { int16_t(listener.first | (listener.second << 8)), Gpib::NOADDR }, found, 1);
                if (!found.empty())
                    value = 1;
            }
        }
        // The value goes back high byte first; any line other than NDAC reads as 0.
        return answer(NoError, QByteArray(1, char(value >> 8)) + char(value & 0xFF));
    }
    case CmdIfcControl:
        Bus.SendIFC(0);
        Listeners.clear();
        return answer(NoError, {});
    case CmdRenControl: {
        // Two bytes, high byte first; data of any other length counts as 0 and turns remote enable
        // off.
        const int on = data.size() == 2 ? ((uchar(data[0]) << 8) | uchar(data[1])) : 0;
        Bus.ibsre(0, on);
        return answer(NoError, data);
    }
    default:
        return answer(OperationNotSupported, {});
    }
}
