#include "scope/ScopeControl.h"

#include "app/Context.h"
#include "app/TestHost.h"
#include "app/ValueFormat.h"
#include "common/Operator.h"
#include "common/ShowMessage.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/Switch.h"

#include <QByteArray>
#include <cmath>

namespace {

constexpr int StyleOk = 0;
constexpr int StyleOkCancel = 1;
constexpr int StyleYesNoQuestion = 36;
constexpr int StyleInformation = 64;

const QString SpcTitle = QStringLiteral("SPC");

// Sets a timeout code on the scope for a long operation and puts the
// scope's own code back when it ends, also when the program ends on the way.
class ScopeTimeout {
public:
    ScopeTimeout(Context& ctx, int code)
        : Ctx(ctx)
        , Device(ctx.State.ScopeDevice)
    {
        if (Device == 0)
            ReportDeviceNotConfigured(ctx);
        Ctx.Driver->ibask(Device, Gpib::IbaTMO, &Saved);
        Ctx.Driver->ibtmo(Device, code);
    }
    ~ScopeTimeout() { Ctx.Driver->ibtmo(Device, Saved); }
    ScopeTimeout(const ScopeTimeout&) = delete;
    ScopeTimeout& operator=(const ScopeTimeout&) = delete;

private:
    Context& Ctx;
    int16_t Device;
    int Saved = Gpib::T3s;
};

// Sends a query and reads one answer of at most `maxBytes` straight from the
// driver. Returns false when the query could not be written or read.
bool QueryOnce(Context& ctx, const QString& command, long maxBytes, QByteArray& answer)
{
    const int16_t device = ctx.State.ScopeDevice;
    GpibSend(ctx, device, command);
    if (ctx.State.LastSendFailed)
        return false; // the write was reported already; a read would only time out again
    ctx.Driver->ibrd(device, answer, maxBytes);
    const bool failed = (ctx.Driver->Status().ibsta & Gpib::ERR) != 0;
    GpibCheckError(ctx);
    return !failed;
}

void SetBusy(Context& ctx, bool busy)
{
    if (ctx.Host)
        ctx.Host->SetBusyCursor(busy);
}

} // namespace

void WaitOpc(Context& ctx, int timeoutCode)
{
    // Only real NI codes reach the driver.
    if (timeoutCode < Gpib::TNONE || timeoutCode > Gpib::T1000s)
        timeoutCode = Gpib::T1000s;
    ScopeTimeout timeout(ctx, timeoutCode);
    QByteArray answer;
    // Only the arrival of the answer matters, not its text.
    QueryOnce(ctx, QStringLiteral("*OPC?"), 5, answer);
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

void SelfCal(Context& ctx, const QString& duration)
{
    auto& state = ctx.State;
    QString minutes = duration;
    const double x = Val(minutes);
    bool ask = true;
    if (x < 0) {
        minutes = minutes.mid(1); // drop the minus sign
        ask = false;
    } else if (x == 0 && minutes.isEmpty()) {
        ask = false;
    }

    // -1: not performed, 0: done, 1: failed.
    int result = -1;
    bool run = true;

    if (ask) {
        QString question = QStringLiteral("Do you wish to perform a Self Cal ?");
        if (x > 0)
            question
                += QStringLiteral("\nThis will take approximately ") + minutes + QStringLiteral(" minutes.");
        if (ShowMessage(ctx, question, StyleYesNoQuestion, SpcTitle) == ButtonNo) {
            state.AbortTest = true;
            run = false;
        } else if (state.AutoMode != 0) {
            ResetSwitch(ctx);
        } else if (ShowMessage(ctx, QStringLiteral("Remove all input signals."), StyleOkCancel, SpcTitle)
            == ButtonCancel) {
            state.AbortTest = true;
            run = false;
        }
    } else if (state.AutoMode != -1) {
        ShowMessage(ctx, QStringLiteral("Remove all input signals."), StyleOk, SpcTitle);
    }

    if (run) {
        const QString durationText = x != 0
            ? QStringLiteral(" - Will take approximately ") + minutes + QStringLiteral(" minutes.")
            : QStringLiteral(".");
        ShowInfo(ctx, QStringLiteral("Please Wait ..."));
        ShowInfo(ctx, QStringLiteral("+Self Cal in progress") + durationText);

        QByteArray answer;
        bool answered = false;
        {
            ScopeTimeout timeout(ctx, Gpib::T1000s);
            answered = QueryOnce(ctx, QStringLiteral("*CAL?"), 2, answer);
        }
        // Success only when the scope itself said 0: a calibration that
        // timed out or could not be asked has not been performed well.
        const QString text = FromBus(answer).trimmed();
        result = answered && !text.isEmpty() && std::lround(Val(text)) == 0 ? 0 : 1;
    }

    state.SelfCalPassed = result == 0;

    QString message;
    if (result == -1)
        message = QStringLiteral("Self Calibration NOT performed.");
    else if (result == 0)
        message = QStringLiteral("Self Calibration has been succesfully performed.");
    else
        message = QStringLiteral("Self Calibration Failed - Restart to try again.");
    ShowInfo(ctx, QString());

    if (result == 1 && state.FullSeqRunning) {
        message += QStringLiteral("\nFull Sequence disabled.");
        state.FullSeqRunning = false;
    }
    // An automatic full sequence goes straight on.
    if (result != 1 && state.AutoMode != 0 && state.FullSeqRunning)
        return;
    ShowMessage(ctx, message, StyleInformation, SpcTitle);
}

void SelfCalMenu(Context& ctx)
{
    auto& state = ctx.State;
    state.AbortTest = false;
    if (state.AutoMode != 0 && state.SwitchDevice2 != 0) {
        const QString set = GpibQuery(ctx, state.SwitchDevice2, QStringLiteral("Set?"));
        if (!set.contains(QLatin1String("CLOSE NONE")) && ctx.Host)
            ctx.Host->ResetAll();
    }
    SelfCal(ctx, QStringLiteral("5"));
}
