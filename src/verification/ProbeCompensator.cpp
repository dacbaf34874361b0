/*
 * Takes raw readings of the compensation square wave first, then measures known references through
 * channel 1 and uses them to take the scope's own error out of the raw values. Control runs
 * straight down the main routine: signal check, raw frequency and extremes, time marks, plateaus,
 * calibrator levels, printing. The steps depend on scope settings left by earlier ones, so their
 * order matters. Values that enter a result carry a reading state, and merging two readings keeps
 * the worse one, so a bad reading surfaces as a failed line. An abort seen at one of the checks
 * before printing ends the test as nothing measured.
 */
#include "verification/ProbeCompensator.h"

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

#include <cmath>
#include <initializer_list>

namespace {

const QString Header
    = QStringLiteral("PARAMETER              LIMITS / %               MEASURED / %           PASS/FAIL");
const QString Lf = QStringLiteral("\n");

constexpr float NominalHz = 1000.0f;
// In percent: 5 % of 1000 Hz is 50 Hz, the 950 to 1050 Hz that the frequency line spells out as
// fixed text. Change both together.
constexpr float FrequencyTolerance = 5.0f;
constexpr float NominalMillivolts = 500.0f;
constexpr float NoSignalVolts = 0.1f;
// Separates two shapes of a 500 mV square wave: centred on 0 V it peaks near 0.25 V, standing on
// ground near 0.5 V.
constexpr float CentredBelowVolts = 0.35f;

// Stands in the measured and deviation columns when a reference read 0 V or
// 0 Hz and the correction cannot be made.
const QString NoValue = QStringLiteral("zero ref.");
const QString NoDeviation = QStringLiteral("  ---");

// The compensator is a front-panel output of the whole scope.
const QString RecordChannel = QStringLiteral("System");

void Send(Context& ctx, const QString& command)
{
    GpibSend(ctx, ctx.State.ScopeDevice, command);
}

void SendAll(Context& ctx, std::initializer_list<const char*> commands)
{
    for (const char* command : commands)
        Send(ctx, QString::fromLatin1(command));
}

ScopeReading Query(Context& ctx, const char* query)
{
    // The query strings set the measurement type and ask for the value in one message, so the
    // answer belongs to the type just set.
    return ReadScope(ctx, QString::fromLatin1(query));
}

// A value computed from two readings, as sound as the worse of them.
std::optional<ScopeReading> Derived(
    std::optional<float> value, const ScopeReading& first, const ScopeReading& second)
{
    // Keeps "no value" apart from "bad value": an empty result prints the zero reference text, a
    // value with a bad state prints that state.
    if (!value)
        return std::nullopt;
    return ScopeReading(*value, WorseState(first.Status, second.Status));
}

// The plain decimal form of a number for a command or a limit column.
QString Plain(float value)
{
    return StrForm(value);
}

// The mean of channel 1 after 5 s of averaging.
ScopeReading AveragedMean(Context& ctx)
{
    // Leaves the scope in average mode. The callers send ACQ:MOD SAM afterwards, so that the next
    // averaging starts afresh.
    Send(ctx, QStringLiteral("ACQ:MOD AVE"));
    Delay(ctx, 5.0f);
    return Query(ctx, "MEASU:IMM:TYP MEAN;VAL?");
}

} // namespace

bool IsProbeCompSignalMissing(float firstMaximum)
{
    // Written as a negated comparison so that a NaN also counts as missing; exactly 0.1 V does
    // too.
    return !(firstMaximum > NoSignalVolts);
}

float ProbeCompTolerance(float firstMaximum)
{
    return firstMaximum < CentredBelowVolts ? 5.0f : 1.0f;
}

std::optional<float> CorrectedFrequency(float raw, float markerReading)
{
    if (markerReading == 0.0f)
        return std::nullopt;
    // The time base reads both signals with the same relative error, so the ratio cancels it. Raw
    // 1010 Hz with markers read as 998 Hz gives 1010 * 1000 / 998 = 1012.02 Hz.
    return static_cast<float>(static_cast<double>(raw) * 1000.0 / static_cast<double>(markerReading));
}

