/*
 * Drives the calibrator and the scope through known DC levels on four channels and judges the mean
 * voltage the scope reads back. DcGain owns the sequence: it picks the rows for the model, gets
 * the limits of a row from GainTolerance, sets scope and calibrator, waits, reads, and hands the
 * reading to GainLine, which yields both the printed line and the record. Index 0 of a channel is
 * the slot for the cursor measurement of the early models; indexes 1 to 3 run the table rows in
 * both polarities. Model, scope handle and the stop flag AbortTest are shared through ctx.State.
 */
#include "verification/DcGain.h"

#include "core/Context.h"
#include "core/Limits.h"
#include "core/OperatorPrompt.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/Calibrator.h"
#include "instruments/Switch.h"
#include "scope/ScopeCatalogue.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeReadings.h"
#include "verification/ModelList.h"
#include "verification/RecordText.h"

#include <cmath>
#include <initializer_list>

namespace {

const QString Title = QStringLiteral("Test ACQ / 2 of 4");
const QString Header
    = QStringLiteral("  CH   VERT SCALE  POS  OFFSET   DC VOLT       LIMITS          MEAS'D  PASS/FAIL");

// Models whose third row runs at 1.01 V/div.
constexpr ModelList ThirdRowAbove1V { "520D", "540D", "580D", "654C", "680C", "684C", "714L", "724D", "754D",
    "784D" };
// Third-row offset and level: 100 V / 108 V, 92 V / 100 V, else 10 V / 18 V.
constexpr ModelList HighOffset5xx { "520", "520A", "524A", "540", "540A", "544A" };
constexpr ModelList HighOffset6xx { "620", "620A", "640", "640A", "644A" };
constexpr ModelList AuxRowModels { "520", "520A", "524A" };
// The same models as HighOffset5xx and HighOffset6xx together, and AuxRowModels is a subset; a
// model added to one list has to be considered for the others.
constexpr ModelList EarlyGainModels { "520", "520A", "524A", "540", "540A", "544A", "620", "620A", "640",
    "640A", "644A" };
constexpr ModelList WideGainModels { "620", "620A", "620B", "640", "640A", "644A", "644B", "654C", "680B",
    "680C", "684A", "684B", "684C", "744" };

// Trace position in divisions for the positive polarity. The negative polarity uses its mirror
// image, +5, and GainTolerance calculates with this same constant, so the setting and the limits
// stay in step.
constexpr float Position = -5.0f;
// A reading this large is no measurement; it counts as 0 V.
constexpr float NoReading = 10000.0f;
// Levels above this need a second more to settle.
constexpr float HighLevel = 90.0f;

void Send(Context& ctx, const QString& command)
{
    GpibSend(ctx, ctx.State.ScopeDevice, command);
}

// Reads measurement 1 without selecting anything: DcGain must already have set its type to MEAN
// and its source to the channel under test.
ScopeReading Measure(Context& ctx)
{
    return ReadScope(ctx, QStringLiteral("MEASU:MEAS1:VAL?"));
}

// The DC voltage measurement with the horizontal-bar cursors: cursor 2 on
// the level without signal, cursor 1 on the level with 0.5 V applied, and
// the difference read back. False when the operator stopped the test.
bool MeasureDcVoltage(Context& ctx, const QString& channelText, ScopeReading* measured)
{
    const int16_t scope = ctx.State.ScopeDevice;
    // At 0.1 V/div the 0.5 V step is 5 divisions high, so starting at -2.5 it ends at +2.5 and
    // stays centred on the screen.
    Send(ctx, channelText + QStringLiteral(":SCA .1;POS -2.5"));
    Send(ctx, QStringLiteral("CURS:FUNC HBA"));
    Send(ctx, QStringLiteral("CURS:HBA:POSITION1 0.35;POSITION2 .25;SEL CURSOR1"));
    Send(ctx, QStringLiteral("ACQ:MODE AVE"));
    Delay(ctx, 5.0f);
    const QString zero = GpibQuery(ctx, scope, QStringLiteral("MEASU:MEAS1:VAL?"));
    // The reply goes back to the scope as the text it came in, so the cursor lands on the measured
    // level without a conversion or rounding in between.
    Send(ctx, QStringLiteral("CURS:HBA:POSITION2 ") + zero);
    Send(ctx, QStringLiteral("ACQ:MODE SAM"));

    SetCalibrator(ctx, 0.5f, QStringLiteral("V"), 0.0f);
    // Leaves with the cursors still on and the calibrator not reset here; DcGain breaks out of its
    // row loop and resets the calibrator itself.
    if (ctx.State.AbortTest)
        return false;

    Send(ctx, QStringLiteral("ACQ:MODE AVE"));
    Delay(ctx, 5.0f);
    const QString level = GpibQuery(ctx, scope, QStringLiteral("MEASU:MEAS1:VAL?"));
    Send(ctx, QStringLiteral("CURS:HBA:POSITION1 ") + level);
    Delay(ctx, 1.0f);
    *measured = ReadScope(ctx, QStringLiteral("CURS:HBA:DELT?"));
    Send(ctx, QStringLiteral("CURS:FUNC OFF"));
    ResetCalibrator(ctx);
    return true;
}

} // namespace

