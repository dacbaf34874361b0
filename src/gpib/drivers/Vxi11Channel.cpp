/*
 * Sends remote procedure calls over one TCP connection and waits for each reply, with a single
 * deadline over sending and receiving. Call frames the message, sends it and feeds what arrives to
 * the record reader until that yields a whole message, which goes to the reply parser with the
 * call's id. CoreChannelPort uses a short-lived channel to ask a host's portmapper where the core
 * channel listens.
 */
#include "gpib/drivers/Vxi11Channel.h"

#include "gpib/drivers/TcpSocket.h"

#include <QElapsedTimer>
#include <cerrno>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace Vxi11 {

namespace {

// Never negative: poll() would take an overdue deadline as a wait without limit.
int Remaining(const QElapsedTimer& timer, int limitMs)
{
    return std::max<qint64>(0, limitMs - timer.elapsed());
}

} // namespace

// Takes over the descriptor. The random first id makes it unlikely that ids repeat those of an
// earlier connection.
RpcChannel::RpcChannel(int fd, QString where)
    : Fd(fd)
    , Place(std::move(where))
    , Xid(std::random_device {}())
{
}

RpcChannel::~RpcChannel()
{
    if (Fd >= 0)
        ::close(Fd);
}

std::unique_ptr<RpcChannel> RpcChannel::Connect(const QString& host, int port, int limitMs, QString* error)
{
    // Brackets keep an IPv6 host's colons apart from the port's: ::1 and 1024 give [::1]:1024.
    const QString where
        = (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host)
        + QLatin1Char(':') + QString::number(port);
    QString why;
    const int fd = ConnectTcp(host, port, limitMs, &why);
    if (fd < 0) {
        if (error)
            *error = where + QStringLiteral(": ") + why;
        return nullptr;
    }
    return std::unique_ptr<RpcChannel>(new RpcChannel(fd, where));
}

// After a failure the stream may still bring a late or partial reply, so the channel should not
// carry another call; the driver gives it up then.
bool RpcChannel::Call(uint32_t program, uint32_t version, uint32_t procedure, const QByteArray& args,
    QByteArray* results, int limitMs, QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = Place + QStringLiteral(": ") + text;
        return false;
    };
    if (Fd < 0)
        return fail(QStringLiteral("the connection is closed"));
    const uint32_t xid = ++Xid;
    const QByteArray out = Record(CallMessage(xid, program, version, procedure, args));
    QElapsedTimer timer;
    timer.start();
    QString why;
    if (!SendAll(Fd, out, timer, limitMs, QStringLiteral("the gateway takes no more data"), &why))
        return fail(why);
    for (;;) {
        QByteArray message;
        bool complete = false;
        // The reader is asked before the socket, because poll() says nothing about bytes already
        // taken from it.
        if (!Input.Next(&message, &complete, &why))
            return fail(why);
        if (complete)
            return ParseReply(message, xid, results, &why) || fail(why);
        const int wait = Remaining(timer, limitMs);
        if (wait == 0)
            return fail(QStringLiteral("the gateway did not answer within %1 ms").arg(limitMs));
        pollfd p { Fd, POLLIN, 0 };
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR)
            return fail(QStringLiteral("the connection failed: ") + SystemErrorText(errno));
        // A time-out or a signal goes back to the deadline check, which words the error.
        if (ready <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            Input.Feed(buffer, n);
            continue;
        }
        if (n == 0)
            return fail(QStringLiteral("the gateway closed the connection"));
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            continue;
        return fail(QStringLiteral("the connection was lost: ") + SystemErrorText(errno));
    }
}

int CoreChannelPort(const QString& host, int portmapper, int limitMs, QString* error)
{
    QElapsedTimer timer;
    timer.start();
    QString why;
    auto channel = RpcChannel::Connect(host, portmapper, limitMs, &why);
    if (!channel) {
        if (error)
            *error = QStringLiteral("no portmapper: ") + why;
        return 0;
    }
    XdrWriter args;
    // GETPORT takes program, version, protocol and a port field that the query does not use.
    args.U32(CoreProgram);
    args.U32(CoreVersion);
    args.U32(IpProtoTcp);
    args.U32(0);
    QByteArray results;
    // Connecting and asking share one limit: with 5000 ms and 1200 spent connecting, the call gets
    // 3800.
    if (!channel->Call(PortmapProgram, PortmapVersion, PortmapGetPort, args.Bytes(), &results,
            std::max(1, Remaining(timer, limitMs)), &why)) {
        if (error)
            *error = QStringLiteral("the portmapper did not answer: ") + why;
        return 0;
    }
    XdrReader in(results);
    uint32_t port = 0;
    // Port 0 is the portmapper's way of saying that the program is not registered.
    if (!in.U32(&port) || port == 0 || port > 65535) {
        if (error)
            *error = channel->Where() + QStringLiteral(": the portmapper knows no VXI-11 core channel");
        return 0;
    }
    return static_cast<int>(port);
}

} // namespace Vxi11
