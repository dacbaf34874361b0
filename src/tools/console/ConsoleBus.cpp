/*
 * Carries the console's messages over the handle kept in ConsoleStatics, reads answers into memory
 * or into a file, and asks devices for syntax errors. The handle has to be opened and addressed
 * first, since transfers go to the address it was last given. Around a checked write, old status
 * is drained before and the device is polled after; an error travels through State.LastSendFailed,
 * which stops the read that would follow. File transfers share one helper that raises the time-out
 * and turns the driver's status into a FileTransfer.
 */
#include "tools/console/ConsoleBus.h"

#include "core/Context.h"
#include "core/DurableWrite.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "tools/console/ConsoleText.h"

int16_t OpenConsoleDevice(Context& ctx)
{
    // A reference into the state, so a found handle is kept for later calls; while it is 0 the
    // next call searches again.
    int16_t& device = ctx.State.ConsoleStatics.ConsoleDevice;
    // Without a listener the empty-query search would address the board.
    if (device == 0 && ctx.State.ListenerList[0] > 0)
        device = FindDevice(ctx, QString(), QString());
    return device;
}

void AddressConsole(Context& ctx, int address)
{
    ctx.Driver->ibpad(ctx.State.ConsoleStatics.ConsoleDevice, address);
}

// *syntaxError is only ever set to true here, so the caller clears it beforehand. `answer` is
// written only when true is returned.
bool ConsoleTransfer(
    Context& ctx, const QString& message, bool query, QString* answer, int method, bool* syntaxError)
{
    const int16_t device = ctx.State.ConsoleStatics.ConsoleDevice;
    if (method != SyntaxNone)
        PrepareSyntaxCheck(ctx, method);
    if (!message.isEmpty()) {
        GpibSend(ctx, device, message);
        if (method != SyntaxNone && CheckSyntax(ctx, device, method) && syntaxError)
            *syntaxError = true;
    }
    if (!query || ctx.State.LastSendFailed)
        return false;
    *answer = GpibReceive(ctx, device);
    return true;
}

void PrepareSyntaxCheck(Context& ctx, int method)
{
    const int16_t device = ctx.State.ConsoleStatics.ConsoleDevice;
    GpibDriver& driver = *ctx.Driver;
    if (method == SyntaxStatusRegisters)
        driver.ibwrt(device, QByteArray("*CLS"));
    // The limit of 25 ends the loop for a device whose status byte never falls to 0.
    for (int i = 0; i < 25; ++i) {
        char status = 0;
        driver.ibrsp(device, &status);
        if (status == 0)
            break;
    }
}

bool CheckSyntax(Context& ctx, int16_t device, int method)
{
    if (device == 0)
        ReportDeviceNotConfigured(ctx);
    GpibDriver& driver = *ctx.Driver;
    // Starting from T300ms means that neither ibtmo call is made if ibask stores nothing.
    int saved = Gpib::T300ms;
    driver.ibask(device, Gpib::IbaTMO, &saved);
    if (saved != Gpib::T300ms)
        driver.ibtmo(device, Gpib::T300ms);
    driver.ibwait(device, Gpib::TIMO | Gpib::RQS);
    if (saved != Gpib::T300ms)
        driver.ibtmo(device, saved);
    char status = 0;
    driver.ibrsp(device, &status);
    const int byte = static_cast<uint8_t>(status);
    // For status registers 96 is 64 (service request) + 32 (event status), and 112 adds 16
    // (message available) when an answer is waiting too. The match is exact, so a byte with other
    // bits set is no syntax error.
    const bool error = method == SyntaxSerialPoll ? (byte == 97 || byte == 113) : (byte == 96 || byte == 112);
    if (error)
        ctx.State.LastSendFailed = true;
    return error;
}

// The clear goes through board 0 straight to `address`, but the commands go through the console's
// handle, so the handle must already be addressed to the same device.
void SetUpStatusRegisters(Context& ctx, int address)
{
    const int16_t device = ctx.State.ConsoleStatics.ConsoleDevice;
    GpibDriver& driver = *ctx.Driver;
    driver.DevClear(0, static_cast<int16_t>(address));
    // Bit 32 of DESE and *ESE lets a command error through to the event summary; *SRE 48 is 32 +
    // 16, so that summary or a waiting answer requests service. CheckSyntax relies on this for its
    // 96 and 112.
    for (const char* command : { "DESE 32", "*ESE 32", "*SRE 48" })
        driver.ibwrt(device, QByteArray(command));
}

