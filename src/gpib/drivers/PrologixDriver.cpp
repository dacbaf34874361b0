/*
 * Drives a GPIB bus through a Prologix-style adapter that takes "++" text commands over TCP or a
 * serial line. Open makes the link and Start configures the adapter and learns its version line,
 * which from then on marks the end of each reply: Exchange appends "++ver" to the commands and
 * reads until that line comes back. Device calls build their command text, sending address,
 * time-out and EOI settings only when they differ from the values remembered for the adapter. The
 * helpers that do this take no lock, while the public calls that use them directly hold Mutex
 * throughout.
 */
#include "gpib/drivers/PrologixDriver.h"

#include "core/DurableWrite.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr char Esc = 27;
// How long the adapter may stay silent beyond its own read time-out before
// it counts as gone.
constexpr int AnswerMarginMs = 2000;
// The set-up exchange: the adapter answers at once or not at all.
constexpr int SetupLimitMs = 3000;
// A listener answers a serial poll at once; nobody answers within this.
constexpr int ListenerPollMs = 100;
constexpr int MaxReadMs = 3000;
// Exchanges that concern no device handle (interface clear, clear by address).
constexpr int BoardLimitMs = SetupLimitMs + AnswerMarginMs;

QByteArray Line(const char* command)
{
    return QByteArray(command) + '\n';
}

// For example, Line("++addr", 5) gives "++addr 5" and a line feed.
QByteArray Line(const char* command, int value)
{
    return QByteArray(command) + ' ' + QByteArray::number(value) + '\n';
}

} // namespace

PrologixDriver::PrologixDriver(std::unique_ptr<PrologixLink> link)
    : Link(std::move(link))
{
}

PrologixDriver::~PrologixDriver() = default;

// `target` comes without the "prologix:" prefix. A leading slash selects a serial device; anything
// else is read as a network host with an optional port.
PrologixDriver::OpenResult PrologixDriver::Open(const QString& target)
{
    const QString t = target.trimmed();
    if (t.isEmpty())
        return { nullptr,
            QStringLiteral("prologix: give the adapter as prologix:HOST[:PORT] or prologix:/dev/DEVICE") };
    QString error;
    std::unique_ptr<PrologixLink> link;
    if (t.startsWith(QLatin1Char('/'))) {
        link = OpenPrologixSerial(t, DefaultBaud, &error);
    } else {
        const NetworkTarget where = SplitNetworkTarget(t);
        int port = DefaultPort;
        if (where.HasPort) {
            bool ok = false;
            port = where.Port.toInt(&ok);
            if (!ok)
                return { nullptr, QStringLiteral("prologix:%1: the port is not a number").arg(t) };
        }
        link = OpenPrologixTcp(where.Host, port, SetupLimitMs, &error);
    }
    if (!link)
        return { nullptr, QStringLiteral("Prologix adapter ") + error };
    return OnLink(std::move(link));
}

// A colon splits off a port only if it is the sole one or follows a closing bracket, so a bare
// IPv6 address stays whole. "host:1234" gives host and 1234, "[::1]:1234" gives ::1 and 1234, and
// "::1" gives ::1 without a port. "host:" counts as having a port, an empty one, which Open then
// rejects as not a number.
PrologixDriver::NetworkTarget PrologixDriver::SplitNetworkTarget(const QString& target)
{
    NetworkTarget where;
    where.Host = target;
    const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && (target.count(QLatin1Char(':')) == 1 || target.at(colon - 1) == QLatin1Char(']'))) {
        where.HasPort = true;
        where.Port = target.mid(colon + 1);
        where.Host = target.left(colon);
    }
    if (where.Host.startsWith(QLatin1Char('[')) && where.Host.endsWith(QLatin1Char(']')))
        where.Host = where.Host.mid(1, where.Host.size() - 2);
    return where;
}

// If the set-up fails, the driver is destroyed on return and takes the link with it.
PrologixDriver::OpenResult PrologixDriver::OnLink(std::unique_ptr<PrologixLink> link)
{
    std::unique_ptr<PrologixDriver> driver(new PrologixDriver(std::move(link)));
    QString error;
    if (!driver->Start(&error))
        return { nullptr, error };
    return { std::move(driver), QString() };
}