bool UsesAuxGainRows(const QString& model)
{
    return IsOneOf(model, AuxRowModels);
}

bool IsEarlyGainModel(const QString& model)
{
    return IsOneOf(model, EarlyGainModels);
}

float GainFactor(const QString& model)
{
    return IsOneOf(model, WideGainModels) ? 0.015f : 0.01f;
}

std::array<GainRow, 4> GainRows(const QString& model, bool auxTable)
{
    // The auxiliary table does not depend on the model, so it returns before the model lists are
    // consulted.
    if (auxTable)
        return { { {}, { 0.1f, 0.5f, 1.3f }, { 1.0f, 5.0f, 13.0f }, { 10.0f, 50.0f, 130.0f } } };
    // In the model tables the level lies 8 divisions above the offset, which with position -5 puts
    // the trace near +3: row 2 gives (11.6 - 10) / 0.2 - 5 = 3. The offset and level pairs below
    // keep the same 8 V distance, so change them together.
    GainRow third { IsOneOf(model, ThirdRowAbove1V) ? 1.01f : 1.0f, 10.0f, 18.0f };
    if (IsOneOf(model, HighOffset5xx)) {
        third.Offset = 100.0f;
        third.Level = 108.0f;
    } else if (IsOneOf(model, HighOffset6xx)) {
        third.Offset = 92.0f;
        third.Level = 100.0f;
    }
    return { { {}, { 0.005f, 1.0f, 1.04f }, { 0.2f, 10.0f, 11.6f }, third } };
}

// Adds a part in divisions, a fixed voltage and a fraction of the net offset, offset - scale *
// position. For a 540 at 0.2 V/div, 10 V and -5 div this is 0.02 + 0.015 + 0.002 * 11 = 0.057 V.
// Each call overwrites the three terms in state.
float OffsetAccuracy(ProgramState& state, float position, float offset, float scale)
{
    const QString& model = state.ScopeModel;
    state.OffsetDivisions = model.startsWith(QLatin1Char('6')) ? 0.6f : 0.1f;
    const bool earlyRanges = HasEarlyOffsetRanges(model);
    // The thresholds decide where exactly 0.1 and 1 V/div belong. With early ranges 1 V/div is
    // above 0.995 and gets 0.15 V; otherwise it is not above 1.0 and gets 0.015 V, while 1.01
    // V/div gets 0.15 V in both cases.
    const float low = earlyRanges ? 0.0995f : 0.1f;
    const float high = earlyRanges ? 0.995f : 1.0f;
    if (!(scale > low)) {
        state.OffsetVolts = 0.0015f;
        state.OffsetFraction = 0.002f;
    } else {
        state.OffsetVolts = scale > high ? 0.15f : 0.015f;
        // Must come before the earlyRanges test, so that the 540 keeps 0.002 whatever that flag
        // says.
        if (model == QLatin1String("540"))
            state.OffsetFraction = 0.002f;
        else if (earlyRanges)
            state.OffsetFraction = 0.0035f;
        else
            state.OffsetFraction = 0.0025f;
    }
    // The sum is formed in double and narrowed once at the end, which keeps rounding out of the
    // millivolt-sized terms.
    const double s = scale;
    const double result = s * state.OffsetDivisions + state.OffsetVolts
        + static_cast<double>(state.OffsetFraction) * (offset - s * position);
    return static_cast<float>(result);
}