namespace {

// Runs one file transfer with the time-out raised to T100s.
template <typename Transfer> FileTransfer WithLongTimeout(Context& ctx, Transfer transfer)
{
    const int16_t device = ctx.State.ConsoleStatics.ConsoleDevice;
    GpibDriver& driver = *ctx.Driver;
    int saved = ctx.State.DefaultTimeout;
    driver.ibask(device, Gpib::IbaTMO, &saved);
    driver.ibtmo(device, Gpib::T100s);
    driver.ibwait(device, Gpib::TIMO | Gpib::CMPL);
    transfer(device);
    // Taken before the time-out is set back, because each driver call replaces the status.
    const GpibStatus status = driver.Status();
    FileTransfer result;
    result.Done = true;
    result.TimedOut = (status.ibsta & Gpib::TIMO) != 0;
    result.Bytes = status.ibcnt;
    if ((status.ibsta & Gpib::ERR) && status.iberr == Gpib::EFSO) {
        // The libraries leave the system's error number in ibcnt.
        result.FileError
            = ErrnoText(status.ibcnt > 0 && status.ibcnt < 4096 ? static_cast<int>(status.ibcnt) : 0);
        // ibcnt held an error number here, not a count of bytes.
        result.Bytes = 0;
    }
    driver.ibtmo(device, saved);
    return result;
}

} // namespace

FileTransfer ReadAnswerToFile(Context& ctx, const QString& query, const QString& path, int method)
{
    const int16_t device = ctx.State.ConsoleStatics.ConsoleDevice;
    FileTransfer failed;
    // The driver writes a new file beside the target, which replaces it only
    // once the answer is whole on the disk.
    FileReplacement file(path);
    // Prepared before anything is sent, so an unusable path leaves the device without a pending
    // answer.
    failed.FileError = file.Prepare();
    if (!failed.FileError.isEmpty())
        return failed;
    if (method != SyntaxNone)
        PrepareSyntaxCheck(ctx, method);
    // "??" alone writes nothing and reads what the device has ready.
    if (!query.isEmpty()) {
        GpibSend(ctx, device, query);
        if (method != SyntaxNone)
            failed.SyntaxError = CheckSyntax(ctx, device, method);
    }
    // Also catches the syntax error just found, as CheckSyntax sets LastSendFailed; `failed` then
    // goes back with Done false.
    if (ctx.State.LastSendFailed)
        return failed;
    FileTransfer result
        = WithLongTimeout(ctx, [&](int16_t handle) { ctx.Driver->ibrdf(handle, file.WorkPath()); });
    // A time-out alone leaves FileError empty, so a partial answer is committed as well.
    if (result.FileError.isEmpty())
        result.FileError = file.Commit();
    if (!result.FileError.isEmpty())
        result.Bytes = 0;
    return result;
}

FileTransfer WriteFileToDevice(Context& ctx, const QString& path)
{
    return WithLongTimeout(ctx, [&](int16_t handle) { ctx.Driver->ibwrtf(handle, path); });
}

QString IdentifyDevice(Context& ctx, int address, const IdQueries& queries)
{
    const int16_t device = ctx.State.ConsoleStatics.ConsoleDevice;
    GpibDriver& driver = *ctx.Driver;
    driver.ibpad(device, address);
    driver.ibtmo(device, Gpib::T300ms);
    QStringList attempts;
    if (queries.Id)
        attempts << QStringLiteral("ID?");
    if (queries.Idn)
        attempts << QStringLiteral("*IDN?");
    QString answer = QStringLiteral("No response");
    for (const QString& query : attempts) {
        GpibSend(ctx, device, ConsoleText::WithLineEnds(query, queries.AddCr, queries.AddLf));
        driver.ibwait(device, Gpib::TIMO | Gpib::CMPL);
        QByteArray buffer;
        driver.ibrd(device, buffer, 512);
        // Only a time-out moves on to the next query; the first read without one ends the search.
        if (!(driver.Status().ibsta & Gpib::TIMO)) {
            answer = ConsoleText::CleanIdAnswer(FromBus(buffer));
            break;
        }
    }
    driver.ibtmo(device, ctx.State.DefaultTimeout);
    return answer.trimmed();
}

int ConsoleSerialPoll(Context& ctx)
{
    char status = 0;
    ctx.Driver->ibrsp(ctx.State.ConsoleStatics.ConsoleDevice, &status);
    if (ctx.Driver->Status().ibsta & Gpib::ERR) {
        GpibCheckError(ctx);
        return -1;
    }
    // Without the cast a status byte above 127 could turn negative where char is signed, and 255
    // would look like the -1 of a failed poll.
    return static_cast<uint8_t>(status);
}