// Has to succeed before any other exchange, since it fills Marker, which Exchange needs to
// recognise the end of a reply.
bool PrologixDriver::Start(QString* error)
{
    // Controller, no read after write (the driver asks for every read), EOI
    // on the last byte, no end characters added: the data goes as given.
    const QByteArray setup = Line("++mode 1") + Line("++auto 0") + Line("++eoi 1") + Line("++eos 3")
        + Line("++eot_enable 0") + Line("++ver");
    QString why;
    if (!Link->Send(setup, &why)) {
        *error = QStringLiteral("Prologix adapter ") + why;
        return false;
    }
    // The version line is the first line that says so; anything before it
    // is left over from an earlier session.
    QByteArray input;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < SetupLimitMs) {
        if (!Link->Receive(input, 50, &why)) {
            *error = QStringLiteral("Prologix adapter ") + why;
            return false;
        }
        qsizetype start = 0;
        // Looks at each complete line in the buffer; `start` moves past the lines already
        // rejected, so several lines arriving in one piece are all checked.
        for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n', start)) {
            const QByteArray line = input.mid(start, end + 1 - start);
            if (line.toLower().contains("version")) {
                // Stored with its line ending, because Exchange compares raw bytes. Version and
                // Name trim it for display.
                Marker = line;
                // Matches the "++eoi 1" sent above, so ibwrt sends the setting again only for a
                // handle that wants something else.
                EoiOn = 1;
                return true;
            }
            start = end + 1;
        }
        // Lines looked at are done with; only a line still open is kept.
        input.remove(0, start);
        if (input.size() > MaxReplyBytes) {
            *error = QStringLiteral("Prologix adapter %1: more than %2 bytes without a line end "
                                    "instead of an answer to \"++ver\"")
                         .arg(Link->Where())
                         .arg(MaxReplyBytes);
            return false;
        }
    }
    *error = QStringLiteral("Prologix adapter %1: no answer to \"++ver\" within %2 ms "
                            "(is it a Prologix-style adapter, and is no other program connected to it?)")
                 .arg(Link->Where())
                 .arg(SetupLimitMs);
    return false;
}

// The adapter takes an unescaped CR or LF as the end of a line and a plus sign as the possible
// start of a command, so these and ESC itself get an ESC in front. The three bytes "A", "+", LF
// become five: "A", ESC, "+", ESC, LF.
QByteArray PrologixDriver::Escape(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size() + 8);
    for (const char c : data) {
        if (c == '\r' || c == '\n' || c == Esc || c == '+')
            out += Esc;
        out += c;
    }
    return out;
}

// The result lies between 1 and MaxReadMs. A time-out of 0.0001 s rounds to 0 and is raised to 1
// ms, 0.3 s gives 300, and 10 s is cut to 3000. A code without a positive duration gets the
// maximum.
int PrologixDriver::ReadTimeoutMs(int tmo)
{
    // The adapter waits at most 3 s between bytes; longer codes get that.
    const double seconds = Gpib::TimeoutSeconds(tmo);
    if (seconds <= 0)
        return MaxReadMs;
    return std::clamp(static_cast<int>(std::lround(seconds * 1000.0)), 1, MaxReadMs);
}

// Upper bound for a whole exchange, built from the uncut time-out: 10 s gives 12000 ms although
// ReadTimeoutMs stops at 3000. A code without a positive duration is bounded like T1000s, so that
// no exchange waits for ever.
int PrologixDriver::ExchangeLimitMs(int tmo)
{
    double seconds = Gpib::TimeoutSeconds(tmo);
    if (seconds <= 0)
        seconds = Gpib::TimeoutSeconds(Gpib::T1000s);
    return static_cast<int>(std::lround(seconds * 1000.0)) + AnswerMarginMs;
}

QString PrologixDriver::Version() const
{
    std::lock_guard lock(Mutex);
    return QString::fromLatin1(Marker).trimmed();
}

QString PrologixDriver::Name() const
{
    std::lock_guard lock(Mutex);
    return QStringLiteral("Prologix adapter ") + Link->Where() + QStringLiteral(" (")
        + QString::fromLatin1(Marker).trimmed() + QLatin1Char(')');
}

QString PrologixDriver::CaptionNote() const
{
    std::lock_guard lock(Mutex);
    return QStringLiteral("Prologix adapter ") + Link->Where();
}

