/*
 * Brings the time markers of a time base test to CH 1 and later prints its one result line. Where
 * ConnectTimeMarks returns false it has already ended the test, so the caller must not end it
 * again; otherwise EndWithResultLine does so after the measurement. Both follow the AbortTest flag
 * in the shared ProgramState.
 */
#include "verification/TimeMarks.h"

#include "core/Context.h"
#include "core/OperatorPrompt.h"
#include "core/TestHost.h"
#include "gpib/GpibDevice.h"
#include "instruments/AdjustSignal.h"
#include "instruments/Calibrator.h"
#include "instruments/Switch.h"

bool ConnectTimeMarks(Context& ctx, const TimeMarkSource& source)
{
    ProgramState& state = ctx.State;
    if (state.AutoMode != ManualMode) {
        RouteSignal(ctx, source.Route);
        GpibSend(ctx, state.CGDevice, source.GeneratorSetting);
        if (source.SettleSeconds > 0.0f)
            Delay(ctx, source.SettleSeconds);
    } else {
        OperatorPrompt(ctx, source.Prompt, StyleOkCancel);
    }
    if (state.AbortTest) {
        ctx.Host->EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return false;
    }
    AdjustSignal(ctx, state.ScopeDevice, source.Rate, source.RateTolerance, 0.0f, 0.0f);
    // The markers are connected by now, so this exit leaves the reminder argument at its default
    // instead of passing None.
    if (state.AbortTest) {
        ctx.Host->EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured);
        return false;
    }
    return true;
}

void EndWithResultLine(Context& ctx, const QString& title, const QString& header, const QString& line,
    const ResultRecord& record, int16_t result, bool automatic)
{
    ProgramState& state = ctx.State;
    ctx.Host->PrintFirst(title, header);
    ctx.Host->PrintResult(line, record);
    TestOutcome outcome = result != 0 ? TestOutcome::Failed : TestOutcome::Passed;
    if (automatic)
        ResetCalibrationGenerator(ctx);
    // A stop after the header was printed keeps the outcome judged from `result`.
    if (state.AbortTest && !state.HeaderPrinted)
        outcome = TestOutcome::NothingMeasured;
    ctx.Host->EndOfTest(state.CurrentTest, outcome);
}
