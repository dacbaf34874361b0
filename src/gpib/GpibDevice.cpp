/*
 * Finds the instruments on the bus and exchanges text with them, turning driver failures into
 * operator messages and state flags. GpibInitBus must run first: it fills the listener tables that
 * FindDevice searches and claims from. The handle FindDevice returns then goes to the send,
 * receive and query calls, where 0 stands for an instrument that is not there. Failures are passed
 * on through LastSendFailed and BusFailedSinceResult in the shared GpibState, while a bus that is
 * gone for good leaves by exception.
 */
#include "gpib/GpibDevice.h"

#include "core/Clock.h"
#include "core/Context.h"
#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "core/ShowMessage.h"
#include "gpib/GpibDriver.h"
#include "gpib/GpibErrors.h"

#include <cmath>

namespace {

constexpr int ProbeBufferSize = 256;
constexpr int ReceiveChunk = 512;
// A device that never ends its message must not hold the read forever.
constexpr long MaxAnswerBytes = 64L * 1024 * 1024;

const QString Restart = QStringLiteral("Correct problem and restart.");

// Only blanks, as the answers are padded with them; other white space is
// the device's own.
QString TrimSpaces(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

bool IsLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Fills a buffer of `size` spaces with what the driver read, as the
// fixed-size read buffers of the layer are.
QByteArray Padded(const QByteArray& data, int size)
{
    QByteArray buffer(size, ' ');
    // Data longer than the buffer is cut to `size`; 3 bytes read into 256 leave 253 blanks behind
    // them.
    buffer.replace(0, qMin<qsizetype>(data.size(), size), data.left(size));
    return buffer;
}

void ResetTables(GpibState& s)
{
    // Slot 0 of both tables is the count, so zeroing everything also says "no devices".
    s.ListenerList.fill(0);
    s.UnclaimedListeners.fill(0);
}

void ReportInitError(Context& ctx, int mode, int code)
{
    QString text;
    if (code == Gpib::EBUS) {
        text = QStringLiteral("No listeners found.");
        if (mode == 1)
            text += QStringLiteral("\n\n") + Restart;
    } else if (code == Gpib::ETAB) {
        text = QStringLiteral("Too many listeners found.\nMax 14 listeners allowed.\n\n") + Restart;
    } else {
        text = QStringLiteral("\n\n") + Restart;
    }
    ShowMessage(ctx, text, StyleCritical, QStringLiteral("Initialization Error") + GpibNumberText(code));
    // Mode 1 ends the program. In other modes the caller carries on with the empty tables left by
    // ResetTables, as they are filled only after all the checks have passed.
    if (mode == 1)
        EndProgram(ctx);
}

} // namespace

QString BusLostText(const QString& reason)
{
    return QStringLiteral("The GPIB bus is lost: ") + reason;
}

void CheckBusLost(Context& ctx)
{
    // Without a driver there is nothing to lose, so the check passes.
    const QString why = ctx.Driver ? ctx.Driver->BusLost() : QString();
    if (why.isEmpty())
        return;
    GpibState& s = ctx.State;
    // Whatever the work at hand read since its last result line was not read.
    s.BusFailedSinceResult = true;
    s.LastSendFailed = true;
    if (!s.BusLostReported) {
        // Set before the message is shown, so any further check, even one made while the box is
        // open, throws without asking the operator again.
        s.BusLostReported = true;
        const int answer = ShowMessage(ctx,
            GpibErrorText(Gpib::ENEB) + QLatin1Char('\n') + BusLostText(why)
                + QStringLiteral("\nThe running test and the sequence end here."
                                 "\nSelect OK to continue or Cancel to terminate program."),
            StyleExclamation | StyleOkCancel, QStringLiteral("GPIB ERROR #") + GpibNumberText(Gpib::ENEB));
        if (answer == ButtonCancel)
            EndProgram(ctx);
    }
    throw GpibBusLost(why);
}

QByteArray ToBus(const QString& text)
{
    return text.toLatin1();
}

QString FromBus(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

void GpibInitBus(Context& ctx, int mode)
{
    GpibState& s = ctx.State;
    GpibDriver& drv = *ctx.Driver;
    ResetTables(s);

    std::vector<int16_t> addresses;
    for (int16_t a = 0; a <= 30; ++a)
        addresses.push_back(a);
    // NOADDR ends the list for the driver; the 0 after it lies beyond that end.
    addresses.push_back(Gpib::NOADDR);
    addresses.push_back(0);

    drv.SendIFC(0);
    drv.ibsre(0, 1);
    std::vector<int16_t> found;
    // The limit is the full table size although slot 0 is needed for the count: the found list may
    // also contain the board itself, which is dropped below.
    drv.FindLstn(0, addresses, found, static_cast<int>(s.ListenerList.size()));
    // The status is copied before anything else can call the driver, since it describes the last
    // call alone.
    const GpibStatus status = drv.Status();
    CheckBusLost(ctx);
    if (status.ibsta & Gpib::ERR) {
        // Mode -1 accepts a bus without listeners silently; the tables already say zero.
        if (status.iberr == Gpib::EBUS && mode == -1)
            return;
        ReportInitError(ctx, mode, status.iberr);
        return;
    }

    // The board answers at its own address 0 and is no device. Dropping it
    // by address rather than by position keeps the first device when a
    // driver leaves the board out of the list.
    std::vector<int16_t> devices;
    for (int16_t address : found) {
        // The low byte is the primary address and the high byte a secondary one, so an entry is
        // judged by its primary address alone.
        if ((address & 0xFF) != 0)
            devices.push_back(address);
    }
    const size_t capacity = s.ListenerList.size() - 1;
    // This overflow is found here and not by the driver, so it is reported with the table error
    // code. Nothing has been stored yet, which leaves the tables empty and not half filled.
    if (devices.size() > capacity) {
        ReportInitError(ctx, mode, Gpib::ETAB);
        return;
    }
    // Devices start at slot 1, and both tables use the same slot for the same device. FindDevice
    // relies on this when it claims one.
    for (size_t i = 0; i < devices.size(); ++i) {
        s.ListenerList[i + 1] = devices[i];
        s.UnclaimedListeners[i + 1] = devices[i];
    }
    s.ListenerList[0] = static_cast<int16_t>(devices.size());
    s.UnclaimedListeners[0] = static_cast<int16_t>(devices.size());
}

int16_t FindDevice(Context& ctx, const QString& query, const QString& expected)
{
    GpibState& s = ctx.State;
    GpibDriver& drv = *ctx.Driver;
    // State 0 means no probe handle is free, so one is opened; after a failed search it is -1 and
    // the same handle serves again. Address 1 is a placeholder that ibpad replaces before use. The
    // 1 s timeout keeps a silent device from holding up the search.
    if (s.ProbeDevice.State == 0)
        s.ProbeDevice.Handle = static_cast<int16_t>(drv.ibdev(0, 1, 0, Gpib::T1s, 1, 0));
    const int probe = s.ProbeDevice.Handle;

    if (query.isEmpty()) {
        // The console's own handle: poll every listener once, then address
        // the first one.
        const int count = s.ListenerList[0];
        for (int i = 1; i <= count; ++i) {
            drv.ibpad(probe, s.ListenerList[i]);
            char spr = 0;
            drv.ibrsp(probe, &spr);
        }
        drv.ibpad(probe, s.ListenerList[1]);
        s.ListenerDevice[1] = static_cast<int16_t>(probe);
        drv.ibtmo(probe, s.DefaultTimeout);
        // The handle now belongs to the console; a later search must not
        // re-address it under the console's feet, so it opens a new probe.
        s.ProbeDevice.State = 0;
        GpibCheckError(ctx);
        return static_cast<int16_t>(probe);
    }

    // Marks around the two texts carry options and are stripped in a fixed order. Query "!ID?!"
    // sends "ID?" without a device clear and lets the program continue on failure. Expected
    // "!?PSU!" means quiet, wait before asking, and exact match on "PSU". The order counts: in
    // "?!PSU" the "!" is no option but part of the expected text.
    QString q = query;
    QString e = expected;
    const bool noClear = q.startsWith(QLatin1Char('!'));
    if (noClear)
        q.remove(0, 1);
    const bool continueOnFailure = q.endsWith(QLatin1Char('!'));
    if (continueOnFailure)
        q.chop(1);
    const bool quiet = e.startsWith(QLatin1Char('!'));
    if (quiet)
        e.remove(0, 1);
    const bool waitFirst = e.startsWith(QLatin1Char('?'));
    if (waitFirst)
        e.remove(0, 1);
    const bool exact = e.endsWith(QLatin1Char('!'));
    if (exact)
        e.chop(1);

    // Every listener has been claimed. A quiet search reports this as 0, the value for an absent
    // device; otherwise the program ends.
    if (s.UnclaimedListeners[0] == 0) {
        if (quiet)
            return 0;
        ShowMessage(ctx,
            QStringLiteral("Can't find more than") + GpibNumberText(s.ListenerList[0])
                + QStringLiteral(" device(s).\n\n") + Restart,
            StyleCritical, QStringLiteral("Not enough devices on the bus"));
        EndProgram(ctx);
    }

    const QByteArray queryBytes = ToBus(q);
    const QString expectedUpper = e.toUpper();
    QString collected;
    const int count = s.ListenerList[0];
    for (int i = 1; i <= count; ++i) {
        // Claimed slots are zero. Two instruments with the same identification are therefore
        // handed out by two successive searches, in the order of the list.
        if (s.UnclaimedListeners[i] == 0)
            continue;
        drv.ibpad(probe, s.UnclaimedListeners[i]);
        if (!noClear)
            drv.ibclr(probe);
        char spr = 0;
        drv.ibrsp(probe, &spr);
        if (waitFirst)
            Delay(ctx, 0.1f);
        drv.ibwrt(probe, queryBytes);
        QByteArray data;
        drv.ibrd(probe, data, ProbeBufferSize);
        // Kept now, because the decision to clear the device falls after further work.
        const int readStatus = drv.Status().ibsta;
        CheckBusLost(ctx);

        // The padding must go first, or the line end would not be the last character. "PSU-12\r\n"
        // then loses its line feed and its carriage return in turn.
        QString answer = TrimSpaces(FromBus(Padded(data, ProbeBufferSize)));
        if (answer.endsWith(QLatin1Char('\n')))
            answer.chop(1);
        if (answer.endsWith(QLatin1Char('\r')))
            answer.chop(1);

        // Without the exact mark, "psu" matches "PSU-12" since case is ignored and any position
        // will do; with it, only the answer "psu" matches.
        const bool match = exact ? answer == e : answer.toUpper().contains(expectedUpper);
        if (match) {
            // The slot and the count in slot 0 change together, so that the count keeps telling
            // whether a search is worthwhile.
            s.UnclaimedListeners[i] = 0;
            --s.UnclaimedListeners[0];
            s.ListenerDevice[i] = static_cast<int16_t>(probe);
            s.ListenerIdentity[i] = answer;
            drv.ibtmo(probe, s.DefaultTimeout);
            // The probe now belongs to the caller, with the normal timeout set above; the next
            // search has to open its own.
            s.ProbeDevice.State = 0;
            return static_cast<int16_t>(probe);
        }
        // A failed read is followed by a clear even if the query asked for none, so the device is
        // not left in the middle of an exchange.
        if (readStatus & Gpib::ERR)
            drv.ibclr(probe);
        collected = answer + QLatin1Char('\n') + collected;
    }

    // Nobody took the handle, so it is kept for the next search.
    s.ProbeDevice.State = -1;
    if (quiet)
        return 0;
    const QString text = QStringLiteral("ID Query: ") + q + QStringLiteral("\n\nExpected Response: ") + e
        + QStringLiteral("\n\nReceived Response(s):\n") + collected + QLatin1Char('\n')
        + QStringLiteral("Correct the problem and re")
        + (continueOnFailure ? QStringLiteral("try. Program will continue.")
                             : QStringLiteral("start. Program will end."));
    ShowMessage(ctx, text, StyleCritical,
        QStringLiteral("Expected Id-response from device not found") + QString(40, QLatin1Char(' ')));
    if (!continueOnFailure)
        EndProgram(ctx);
    return 0;
}

void GpibGoToLocal(Context& ctx, int16_t device)
{
    if (device != 0 && ctx.Driver)
        ctx.Driver->ibloc(device);
}

void GpibSend(Context& ctx, int16_t device, const QString& command)
{
    // Cleared for each send and set again by GpibCheckError, so afterwards it speaks of this
    // command alone. GpibQuery depends on that.
    ctx.State.LastSendFailed = false;
    if (device == 0)
        ReportDeviceNotConfigured(ctx);
    ctx.Driver->ibwrt(device, ToBus(command));
    GpibCheckError(ctx);
}

QString GpibReceive(Context& ctx, int16_t device)
{
    if (device == 0)
        ReportDeviceNotConfigured(ctx);
    GpibDriver& drv = *ctx.Driver;

    int saved = Gpib::T10s;
    // If the current timeout can't be read, it is neither changed nor restored, as there would be
    // no value to go back to.
    const bool haveSaved = !(drv.ibask(device, Gpib::IbaTMO, &saved) & Gpib::ERR);
    if (haveSaved && saved != Gpib::T10s)
        drv.ibtmo(device, Gpib::T10s);

    QByteArray answer;
    bool failed = false;
    for (;;) {
        drv.ibwait(device, Gpib::TIMO | Gpib::CMPL);
        QByteArray data;
        drv.ibrd(device, data, ReceiveChunk);
        const GpibStatus status = drv.Status();
        // Any failed read ends the answer, not only a time-out: a driver
        // error sets neither END nor TIMO and would otherwise loop forever.
        if (status.ibsta & (Gpib::TIMO | Gpib::ERR)) {
            failed = true;
            break;
        }
        // Each chunk counts as 512 characters whatever was read: a last chunk of 20 bytes brings
        // 492 blanks, trimmed after the loop. The size limit counts them too and is reached after
        // 131072 chunks.
        answer += Padded(data, ReceiveChunk);
        if (status.ibsta & Gpib::END)
            break;
        // Nothing read and no end: nothing more is coming.
        if (data.isEmpty() || answer.size() >= MaxAnswerBytes) {
            failed = true;
            break;
        }
    }

    // Restored before a failure is handled, because CheckBusLost may throw and the device would
    // keep the 10 s timeout.
    if (haveSaved)
        drv.ibtmo(device, saved);

    if (failed) {
        CheckBusLost(ctx);
        ctx.State.BusFailedSinceResult = true;
        ShowMessage(ctx, QStringLiteral("Read cycle failed\nOperation aborted."), StyleExclamation,
            QStringLiteral("I/O Error"));
        return QString();
    }

    QString text = TrimSpaces(FromBus(answer));
    // For "1.5\r\n" this step removes the line feed and the loop the carriage return. Together
    // they take off at most three characters. Blanks in front of a line end stay, as trimming ran
    // earlier.
    if (text.size() >= 2 && IsLineEnd(text.at(text.size() - 2)))
        text.chop(1);
    for (int n = 0; n < 2 && !text.isEmpty() && IsLineEnd(text.back()); ++n)
        text.chop(1);
    return text;
}

QString GpibQuery(Context& ctx, int16_t device, const QString& command)
{
    if (device == 0)
        ReportDeviceNotConfigured(ctx);
    GpibSend(ctx, device, command);
    Delay(ctx, 0.1f);
    // After a failed write there is no answer to wait for; reading would cost a timeout and a
    // second message.
    if (ctx.State.LastSendFailed)
        return QString();
    return GpibReceive(ctx, device);
}

QString GpibQueryAnswer(Context& ctx, int16_t device, const QString& command, bool* lost)
{
    bool& failed = ctx.State.BusFailedSinceResult;
    const bool before = failed;
    // The reference points at the shared flag. Clearing it first makes a true value afterwards the
    // work of this query and not of an earlier one.
    failed = false;
    const QString answer = GpibQuery(ctx, device, command);
    *lost = failed;
    // Not reached when the bus is lost: the exception passes through, and the flag stays set as
    // CheckBusLost left it.
    failed = before;
    return answer;
}

void GpibCheckError(Context& ctx)
{
    const GpibStatus status = ctx.Driver->Status();
    if (!(status.ibsta & Gpib::ERR))
        return;
    // A lost bus comes first, since it has its own message and throws; the general message below
    // is for errors the program can survive.
    CheckBusLost(ctx);
    ctx.State.BusFailedSinceResult = true;
    const int answer = ShowMessage(ctx,
        GpibErrorText(status.iberr)
            + QStringLiteral("\nSelect OK to continue or Cancel to terminate program."),
        StyleExclamation | StyleOkCancel, QStringLiteral("GPIB ERROR #") + GpibNumberText(status.iberr));
    if (answer == ButtonCancel)
        EndProgram(ctx);
    // Reached when the operator chose to go on; the caller learns of the failure through this
    // flag.
    ctx.State.LastSendFailed = true;
}

// Zero, negative, NaN and infinite times return at once; the negated comparison is what catches
// NaN.
void Delay(Context& ctx, float seconds)
{
    // Elapsed time on the monotonic clock, so midnight or a changed wall
    // clock can neither shorten nor stretch the wait.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    // Nothing settles on a bus that is gone: the wait would only hold up
    // the end of the test.
    CheckBusLost(ctx);
    Clock& clock = *ctx.Time;
    const double start = clock.Now();
    // The remainder is worked out anew after each sleep, so waking early does no harm: of 0.1 s
    // with 0.06 s gone, another 0.04 s is slept.
    for (;;) {
        const double remaining = static_cast<double>(seconds) - (clock.Now() - start);
        if (remaining <= 0)
            return;
        clock.Sleep(remaining);
    }
}

void ReportDeviceNotConfigured(Context& ctx)
{
    ShowMessage(ctx, QStringLiteral("Device not configured.\n\n") + Restart, StyleCritical,
        QStringLiteral("Device Error"));
    // This call must not return: the callers go on to use the handle without testing it again.
    EndProgram(ctx);
}