std::optional<float> CorrectedLevel(float level, float referenceReading)
{
    if (referenceReading == 0.0f)
        return std::nullopt;
    // The calibrator was set to `level` and read back as `referenceReading`, so the true plateau
    // is level * (level / reference). A plateau read as 0.5 V whose reference reads 0.505 V is
    // really 0.25 / 0.505 = 0.495 V. For a negative plateau the square is positive and the
    // negative reference restores the sign.
    const double l = level;
    return static_cast<float>(l * l / static_cast<double>(referenceReading));
}

float ProbeCompAmplitude(float top, float bottom)
{
    // A top of 0.25 V and a bottom of -0.25 V give 500 mV, the nominal. The result is in
    // millivolts because the amplitude limits are.
    return static_cast<float>((std::fabs(static_cast<double>(bottom)) + top) * 1000.0);
}

QString ProbeCompFrequencyLine(std::optional<ScopeReading> frequency, int16_t& result, ResultRecord* record)
{
    // Filled before the validity check, so a line that fails for want of a reading still leaves a
    // record.
    if (record) {
        *record = frequency ? ResultRecord::Judged(RecordChannel, QStringLiteral("Frequency"), NominalHz,
                      FrequencyTolerance, 0, *frequency, QStringLiteral("Hz"))
                            : ResultRecord::Judged(RecordChannel, QStringLiteral("Frequency"), NominalHz,
                                FrequencyTolerance, 0, ResultRecord::NoValue, QStringLiteral("Hz"));
    }
    const QString limits = QStringLiteral(" FREQUENCY           950 - 1050 Hz / \u00B15 %");
    const QString gap = QStringLiteral(" %        ");
    if (!frequency || !frequency->IsValid()) {
        result = -1;
        const QString shown = frequency ? ReadingStateText(frequency->Status) : NoValue;
        return limits + shown.rightJustified(12) + QStringLiteral(" Hz /") + NoDeviation + gap
            + QStringLiteral(" FAIL");
    }
    const float f = frequency->Value;
    // CheckLimits supplies the PASS/FAIL mark and sets `result` in the same call, so the printed
    // mark and the returned verdict cannot differ.
    const QString mark = CheckLimits(NominalHz, FrequencyTolerance, 0, f, result);
    // One percent of 1000 Hz is 10 Hz, hence the division by 10: 1012 Hz shows a deviation of 1.2
    // %.
    return limits + FormatValue(f, 10.1) + QStringLiteral(" Hz /")
        + FormatValue(static_cast<float>((static_cast<double>(f) - NominalHz) / 10.0), 2.2) + gap + mark;
}

QString ProbeCompAmplitudeLine(
    std::optional<ScopeReading> amplitude, float tolerance, int16_t& result, ResultRecord* record)
{
    // Limits and reading go in as millivolts, together with the unit V and the factor 0.001
    // between the two.
    if (record) {
        *record = amplitude
            ? ResultRecord::Judged(RecordChannel, QStringLiteral("Amplitude"), NominalMillivolts, tolerance,
                0, *amplitude, QStringLiteral("V"), 0.001)
            : ResultRecord::Judged(RecordChannel, QStringLiteral("Amplitude"), NominalMillivolts, tolerance,
                0, ResultRecord::NoValue, QStringLiteral("V"), 0.001);
    }
    // One percent of 500 mV is 5 mV, hence the factor 5: a tolerance of 5 prints 475 - 525 mV, a
    // tolerance of 1 prints 495 - 505 mV. The factor has to follow NominalMillivolts.
    const QString limits = QStringLiteral(" AMPLITUDE          ")
        + Plain(static_cast<float>((100.0 - tolerance) * 5.0)) + QStringLiteral(" - ")
        + Plain(static_cast<float>((100.0 + tolerance) * 5.0)) + QStringLiteral(" mV / \u00B1")
        + Plain(tolerance).trimmed() + QStringLiteral(" %");
    const QString gap = QStringLiteral(" %        ");
    if (!amplitude || !amplitude->IsValid()) {
        result = -1;
        const QString shown = amplitude ? ReadingStateText(amplitude->Status) : NoValue;
        return limits + shown.rightJustified(12) + QStringLiteral(" mV /") + NoDeviation + gap
            + QStringLiteral(" FAIL");
    }
    const float a = amplitude->Value;
    const QString mark = CheckLimits(NominalMillivolts, tolerance, 0, a, result);
    return limits + FormatValue(a, 10.1) + QStringLiteral(" mV /")
        + FormatValue(static_cast<float>((static_cast<double>(a) / NominalMillivolts - 1.0) * 100.0), 103)
        + gap + mark;
}

