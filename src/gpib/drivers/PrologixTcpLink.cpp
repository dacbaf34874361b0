#include "gpib/drivers/PrologixLink.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Plain sockets rather than QTcpSocket: the driver is called from whichever
// thread runs the test, and a descriptor with poll() belongs to no thread.
namespace {

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

class TcpLink : public PrologixLink {
public:
    TcpLink(int fd, QString where)
        : Fd(fd)
        , Place(std::move(where))
    {
    }
    ~TcpLink() override
    {
        if (Fd >= 0)
            ::close(Fd);
    }

    bool Send(const QByteArray& bytes, QString* error) override
    {
        qsizetype done = 0;
        QElapsedTimer timer;
        timer.start();
        while (done < bytes.size()) {
            const ssize_t n = ::send(Fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done),
                MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The adapter stopped taking data; a stuck adapter is as good as none.
                if (timer.elapsed() > SendLimitMs)
                    return Fail(error, QStringLiteral("the adapter takes no more data"));
                pollfd p { Fd, POLLOUT, 0 };
                ::poll(&p, 1, 100);
                continue;
            }
            return Fail(error, QStringLiteral("the connection was lost: ") + SystemError(errno));
        }
        return true;
    }

    bool Receive(QByteArray& into, int waitMs, QString* error) override
    {
        pollfd p { Fd, POLLIN, 0 };
        int ready = 0;
        do {
            ready = ::poll(&p, 1, waitMs < 0 ? 0 : waitMs);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return Fail(error, QStringLiteral("the connection failed: ") + SystemError(errno));
        if (ready == 0)
            return true;
        char buffer[4096];
        const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            into.append(buffer, n);
            return true;
        }
        if (n == 0)
            return Fail(error, QStringLiteral("the adapter closed the connection"));
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return true;
        return Fail(error, QStringLiteral("the connection was lost: ") + SystemError(errno));
    }

    QString Where() const override { return Place; }

private:
    static constexpr int SendLimitMs = 5000;

    bool Fail(QString* error, const QString& text) const
    {
        if (error)
            *error = Place + QStringLiteral(": ") + text;
        return false;
    }

    int Fd;
    QString Place;
};

} // namespace

std::unique_ptr<PrologixLink> OpenPrologixTcp(const QString& host, int port, int connectMs, QString* error)
{
    const QString where = host + QLatin1Char(':') + QString::number(port);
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
            const int ready = ::poll(&p, 1, connectMs);
            int soError = 0;
            socklen_t length = sizeof soError;
            if (ready <= 0) {
                soError = ETIMEDOUT;
            } else {
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            }
            result = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (result == 0) {
            ::freeaddrinfo(found);
            // Queries are a few bytes each way; waiting to fill a packet only adds delay.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return std::make_unique<TcpLink>(fd, where);
        }
        last = errno == ETIMEDOUT ? QStringLiteral("no answer within %1 ms").arg(connectMs)
                                  : SystemError(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return fail(QStringLiteral("cannot connect: ") + last);
}
