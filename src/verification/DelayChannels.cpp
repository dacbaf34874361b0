/*
 * Measures how much later or earlier channels 2 to 4 show the same signal than channel 1 and
 * judges these delays and their differences. DelayChannels picks one of two procedures, which fill
 * the same array: MeasureAutomatically averages the scope's own delay measurement and takes off
 * the switch skew, MeasureByHand compares zero crossings found with a cursor. Slots 1 to 3 hold
 * channel 1 against channels 2 to 4, in seconds; DelayLineValue derives the remaining pairs from
 * them. A procedure returns false when it has already ended the test itself, while a later stop
 * returns true with AbortTest set and leaves the closing work to DelayChannels.
 */
#include "verification/DelayChannels.h"

#include "core/Context.h"
#include "core/Limits.h"
#include "core/Operator.h"
#include "core/OperatorPrompt.h"
#include "core/OperatorTexts.h"
#include "core/ShowMessage.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/AdjustSignal.h"
#include "instruments/Calibrator.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"
#include "scope/ScopeCatalogue.h"
#include "scope/ScopeControl.h"
#include "verification/AmplitudeCursors.h"
#include "verification/ModelList.h"
#include "verification/RecordText.h"

#include <initializer_list>

namespace {

const QString Title = QStringLiteral("Test ACQ / 4 of 4");
const QString Header
    = QStringLiteral("DELAY BETWEEN           LIMITS                 MEASURED                PASS/FAIL");

constexpr ModelList WideLimitModels { "510A", "520", "520A", "524A", "540", "540A", "544A", "620", "620A",
    "640", "640A", "644A" };
constexpr ModelList MiddleLimitModels { "620B", "644B", "654C", "680B", "680C", "684A", "684B", "684C",
    "744" };
// These models are also in WideLimitModels, so their single delay is judged against 250 ps.
constexpr ModelList OneDelayModels { "520", "520A", "524A" };

// Levels the signal checks need before a measurement makes sense.
constexpr float EdgeAmplitude = 0.35f;
constexpr float SineAmplitude = 0.45f;
// CorrectedDelay divides by this count, and the progress text spells out "of 10"; a change has to
// reach both.
constexpr int Readings = 10;

const QString CheckSetup = QStringLiteral("Check the setup !");

void Send(Context& ctx, const QString& command)
{
    GpibSend(ctx, ctx.State.ScopeDevice, command);
}

float QueryValue(Context& ctx, const QString& query)
{
    return static_cast<float>(Val(GpibQuery(ctx, ctx.State.ScopeDevice, query)));
}

// The automatic procedure: the delays of CH 2 to 4 against CH 1, less the
// skew of the switch paths. False when the operator gave up on a missing
// signal (the test has ended then).
bool MeasureAutomatically(Context& ctx, std::array<float, 5>& delays, bool oneDelay)
{
    ProgramState& state = ctx.State;
    const int16_t cg = state.CGDevice;
    Send(ctx, QStringLiteral("CH1:SCA 0.2;OFFS -0.35;IMP FIF"));
    Send(ctx, QStringLiteral("HOR:MAI:SEC 0.5E-6"));
    Send(ctx, QStringLiteral("MEASU:METH HIST"));
    RouteSignal(ctx, QStringLiteral("CH1,CG,C50"));
    GpibSend(ctx, cg, QStringLiteral("MODE EDGE;FREQ  1.0E+6;OUT ON"));
    Send(ctx, QStringLiteral("TRIG:MAI SETL"));
    Delay(ctx, 1.0f);

    float amplitude = QueryValue(ctx, QStringLiteral("MEASU:IMM:TYP PK2;VAL?"));
    // The condition is negated rather than written as <=, so a value that is not a number also
    // counts as no signal. Each OK in the message leads to a new reading, Cancel ends the test.
    while (!(amplitude > EdgeAmplitude)) {
        if (ShowMessage(ctx, NoSignalText + QStringLiteral("\n") + CheckSetup, StyleCritical | StyleOkCancel,
                QStringLiteral("Error"))
            == ButtonCancel) {
            state.AbortTest = true;
            ctx.Host->EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
            return false;
        }
        amplitude = QueryValue(ctx, QStringLiteral("MEASU:IMM:TYP PK2;VAL?"));
    }

    // The edges sit in the middle of the screen at 100 mV/div.
    const QString offset = StrForm(-amplitude / 2.0f);
    Send(ctx, QStringLiteral("HOR:MAI:SEC 200E-12"));
    // The signal is shifted by half its height: an amplitude of 0.5 V gives an offset of -0.25 V
    // and an edge 5 divisions high at this scale. Channels 2 to 4 get the same offset below, so
    // the edges are compared at like heights.
    Send(ctx, QStringLiteral("CH1:SCA 0.1;OFFS ") + offset);
    Delay(ctx, 2.0f);
    for (const char* channel : { "CH2", "CH3", "CH4" })
        Send(ctx, QLatin1String(channel) + QStringLiteral(":OFFS ") + offset + QStringLiteral(";IMP FIF"));
    // Delay from the rising edge of source 1 to the rising edge of source 2; the sources follow
    // for each pair.
    Send(ctx, QStringLiteral("MEASU:MEAS1:STATE 1;TYP DEL;DEL:EDGE1 RIS;EDGE2 RIS;DIR FORW"));
    WaitOpc(ctx, Gpib::T10s);
    Delay(ctx, 2.0f);

    struct Pair {
        const char* Path;
        const char* Selection;
        const char* Sources;
    };
    // The order matters: the later entries build on the earlier ones. SOURCE1 stays CH1 from the
    // first entry, and each later selection turns off the channel of the entry before it.
    const Pair pairs[] = {
        { "CH1,CH2,CG", "SEL:CH2 ON", "MEASU:MEAS1:SOURCE1 CH1;SOURCE2 CH2;STATE ON" },
        { "CH1,CH3,CG", "SEL:CH2 OFF;CH3 ON", "MEASU:MEAS1:SOURCE2 CH3;STATE ON" },
        { "CH1,CH4,CG", "SEL:CH3 OFF;CH4 ON", "MEASU:MEAS1:SOURCE2 CH4;STATE ON" },
    };
    for (int i = 1; i <= 3; ++i) {
        const Pair& pair = pairs[i - 1];
        RouteSignal(ctx, QLatin1String(pair.Path));
        Send(ctx, QLatin1String(pair.Selection));
        Send(ctx, QLatin1String(pair.Sources));
        // The output goes off at the end of each pass, so the switch changes paths without a
        // signal; the first pass still has it on from the set-up.
        if (i > 1)
            GpibSend(ctx, cg, QStringLiteral("OUT ON"));

        float sum = 0.0f;
        for (int n = 1; n <= Readings; ++n) {
            ShowInfo(ctx,
                QStringLiteral("Aquisition") + StrForm(static_cast<float>(n))
                    + QStringLiteral(" of 10 in progress  (CH 1 to ") + ChannelName(ctx, i + 1).trimmed()
                    + QStringLiteral(")."));
            // The trigger level is set anew for each reading, followed by 10 seconds of waiting,
            // so one pair takes at least 100 seconds.
            Send(ctx, QStringLiteral("TRIG:MAI SETL"));
            Delay(ctx, 10.0f);
            sum += QueryValue(ctx, QStringLiteral("MEASU:MEAS1:VAL?"));
            if (state.AbortTest)
                break;
        }
        ShowInfo(ctx, QString());
        GpibSend(ctx, cg, QStringLiteral("OUT OFF"));
        // A stopped loop leaves a sum of fewer than ten readings, which must not reach
        // CorrectedDelay because that divides by ten regardless.
        if (state.AbortTest)
            break;
        // Row 1 of the table stands for CH 1 and the column is the number of the other channel, so
        // pass 1 takes off SkewTable[1][2].
        delays[static_cast<size_t>(i)] = CorrectedDelay(sum, state.SkewTable[1][static_cast<size_t>(i + 1)]);
        Delay(ctx, 0.001f);
        if (oneDelay)
            break;
    }
    // Also reached after a stop in the loop: the test is still open then, and DelayChannels has to
    // reset the generator and end it.
    return true;
}

// The level of the selected waveform at cursor 1.
float CursorLevel(Context& ctx)
{
    return QueryValue(ctx, QStringLiteral("CURS:PAI:HPOS1?"));
}

// Sends the position as a number in nanoseconds with the exponent added as text. The wait lets the
// cursor readout follow before CursorLevel asks for it; the callers use 0.5 seconds for coarse and
// 1 second for fine steps.
void PlaceCursor(Context& ctx, float nanoseconds, float settle)
{
    Send(ctx, QStringLiteral("CURS:PAI:POSITION1 ") + FormatValue(nanoseconds, 1.2) + QStringLiteral("E-9"));
    WaitOpc(ctx, Gpib::T10s);
    Delay(ctx, settle);
}

// Moves cursor 1 from the trigger point to where the selected waveform
// crosses 0 V: 50 ps steps until it has crossed, then back in 10 ps steps.
// A search without a crossing keeps the position where its loop ended.
void FindZeroCrossing(Context& ctx)
{
    // The reference is const, but it sees AbortTest change when calls made through ctx set it.
    const ProgramState& state = ctx.State;
    Send(ctx, QStringLiteral("CURS:PAI:POSITION1 0"));
    float level = CursorLevel(ctx);
    if (level == 0.0f)
        return;

    // Assumes a rising edge at the trigger point: a level above 0 V there means that the crossing
    // came earlier, so the search goes left, otherwise right. It covers 2 ns in that direction.
    float direction = level > 0.0f ? -1.0f : 1.0f;
    float x = 0.0f;
    const float coarseEnd = 2.0f * direction;
    const float coarseStep = 0.05f * direction;
    for (; direction < 0.0f ? x >= coarseEnd : x <= coarseEnd; x += coarseStep) {
        if (state.AbortTest)
            return;
        PlaceCursor(ctx, x, 0.5f);
        level = CursorLevel(ctx);
        if ((direction < 0.0f && level < 0.0f) || (direction > 0.0f && level > 0.0f))
            break;
    }

    // The coarse loop stopped past the crossing, so the fine search turns round. With a positive
    // level at 0, for example, it goes left to -0.15 ns where the level is negative, then back
    // through -0.14 and -0.13 until the level is no longer below 0 V.
    direction = -direction;
    const float fineEnd = x + 0.5f * direction;
    const float fineStep = 0.01f * direction;
    for (; direction < 0.0f ? x >= fineEnd : x <= fineEnd; x += fineStep) {
        if (state.AbortTest)
            return;
        PlaceCursor(ctx, x, 1.0f);
        level = CursorLevel(ctx);
        if ((direction < 0.0f && level <= 0.0f) || (direction > 0.0f && level >= 0.0f))
            break;
    }
}

// The procedure by hand: the operator feeds the sine through a dual input
// coupler to CH 1 and the channel under test, which the program compares
// by their zero crossings. False when the operator cancelled the first
// connection (the test has ended then).
bool MeasureByHand(Context& ctx, std::array<float, 5>& delays, bool oneDelay)
{
    ProgramState& state = ctx.State;
    Send(ctx, QStringLiteral("DIS:GRA CROSSH"));
    Send(ctx, QStringLiteral("HOR:MAI:SCA 2E-9"));
    Send(ctx, QStringLiteral("MEASU:METH MINM"));
    OperatorPrompt(ctx,
        QStringLiteral("Connect ") + state.SGName
            + QStringLiteral(" through a Dual Input Coupler to CH 1 and CH 2.\n"
                             "Use a 50 ohm termination at the center connector of the Dual Input Coupler."),
        StyleOkCancel);
    // At this point the test is closed here; stops further down break out of the loop instead and
    // are closed by DelayChannels.
    if (state.AbortTest) {
        ctx.Host->EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return false;
    }

    const int last = oneDelay ? 2 : 4;
    for (int k = 2; k <= last; ++k) {
        // The generator is adjusted once, at 2 ns/div, and its setting is kept for the later
        // channels. The time scale then changes to 0.5 ns/div for the comparison.
        if (k == 2) {
            SetAmplitudeCursors(ctx, 0.5f);
            PromptSGSetting(ctx, 250.0f, 0.5f);
            if (state.AbortTest)
                break;
            AdjustSignal(ctx, state.ScopeDevice, 250.0f, 10.0f, 0.5f, 5.0f);
            if (state.AbortTest)
                break;
            SetAmplitudeCursors(ctx, 0.0f);
            Send(ctx, QStringLiteral("HOR:MAI:SCA 0.5E-9"));
            Send(ctx, QStringLiteral("TRIG:MAI:MODE NORM"));
            Send(ctx, QStringLiteral("TRIG:MAI SETL"));
        }
        const QString channelText = QStringLiteral("CH") + QString::number(k);
        Send(ctx, QStringLiteral("SEL:") + channelText + QStringLiteral(" ON"));
        Delay(ctx, 3.0f);
        if (k > 2) {
            OperatorPrompt(ctx,
                QStringLiteral("Move the signal from ") + ChannelName(ctx, k - 1).trimmed()
                    + QStringLiteral(" to ") + ChannelName(ctx, k).trimmed() + QStringLiteral("."),
                StyleOkCancel);
            if (state.AbortTest)
                break;
        }

        // The query names its own source, so the amplitude always belongs to the channel under
        // test, whichever waveform is selected.
        const QString amplitudeQuery
            = QStringLiteral("MEASU:IMM:SOU ") + channelText + QStringLiteral(";TYP AMPL;VAL?");
        // Repeats until the sine is large enough or the operator cancels. Cancel sets AbortTest,
        // which ends this loop and, at the check below, the channel loop.
        while (!state.AbortTest && !(QueryValue(ctx, amplitudeQuery) > SineAmplitude)) {
            if (ShowMessage(ctx,
                    NoSignalText.chopped(1) + QStringLiteral(" on ") + channelText + QStringLiteral(".\n")
                        + CheckSetup,
                    StyleCritical | StyleOkCancel, QStringLiteral("Error"))
                == ButtonCancel)
                state.AbortTest = true;
        }
        if (state.AbortTest)
            break;

        // The averages get 12 seconds to build up before the acquisition is stopped. Both
        // crossings are then read from the same frozen record, so trigger jitter between
        // acquisitions cannot enter the difference.
        Send(ctx, QStringLiteral("ACQ:MODE AVE;NUMAV 64"));
        Delay(ctx, 12.0f);
        for (const char* command :
            { "ACQ:STATE STOP", "SEL:CH1 ON", "CURS:FUNC PAI", "CURS:PAI:SEL CURSOR1;POSITION2 1.5E-9" })
            Send(ctx, QLatin1String(command));
        WaitOpc(ctx, Gpib::T10s);
        Delay(ctx, 1.0f);

        // CH 1 first (selected above), then the channel under test.
        std::array<float, 2> crossing { 0.0f, 0.0f };
        for (float& position : crossing) {
            FindZeroCrossing(ctx);
            if (state.AbortTest)
                break;
            position = QueryValue(ctx, QStringLiteral("CURS:PAI:POSITION1?"));
            // Cursor readings follow the selected waveform, so this selects the channel under test
            // for the second pass. After that pass it changes nothing.
            Send(ctx, QStringLiteral("SEL:") + channelText + QStringLiteral(" ON"));
            Delay(ctx, 1.0f);
        }

        // Positive when the channel under test crosses later: -0.02 ns on CH 1 and 0.06 ns on the
        // other give 80 ps. After a stop the value has no meaning, but DelayChannels then prints
        // nothing, and the scope still has to be set running again.
        delays[static_cast<size_t>(k - 1)] = crossing[1] - crossing[0];
        Send(ctx, QStringLiteral("ACQ:STATE RUN"));
        Send(ctx, QStringLiteral("ACQ:MODE SAM"));
        Send(ctx, QStringLiteral("SEL:") + channelText + QStringLiteral(" OFF"));
        if (state.AbortTest)
            break;
    }
    return true;
}

} // namespace