namespace {

// Mean levels in volts as the scope read them, before the calibrator correction, each with its own
// reading state.
struct Plateaus {
    ScopeReading Top;
    ScopeReading Bottom;
};

// Plateau levels: 10 mV/div with the offset on the plateau, gated.
Plateaus PlateauLevels(Context& ctx, float maximum, float minimum)
{
    // At 50 us/div with the trigger at 10 % of the screen, nine divisions or 450 us follow the
    // edge. That fits in the 500 us half period of a 1 kHz wave, so a single plateau fills the
    // screen after the trigger.
    Send(ctx, QStringLiteral("HOR:MAI:SCA 5E-5"));
    Send(ctx, QStringLiteral("CH1:SCA 0.01;OFFS ") + Plain(maximum));
    // Gating limits the mean to the span between the cursors; cursor 1 goes to 100 us, which is
    // two divisions at this scale. The gate stays on after this function returns.
    SendAll(ctx, { "MEASU:GAT ON", "CURS:VBA:POSITION1 100E-6", "ACQ:MOD AVE", "TRIG:MAI SETLEV" });
    WaitOpc(ctx, Gpib::T10s);
    Delay(ctx, 5.0f);
    const ScopeReading top = Query(ctx, "MEASU:IMM:TYP MEAN;VAL?");
    Send(ctx, QStringLiteral("ACQ:MOD SAM"));

    Send(ctx, QStringLiteral("CH1:OFFS ") + Plain(minimum));
    // Triggering on the falling edge puts the low half period where the high one was, so the same
    // time scale and gate serve both plateaus.
    SendAll(ctx, { "TRIG:MAI:EDGE:SLO FALL", "ACQ:MOD AVE", "TRIG:MAI SETLEV" });
    WaitOpc(ctx, Gpib::T10s);
    Delay(ctx, 5.0f);
    const ScopeReading bottom = Query(ctx, "MEASU:IMM:TYP MEAN;VAL?");
    Send(ctx, QStringLiteral("ACQ:MOD SAM"));
    WaitOpc(ctx, Gpib::T10s);
    return { top, bottom };
}

// Results, printed after every measurement is made: Failed when a line
// failed, else Passed.
TestOutcome PrintProbeCompResults(TestHost& host, const QString& title,
    const std::optional<ScopeReading>& frequency, const std::optional<ScopeReading>& trueTop,
    const std::optional<ScopeReading>& trueBottom, float tolerance)
{
    TestOutcome outcome = TestOutcome::Passed;
    int16_t result = 0;
    ResultRecord record;
    const QString frequencyLine = ProbeCompFrequencyLine(frequency, result, &record);
    host.PrintFirst(title, Header);
    host.PrintResult(frequencyLine, record);
    // Each line overwrites `result`, so a failure has to be latched here before the amplitude line
    // is built.
    if (result != 0)
        outcome = TestOutcome::Failed;
    std::optional<ScopeReading> amplitude;
    // One missing plateau is enough to leave the amplitude empty; the line then fails with the
    // zero reference text.
    if (trueTop && trueBottom) {
        amplitude = ScopeReading(ProbeCompAmplitude(trueTop->Value, trueBottom->Value),
            WorseState(trueTop->Status, trueBottom->Status));
    }
    const QString amplitudeLine = ProbeCompAmplitudeLine(amplitude, tolerance, result, &record);
    host.PrintResult(amplitudeLine, record);
    if (result != 0)
        outcome = TestOutcome::Failed;
    return outcome;
}

} // namespace