// Sends `commands` and returns everything received before the version line, which is removed from
// the reply. `quietLimitMs` bounds the silence between pieces and `limitMs` the whole exchange.
// The caller holds Mutex, and `reply` is written only on success. Once Dead holds a text, each
// call fails with ENEB without touching the link.
bool PrologixDriver::Exchange(const QByteArray& commands, QByteArray* reply, int quietLimitMs, int limitMs)
{
    if (!Dead.isEmpty()) {
        Fail(Gpib::ENEB);
        return false;
    }
    QString why;
    // Commands that answer nothing, such as "++clr", are confirmed this way too, and every
    // exchange leaves the input at a known point for the next one.
    if (!Link->Send(commands + Line("++ver"), &why)) {
        Lost(why);
        return false;
    }
    QByteArray input;
    QElapsedTimer quiet;
    QElapsedTimer overall;
    quiet.start();
    overall.start();
    // The total must not be shorter than the permitted silence, or a slow but valid answer would
    // be cut off.
    limitMs = std::max(limitMs, quietLimitMs);
    for (;;) {
        const qsizetype before = input.size();
        if (!Link->Receive(input, 20, &why)) {
            Lost(why);
            return false;
        }
        // Tested before the limits, so a reply that completes just as time runs out is still
        // accepted.
        if (input.endsWith(Marker)) {
            input.chop(Marker.size());
            if (reply)
                *reply = input;
            return true;
        }
        // An adapter that talks on without ever closing its reply is as lost
        // as a silent one, and must neither hold the caller nor fill memory.
        if (input.size() > MaxReplyBytes) {
            Lost(Link->Where()
                + QStringLiteral(": the adapter sent more than %1 bytes without ending its reply")
                      .arg(MaxReplyBytes));
            return false;
        }
        if (overall.elapsed() > limitMs) {
            Lost(Link->Where()
                + QStringLiteral(": the adapter did not end its reply within %1 ms").arg(limitMs));
            return false;
        }
        // Only new bytes restart the silence timer, so a long answer may take more than
        // `quietLimitMs` as long as it keeps coming.
        if (input.size() != before)
            quiet.restart();
        else if (quiet.elapsed() > quietLimitMs) {
            // Its framing is unknown from here on: whatever it says later
            // could be taken for the answer to another question.
            Lost(Link->Where() + QStringLiteral(": the adapter stopped answering"));
            return false;
        }
    }
}

// Returns nothing if the adapter already has this address. The remembered pair changes here,
// before anything is sent, so the returned text must go out with the next exchange. Secondary
// addresses count from 0x60: pad 5 with sad 0x61 gives "++addr 5 97", and a smaller sad is left
// out.
QByteArray PrologixDriver::Addressing(int pad, int sad)
{
    if (pad == AddressPad && sad == AddressSad)
        return {};
    AddressPad = pad;
    AddressSad = sad;
    if (sad >= 0x60)
        return QByteArray("++addr ") + QByteArray::number(pad) + ' ' + QByteArray::number(sad) + '\n';
    return Line("++addr", pad);
}

// Like Addressing, it updates the remembered value at once, so the result must be sent. Callers
// also rely on TimeoutMs being current afterwards when they work out their silence limit.
QByteArray PrologixDriver::ReadTimeout(int tmo)
{
    const int ms = ReadTimeoutMs(tmo);
    if (ms == TimeoutMs)
        return {};
    TimeoutMs = ms;
    return Line("++read_tmo_ms", ms);
}

// False means the exchange failed. True with `answered` false means the adapter replied but gave
// no number, so no device responded.
bool PrologixDriver::SerialPoll(int pad, int sad, int tmo, int* status, bool* answered)
{
    QByteArray command = ReadTimeout(tmo) + "++spoll " + QByteArray::number(pad);
    if (sad >= 0x60)
        command += ' ' + QByteArray::number(sad);
    QByteArray reply;
    if (!Exchange(command + '\n', &reply, TimeoutMs + AnswerMarginMs, ExchangeLimitMs(tmo)))
        return false;
    bool ok = false;
    const int value = reply.trimmed().toInt(&ok);
    *answered = ok;
    *status = ok ? value : 0;
    return true;
}

void PrologixDriver::SendIFC(int board)
{
    std::lock_guard lock(Mutex);
    if (board != 0) {
        Fail(Gpib::ENEB);
        return;
    }
    if (Exchange(Line("++ifc"), nullptr, SetupLimitMs, BoardLimitMs))
        Ok();
}