// Sums the gain error over the distance between level and net offset, the offset accuracy, and
// 0.06 division. For a 540 on row 2 the net offset is 10 + 5 * 0.2 = 11 V, so the result is 0.6 *
// 0.01 + 0.057 + 0.06 * 0.2 = 0.075 V, or limits of 11.525 and 11.675 V. A null limitCode is
// allowed.
float GainTolerance(ProgramState& state, int channel, const GainRow& row, double* limitCode)
{
    const double k = GainFactor(state.ScopeModel);
    const double s = row.Scale;
    const double o = row.Offset;
    const double p = Position;
    double offsetTerm = 0.0;
    // Auxiliary inputs take the gain factor on the net offset plus 0.1 division instead. This
    // branch does not call OffsetAccuracy, so the offset terms in state keep their earlier values.
    if (IsAuxChannel(state, channel)) {
        offsetTerm = static_cast<float>(std::fabs(o - p * s) * k + 0.1 * s);
        if (limitCode)
            *limitCode = 305;
    } else {
        offsetTerm = OffsetAccuracy(state, Position, row.Offset, row.Scale);
        if (limitCode)
            *limitCode = 206;
    }
    return static_cast<float>((row.Level - (o - p * s)) * k + offsetTerm + 0.06 * s);
}

// Gives 0.5 * 0.01 + 0.0103 = 0.0153 V, or 0.0178 V for the models with the 0.015 factor.
float DcVoltageTolerance(const QString& model)
{
    return static_cast<float>(0.5 * static_cast<double>(GainFactor(model)) + 0.0003 + 0.01);
}

QString GainLine(const QString& channelName, const GainRow& row, int sign, float tolerance, double limitCode,
    const ScopeReading& measured, int16_t& result, ResultRecord* record)
{
    // The row holds positive values; multiplying scale position, offset and level by the sign
    // gives the settings DcGain sent for this polarity.
    const float s = static_cast<float>(sign);
    const float level = s * row.Level;
    const QString mark = CheckLimits(level, -tolerance, 0, measured, result);
    if (record) {
        // Scale, position and offset together tell the lines of a channel apart.
        const float position = Position * s;
        // QString::number writes a minus but no plus, so the plus is added by hand to make both
        // polarities read alike.
        const QString setting = SettingText(row.Scale, QStringLiteral("V/div")) + QLatin1Char(' ')
            + (position > 0.0f ? QStringLiteral("+") : QString()) + QString::number(position)
            + QStringLiteral(" div ") + SettingText(s * row.Offset, QStringLiteral("V"))
            + QStringLiteral(" offset");
        *record = ResultRecord::Judged(
            RecordChannel(channelName), setting, level, -tolerance, 0, measured, QStringLiteral("V"));
    }
    return QLatin1Char(' ') + channelName + EngFormat(row.Scale, QStringLiteral("V"), 103)
        + QStringLiteral("/d") + EngFormat(Position * s, QStringLiteral("d"), 4)
        + EngFormat(s * row.Offset, QStringLiteral("V"), 203) + EngFormat(level, QStringLiteral("V"), 303)
        + EngFormat(LowerLimit(level, -tolerance), QString(), limitCode) + QStringLiteral("- ")
        + EngFormat(UpperLimit(level, -tolerance), QStringLiteral("V"), limitCode)
        + EngFormatReading(measured, QStringLiteral("V"), limitCode) + mark;
}

