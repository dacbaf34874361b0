/*
 * Carries out the "++" text protocol on a GpibDriver for a TCP client or for whoever opens the
 * pseudo-terminal. A worker thread reads bytes and hands them to Take, which cuts them into lines;
 * Line writes data lines to the bus and passes "++" lines to Command, which appends answers to the
 * buffer the worker sends back. Settings and parser state belong to the thread that calls Take,
 * while the records of commands and messages are shared under a mutex. Stop ends the worker from
 * outside, Countdown from within.
 */
#include "PrologixEmulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char Esc = 27;
// Upper bound of one wait, so that an idle worker looks at Stop again about every 50 ms.
constexpr int PollMs = 50;

// The start value of 500 ms gives T1s. The last branch needs no upper check, since "++read_tmo_ms"
// clamps its value to 3000.
int CodeForMs(int ms)
{
    // The shortest time-out code that waits at least as long.
    if (ms <= 300)
        return Gpib::T300ms;
    if (ms <= 1000)
        return Gpib::T1s;
    return Gpib::T3s;
}

// One write may take only part of the data, so the loop goes on from `done` until nothing is left.
// An interrupted call is repeated, and a full buffer is waited for rather than taken as an error.
bool WriteAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p { fd, POLLOUT, 0 };
            ::poll(&p, 1, PollMs);
            continue;
        }
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

PrologixEmulator::PrologixEmulator(GpibDriver& bus)
    : Bus(bus)
{
}

