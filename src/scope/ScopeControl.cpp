/*
 * Sends the scope its reset, start-up and wait commands over GPIB, taking the device handle from
 * ctx.State.ScopeDevice. Slow commands are followed by WaitOpc, which asks "*OPC?" through
 * QueryScopeOnce under a ScopeTimeout, so the commands that come next reach a scope that has
 * finished. The longer timeout lasts only as long as the ScopeTimeout object.
 */
#include "scope/ScopeControl.h"

#include "core/Context.h"
#include "core/ShowMessage.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"

#include <QByteArray>

namespace {

void SetBusy(Context& ctx, bool busy)
{
    if (ctx.Host)
        ctx.Host->SetBusyCursor(busy);
}

} // namespace

ScopeTimeout::ScopeTimeout(Context& ctx, int code)
    : Ctx(ctx)
    , Device(ctx.State.ScopeDevice)
    , Saved(Gpib::T3s)
{
    // Saved starts as T3s, so the destructor has a usable code to set even if ibask leaves it
    // unwritten.
    if (Device == 0)
        ReportDeviceNotConfigured(ctx);
    Ctx.Driver->ibask(Device, Gpib::IbaTMO, &Saved);
    Ctx.Driver->ibtmo(Device, code);
}

ScopeTimeout::~ScopeTimeout()
{
    Ctx.Driver->ibtmo(Device, Saved);
}

bool QueryScopeOnce(Context& ctx, const QString& command, long maxBytes, QByteArray& answer)
{
    const int16_t device = ctx.State.ScopeDevice;
    GpibSend(ctx, device, command);
    if (ctx.State.LastSendFailed)
        return false; // the write was reported already; a read would only time out again
    ctx.Driver->ibrd(device, answer, maxBytes);
    // The error bit is taken before GpibCheckError runs, so the result describes this read
    // whatever the check does.
    const bool failed = (ctx.Driver->Status().ibsta & Gpib::ERR) != 0;
    GpibCheckError(ctx);
    return !failed;
}

void WaitOpc(Context& ctx, int timeoutCode)
{
    // Only real NI codes reach the driver.
    if (timeoutCode < Gpib::TNONE || timeoutCode > Gpib::T1000s)
        timeoutCode = Gpib::T1000s;
    // Lives to the end of the function, so the old code returns only after the answer was read or
    // lost.
    ScopeTimeout timeout(ctx, timeoutCode);
    QByteArray answer;
    // Only the arrival of the answer matters, not its text.
    QueryScopeOnce(ctx, QStringLiteral("*OPC?"), 5, answer);
}

void ResetScope(Context& ctx)
{
    const int16_t scope = ctx.State.ScopeDevice;
    SetBusy(ctx, true);
    GpibSend(ctx, scope, QStringLiteral("*RST"));
    WaitOpc(ctx, Gpib::T10s);
    SetBusy(ctx, false);
    GpibSend(ctx, scope, QStringLiteral("*CLS"));
    GpibSend(ctx, scope, QStringLiteral("CLEARM"));
}

void InitScope(Context& ctx)
{
    const int16_t scope = ctx.State.ScopeDevice;
    ShowInfo(ctx, QStringLiteral("Initializing ") + ctx.State.ScopeName);
    ShowInfo(ctx, QStringLiteral("+Please Wait ..."));
    for (const char* command : { "FAC", "DESE 65", "*ESE 65", "*SRE 32" })
        GpibSend(ctx, scope, QString::fromLatin1(command));
    WaitOpc(ctx, Gpib::T100s); // the factory reset may take long
    for (const char* command : { "HEAD 0", "CH1:COUP GND", "CLEARM" })
        GpibSend(ctx, scope, QString::fromLatin1(command));
    Delay(ctx, 2.0f);
    ShowInfo(ctx, QString());
}