QString DcVoltageLine(const QString& channelName, float tolerance, const ScopeReading& measured,
    int16_t& result, ResultRecord* record)
{
    const QString mark = CheckLimits(0.5f, -tolerance, 0, measured, result);
    if (record) {
        *record
            = ResultRecord::Judged(RecordChannel(channelName), QStringLiteral("100 mV/div -2.5 div cursors"),
                0.5f, -tolerance, 0, measured, QStringLiteral("V"));
    }
    // The settings are fixed text here and have to match what MeasureDcVoltage sends: 0.1 V/div,
    // -2.5 divisions and 0.5 V.
    return QLatin1Char(' ') + channelName + QStringLiteral("  100 mV/d -2.5 d  0.0 V  500.0 mV")
        + EngFormat(LowerLimit(0.5f, -tolerance), QString(), 6.1) + QStringLiteral("- ")
        + EngFormat(UpperLimit(0.5f, -tolerance), QStringLiteral("V"), 5.1)
        + EngFormatReading(measured, QStringLiteral("V"), 6.1) + QLatin1Char(' ') + mark;
}

void DcGain(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;
    const bool automatic = state.AutoMode != ManualMode;

    // Set-up.
    state.CurrentTest = 2;
    const QString model = state.ScopeModel;
    const bool early = IsEarlyGainModel(model);
    std::array<GainRow, 4> rows = GainRows(model, false);
    TestOutcome outcome = TestOutcome::Passed;

    host.BeginTest(Title);
    if (automatic)
        host.ResetAll();
    else
        ResetCalibrator(ctx);
    // MEAS1 is set to MEAN here once for the whole test; both the cursor measurement and the gain
    // rows read it.
    for (const char* command : { "DIS:GRA FRA", "HOR:MAI:SCA 1E-4", "CH1:BAN TWE", "TRIG:MAI:EDGE:COUP HFR",
             "TRIG:MAI SETL", "MEASU:MEAS1:TYP MEAN;STATE ON", "MEASU:METH MINM", "CLEARM" })
        Send(ctx, QString::fromLatin1(command));
    WaitOpc(ctx, Gpib::T10s);

    if (automatic) {
        RouteSignal(ctx, QStringLiteral("CH1,CALIB"));
    } else {
        OperatorPrompt(ctx,
            QStringLiteral("Connect the ") + state.CalibratorName + QStringLiteral(" to CH 1."),
            StyleOkCancel);
        // Nothing has been measured yet, so the test is closed here and the common ending below is
        // skipped.
        if (state.AbortTest) {
            host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
            return;
        }
    }

    for (int channel = 1; channel <= 4; ++channel) {
        const QString channelText = QStringLiteral("CH") + QString::number(channel);
        const QString channelName = ChannelName(ctx, channel);
        // Channel 1 was prepared by the set-up above; the others need display, bandwidth limit,
        // measurement source and trigger source moved to them before the signal arrives.
        if (channel > 1) {
            Send(ctx, QStringLiteral("SEL:") + channelText + QStringLiteral(" ON"));
            Send(ctx, channelText + QStringLiteral(":BAN TWE"));
            Send(ctx, QStringLiteral("MEASU:MEAS1:SOU ") + channelText + QStringLiteral(";STATE ON"));
            Send(ctx, QStringLiteral("TRIG:MAI:EDGE:SOU ") + channelText);
            WaitOpc(ctx, Gpib::T10s);
            // The switch at channel 3 also holds for channel 4, since rows is not reloaded
            // afterwards.
            if (channel == 3 && UsesAuxGainRows(model))
                rows = GainRows(model, true);
            if (automatic) {
                RouteSignal(ctx, channelText + QStringLiteral(",CALIB"));
            } else {
                OperatorPrompt(ctx,
                    QStringLiteral("Move the signal to ") + channelName.trimmed() + QStringLiteral("."),
                    StyleOkCancel);
            }
        }

        // A Cancel in the prompt stops here rather than asking for more.
        for (int index = 0; index <= 3 && !state.AbortTest; ++index) {
            if (index == 0) {
                ScopeReading measured;
                // A stop during the cursor measurement leaves before anything is printed for this
                // channel; on channel 1 that means before the header too.
                if (early && !MeasureDcVoltage(ctx, channelText, &measured))
                    break;
                // This runs for the other models as well: channel 1 brings title and header, later
                // channels an empty line between the blocks.
                if (channel == 1)
                    host.PrintFirst(Title, Header);
                else
                    host.PrintScreen(QString());
                if (early) {
                    int16_t result = 0;
                    ResultRecord record;
                    const QString line
                        = DcVoltageLine(channelName, DcVoltageTolerance(model), measured, result, &record);
                    host.PrintResult(line, record);
                    if (result != 0)
                        outcome = TestOutcome::Failed;
                }
                continue;
            }

            const GainRow& row = rows[static_cast<size_t>(index)];
            double limitCode = 206;
            // One tolerance serves both polarities, because mirroring position, offset and level
            // leaves the distances the same.
            const float tolerance = GainTolerance(state, channel, row, &limitCode);
            Send(ctx, channelText + QStringLiteral(":SCA") + StrForm(row.Scale));
            // The bandwidth limit set for the channel is lifted from row 2 on, and row 3 inherits
            // the full bandwidth.
            if (index == 2)
                Send(ctx, channelText + QStringLiteral(":BAN FUL"));
            // On row 2 the first pass uses -5 div, 10 V and 11.6 V, the second +5 div, -10 V and
            // -11.6 V, so the trace goes from +3 to -3 divisions.
            for (const int sign : { 1, -1 }) {
                const float s = static_cast<float>(sign);
                Send(ctx, channelText + QStringLiteral(":POS ") + StrForm(Position * s));
                Send(ctx, channelText + QStringLiteral(":OFFS ") + StrForm(s * row.Offset));
                WaitOpc(ctx, Gpib::T10s);
                SetCalibrator(ctx, s * row.Level, QStringLiteral("V"), 0.0f);
                if (state.AbortTest)
                    break;
                // The waiting time applies only with a CalibratorDevice; the 100 V and 108 V
                // levels then get 2 seconds in all.
                if (state.CalibratorDevice != 0) {
                    Delay(ctx, 1.0f);
                    if (row.Level > HighLevel)
                        Delay(ctx, 1.0f);
                }

                Send(ctx, QStringLiteral("ACQ:MODE AVE"));
                Delay(ctx, 5.0f);
                ScopeReading measured = Measure(ctx);
                // 0 V is far outside the limits of each row, so such a reading makes the line
                // fail.
                if (measured.Value > NoReading)
                    measured.Value = 0.0f;
                Send(ctx, QStringLiteral("ACQ:MODE SAM"));

                int16_t result = 0;
                ResultRecord record;
                const QString line
                    = GainLine(channelName, row, sign, tolerance, limitCode, measured, result, &record);
                host.PrintResult(line, record);
                // One failed line settles the outcome; later good lines do not turn it back.
                if (result != 0)
                    outcome = TestOutcome::Failed;
                if (state.AbortTest)
                    break;
            }
        }

        // Stands before the stop check so that the calibrator does not keep its last level, up to
        // 130 V, after an abort.
        ResetCalibrator(ctx);
        if (state.AbortTest)
            break;
        Send(ctx, QStringLiteral("SEL:") + channelText + QStringLiteral(" OFF"));
    }

    if (automatic)
        ResetSwitch(ctx);
    // A stop before the header was printed would otherwise be reported with the initial Passed.
    if (state.AbortTest && !state.HeaderPrinted)
        outcome = TestOutcome::NothingMeasured;
    // Positive: the calibrator is still connected, the operator is reminded.
    host.EndOfTest(state.CurrentTest, outcome);
}