// The lists are asked from wide to narrow, and a model in neither of them, an empty name included,
// gets the tightest limit of 50 ps.
float DelayLimit(const QString& model)
{
    if (IsOneOf(model, WideLimitModels))
        return 250e-12f;
    if (IsOneOf(model, MiddleLimitModels))
        return 100e-12f;
    return 50e-12f;
}

bool MeasuresOneDelay(const QString& model)
{
    return IsOneOf(model, OneDelayModels);
}

bool RunsDelayAutomatically(int autoMode)
{
    return autoMode == FullAutoMode || autoMode == BandwidthByHand;
}

// The model is looked up as a piece of the joined string, so "520" matches and "520A" does not.
// The test for an empty name is needed because contains() is true for an empty string.
bool RefusesDelayByHand(const ProgramState& state)
{
    return Val(state.ScopeFirmware) < 2.0 && !state.ScopeModel.isEmpty()
        && QStringLiteral("520540620640").contains(state.ScopeModel);
}

// With a sum of 1.2 ns the mean is 120 ps, and a skew of 30 ps leaves 90 ps. The sum must hold all
// ten readings.
float CorrectedDelay(float sumOfTen, float skew)
{
    const float mean = sumOfTen / static_cast<float>(Readings);
    return mean - skew;
}

float DelayLineValue(const std::array<float, 5>& delays, int line)
{
    switch (line) {
    case 5:
        return delays[2] - delays[1];
    case 6:
        return delays[3] - delays[1];
    case 7:
        return delays[3] - delays[2];
    default:
        return delays[static_cast<size_t>(line - 1)];
    }
}

