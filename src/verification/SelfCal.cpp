/*
 * Runs the scope's internal calibration through one long *CAL? query and keeps the verdict in the
 * program state. The duration text decides whether the operator is asked first and what time is
 * announced. Declining sets the abort flag, while a failed calibration also stops a running full
 * sequence. The menu entry clears an old abort and opens the signal paths before it starts the
 * same routine.
 */
#include "verification/SelfCal.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/Switch.h"
#include "scope/ScopeControl.h"

#include <QByteArray>
#include <cmath>

namespace {

const QString SpcTitle = QStringLiteral("SPC");

} // namespace

void SelfCal(Context& ctx, const QString& duration)
{
    auto& state = ctx.State;
    QString minutes = duration;
    // The text carries two things, a time and whether to ask. "5" asks and announces 5 minutes,
    // "-5" announces 5 minutes without asking, "0" asks without a time, and an empty text does
    // neither.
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
        if (ShowMessage(ctx, question, StyleQuestion | StyleYesNo, SpcTitle) == ButtonNo) {
            state.AbortTest = true;
            run = false;
        } else if (state.AutoMode != ManualMode) {
            ResetSwitch(ctx);
        } else if (ShowMessage(ctx, QStringLiteral("Remove all input signals."), StyleOkCancel, SpcTitle)
            == ButtonCancel) {
            state.AbortTest = true;
            run = false;
        }
    } else if (state.AutoMode != FullAutoMode) {
        // This notice has only an OK button: a run that was not asked about cannot be declined
        // here.
        ShowMessage(ctx, QStringLiteral("Remove all input signals."), StyleOk, SpcTitle);
    }

    if (run) {
        const QString durationText = x != 0
            ? QStringLiteral(" - Will take approximately ") + minutes + QStringLiteral(" minutes.")
            : QStringLiteral(".");
        ShowInfo(ctx, QStringLiteral("Please Wait ..."));
        ShowInfo(ctx, QStringLiteral("+Self Cal in progress") + durationText);
        // The scope stays silent for minutes: let the operator see it work.
        ShowInfoTimer(ctx, std::abs(x) * 60.0);

        QByteArray answer;
        bool answered = false;
        {
            // The block limits the life of the long timeout to the *CAL? query.
            ScopeTimeout timeout(ctx, Gpib::T1000s);
            answered = QueryScopeOnce(ctx, QStringLiteral("*CAL?"), 2, answer);
        }
        // Success only when the scope itself said 0: a calibration that
        // timed out or could not be asked has not been performed well.
        const QString text = FromBus(answer).trimmed();
        // The check for an empty text matters because Val gives 0 for one, which would otherwise
        // read as a pass.
        result = answered && !text.isEmpty() && std::lround(Val(text)) == 0 ? 0 : 1;
    }

    // A calibration that was declined also clears the passed flag; SelfCalResult tells it (-1)
    // from a failed one (1).
    state.SelfCalPassed = result == 0;
    state.SelfCalResult = result;

    QString message;
    if (result == -1)
        message = QStringLiteral("Self Calibration NOT performed.");
    else if (result == 0)
        message = QStringLiteral("Self Calibration has been succesfully performed.");
    else
        message = QStringLiteral("Self Calibration Failed - Restart to try again.");
    ShowInfo(ctx, QString());

    // Only a failure ends the sequence here; after a declined run the flag stays set and AbortTest
    // carries the stop.
    if (result == 1 && state.FullSeqRunning) {
        message += QStringLiteral("\nFull Sequence disabled.");
        state.FullSeqRunning = false;
    }
    // An automatic full sequence goes straight on.
    if (result != 1 && state.AutoMode != ManualMode && state.FullSeqRunning)
        return;
    // Reached after a failure, in manual mode, or when no full sequence is running.
    ShowMessage(ctx, message, StyleInformation, SpcTitle);
}

void SelfCalMenu(Context& ctx)
{
    auto& state = ctx.State;
    state.AbortTest = false;
    if (state.AutoMode != ManualMode && state.SwitchDevice2 != 0) {
        const QString set = GpibQuery(ctx, state.SwitchDevice2, QStringLiteral("Set?"));
        // Resets only when some path is closed; a reply without CLOSE NONE, even an empty one,
        // counts as closed.
        if (!set.contains(QLatin1String("CLOSE NONE")) && ctx.Host)
            ctx.Host->ResetAll();
    }
    SelfCal(ctx, QStringLiteral("5"));
}
