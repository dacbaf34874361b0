/*
 * Moves bytes over a connected socket to a network adapter. The factory connects first and wraps
 * the descriptor only on success; from then on the link owns it and closes it. Send leaves the
 * looping to the shared SendAll, while Receive does one bounded wait and at most one successful
 * read, so a caller repeats it until its reply is whole.
 */
#include "gpib/drivers/PrologixLink.h"

#include "gpib/drivers/TcpSocket.h"

#include <QElapsedTimer>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Plain sockets rather than QTcpSocket: the driver is called from whichever
// thread runs the test, and a descriptor with poll() belongs to no thread.
namespace {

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
        QElapsedTimer timer;
        timer.start();
        QString why;
        if (SendAll(Fd, bytes, timer, SendLimitMs, QStringLiteral("the adapter takes no more data"), &why))
            return true;
        return Fail(error, why);
    }

    bool Receive(QByteArray& into, int waitMs, QString* error) override
    {
        pollfd p { Fd, POLLIN, 0 };
        int ready = 0;
        do {
            // A negative wait becomes 0, because poll() would take it as no limit.
            ready = ::poll(&p, 1, waitMs < 0 ? 0 : waitMs);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return Fail(error, QStringLiteral("the connection failed: ") + SystemErrorText(errno));
        if (ready == 0)
            return true;
        char buffer[4096];
        const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            // One call brings at most 4096 bytes and the rest stays in the socket: 10000 waiting
            // bytes take three calls, of 4096, 4096 and 1808.
            into.append(buffer, n);
            return true;
        }
        // Readable with zero bytes is the peer's orderly close, not a quiet link.
        if (n == 0)
            return Fail(error, QStringLiteral("the adapter closed the connection"));
        // Readiness can be gone again by the time of recv(); that counts as quiet, not as a loss.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return true;
        return Fail(error, QStringLiteral("the connection was lost: ") + SystemErrorText(errno));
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
    QString why;
    const int fd = ConnectTcp(host, port, connectMs, &why);
    if (fd < 0) {
        if (error)
            *error = where + QStringLiteral(": ") + why;
        return nullptr;
    }
    return std::make_unique<TcpLink>(fd, where);
}
