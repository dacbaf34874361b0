/*
 * Connects TCP sockets and sends whole buffers on them, with non-blocking descriptors and poll()
 * to bound the waits. ConnectTcp resolves the host and tries its addresses in turn, closing those
 * that fail and returning the first that connects. SendAll measures its limit on a timer the
 * caller started, so time spent before the call counts too.
 */
#include "gpib/drivers/TcpSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

QString SystemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

int ConnectTcp(const QString& host, int port, int limitMs, QString* why)
{
    auto fail = [&](const QString& text) {
        if (why)
            *why = text;
        return -1;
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
        // Non-blocking from the start, so that connect() returns at once with EINPROGRESS and
        // poll() can limit the wait.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            last = SystemErrorText(errno);
            continue;
        }
        int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (result < 0 && errno == EINPROGRESS) {
            pollfd p { fd, POLLOUT, 0 };
            const int ready = ::poll(&p, 1, limitMs);
            int soError = 0;
            socklen_t length = sizeof soError;
            // Writable only says that the attempt is over; SO_ERROR says how it ended. No event at
            // all is turned into ETIMEDOUT.
            if (ready <= 0)
                soError = ETIMEDOUT;
            else
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
            result = soError == 0 ? 0 : -1;
            // Puts a delayed failure where an immediate one already is, so the message below reads
            // errno for both.
            errno = soError;
        }
        if (result == 0) {
            ::freeaddrinfo(found);
            // Requests are small and answered one by one; waiting to fill a
            // packet only adds delay.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        // The text is made before close(), which may change errno.
        last = errno == ETIMEDOUT ? QStringLiteral("no answer within %1 ms").arg(limitMs)
                                  : SystemErrorText(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return fail(QStringLiteral("cannot connect: ") + last);
}

bool SendAll(int fd, const QByteArray& bytes, const QElapsedTimer& timer, int limitMs, const QString& stuck,
    QString* why)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a signal that would end
        // the process.
        const ssize_t n = ::send(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done),
            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // With a limit of 5000 ms and 4950 elapsed, 50 ms are left to wait. The poll's result
            // is not needed, since the next send() shows whether there is room.
            const qint64 wait = limitMs - timer.elapsed();
            if (wait <= 0) {
                if (why)
                    *why = stuck;
                return false;
            }
            pollfd p { fd, POLLOUT, 0 };
            ::poll(&p, 1, static_cast<int>(std::min<qint64>(wait, 100)));
            continue;
        }
        if (why)
            *why = QStringLiteral("the connection was lost: ") + SystemErrorText(errno);
        return false;
    }
    return true;
}