PrologixEmulator::~PrologixEmulator()
{
    // The worker must be joined before the descriptors are closed: it uses them without a lock,
    // and a closed number could be given to another file meanwhile.
    Stop = true;
    if (Worker.joinable())
        Worker.join();
    for (int fd : { ListenFd, ClientFd, PtyFd }) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool PrologixEmulator::ListenTcp(int port, QString* error)
{
    ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(ListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket call is caught here too, as the calls above merely fail on -1. After a
    // failure no thread runs, and the destructor closes a descriptor that was opened.
    if (ListenFd < 0 || ::bind(ListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0
        || ::listen(ListenFd, 1) < 0) {
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(errno);
        return false;
    }
    // With port 0 the system picks the port, so the real number is read back. It is stored before
    // the worker starts, so Port() is valid as soon as this returns true.
    socklen_t length = sizeof address;
    ::getsockname(ListenFd, reinterpret_cast<sockaddr*>(&address), &length);
    TcpPort = ntohs(address.sin_port);
    Worker = std::thread([this] { ServeTcp(); });
    return true;
}

bool PrologixEmulator::OpenPty(QString* error)
{
    PtyFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (PtyFd < 0 || ::grantpt(PtyFd) < 0 || ::unlockpt(PtyFd) < 0) {
        if (error)
            *error = QStringLiteral("no pseudo-terminal: %1").arg(errno);
        return false;
    }
    // The adapter side passes bytes through untouched.
    termios raw {};
    ::tcgetattr(PtyFd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(PtyFd, TCSANOW, &raw);
    // ptsname returns a static buffer, so the path is copied out at once.
    Pty = QString::fromLocal8Bit(::ptsname(PtyFd));
    Worker = std::thread([this] { ServePty(); });
    return true;
}

void PrologixEmulator::Vanish()
{
    Stop = true;
    if (Worker.joinable())
        Worker.join();
    // Setting each descriptor to -1 keeps the destructor from closing it a second time.
    for (int* fd : { &ListenFd, &ClientFd, &PtyFd }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

QStringList PrologixEmulator::Commands() const
{
    std::lock_guard lock(Record);
    return Received;
}

std::vector<QByteArray> PrologixEmulator::Messages() const
{
    std::lock_guard lock(Record);
    return Sent;
}

void PrologixEmulator::ServeTcp()
{
    while (!Stop) {
        // The listener is polled only while no client is connected; a second client waits in the
        // backlog until the first one leaves.
        if (ClientFd < 0) {
            pollfd p { ListenFd, POLLIN, 0 };
            if (::poll(&p, 1, PollMs) > 0) {
                ClientFd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
                // Half a line left by the previous client must not become the start of this one's
                // first line.
                Current.clear();
                Escaped = false;
            }
            continue;
        }
        pollfd p { ClientFd, POLLIN, 0 };
        if (::poll(&p, 1, PollMs) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(ClientFd, buffer, sizeof buffer);
        // Zero means the host closed the connection. Only the client is dropped; the listener
        // stays open for the next one.
        if (n <= 0) {
            ::close(ClientFd);
            ClientFd = -1;
            continue;
        }
        const QByteArray answer = Take(QByteArray(buffer, n));
        // Checked before the answer is sent, so replies to earlier commands in the same chunk are
        // lost as well.
        if (Countdown == 0) {
            // Gone without a word, the connection and the listener with it.
            ::close(ClientFd);
            ClientFd = -1;
            ::close(ListenFd);
            ListenFd = -1;
            return;
        }
        if (!answer.isEmpty() && !WriteAll(ClientFd, answer)) {
            ::close(ClientFd);
            ClientFd = -1;
        }
    }
}

void PrologixEmulator::ServePty()
{
    while (!Stop) {
        pollfd p { PtyFd, POLLIN, 0 };
        const int ready = ::poll(&p, 1, PollMs);
        if (ready <= 0)
            continue;
        // While nobody holds the other side, poll returns at once with a hang-up flag instead of
        // waiting. The sleep keeps this loop from spinning.
        if (!(p.revents & POLLIN)) {
            // No client has the terminal open yet.
            ::usleep(PollMs * 1000);
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(PtyFd, buffer, sizeof buffer);
        if (n <= 0) {
            ::usleep(PollMs * 1000);
            continue;
        }
        const QByteArray answer = Take(QByteArray(buffer, n));
        if (Countdown == 0) {
            ::close(PtyFd);
            PtyFd = -1;
            return;
        }
        if (!answer.isEmpty())
            WriteAll(PtyFd, answer);
    }
}

// A line may arrive in pieces: "++ad" and then "dr 5" with a line end make one command, because
// the unfinished part stays in Current between calls.
QByteArray PrologixEmulator::Take(const QByteArray& input)
{
    QByteArray out;
    for (const char c : input) {
        // Tested first, so that an escaped CR, LF or escape character is taken as data and neither
        // ends the line nor starts another escape.
        if (Escaped) {
            Current += c;
            Escaped = false;
            continue;
        }
        if (c == Esc) {
            Escaped = true;
            // An escaped "+" at the start makes the line data, not a command.
            if (Current.isEmpty())
                CurrentHasEscape = true;
            continue;
        }
        if (c == '\r' || c == '\n') {
            const bool command = !CurrentHasEscape && Current.startsWith("++");
            // CR LF ends a line only once, as the LF finds Current empty.
            if (!Current.isEmpty())
                Line(Current, command, out);
            Current.clear();
            CurrentHasEscape = false;
            continue;
        }
        Current += c;
    }
    return out;
}

// The device is opened on first use and then kept. Address and time-out are applied again on each
// call, since the commands that change them only store the number.
int PrologixEmulator::Handle()
{
    if (Ud < 0)
        Ud = Bus.ibdev(0, Addr, Sad, CodeForMs(ReadTmoMs), Eoi, 0);
    Bus.ibpad(Ud, Addr);
    Bus.ibtmo(Ud, CodeForMs(ReadTmoMs));
    return Ud;
}

void PrologixEmulator::Line(const QByteArray& line, bool command, QByteArray& out)
{
    if (command) {
        Command(line.mid(2).trimmed(), out);
        return;
    }
    QByteArray message = line;
    switch (Eos) {
    case 0:
        message += "\r\n";
        break;
    case 1:
        message += '\r';
        break;
    case 2:
        message += '\n';
        break;
    default:
        break;
    }
    {
        // The record holds the message with its terminator, just as ibwrt gets it. The lock ends
        // before the bus is used, so Messages() never waits for a transfer.
        std::lock_guard lock(Record);
        Sent.push_back(message);
    }
    const int ud = Handle();
    Bus.ibwrt(ud, message);
    // With auto on, each data line is followed by a read, which is recorded and counted like a
    // command from the host.
    if (Auto)
        Command("read eoi", out);
}

void PrologixEmulator::Command(const QByteArray& text, QByteArray& out)
{
    {
        std::lock_guard lock(Record);
        Received << QStringLiteral("++") + QString::fromLatin1(text);
    }
    // After VanishAfter(3) two commands run; the third is recorded, brings the count to 0 and is
    // not carried out. The start value -1 is never counted down.
    if (Countdown > 0)
        --Countdown;
    if (Countdown == 0)
        return;
    const QList<QByteArray> words = text.simplified().split(' ');
    const QByteArray name = words.value(0).toLower();
    // A missing or non-numeric word gives the fallback, because value() returns an empty array
    // past the end and toInt then fails.
    auto number = [&](int index, int fallback) {
        bool ok = false;
        const int value = words.value(index).toInt(&ok);
        return ok ? value : fallback;
    };
    // Without an argument the command is a query: "++eos" answers with the current number and a
    // line end.
    auto setting = [&](int& value) {
        if (words.size() > 1)
            value = number(1, value);
        else
            out += QByteArray::number(value) + "\r\n";
    };
    if (name == "ver") {
        out += QByteArray(VersionLine) + "\r\n";
    } else if (name == "addr") {
        if (words.size() > 1) {
            Addr = number(1, Addr);
            // A secondary address left out resets it to 0 rather than keeping the last one.
            Sad = number(2, 0);
        } else {
            out += QByteArray::number(Addr) + "\r\n";
        }
    } else if (name == "auto") {
        setting(Auto);
    } else if (name == "eoi") {
        setting(Eoi);
    } else if (name == "eos") {
        setting(Eos);
    } else if (name == "eot_enable") {
        setting(EotEnable);
    } else if (name == "eot_char") {
        setting(EotChar);
    } else if (name == "read_tmo_ms") {
        setting(ReadTmoMs);
        ReadTmoMs = std::clamp(ReadTmoMs, 1, 3000);
    } else if (name == "read") {
        const int ud = Handle();
        const QByteArray how = words.value(1).toLower();
        bool charOk = false;
        const int stopChar = words.value(1).toInt(&charOk);
        QByteArray data;
        // Replies longer than 4096 bytes take several rounds. "read 10" stops just after the first
        // byte of value 10; "read eoi" has no number and goes on until END, an error or an empty
        // piece.
        for (;;) {
            QByteArray piece;
            Bus.ibrd(ud, piece, 4096);
            const GpibStatus s = Bus.Status();
            if (charOk && piece.contains(static_cast<char>(stopChar))) {
                data += piece.left(piece.indexOf(static_cast<char>(stopChar)) + 1);
                break;
            }
            data += piece;
            if ((s.ibsta & (Gpib::ERR | Gpib::END)) || piece.isEmpty())
                break;
            Q_UNUSED(how);
        }
        out += data;
        if (EotEnable && !data.isEmpty())
            out += static_cast<char>(EotChar);
    } else if (name == "spoll") {
        const int ud = Handle();
        // The address given here lasts for this poll only, as the next Handle() call puts Addr
        // back.
        if (words.size() > 1)
            Bus.ibpad(ud, number(1, Addr));
        char status = 0;
        Bus.ibrsp(ud, &status);
        // A failed poll gives no answer line at all. The cast keeps a status of 192 from being
        // printed as -64.
        if (!(Bus.Status().ibsta & Gpib::ERR))
            out += QByteArray::number(static_cast<unsigned char>(status)) + "\r\n";
    } else if (name == "clr") {
        Bus.ibclr(Handle());
    } else if (name == "loc") {
        Bus.ibloc(Handle());
    } else if (name == "ifc") {
        Bus.SendIFC(0);
    } else if (name == "srq") {
        out += "0\r\n";
    }
    // ++mode, ++savecfg and the rest change nothing an emulated bus needs.
}