int PrologixDriver::ibsre(int board, int v)
{
    std::lock_guard lock(Mutex);
    Q_UNUSED(v);
    if (board != 0)
        return Fail(Gpib::ENEB);
    if (!Dead.isEmpty())
        return Fail(Gpib::ENEB);
    // The adapter asserts REN itself as controller; "++loc" lets go per device.
    return Ok();
}

// Same distinction as in SerialPoll: false reports a failed exchange, while an address where
// nobody answers is a success with `listens` false.
bool PrologixDriver::ProbeListener(int pad, int sad, bool* listens)
{
    // The adapter has no listener search: a listener is an address that
    // answers a serial poll before a short time-out.
    QByteArray command;
    // The short time-out is recorded in TimeoutMs, so the next read or poll by a handle notices
    // the difference and sends its own value again.
    if (TimeoutMs != ListenerPollMs) {
        TimeoutMs = ListenerPollMs;
        command = Line("++read_tmo_ms", ListenerPollMs);
    }
    command += QByteArray("++spoll ") + QByteArray::number(pad);
    if (sad >= 0x60)
        command += ' ' + QByteArray::number(sad);
    QByteArray reply;
    if (!Exchange(command + '\n', &reply, ListenerPollMs + AnswerMarginMs, BoardLimitMs))
        return false;
    bool ok = false;
    reply.trimmed().toInt(&ok);
    *listens = ok;
    return true;
}

// Nothing is sent; the new address goes out with the handle's next command. Data still pending
// came from the old address and is dropped.
int PrologixDriver::ibpad(int ud, int pad)
{
    std::lock_guard lock(Mutex);
    Handle* h = Find(ud);
    if (!h)
        return Fail(Gpib::EDVR);
    if (pad < 0 || pad > Gpib::MaxAddress)
        return Fail(Gpib::EARG);
    h->Pad = pad;
    h->Pending.clear();
    return Ok();
}

int PrologixDriver::ibclr(int ud)
{
    std::lock_guard lock(Mutex);
    Handle* h = Find(ud);
    if (!h)
        return Fail(Gpib::EDVR);
    h->Pending.clear();
    if (!Exchange(Addressing(h->Pad, h->Sad) + Line("++clr"), nullptr, SetupLimitMs, ExchangeLimitMs(h->Tmo)))
        return Last.Get().ibsta;
    return Ok();
}

// `spr` is written only when a device answered. Silence is reported as EABO with TIMO.
int PrologixDriver::ibrsp(int ud, char* spr)
{
    std::lock_guard lock(Mutex);
    Handle* h = Find(ud);
    if (!h)
        return Fail(Gpib::EDVR);
    if (!spr)
        return Fail(Gpib::EARG);
    int status = 0;
    bool answered = false;
    if (!SerialPoll(h->Pad, h->Sad, h->Tmo, &status, &answered))
        return Last.Get().ibsta;
    if (!answered)
        return Fail(Gpib::EABO, Gpib::TIMO);
    *spr = static_cast<char>(status);
    return Ok(0, 1);
}

// Drops what is left of an earlier answer first, so that the next read asks the device again
// instead of returning old bytes.
int PrologixDriver::ibwrt(int ud, const QByteArray& data)
{
    std::lock_guard lock(Mutex);
    Handle* found = Find(ud);
    if (!found)
        return Fail(Gpib::EDVR);
    Handle& h = *found;
    h.Pending.clear();
    QByteArray commands = Addressing(h.Pad, h.Sad);
    // EOI is one setting for the whole adapter but belongs to each handle here, so it is switched
    // when the writing handle differs from the last one.
    if (h.Eot != EoiOn) {
        EoiOn = h.Eot;
        commands += Line("++eoi", h.Eot);
    }
    // An empty line would send nothing at all; the adapter has no empty message.
    if (!data.isEmpty())
        commands += Escape(data) + '\n';
    if (!Exchange(commands, nullptr, SetupLimitMs, ExchangeLimitMs(h.Tmo)))
        return Last.Get().ibsta;
    // The count is that of the caller's bytes, without the added ESC characters and line end.
    return Ok(0, data.size());
}

