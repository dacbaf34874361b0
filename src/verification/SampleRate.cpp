/*
 * Finds where a marker edge really falls on the delayed sweep and turns its distance from the
 * centre into a relative error. The model name selects limit, scales and expected delay; the scope
 * is then set up, the waveform frozen, and a cursor stepped across it twice, coarsely and finely.
 * The stopping position passes through TimebaseError to SampleRateLine, which judges and formats
 * it. One float carries both a genuine error and the "no edge" position, told apart by size.
 */
#include "verification/SampleRate.h"

#include "core/Context.h"
#include "core/Limits.h"
#include "core/Operator.h"
#include "core/OperatorPrompt.h"
#include "core/ShowMessage.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "scope/ScopeControl.h"
#include "verification/ModelList.h"
#include "verification/RecordText.h"
#include "verification/TimeMarks.h"

#include <cmath>
#include <initializer_list>

namespace {

const QString Header
    = QStringLiteral("MAIN SCALE     DLY'D SCALE       DELAY        LIMIT        MEASURED    PASS/FAIL");

constexpr ModelList WideLimitModels { "620", "620A", "620B", "640", "640A", "644A", "644B", "654C", "680B",
    "680C", "684A", "684B", "684C" };
constexpr ModelList LongRecordModels { "520", "520A", "524A", "540", "540A", "544A", "620", "640", "620A",
    "640A", "644A" };
constexpr ModelList FastMainScaleModels { "580D", "654C", "680C", "684C", "714L", "724D", "754D", "784D" };
constexpr ModelList WideDelayedScaleModels { "620B", "644B", "654C", "680B", "680C", "684A", "684B", "684C" };
constexpr ModelList MiddleDelayedScaleModels { "620", "640", "620A", "640A", "644A" };
// Their delayed sweep starts 16 ns after the delay time.
constexpr ModelList LateDelayModels { "520D", "540D", "580D", "654C", "680C", "684C", "714L", "724D", "754D",
    "784D" };
constexpr ModelList OldFirmwareModels { "540", "520" };

// Beyond this many divisions from the centre no edge was found.
constexpr float NotFound = 4.52f;

void Send(Context& ctx, const QString& command)
{
    GpibSend(ctx, ctx.State.ScopeDevice, command);
}

// A number in a command, as the scope reads it.
QString Number(float value)
{
    return StrForm(value).trimmed();
}

// Steps cursor 2 from `from` to `to` (divisions, a counted loop on a single)
// until the level under it reaches the 50 % level. Returns where it
// stopped: one step past `to` when it never did.
float SearchEdge(Context& ctx, float from, float to, float step, float delayedScale, double halfLevel)
{
    // The steps add up in single precision, and that matters when no edge is found: the coarse
    // search ends at 5.0, the fine one then runs from 4.4 through 4.5 and stops at 4.52, which is
    // NotFound. Changing a step, an end or the type must keep that match.
    float x = from;
    for (; x <= to; x += step) {
        // Cursor positions are sent in seconds: half a division at 100 ns/div is 50 ns.
        Send(ctx, QStringLiteral("CURS:VBA:POSITION2 ") + Number(x * delayedScale));
        Delay(ctx, 0.5f);
        const double level = Val(GpibQuery(ctx, ctx.State.ScopeDevice, QStringLiteral("CURSOR:PAI:HPOS2?")));
        // Stops at the first position at or above the 50 % level, so it is a rising edge that is
        // found.
        if (halfLevel <= level)
            break;
    }
    return x;
}

} // namespace

SampleRateSettings SampleRateSettingsFor(const QString& model)
{
    SampleRateSettings s;
    // 100 ppm for the listed models, 25 ppm for the others.
    s.Limit = IsOneOf(model, WideLimitModels) ? 1e-4f : 2.5e-5f;
    s.LongRecord = IsOneOf(model, LongRecordModels);
    s.MainScale = IsOneOf(model, FastMainScaleModels) ? 2e-6f : 1e-3f;
    s.DelayedScale = IsOneOf(model, WideDelayedScaleModels) ? 5e-7f
        : IsOneOf(model, MiddleDelayedScaleModels)          ? 2.5e-7f
                                                            : 1e-7f;
    // 10 ms, plus 16 ns for the late models. The difference is only 1.6 ppm, so the value has to
    // stay a double.
    s.ExpectedDelay = IsOneOf(model, LateDelayModels) ? 0.010000016 : 0.01;
    s.AsksSerial = model == QLatin1String("744");
    return s;
}

