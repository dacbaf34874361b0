/*
 * Checks the scope's main trigger, delayed trigger and signal outputs by feeding them back into
 * its own inputs, first into 1 MOhm and then into 50 Ohm. A square wave on CH3 drives the test and
 * must be seen before anything is judged. OutputSignals sets the path, load and measurement type,
 * and OutputSignalLine turns each reading into a mark, text and record using limits chosen by
 * output level. An automatic run measures on CH1 through the switch; by hand, each output has its
 * own channel. Because the inputs do the measuring, an earlier gain result that is not a pass adds
 * a warning to the results.
 */
#include "verification/OutputSignals.h"

#include "core/Context.h"
#include "core/Limits.h"
#include "core/Operator.h"
#include "core/OperatorPrompt.h"
#include "core/OperatorTexts.h"
#include "core/ResultRecord.h"
#include "core/ShowMessage.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/Calibrator.h"
#include "instruments/Switch.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeReadings.h"
#include "verification/ModelList.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace {

const QString Title = QStringLiteral("Test Output Signals / 2 of 2");
const QString Header
    = QStringLiteral("OUTPUT SIGNAL     INTO LOAD          LIMITS          MEASURED          PASS/FAIL");
const QString Lf = QStringLiteral("\n");

// Spec holds the signal output's amplitude into 1 MOhm in volts and its tolerance in percent; the
// 50 Ohm limits are derived from it.
struct ModelGroup {
    ModelList Models;
    SignalOutSpec Spec;
};

// Every model that runs the test is in one group.
const std::array<ModelGroup, 3> SignalOutGroups { {
    { { "510A", "540", "540A", "544A" }, { 0.1f, 10.0f } },
    { { "620", "620A", "620B", "640", "640A", "644A", "644B", "654C", "680B", "680C", "684A", "684B",
          "684C" },
        { 0.1f, 20.0f } },
    { { "520B", "520C", "520D", "540B", "540C", "540D", "580D", "714L", "724A", "724C", "724D", "744", "744A",
          "754A", "754C", "754D", "782A", "784A", "784C", "784D" },
        { 0.11f, 20.0f } },
} };

// Trigger output limits by load: the low level's maximum, the high level's
// minimum.
constexpr std::array<float, 2> LowAtMost { 0.7f, 0.25f };
// Index 0 is 1 MOhm and index 1 is 50 Ohm, the same order as LoadTexts and the load loop.
constexpr std::array<float, 2> HighAtLeast { 2.5f, 1.0f };

// The output number 0 to 2 indexes this table, SwitchPaths, RecordChannels and RecordOutputs
// alike, so their entries must stay in the same order.
constexpr std::array<const char*, 3> OutputNames { "  MAIN TRIG ", "  DLY'D TRIG", "    CH 3    " };
constexpr std::array<const char*, 3> SwitchPaths { "CG,CH3,-MAINTR,-CH1", "CG,CH3,-DLYDTR,-CH1",
    "CG,CH3,-SIGOUT,-CH1" };
constexpr std::array<const char*, 2> LoadTexts { "1 MOhm", "50 Ohm" };
// The records name the trigger outputs as whole-scope quantities and the
// signal output by the channel it copies.
constexpr std::array<const char*, 3> RecordChannels { "System", "System", "CH3" };
constexpr std::array<const char*, 3> RecordOutputs { "Main trig out ", "Delayed trig out ", "Signal out " };

// The reference square wave on CH3 must be larger than this.
constexpr float ReferenceVolts = 0.45f;

void Send(Context& ctx, const QString& command)
{
    GpibSend(ctx, ctx.State.ScopeDevice, command);
}

void SendToGenerator(Context& ctx, const char* command)
{
    GpibSend(ctx, ctx.State.CGDevice, QString::fromLatin1(command));
}

ScopeReading Query(Context& ctx, const char* query)
{
    return ReadScope(ctx, QString::fromLatin1(query));
}

