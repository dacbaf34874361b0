#include "gpib/drivers/Vxi11Channel.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace Vxi11 {

namespace {

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

int Remaining(const QElapsedTimer& timer, int limitMs)
{
    return std::max<qint64>(0, limitMs - timer.elapsed());
}

} // namespace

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
    const QString where
        = (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host)
        + QLatin1Char(':') + QString::number(port);
    auto fail = [&](const QString& text) {
        if (error)
            *error = where + QStringLiteral(": ") + text;
        return nullptr;
    };
    if (port <= 0 || port > 65535)
        return fail(QStringLiteral("not a TCP port"));
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup
        = ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (lookup != 0 || !found)
        return fail(QStringLiteral("unknown host (") + QString::fromLocal8Bit(gai_strerror(lookup))
            + QLatin1Char(')'));
    QString last = QStringLiteral("no address to connect to");
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            last = SystemError(errno);
            continue;
        }
        int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (result < 0 && errno == EINPROGRESS) {
            pollfd p { fd, POLLOUT, 0 };
            const int ready = ::poll(&p, 1, limitMs);
            int soError = 0;
            socklen_t length = sizeof soError;
            if (ready <= 0)
                soError = ETIMEDOUT;
            else
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            result = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (result == 0) {
            ::freeaddrinfo(found);
            // Calls are small and answered one by one; waiting to fill a packet only adds delay.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return std::unique_ptr<RpcChannel>(new RpcChannel(fd, where));
        }
        last
            = errno == ETIMEDOUT ? QStringLiteral("no answer within %1 ms").arg(limitMs) : SystemError(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return fail(QStringLiteral("cannot connect: ") + last);
}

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
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::send(
            Fd, out.constData() + done, static_cast<size_t>(out.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A gateway that takes no more data is as good as none.
            const int wait = Remaining(timer, limitMs);
            if (wait == 0)
                return fail(QStringLiteral("the gateway takes no more data"));
            pollfd p { Fd, POLLOUT, 0 };
            ::poll(&p, 1, std::min(wait, 100));
            continue;
        }
        return fail(QStringLiteral("the connection was lost: ") + SystemError(errno));
    }
    for (;;) {
        QByteArray message;
        bool complete = false;
        QString why;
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
            return fail(QStringLiteral("the connection failed: ") + SystemError(errno));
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
        return fail(QStringLiteral("the connection was lost: ") + SystemError(errno));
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
    args.U32(CoreProgram);
    args.U32(CoreVersion);
    args.U32(IpProtoTcp);
    args.U32(0);
    QByteArray results;
    if (!channel->Call(PortmapProgram, PortmapVersion, PortmapGetPort, args.Bytes(), &results,
            std::max(1, Remaining(timer, limitMs)), &why)) {
        if (error)
            *error = QStringLiteral("the portmapper did not answer: ") + why;
        return 0;
    }
    XdrReader in(results);
    uint32_t port = 0;
    if (!in.U32(&port) || port == 0 || port > 65535) {
        if (error)
            *error = channel->Where() + QStringLiteral(": the portmapper knows no VXI-11 core channel");
        return 0;
    }
    return static_cast<int>(port);
}

} // namespace Vxi11