bool RefusesSampleRate(const QString& model, const QString& firmware)
{
    return Val(firmware) < 2.0 && IsOneOf(model, OldFirmwareModels);
}

float TimebaseError(float fineX, float delayedScale, double expectedDelay)
{
    // The negated test also returns a NaN unchanged, which SampleRateLine then reports as not
    // measurable.
    if (!(fineX < NotFound))
        return fineX;
    // An edge 0.5 divisions off at 100 ns/div is 50 ns late; over 10 ms that is 5e-6, or 5 ppm.
    // Even 4.5 divisions at 500 ns/div give only 2.25e-4, so a real error cannot be mistaken for a
    // position of 4.52 or more.
    return static_cast<float>(static_cast<double>(fineX * delayedScale) / expectedDelay);
}

QString DelayText(double expectedDelay)
{
    // Fifteen digits keep the nanoseconds and hide binary rounding. A plain 10 ms comes out as "
    // 10", under five characters, and gets its zeros appended.
    QString text = QLatin1Char(' ') + QString::number(expectedDelay * 1000.0, 'g', 15);
    if (text.size() < 5)
        text += QStringLiteral(".000000");
    return text;
}

QString SampleRateLine(const SampleRateSettings& settings, float error, int16_t& result, ResultRecord* record)
{
    // Padded first and cut to 12 characters after, so the columns behind it do not shift with the
    // length of the limit.
    const QString limitText = (QStringLiteral("   \u00B1")
        + FormatValue(static_cast<float>(static_cast<double>(settings.Limit) * 1e6), 103).trimmed()
        + QStringLiteral(" ppm           "))
                                  .left(12);
    QString line = EngFormat(settings.MainScale, QStringLiteral("s/div"), 1)
        + EngFormat(settings.DelayedScale, QStringLiteral("s/div"), 603) + QString(4, QLatin1Char(' '))
        + DelayText(settings.ExpectedDelay) + QStringLiteral(" ms") + limitText;
    const bool measurable = std::fabs(error) < NotFound;
    if (record) {
        // The time base as a whole: a relative error, seconds per second.
        const QString setting = SettingText(settings.MainScale, QStringLiteral("s/div"))
            + QStringLiteral(" main ") + SettingText(settings.DelayedScale, QStringLiteral("s/div"))
            + QStringLiteral(" delayed");
        *record = ResultRecord::Judged(QStringLiteral("System"), setting, 0.0f, -settings.Limit, 0,
            measurable ? error : 0.0f, QStringLiteral("s/s"));
        // An edge that was never found is a position, not an error.
        if (!measurable)
            record->Reading = ResultRecord::NoValue;
    }
    if (!measurable) {
        result = -1;
        return line + QStringLiteral("  NOT MEASURABLE    FAIL");
    }
    // Judged as a relative error and only printed in ppm. The nominal is 0, of which a percentage
    // would be nothing; the limit goes in negated, as in the record above, and the two calls must
    // stay alike.
    const QString mark = CheckLimits(0.0f, -settings.Limit, 0, error, result);
    return line + FormatValue(static_cast<float>(static_cast<double>(error) * 1e6), 603)
        + QStringLiteral(" ppm      ") + mark;
}