bool ReferencePresent(const ScopeReading& amplitude)
{
    // An invalid reading counts as no signal whatever its value. The 0.5 V reference leaves a
    // margin of 50 mV above the threshold.
    return amplitude.IsValid() && amplitude.Value > ReferenceVolts;
}

} // namespace

SignalOutSpec SignalOutSpecFor(const QString& model)
{
    for (const ModelGroup& group : SignalOutGroups) {
        for (const char* entry : group.Models) {
            if (model == QLatin1String(entry))
                return group.Spec;
        }
    }
    // Models are matched as exact text, so a suffix matters: the 540A is held to 10 percent and
    // the 540B to 20. A model in no group gets a default-constructed spec.
    return {};
}

QString GainNote(int gainResult)
{
    // An empty note means the gain test passed; OutputSignals uses that emptiness to decide
    // whether to warn at all.
    if (gainResult >= VerdictPassed)
        return QString();
    return QStringLiteral("The test ACQ / DC Gain & Voltage Measurement has ")
        + (gainResult == VerdictNone ? QStringLiteral("not been performed.") : QStringLiteral("failed."));
}

QString OutputSignalLine(int output, int load, OutputLevel level, const SignalOutSpec& spec,
    const ScopeReading& measured, int16_t& result, ResultRecord* record)
{
    const size_t l = static_cast<size_t>(load);
    QString limits;
    QString quantity;
    float nominal = 0.0f;
    float tolerance = 0.0f;
    int mode = 0;
    double code = 9.1;
    // The level picks the kind of limit: mode -1 checks only a maximum, 1 only a minimum, and 0 a
    // band around the nominal. Tolerance stays 0 for the one-sided checks.
    switch (level) {
    case OutputLevel::Low:
        nominal = LowAtMost[l];
        mode = -1;
        limits = QStringLiteral("  <=") + EngFormat(nominal, QStringLiteral("V"), 4.0);
        quantity = QStringLiteral(" low");
        code = 13.0;
        break;
    case OutputLevel::High:
        nominal = HighAtLeast[l];
        mode = 1;
        limits = QStringLiteral("  >=") + EngFormat(nominal, QStringLiteral("V"), 2.2);
        quantity = QStringLiteral(" high");
        code = 9.2;
        break;
    case OutputLevel::Amplitude:
        // Into 50 Ohm half the voltage is expected. A spec of 0.1 V and 20 percent gives 0.08 to
        // 0.12 V into 1 MOhm and 0.04 to 0.06 V into 50 Ohm.
        nominal = load == 0 ? spec.Volts : spec.Volts / 2.0f;
        tolerance = spec.Percent;
        limits = EngFormat(LowerLimit(nominal, tolerance), QString(), 4.0) + QLatin1Char('-')
            + EngFormat(UpperLimit(nominal, tolerance), QStringLiteral("V"), 4.0);
        quantity = QStringLiteral(" amplitude");
        break;
    }
    const QString mark = CheckLimits(nominal, tolerance, mode, measured, result);
    if (record) {
        const size_t o = static_cast<size_t>(output);
        *record = ResultRecord::Judged(QLatin1String(RecordChannels[o]),
            QLatin1String(RecordOutputs[o]) + QLatin1String(LoadTexts[l]) + quantity, nominal, tolerance,
            mode, measured, QStringLiteral("V"));
    }
    return QLatin1String(OutputNames[static_cast<size_t>(output)]) + QString(7, QLatin1Char(' '))
        + QLatin1String(LoadTexts[l]) + QString(9, QLatin1Char(' ')) + limits
        + EngFormatReading(measured, QStringLiteral("V"), code) + QString(12, QLatin1Char(' ')) + mark;
}

