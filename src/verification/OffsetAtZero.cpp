/*
 * Steps through the vertical scales of CH1 to CH4 with no signal applied and judges the mean level
 * at each against 0 V. OffsetAtZeroScales decides which scales a channel gets and
 * OffsetAtZeroLimit how far the mean may stray, both from the scope model and the kind of channel.
 * For each scale OffsetAtZero sets the scope, waits, reads, and passes the reading to
 * OffsetAtZeroLine for the mark, text and record. One failed line fails the whole test.
 */
#include "verification/OffsetAtZero.h"

#include "core/Context.h"
#include "core/Limits.h"
#include "core/OperatorPrompt.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "scope/ScopeCatalogue.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeReadings.h"
#include "verification/RecordText.h"

#include <array>

namespace {

const QString Title = QStringLiteral("Test ACQ / 1 of 4");
const QString Header
    = QStringLiteral("CHANNEL       VERTICAL SCALE          LIMITS           MEASURED        PASS/FAIL");

// A reading this large is no measurement: it is made to fail.
constexpr float NoReading = 100000.0f;

float DivisionFactor(const ProgramState& state)
{
    return OffsetDivisionFactor(state.ScopeClass);
}

bool IsAuxScale(float scale)
{
    // Exact comparison works because OffsetAtZeroScales forms each scale by one correctly rounded
    // division or product before narrowing it to float, which gives the same values as these
    // literals.
    return scale == 0.1f || scale == 1.0f || scale == 10.0f;
}

// The scale as the scope reads it: plain decimal, up to 7 significant
// digits, so 1.01 x 0.1 arrives as 0.101.
QString ScaleText(float scale)
{
    return QString::number(static_cast<double>(scale), 'g', 7);
}

} // namespace

float OffsetDivisionFactor(int16_t scopeClass)
{
    // The 6xx scopes are specified in a wider band.
    return scopeClass >= 600 && scopeClass <= 699 ? 0.6f : 0.1f;
}

float OffsetAdditiveTerm(bool early, float scale)
{
    // The two branches differ only at the boundaries: at 0.1 V/div an early model gets 15 mV and a
    // late one 1.5 mV, and at 1 V/div 150 mV against 15 mV.
    if (early) {
        if (scale < 0.1f)
            return 0.0015f;
        if (scale < 1.0f)
            return 0.015f;
        return 0.15f;
    }
    if (scale <= 0.1f)
        return 0.0015f;
    if (scale <= 1.0f)
        return 0.015f;
    return 0.15f;
}

float OffsetAtZeroLimit(const ProgramState& state, int channel, float scale)
{
    // Auxiliary inputs get a tenth of a division on every scope class and no additive term, so 1 V
    // at 10 V/div.
    if (IsAuxChannel(state, channel))
        return static_cast<float>(0.1 * static_cast<double>(scale));
    const double d = DivisionFactor(state);
    const double a = OffsetAdditiveTerm(HasEarlyOffsetRanges(state.ScopeModel), scale);
    // On a late 5xx scope 0.1 V/div allows 0.01 + 0.0015 = 0.0115 V, while 0.101 V/div allows
    // 0.0101 + 0.015 = 0.0251 V.
    return static_cast<float>(d * static_cast<double>(scale) + a);
}

QList<float> OffsetAtZeroScales(const ProgramState& state, int channel)
{
    const bool aux = IsAuxChannel(state, channel);
    const bool secondPass = !aux && !HasEarlyOffsetRanges(state.ScopeModel);
    QList<float> scales;
    // The 1-2-5 steps run from 1 mV/div and stop at 10 V/div, giving 13 scales. The second pass
    // makes that 15 on late models, and auxiliary inputs keep 3.
    for (int e = -3; e <= 1; ++e) {
        for (const int m : { 1, 2, 5 }) {
            if (e == 1 && m != 1)
                break;
            double power = 1.0;
            for (int i = 0; i < (e < 0 ? -e : e); ++i)
                power *= 10.0;
            const float scale = static_cast<float>(e < 0 ? m / power : m * power);
            if (aux && !IsAuxScale(scale))
                continue;
            scales << scale;
            // The extra scale lies just above a range boundary, where the late models' additive
            // term grows tenfold.
            if (secondPass && (scale == 0.1f || scale == 1.0f))
                scales << static_cast<float>(static_cast<double>(scale) * 1.01);
        }
    }
    return scales;
}