void SampleRate(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;

    state.CurrentTest = 5;
    const QString title = QStringLiteral("Test T/B / 1 of ")
        + (host.MenuEnabled(Control::DeltaTime) ? QStringLiteral("2") : QStringLiteral("1"));
    SampleRateSettings settings = SampleRateSettingsFor(state.ScopeModel);
    // The question comes up for the 744 alone, and any answer but Yes selects the early unit's
    // delay.
    if (settings.AsksSerial
        && ShowMessage(ctx, QStringLiteral("Is the S/N of this TDS 744 higher then B019999 ?"),
               StyleExclamation | StyleYesNo, QStringLiteral("TDS 744"))
            != ButtonYes)
        settings.ExpectedDelay = EarlyUnit744Delay;

    // Refuses before BeginTest, so there is no started test to end here.
    if (RefusesSampleRate(state.ScopeModel, state.ScopeFirmware)) {
        OperatorPrompt(ctx,
            QStringLiteral("F/W v") + state.ScopeFirmware + QStringLiteral(" is not supported"), StyleOk);
        return;
    }

    // Set-up.
    const bool automatic = state.AutoMode != ManualMode;
    host.BeginTest(title);
    if (automatic)
        host.ResetAll();
    Send(ctx, QStringLiteral("DIS:GRA FRA"));
    Send(ctx,
        automatic ? QStringLiteral("CH1:SCA .2;POS -2.5;IMP FIF")
                  : QStringLiteral("CH1:SCA .5;POS -1.5;IMP FIF"));
    // At 2.5 ms/div the 10 ms markers stand four divisions apart while they are being connected.
    Send(ctx, QStringLiteral("HOR:MAI:SCA 2.5E-3"));
    Send(ctx, QStringLiteral("TRIG:MAI:LEV .5"));
    WaitOpc(ctx, Gpib::T10s);

    // The markers come from outside the signal generator: the operator
    // corrects their rate, if anyone.
    if (!ConnectTimeMarks(ctx,
            { .Route = QStringLiteral("CH1,CGTR"),
                .GeneratorSetting = QStringLiteral("MODE MKRS;U/D  1.0E-2"),
                .Prompt = QStringLiteral("Connect a Time Mark Generator to CH 1.\nSet it to 10 mS markers."),
                .Rate = 0.0001f,
                .RateTolerance = -10.0f }))
        return;

    // The delayed sweep shows the next marker, 10 ms on.
    Send(ctx, QStringLiteral("HOR:MAI:SCA ") + Number(settings.MainScale));
    if (settings.LongRecord)
        Send(ctx, QStringLiteral("HOR:RECO 1000"));
    Send(ctx, QStringLiteral("CURS:FUNC PAI;VBA:POSITION1 0;POSITION2 0;SELECT CURSOR2"));
    Send(ctx, QStringLiteral("HOR:MOD DELAYE;DEL:SCA ") + Number(settings.DelayedScale));
    // Sent with 15 digits from the double, not through Number(), whose float could not hold 16 ns
    // on top of 10 ms reliably.
    Send(ctx, QStringLiteral("HOR:DEL:TIM ") + QString::number(settings.ExpectedDelay, 'g', 15));
    WaitOpc(ctx, Gpib::T10s);
    Send(ctx, QStringLiteral("ACQ:MOD AVE;NUMAV 16"));
    Delay(ctx, 2.0f);
    // Freezes the averaged waveform, so the levels and all cursor steps refer to the same trace.
    Send(ctx, QStringLiteral("ACQ:STATE OFF"));

    // Measure: the 50 % level, then the edge, coarse and fine. The search
    // always runs to its end.
    Send(ctx, QStringLiteral("MEASU:IMM:TYP HIGH"));
    const double high = Val(GpibQuery(ctx, state.ScopeDevice, QStringLiteral("MEASU:IMM:VAL?")));
    Send(ctx, QStringLiteral("MEASU:IMM:TYP LOW"));
    const double low = Val(GpibQuery(ctx, state.ScopeDevice, QStringLiteral("MEASU:IMM:VAL?")));
    // Taken from the measured high and low, so the search does not depend on the marker amplitude.
    const double halfLevel = (high + low) * 0.5;
    const float coarseX = SearchEdge(ctx, -4.5f, 4.5f, 0.5f, settings.DelayedScale, halfLevel);
    // The coarse step is 0.5 divisions, so starting 0.6 back begins just before the last position
    // that was still below the level. A coarse stop at 0.5 restarts at -0.1. The 0.02 step
    // resolves 2 ns at 100 ns/div, or 0.2 ppm of 10 ms.
    const float fineX = SearchEdge(ctx, coarseX - 0.6f, 4.5f, 0.02f, settings.DelayedScale, halfLevel);

    // Judge and print.
    int16_t result = 0;
    ResultRecord record;
    const QString line = SampleRateLine(
        settings, TimebaseError(fineX, settings.DelayedScale, settings.ExpectedDelay), result, &record);
    EndWithResultLine(ctx, title, Header, line, record, result, automatic);
}