void ProbeCompensator(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;
    const bool automatic = state.AutoMode != ManualMode;
    const QString calibratorCable
        = QStringLiteral("Remove the BNC cable from CH1.") + Lf + QStringLiteral("Connect the ");

    // Set-up.
    state.CurrentTest = 11;
    // The title counts the output signals test as the second of two when its menu item is enabled.
    const QString title = QStringLiteral("Test Output Signals / 1 of ")
        + (host.MenuEnabled(Control::OutputSignals) ? QStringLiteral("2") : QStringLiteral("1"));
    TestOutcome outcome = TestOutcome::Passed;
    host.BeginTest(title);
    if (automatic)
        host.ResetAll();
    else
        ResetCalibrator(ctx);
    // The 10 % trigger position set here is what lets PlateauLevels see nearly a whole half period
    // after the edge.
    SendAll(ctx,
        { "DIS:GRA FRA", "CH1:SCA .2;BAND TWE", "TRIG:MAI:EDGE:COUP HFR", "HOR:TRIG:POS 10",
            "MEASU:METH MINM" });
    WaitOpc(ctx, Gpib::T10s);

    if (automatic)
        RouteSignal(ctx, QStringLiteral("PRCAL,CH1"));
    else
        OperatorPrompt(ctx,
            QStringLiteral("Connect a BNC cable with a BNC to Clips Adapter to CH 1.") + Lf
                + QStringLiteral("Connect the Clips to PROBE COMPENSATION and GND."),
            StyleOkCancel);
    // Checked after each connection up to the plateau measurement. Nothing has been printed at
    // these exits, so the outcome is NothingMeasured whatever has been read.
    if (state.AbortTest) {
        host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return;
    }

    // Signal present: asks again until there is one or the operator stops.
    float firstMaximum = 0.0f;
    for (;;) {
        Send(ctx, QStringLiteral("TRIG:MAI SETLEV"));
        Delay(ctx, 3.0f);
        const ScopeReading maximumSeen = Query(ctx, "MEASU:IMM:TYP MAX;VAL?");
        firstMaximum = maximumSeen.Value;
        // An invalid reading is treated like a missing signal, so the loop ends only with a usable
        // maximum or an abort.
        if (maximumSeen.IsValid() && !IsProbeCompSignalMissing(firstMaximum))
            break;
        const int answer = ShowMessage(ctx, NoSignalText + Lf + QStringLiteral("Check the setup !"),
            StyleCritical | StyleOkCancel, QStringLiteral("Error"));
        if (answer == ButtonCancel)
            state.AbortTest = true;
        // Tests the flag rather than the answer, which also catches an abort raised other than by
        // Cancel here.
        if (state.AbortTest) {
            host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
            return;
        }
    }
    const float tolerance = ProbeCompTolerance(firstMaximum);

    // Raw frequency and extremes.
    Send(ctx, QStringLiteral("ACQ:MOD AVE;NUMAV 32"));
    Delay(ctx, 5.0f);
    const ScopeReading rawFrequency = Query(ctx, "MEASU:IMM:TYP FREQ;VAL?");
    // The extremes only steer the channel offset in the plateau and calibrator passes; they enter
    // no result. They must be read before the signal is taken off channel 1.
    const float maximum = Query(ctx, "MEASU:IMM:TYP MAX;VAL?").Value;
    const float minimum = Query(ctx, "MEASU:IMM:TYP MINI;VAL?").Value;
    Send(ctx, QStringLiteral("ACQ:MOD SAM"));

    // Time-base reference: 1 ms markers.
    if (automatic) {
        // Markers 1 ms apart repeat at 1 kHz, the nominal frequency of the output, so both are
        // read at the same point of the time base.
        RouteSignal(ctx, QStringLiteral("CH1,CGTR"));
        Send(ctx, QStringLiteral("CH1:SCA 0.5;OFFS 1"));
        GpibSend(ctx, state.CGDevice, QStringLiteral("MODE MKRS;U/D  1E-3"));
    } else {
        // The 50 ohm input is for the time mark generator only and is undone below, before the
        // plateaus are measured.
        SendAll(ctx, { "CH1:SCA 0.5;OFFS 0.7", "CH1:IMP FIF" });
        OperatorPrompt(ctx,
            QStringLiteral("Remove the BNC cable from CH1.") + Lf
                + QStringLiteral("Connect a Time Mark Generator (TG 501) to CH 1.") + Lf
                + QStringLiteral("Set it to 1 mS markers."),
            StyleOkCancel);
    }
    if (state.AbortTest) {
        host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return;
    }
    // The markers differ in level from the square wave, so the trigger level has to be set again
    // before averaging.
    SendAll(ctx, { "ACQ:MOD AVE", "TRIG:MAI SETLEV" });
    Delay(ctx, 5.0f);
    const ScopeReading markers = Query(ctx, "MEASU:IMM:TYP FREQ;VAL?");
    const std::optional<ScopeReading> frequency
        = Derived(CorrectedFrequency(rawFrequency.Value, markers.Value), rawFrequency, markers);
    Send(ctx, QStringLiteral("ACQ:MOD SAM"));

    if (automatic) {
        ResetCalibrationGenerator(ctx);
        RouteSignal(ctx, QStringLiteral("CH1,PRCAL"));
    } else {
        // Without this the plateaus would be measured into 50 ohm, a load that changes the level
        // of the output.
        Send(ctx, QStringLiteral("CH1:IMP MEG"));
        OperatorPrompt(ctx,
            QStringLiteral("Remove the BNC cable from CH1.") + Lf
                + QStringLiteral("Reconnect the PROBE CAL BNC cable to CH1."),
            StyleOkCancel);
    }
    if (state.AbortTest) {
        host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return;
    }

    const auto [top, bottom] = PlateauLevels(ctx, maximum, minimum);

    // Level reference: each plateau's level from the calibrator. A Cancel in
    // the calibrator's own prompt lets the test run to its end.
    if (automatic) {
        RouteSignal(ctx, QStringLiteral("CH1,CALIB"));
    } else {
        OperatorPrompt(
            ctx, calibratorCable + state.CalibratorName + QStringLiteral(" to CH1."), StyleOkCancel);
        if (state.AbortTest) {
            host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
            return;
        }
    }
    // Same 10 mV/div and same offset as for the top plateau, so the reference passes through the
    // channel with the same gain and offset error. Changing either between the two readings would
    // spoil the correction.
    Send(ctx, QStringLiteral("CH1:OFFS ") + Plain(maximum));
    SetCalibrator(ctx, top.Value, QStringLiteral("V"), 0.0f);
    const ScopeReading topReference = AveragedMean(ctx);
    const std::optional<ScopeReading> trueTop
        = Derived(CorrectedLevel(top.Value, topReference.Value), top, topReference);
    Send(ctx, QStringLiteral("ACQ:MOD SAM"));

    Send(ctx, QStringLiteral("CH1:OFFS ") + Plain(minimum));
    SetCalibrator(ctx, bottom.Value, QStringLiteral("V"), 0.0f);
    // The gate can go before the last mean because the calibrator level is DC and has no edge to
    // keep out.
    SendAll(ctx, { "MEASU:GAT OFF", "CURS:FUNC OFF" });
    const ScopeReading bottomReference = AveragedMean(ctx);
    const std::optional<ScopeReading> trueBottom
        = Derived(CorrectedLevel(bottom.Value, bottomReference.Value), bottom, bottomReference);
    // Leaves the 10 mV/div range before the calibrator is reset.
    SendAll(ctx, { "CH1:SCA 1;OFFS 0", "ACQ:MOD SAM" });
    ResetCalibrator(ctx);
    ResetSwitch(ctx);

    outcome = PrintProbeCompResults(host, title, frequency, trueTop, trueBottom, tolerance);

    // An abort counts as nothing measured only while no header is out; once results are printed,
    // their verdict stands.
    if (state.AbortTest && !state.HeaderPrinted)
        outcome = TestOutcome::NothingMeasured;
    // Positive: in manual mode the operator is reminded to disconnect.
    host.EndOfTest(state.CurrentTest, outcome);
}