void OutputSignals(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;
    const bool automatic = state.AutoMode != ManualMode;

    // Set-up.
    state.CurrentTest = 10;
    const SignalOutSpec spec = SignalOutSpecFor(state.ScopeModel);
    TestOutcome outcome = TestOutcome::Passed;

    // The levels are read with the scope's own vertical system.
    const QString gainNote = GainNote(state.TestResult[2]);
    // The question comes before the set-up commands, so an operator who cancels has not yet had
    // the scope's settings changed by this test.
    if (!gainNote.isEmpty()) {
        OperatorPrompt(ctx,
            QStringLiteral("It's recommended that all previous tests have been successfully performed before "
                           "this one.")
                + Lf + gainNote + Lf + Lf
                + QStringLiteral("This test can still be performed but the result can not be guaranteed."),
            StyleOkCancel);
        if (state.AbortTest) {
            host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
            return;
        }
    }

    host.BeginTest(Title);
    if (automatic)
        host.ResetAll();
    // CH1 and CH2 are scaled for trigger levels of a few volts and CH4 for the much smaller signal
    // output. CH1 stays off until its turn, while CH3 is shown and triggers.
    for (const char* command : { "DIS:GRA FRA", "CH1:SCA 1;OFFS 2", "CH2:SCA 1;OFFS 2", "CH3:OFFS .25",
             "CH4:SCA .02", "SEL:CH1 OFF;CH3 ON", "HOR:MAI:SCA 200E-6", "MEASU:METH MINM", "ACQ:MOD AVE",
             "TRIG:MAI:EDGE:SOU CH3" })
        Send(ctx, QString::fromLatin1(command));
    WaitOpc(ctx, Gpib::T10s);

    if (automatic) {
        RouteSignal(ctx, QStringLiteral("CG,CH3"));
        SendToGenerator(ctx, "MODE V;U/D  5.0E-1;OUT ON");
    } else {
        QString text;
        for (const char* paragraph : { "Connect a BNC cable between the MAIN TRIG OUTPUT and CH 1 input.",
                 "Connect a BNC cable between the DELAYED TRIG OUTPUT and CH 2 input.",
                 "Connect a BNC cable between the SIGNAL OUTPUT and CH 4 input.",
                 "Connect a PG 506 To CH 3 input and set it to 500 mV Standard Amplitude square wave." })
            text += QString::fromLatin1(paragraph) + Lf + Lf;
        OperatorPrompt(ctx, text, StyleOkCancel);
    }
    if (state.AbortTest) {
        host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return;
    }

    // Reference present: read again, without a new level, until it is there.
    Send(ctx, QStringLiteral("TRIG:MAI SETLEV"));
    Delay(ctx, 3.0f);
    // OK reads the amplitude once more, so the operator can correct the cabling and go on. Only a
    // present reference or an abort leaves the loop, since without it the later readings would
    // mean nothing.
    while (!ReferencePresent(Query(ctx, "MEASU:IMM:TYP AMPL;VAL?"))) {
        const int answer = ShowMessage(ctx, NoSignalText + Lf + QStringLiteral("Check the setup !"),
            StyleCritical | StyleOkCancel, QStringLiteral("Error"));
        if (answer == ButtonCancel)
            state.AbortTest = true;
        if (state.AbortTest) {
            host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
            return;
        }
    }
    // The generator is silenced while the switch path changes and comes on again once each
    // output's route is made.
    if (automatic)
        SendToGenerator(ctx, "OUT OFF");
    // CH3 stays the trigger source.
    Send(ctx, QStringLiteral("SEL:CH3 OFF"));

    bool first = true;
    bool stop = false;
    // A complete run prints ten lines: a low and a high level for two trigger outputs into two
    // loads, and an amplitude for the signal output into each load.
    for (int output = 0; output <= 2 && !stop; ++output) {
        const bool trigger = output < 2;
        // Automatic runs stay on CH1. By hand, 1.5 x output + 1 gives 1, 2.5 and 4, which the cast
        // cuts to CH1, CH2 and CH4, passing over CH3 with its reference.
        QString channel = QStringLiteral("CH1");
        if (automatic) {
            if (output == 0) {
                Send(ctx, QStringLiteral("SEL:CH1 ON"));
                Send(ctx, QStringLiteral("MEASU:IMM:SOU CH1"));
            } else if (output == 1) {
                // The previous output left CH1 at 50 Ohm with its finer scale, so impedance, scale
                // and offset are all set back here. The first output relies on the initial set-up
                // instead.
                Send(ctx, QStringLiteral("CH1:SCA 1;OFFS 2;IMP MEG"));
            } else {
                Send(ctx, QStringLiteral("CH1:SCA .02;OFFS 0;IMP MEG"));
            }
            RouteSignal(ctx, QString::fromLatin1(SwitchPaths[static_cast<size_t>(output)]));
            SendToGenerator(ctx, "OUT ON");
        } else {
            // The outputs are cabled to CH1, CH2 and CH4.
            channel = QStringLiteral("CH") + QString::number(static_cast<int>(1.5 * output + 1));
            Send(ctx, QStringLiteral("SEL:") + channel + QStringLiteral(" ON"));
            Send(ctx, QStringLiteral("MEASU:IMM:SOU ") + channel);
        }

        for (int load = 0; load <= 1 && !stop; ++load) {
            // The first pass uses the 1 MOhm settings already in place. For 50 Ohm the scale is
            // halved, and the trigger offset with it, to keep the smaller signal large on the
            // screen.
            if (load == 1) {
                Send(
                    ctx, channel + (trigger ? QStringLiteral(":SCA .5;OFFS 1") : QStringLiteral(":SCA .01")));
                Send(ctx, channel + QStringLiteral(":IMP FIF"));
            }
            WaitOpc(ctx, Gpib::T10s);
            // The averaged waveform needs time to settle after the change of path or load; both
            // trigger levels are then read without a further wait.
            Delay(ctx, 3.0f);

            // A trigger output gives its low and high level, the signal output its amplitude.
            const std::vector<OutputLevel> levels = trigger
                ? std::vector<OutputLevel> { OutputLevel::Low, OutputLevel::High }
                : std::vector<OutputLevel> { OutputLevel::Amplitude };
            for (const OutputLevel level : levels) {
                const char* query = level == OutputLevel::Low ? "MEASU:IMM:TYP LOW;VAL?"
                    : level == OutputLevel::High              ? "MEASU:IMM:TYP HIGH;VAL?"
                                                              : "MEASU:IMM:TYP AMPL;VAL?";
                const ScopeReading measured = Query(ctx, query);
                int16_t result = 0;
                ResultRecord record;
                const QString line = OutputSignalLine(output, load, level, spec, measured, result, &record);
                // The heading waits for the first reading, so a run aborted earlier prints none.
                // The gain warning follows it on the screen, ahead of the results it qualifies.
                if (first) {
                    host.PrintFirst(Title, Header);
                    if (!gainNote.isEmpty()) {
                        host.PrintScreen(gainNote);
                        host.PrintScreen(QStringLiteral("The results of this test can not be guaranteed."));
                        host.PrintScreen(QString());
                    }
                    first = false;
                }
                host.PrintResult(line, record);
                if (result != 0)
                    outcome = TestOutcome::Failed;
                // Checked after printing, so the reading just taken is still reported. The break
                // leaves only the level loop; the stop flag ends the load and output loops.
                if (state.AbortTest) {
                    stop = true;
                    break;
                }
            }
        }
        if (stop)
            break;
        // Clears the way for the next output: the generator goes quiet before the switch moves, or
        // the channel just measured is taken off the display.
        if (automatic)
            SendToGenerator(ctx, "OUT OFF");
        else
            Send(ctx, QStringLiteral("SEL:") + channel + QStringLiteral(" OFF"));
    }

    // This is also reached when the measuring loops are aborted, so the generator is reset there
    // too.
    if (automatic)
        ResetCalibrationGenerator(ctx);
    // An abort after the heading was printed keeps the outcome of the lines judged so far.
    if (state.AbortTest && !state.HeaderPrinted)
        outcome = TestOutcome::NothingMeasured;
    // Positive: in manual mode the operator is reminded to disconnect.
    host.EndOfTest(state.CurrentTest, outcome);
}