// Line numbers run from 2 to 7: 2 to 4 pair CH 1 with that channel, 5 and 6 pair CH 2 with
// channels 3 and 4, and 7 pairs channels 3 and 4.
QString DelayLine(
    int16_t scopeClass, int line, float limit, float value, int16_t& result, ResultRecord* record)
{
    const QString pad10(10, QLatin1Char(' '));
    const QString pad11(11, QLatin1Char(' '));
    QString label;
    if (line <= 4) {
        label = QStringLiteral(" CH 1 - ") + ChannelName(scopeClass, line) + pad11;
    } else if (line <= 6) {
        label = QStringLiteral(" CH 2 - ") + ChannelName(scopeClass, line - 2) + pad11;
    } else {
        const QString third = ChannelName(scopeClass, 3);
        label
            = QLatin1Char(' ') + third.trimmed() + QStringLiteral(" - ") + ChannelName(scopeClass, 4) + pad10;
        // A third channel named with CH gets one more blank, which keeps the columns after the
        // label in line.
        if (third.contains(QLatin1String("CH")))
            label += QLatin1Char(' ');
    }
    // The 50 ps limit is a character narrower than the others.
    QString limitText = QStringLiteral("\u00B1") + EngFormat(limit, QStringLiteral(";s"), 5);
    // 100e-12f is the same float as 1e-10f and so not below it; of the three limits only 50 ps
    // gets the blank.
    if (limit < 1e-10f)
        limitText += QLatin1Char(' ');
    // Both texts are 19 characters long, 13 + 6 for the calculated one, so the pass or fail mark
    // stays in its column.
    const QString note = line <= 4 ? QString(19, QLatin1Char(' '))
                                   : QStringLiteral(" (Calculated)") + QString(6, QLatin1Char(' '));
    // The nominal delay is zero, so the sign of the value does not matter for the verdict, just
    // its distance from 0.
    const QString mark = CheckLimits(0.0f, -limit, 0, value, result);
    if (record) {
        // The pair as the line names it: CH 1 - CH 2 to CH 1 - CH 4 measured,
        // the differences between them calculated.
        const int first = line <= 4 ? 1 : line <= 6 ? 2 : 3;
        const int second = line <= 4 ? line : line <= 6 ? line - 2 : 4;
        const QString later = RecordChannel(ChannelName(scopeClass, second));
        QString setting = RecordChannel(ChannelName(scopeClass, first)) + QStringLiteral(" - ") + later;
        if (line > 4)
            setting += QStringLiteral(" calculated");
        *record = ResultRecord::Judged(later, setting, 0.0f, -limit, 0, value, QStringLiteral("s"));
    }
    return label + limitText + EngFormat(value, QStringLiteral("s"), 20) + note + mark;
}