// Fetches an answer only when nothing is pending, then hands it out in pieces of at most
// `maxBytes`. A 10-byte answer read with maxBytes 4 comes as 4, 4 and 2 bytes, and only the last
// piece carries END. The caller holds Mutex and passes a positive `maxBytes`.
int PrologixDriver::Read(Handle& h, QByteArray& data, long maxBytes)
{
    if (h.Pending.isEmpty()) {
        QByteArray command = Addressing(h.Pad, h.Sad) + ReadTimeout(h.Tmo);
        // A handle that ends reads on its EOS byte asks the adapter to stop there too.
        if (h.Eos & Gpib::EosReadBit)
            command += Line("++read", h.Eos & 0xFF);
        else
            command += Line("++read eoi");
        QByteArray reply;
        if (!Exchange(command, &reply, TimeoutMs + AnswerMarginMs, ExchangeLimitMs(h.Tmo)))
            return Last.Get().ibsta;
        // The adapter reports no time-out of its own, so an empty reply is taken as one.
        if (reply.isEmpty())
            return Fail(Gpib::EABO, Gpib::TIMO);
        h.Pending = reply;
    }
    const qsizetype n = std::min<qsizetype>(h.Pending.size(), maxBytes);
    data = h.Pending.left(n);
    h.Pending.remove(0, n);
    return Ok(h.Pending.isEmpty() ? Gpib::END : 0, n);
}

// A `maxBytes` of zero or less succeeds with empty data and sends nothing, leaving pending bytes
// for a later read.
int PrologixDriver::ibrd(int ud, QByteArray& data, long maxBytes)
{
    std::lock_guard lock(Mutex);
    data.clear();
    Handle* h = Find(ud);
    if (!h)
        return Fail(Gpib::EDVR);
    if (maxBytes <= 0)
        return Ok();
    return Read(*h, data, maxBytes);
}

// WaitForService is given a poll that reports a request when bit 0x40 of the status byte is set:
// 80 (0x50) counts, 16 (0x10) does not. No lock is taken at this level.
int PrologixDriver::ibwait(int ud, int mask)
{
    return WaitForService(ud, mask, [this](const Handle& h, bool* requesting) {
        int status = 0;
        bool answered = false;
        if (!SerialPoll(h.Pad, h.Sad, h.Tmo, &status, &answered))
            return false;
        *requesting = answered && (status & 0x40);
        return true;
    });
}

int PrologixDriver::ibloc(int ud)
{
    std::lock_guard lock(Mutex);
    Handle* h = Find(ud);
    if (!h)
        return Fail(Gpib::EDVR);
    if (!Exchange(Addressing(h->Pad, h->Sad) + Line("++loc"), nullptr, SetupLimitMs, ExchangeLimitMs(h->Tmo)))
        return Last.Get().ibsta;
    return Ok();
}

// The low byte of `address` is the primary address and the high byte the secondary: 0x6105 means
// pad 5, sad 0x61. Negative values are refused.
void PrologixDriver::DevClear(int board, int16_t address)
{
    std::lock_guard lock(Mutex);
    if (board != 0) {
        Fail(Gpib::ENEB);
        return;
    }
    const int pad = address & 0xFF;
    if (address < 0 || pad > Gpib::MaxAddress) {
        Fail(Gpib::EARG);
        return;
    }
    // Each handle on this primary address loses its pending data, whatever its secondary address.
    for (auto& entry : Handles) {
        if (entry.second.Pad == pad)
            entry.second.Pending.clear();
    }
    if (Exchange(Addressing(pad, (address >> 8) & 0xFF) + Line("++clr"), nullptr, SetupLimitMs, BoardLimitMs))
        Ok();
}

int PrologixDriver::ibrdf(int ud, const QString& path)
{
    std::lock_guard lock(Mutex);
    Handle* h = Find(ud);
    if (!h)
        return Fail(Gpib::EDVR);
    // The file is replaced whole once the answer is in (a time-out keeps
    // what arrived); a file error keeps the old one and, as the libraries
    // do, leaves the system's error number in ibcnt.
    DurableFile file(path);
    // Opened before the device is read, so a path that cannot be written fails without using up
    // the answer.
    if (!file.Open().isEmpty())
        return Fail(Gpib::EFSO, 0, file.ErrorNumber());
    QByteArray data;
    // The limit is large enough to take the whole pending answer in one piece.
    const int status = Read(*h, data, std::numeric_limits<int>::max());
    const long count = data.size();
    if (!file.Write(data).isEmpty() || !file.Commit().isEmpty())
        return Fail(Gpib::EFSO, 0, file.ErrorNumber());
    // Set last, after the file work, so that ibcnt holds the number of bytes written to the file.
    Last.SetCount(count);
    return status;
}