QString OffsetAtZeroLine(const QString& channelName, float scale, float limit, const ScopeReading& measured,
    int16_t& result, ResultRecord* record)
{
    const QString limitText
        = (QStringLiteral(" \u00B1") + EngFormat(limit, QStringLiteral(";V"), 103)).right(8);
    // With a nominal of 0 V a percentage would allow nothing, so the limit goes in negated, as
    // volts.
    const QString mark = CheckLimits(0.0f, -limit, 0, measured, result);
    if (record) {
        *record = ResultRecord::Judged(RecordChannel(channelName),
            SettingText(scale, QStringLiteral("V/div")), 0.0f, -limit, 0, measured, QStringLiteral("V"));
    }
    return QLatin1Char(' ') + channelName + EngFormat(scale, QStringLiteral("V"), 13) + QStringLiteral("/div")
        + QString(11, QLatin1Char(' ')) + limitText + EngFormatReading(measured, QStringLiteral("V"), 1103)
        + QString(11, QLatin1Char(' ')) + mark;
}

void OffsetAtZero(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;
    const int16_t scope = state.ScopeDevice;

    // Set-up.
    state.CurrentTest = 1;
    TestOutcome outcome = TestOutcome::Passed;
    host.BeginTest(Title);
    if (state.AutoMode != ManualMode)
        host.ResetAll();
    for (const char* command :
        { "DIS:GRA FRA", "MEASU:MEAS1:TYP MEAN;STATE ON", "MEASU:METH MINM", "ACQ:MOD AVE" })
        GpibSend(ctx, scope, QString::fromLatin1(command));
    WaitOpc(ctx, Gpib::T10s);

    // The self calibration's own prompt had the inputs removed already.
    const bool inputsFree = state.FullSeqRunning && state.SelfCalPassed;
    if (state.AutoMode == ManualMode && !inputsFree)
        OperatorPrompt(ctx, QStringLiteral("Disconnect all input signals."), StyleOkCancel);
    // Cancelling ends the test before any scale is measured, so no pass or fail is reported.
    if (state.AbortTest) {
        host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return;
    }

    bool first = true;
    for (int channel = 1; channel <= 4 && !state.AbortTest; ++channel) {
        const QString channelText = QStringLiteral("CH") + QString::number(channel);
        if (channel > 1) {
            GpibSend(ctx, scope, QStringLiteral("SEL:") + channelText + QStringLiteral(" ON"));
            GpibSend(
                ctx, scope, QStringLiteral("MEASU:MEAS1:SOU ") + channelText + QStringLiteral(";STATE ON"));
            host.PrintScreen(QString());
        }

        // Measure and judge each scale; an abort stops after the pass under way.
        for (const float scale : OffsetAtZeroScales(state, channel)) {
            const float limit = OffsetAtZeroLimit(state, channel, scale);
            GpibSend(ctx, scope, channelText + QStringLiteral(":SCA ") + ScaleText(scale));
            // The wait lets the averaged waveform follow the new scale before its mean is read.
            Delay(ctx, 4.0f);
            ScopeReading measured = ReadScope(ctx, QStringLiteral("MEASU:MEAS1:VAL?"));
            // Ten divisions lie beyond every limit, the widest being 2.1 divisions (0.6 x 1 mV +
            // 1.5 mV at 1 mV/div on a 6xx scope), and the figure still suits the printed column.
            if (measured.Value > NoReading)
                measured.Value = static_cast<float>(10.0 * static_cast<double>(scale));

            int16_t result = 0;
            ResultRecord record;
            const QString line
                = OffsetAtZeroLine(ChannelName(ctx, channel), scale, limit, measured, result, &record);
            if (first) {
                host.PrintFirst(Title, Header);
                first = false;
            }
            host.PrintResult(line, record);
            if (result != 0)
                outcome = TestOutcome::Failed;
            if (state.AbortTest)
                break;
        }
        if (state.AbortTest)
            break;
        // Switched off before the next channel comes on, so that channels already measured do not
        // stay displayed.
        GpibSend(ctx, scope, QStringLiteral("SEL:") + channelText + QStringLiteral(" OFF"));
    }

    // No input is left connected by this test: no reminder afterwards.
    host.EndOfTest(state.CurrentTest, outcome, EndReminder::None);
}