void DelayChannels(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;
    const bool automatic = RunsDelayAutomatically(state.AutoMode);

    // Comes before CurrentTest and BeginTest, so a refusal leaves no open test behind and needs no
    // EndOfTest.
    if (!automatic && RefusesDelayByHand(state)) {
        ShowMessage(ctx,
            QStringLiteral("This test does not support firmware v1.xx for ") + state.ScopeName
                + QStringLiteral("."),
            StyleCritical, QStringLiteral("Firmware"));
        host.PrintScreen(QString());
        host.PrintScreen(QStringLiteral("Delay Between Channels test does not support ") + state.ScopeName
            + QStringLiteral(" with F/W less than v2.xx."));
        return;
    }

    // Set-up.
    state.CurrentTest = 4;
    const float limit = DelayLimit(state.ScopeModel);
    const bool oneDelay = MeasuresOneDelay(state.ScopeModel);
    std::array<float, 5> delays {};
    TestOutcome outcome = TestOutcome::Passed;
    host.BeginTest(Title);
    // Asks for the mode itself, not for automatic: a mode that runs other tests by itself but this
    // one by hand still resets everything here.
    if (state.AutoMode != ManualMode)
        host.ResetAll();
    else
        ResetSG(ctx);

    // Measure.
    const bool measured
        = automatic ? MeasureAutomatically(ctx, delays, oneDelay) : MeasureByHand(ctx, delays, oneDelay);
    // The procedure has already called EndOfTest, and going on would end the test a second time.
    if (!measured)
        return;

    // Judge and print, only after every measurement was made.
    if (!state.AbortTest) {
        const int lastLine = oneDelay ? 2 : 7;
        for (int line = 2; line <= lastLine && !state.AbortTest; ++line) {
            int16_t result = 0;
            ResultRecord record;
            const QString text
                = DelayLine(state.ScopeClass, line, limit, DelayLineValue(delays, line), result, &record);
            if (line == 2)
                host.PrintFirst(Title, Header);
            host.PrintResult(text, record);
            if (result != 0)
                outcome = TestOutcome::Failed;
        }
    }

    // Runs after a stop too, so the generator used by the procedure does not stay on.
    if (automatic)
        ResetCalibrationGenerator(ctx);
    else
        ResetSG(ctx);
    // A stop during the measurements comes before any header, and the initial Passed must not be
    // reported for it.
    if (state.AbortTest && !state.HeaderPrinted)
        outcome = TestOutcome::NothingMeasured;
    host.EndOfTest(state.CurrentTest, outcome);
}
