#include "tools/console/ConsoleBus.h"

#include "core/Context.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "tools/console/ConsoleText.h"

int16_t OpenConsoleDevice(Context& ctx)
{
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

bool ConsoleTransfer(Context& ctx, const QString& message, bool query, QString* answer)
{
    const int16_t device = ctx.State.ConsoleStatics.ConsoleDevice;
    if (!message.isEmpty())
        GpibSend(ctx, device, message);
    if (!query || ctx.State.LastSendFailed)
        return false;
    *answer = GpibReceive(ctx, device);
    return true;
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
    return static_cast<uint8_t>(status);
}
