/*
 * Runs the bandwidth test channel by channel and turns each pair of readings into a judged line.
 * The entry point first settles who sets the generator, then fills a Run with the model's limits,
 * the board allowance and the outcome, which the helpers share by reference. For each scale the
 * reference is read before the signal at the required frequency, and the line builder compares the
 * two. A stop travels through the AbortTest flag of the program state: helpers report it by
 * returning false, and the loops then unwind to the common ending, where the generator is given
 * back.
 */
#include "verification/AnalogBandwidth.h"

#include "core/AppSettings.h"
#include "core/Context.h"
#include "core/Limits.h"
#include "core/Operator.h"
#include "core/OperatorPrompt.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/AdjustSignal.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"
#include "scope/ScopeCatalogue.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeReadings.h"
#include "verification/HandSetGenerator.h"
#include "verification/ModelList.h"
#include "verification/RecordText.h"

#include <QRegularExpression>
#include <cmath>
#include <initializer_list>

namespace {

const QString Title = QStringLiteral("Test ACQ / 3 of 4");
const QString Header
    = QStringLiteral("CHANNEL  VERT SCALE  REF @ 50 kHz   -3 dB       MEASURED         FREQ  PASS/FAIL");

// The arrays count from 0 here; BandwidthTable moves entry i to table index i + 1.
struct BandwidthRow {
    ModelList Models;
    std::array<float, 4> MHz;
    std::array<const char*, 4> TimeBase;
};

// Required bandwidth and time base at table indices 1 to 4; the last row
// (the 1 GHz models) is also the rule for a model in no list.
const BandwidthRow BandwidthRows[] = {
    { { "620", "620A", "640", "640A", "644A" }, { 200, 300, 500, 500 }, { "5E-9", "2E-9", "2E-9", "2E-9" } },
    { { "620B", "644B", "654C" }, { 250, 300, 450, 500 }, { "5E-9", "2E-9", "2E-9", "2E-9" } },
    { { "510A", "520", "520A", "524A", "540", "540A", "544A" }, { 250, 350, 500, 500 },
        { "5E-9", "2E-9", "2E-9", "2E-9" } },
    { { "520B", "520C", "520D", "540B", "540C", "540D", "714L", "724A", "724C", "724D", "744", "744A", "754A",
          "754C", "754D" },
        { 450, 500, 500, 500 }, { "1E-9", "1E-9", "2E-9", "2E-9" } },
    { { "580D", "680B", "680C", "684A", "684B", "684C", "782A", "784A", "784C", "784D" },
        { 500, 600, 750, 1000 }, { "1E-9", "0.5E-9", "0.5E-9", "0.5E-9" } },
};

constexpr ModelList BoardCorrectionModels { "540", "540A", "544A" };

const QStringList HintLines {
    QStringLiteral("A hint as you are doing this test manually is to start with two X10, one X2.5 and one X2 "
                   "attenutor connected"),
    QStringLiteral("to the scope input.  For each attenuator setting you then remove, in turn, the X2 then "
                   "the X2.5 and last"),
    QStringLiteral("a X10.  As a X10 is removed you reconnect the X2 and the X2.5.  If done like this you "
                   "only have to set the "),
    QStringLiteral("generator amplitude twice per channel  -  First at 1 mV/div and last at 1 V/div."),
    QStringLiteral("Start with the generator set to 3.0 Vpp."),
};

// The -3 dB point: 29.2 % below the reference.
constexpr float Tolerance = 29.2f;
// Must agree with Tolerance (1 - 0.292 = 0.708): this factor gives the -3 dB level printed in the
// line, while Tolerance goes into the judgement.
constexpr double ThreeDbFraction = 0.708;

void Send(Context& ctx, const QString& command)
{
    GpibSend(ctx, ctx.State.ScopeDevice, command);
}

// Peak-to-peak volts of measurement 1 after `seconds` of averaging.
ScopeReading MeasureAveraged(Context& ctx, float seconds)
{
    Send(ctx, QStringLiteral("ACQ:MOD AVE"));
    Delay(ctx, seconds);
    const ScopeReading reading = ReadScope(ctx, QStringLiteral("MEASU:MEAS1:VAL?"));
    // Sample mode comes back whatever the state of the reading, so the next signal adjustment does
    // not start in average mode.
    Send(ctx, QStringLiteral("ACQ:MOD SAM"));
    Delay(ctx, 1.0f);
    return reading;
}

// 1 mV/div to 5 mV/div is decade -3, 1 V/div decade 0.
int Decade(float scale)
{
    // The small addend keeps exact powers of ten in their own decade. The float 0.01 is slightly
    // less than 0.01, so its logarithm is just under -2 and floor alone would give -3.
    return static_cast<int>(std::floor(std::log10(static_cast<double>(scale)) + 1e-6));
}

// The scale as the scope reads it: ".001", ".5", "1".
QString ScaleText(float scale)
{
    return StrForm(scale);
}

// What the steps of one test share. Limits is a private copy of the table row, which the channel
// loop changes for CH2 and restores for CH3.
struct Run {
    Context& Ctx;
    BandwidthLimits Limits;
    bool Automatic = false;
    int BoardOffset = 0;
    // Said under the header: the board could not be identified.
    QStringList BoardNote {};
    // Changes to Failed with the first failed line and is not set back to Passed by later ones.
    TestOutcome Outcome = TestOutcome::Passed;
};

// One scale of one channel; false when the test was stopped.
bool MeasureScale(Run& run, int channel, float scale, int index, float amplitude)
{
    Context& ctx = run.Ctx;
    ProgramState& state = ctx.State;
    const QString channelText = QStringLiteral("CH") + QString::number(channel);
    // True for 1, 2 and 5 mV/div; 10 mV/div is the same float as the bound and stays out.
    const bool sensitive = scale < 0.01f;
    const float bandwidth = run.Limits.MHz[static_cast<size_t>(index)];

    Send(ctx, channelText + QStringLiteral(":SCA") + ScaleText(scale));
    // At 5 µs/div one 20 µs period of the 50 kHz reference covers four divisions. The generator
    // calls take MHz, hence 0.05.
    Send(ctx, QStringLiteral("HOR:MAI:SCA 5E-6"));
    SetSG(ctx, 0.05f, amplitude);
    if (state.AbortTest)
        return false;
    if (sensitive)
        Send(ctx, QStringLiteral("TRIG:MAIN:EDGE:COUP HFR"));
    AdjustSignal(
        ctx, state.ScopeDevice, 0.05f, 10.0f, run.Automatic ? 0.0f : amplitude, run.Automatic ? 0.0f : 3.0f);
    if (state.AbortTest)
        return false;
    const ScopeReading reference = MeasureAveraged(ctx, 5.0f);

    Send(ctx, QStringLiteral("HOR:MAI:SEC ") + run.Limits.TimeBase[static_cast<size_t>(index)]);
    // High-frequency reject suits the slow reference only. It must be off before the generator
    // goes to the bandwidth frequency, or the trigger path would attenuate the very signal it has
    // to trigger on.
    if (sensitive)
        Send(ctx, QStringLiteral("TRIG:MAIN:EDGE:COUP DC"));
    SetSG(ctx, bandwidth, 0.0f);
    if (state.AbortTest)
        return false;
    AdjustSignal(ctx, state.ScopeDevice, bandwidth, 3.0f, 0.0f, 0.0f);
    if (state.AbortTest)
        return false;
    const ScopeReading measured = MeasureAveraged(ctx, 8.0f);

    int16_t result = 0;
    ResultRecord record;
    const QString line
        = BandwidthLine(ChannelName(ctx, channel), scale, reference, measured, bandwidth, result, &record);
    // The exact float comparisons hold because the scales are the same literals that
    // BandwidthScales returns. The reduced inputs start at 0.1, so that is their first line.
    const bool firstOfChannel = scale == 0.001f || (IsAuxChannel(state, channel) && scale == 0.1f);
    if (firstOfChannel) {
        if (channel == 1) {
            // The header waits for the first finished measurement, so a test stopped before then
            // has printed no header from here. Later channels are only set apart by an empty line.
            ctx.Host->PrintFirst(Title, Header);
            if (!run.BoardNote.isEmpty()) {
                for (const QString& note : run.BoardNote)
                    ctx.Host->PrintScreen(note);
                ctx.Host->PrintScreen(QString());
            }
        } else
            ctx.Host->PrintScreen(QString());
    }
    ctx.Host->PrintResult(line, record);
    // BandwidthLine leaves 0 for a passed line, and any other value fails the whole test, though
    // the remaining scales are still measured.
    if (result != 0)
        run.Outcome = TestOutcome::Failed;
    return true;
}

// Switches a later channel on and brings the signal to it; false when the
// operator stopped the test.
bool SelectChannel(Run& run, int channel)
{
    Context& ctx = run.Ctx;
    const QString channelText = QStringLiteral("CH") + QString::number(channel);
    Send(ctx, QStringLiteral("SEL:") + channelText + QStringLiteral(" ON"));
    Send(ctx, channelText + QStringLiteral(":IMP FIF"));
    Send(ctx, QStringLiteral("TRIG:MAI:EDGE:SOU ") + channelText);
    Send(ctx, QStringLiteral("TRIG:MAI:LEV 0"));
    Send(ctx, QStringLiteral("MEASU:IMM:SOU ") + channelText);
    // MeasureAveraged reads measurement 1 without naming a channel, so its source has to move here
    // or the previous input would be read again.
    Send(ctx, QStringLiteral("MEASU:MEAS1:SOU ") + channelText + QStringLiteral(";STATE ON"));
    WaitOpc(ctx, Gpib::T10s);
    if (run.Automatic) {
        RouteSignal(ctx, QStringLiteral("SG,") + channelText);
    } else {
        OperatorPrompt(ctx,
            QStringLiteral("Move the signal to ") + ChannelName(ctx, channel).trimmed() + QStringLiteral("."),
            StyleOkCancel);
    }
    // Covers a cancelled prompt as well as a stop noticed while the commands were sent or the
    // signal was routed.
    return !ctx.State.AbortTest;
}

// Needs no channel commands, as the set-up has already prepared CH1. It returns nothing: a stop
// during this step is noticed at the first check in MeasureScale.
void ConnectFirstChannel(Run& run)
{
    Context& ctx = run.Ctx;
    if (run.Automatic) {
        RouteSignal(ctx, QStringLiteral("SG,CH1"));
        return;
    }
    QString text = QStringLiteral("Connect the ") + ctx.State.SGName + QStringLiteral(" to CH 1.");
    if (ctx.State.SGDevice == 0)
        text += QStringLiteral("\n\n") + HintLines.join(QLatin1Char('\n'));
    OperatorPrompt(ctx, text, StyleOk);
}

} // namespace

BandwidthLimits BandwidthTable(const QString& model)
{
    const BandwidthRow* row = &BandwidthRows[std::size(BandwidthRows) - 1];
    for (const BandwidthRow& candidate : BandwidthRows) {
        if (IsOneOf(model, candidate.Models)) {
            row = &candidate;
            break;
        }
    }
    BandwidthLimits limits;
    for (size_t i = 0; i < 4; ++i) {
        // Index 0 keeps its zero and its empty time base. For a 540 the MHz array becomes 0, 250,
        // 350, 500, 500.
        limits.MHz[i + 1] = row->MHz[i];
        limits.TimeBase[i + 1] = QString::fromLatin1(row->TimeBase[i]);
    }
    return limits;
}

bool HasAcquisitionBoardCorrection(const QString& model)
{
    return IsOneOf(model, BoardCorrectionModels);
}

QList<float> BandwidthScales(bool reduced)
{
    if (reduced)
        return { 0.1f, 1.0f };
    return { 0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1.0f };
}

int BandwidthTableIndex(float scale, bool reduced)
{
    // Both reduced scales, 0.1 and 1 V/div, lie in the range of index 4.
    if (reduced)
        return 4;
    if (scale == 0.001f)
        return 1;
    if (scale == 0.002f)
        return 2;
    if (scale == 0.005f)
        return 3;
    return 4;
}

std::optional<int> BoardOffsetOf(const QString& answer)
{
    // At most nine digits, so the number always fits an int. A longer one would make toInt fail
    // and return 0, which would pass for the early board. An answer of "0" or "+0" gives 50, "3"
    // gives 0, and an empty one gives nothing.
    static const QRegularExpression boardNumber(QStringLiteral("^\\+?[0-9]{1,9}$"));
    const QString board = answer.trimmed();
    if (!boardNumber.match(board).hasMatch())
        return std::nullopt;
    return board.toInt() == 0 ? EarlyBoardOffsetMHz : 0;
}

QStringList UnknownBoardNote(bool answerLost, float ch2MHz)
{
    return {
        answerLost ? QStringLiteral("Acquisition board not identified: ACQBRDID? was not answered.")
                   : QStringLiteral("Acquisition board not identified: ACQBRDID? gave no board number."),
        QStringLiteral("Assumed a later board: CH 2 keeps the full ") + QString::number(std::lround(ch2MHz))
            + QStringLiteral(" MHz limit at 1 mV/div."),
    };
}

float BandwidthAmplitude(float scale, bool otherGenerator)
{
    // At 0.5 V/div this makes 3 V, or 2.5 V from another generator; at 1 V/div it makes 5 V or 2
    // V.
    float divisions = 6.0f;
    if (otherGenerator && scale == 0.5f)
        divisions = 5.0f;
    else if (scale == 1.0f)
        divisions = otherGenerator ? 2.0f : 5.0f;
    return divisions * scale;
}

QString BandwidthLine(const QString& channelName, float scale, const ScopeReading& referenceReading,
    const ScopeReading& measuredReading, float bandwidthMHz, int16_t& result, ResultRecord* record)
{
    // A reference that cannot be judged gives no limit: as one of 0.
    const float reference = referenceReading.IsValid() ? referenceReading.Value : 0.0f;
    // The measured value takes on the worse of the two states, so a lost reference also spoils the
    // judgement of a good measurement. The untouched readings are kept for the printed columns,
    // where each shows its own state.
    const ScopeReading measured(
        measuredReading.Value, WorseState(referenceReading.Status, measuredReading.Status));
    QString mark = CheckLimits(reference, Tolerance, -1, measured, result);
    if (record) {
        const QString setting = SettingText(scale, QStringLiteral("V/div")) + QLatin1Char(' ')
            + SettingText(static_cast<double>(bandwidthMHz) * 1e6, QStringLiteral("Hz"));
        *record = ResultRecord::Judged(
            RecordChannel(channelName), setting, reference, Tolerance, -1, measured, QStringLiteral("V"));
    }
    QString ratio;
    if (reference > 0.0f && measuredReading.IsValid() && measured.Value > 0.0f) {
        // Equals 20 times the base-10 logarithm of measured over reference: 0.708 V against 1 V
        // gives about -3.0 dB. Both values must be above zero, which the condition has ensured.
        const double db = -20.0
            * std::log(static_cast<double>(reference) / static_cast<double>(measured.Value)) / std::log(10.0);
        ratio = FormatValue(static_cast<float>(db), 1.2);
    } else {
        // No ratio without two readings; the field keeps its width.
        ratio = QStringLiteral(" --- ");
    }
    // Without a reference any reading would clear a limit of 0: no pass.
    if (!(reference > 0.0f)) {
        // The negated comparison also brings a NaN reference here, which a test for zero or less
        // would let through.
        result = -1;
        mark = QStringLiteral(" FAIL");
    }
    const float threeDb = static_cast<float>(static_cast<double>(reference) * ThreeDbFraction);
    return QLatin1Char(' ') + channelName + EngFormat(scale, QStringLiteral("V"), 6) + QStringLiteral("/div")
        + EngFormatReading(referenceReading, QStringLiteral("V"), 504)
        + EngFormat(threeDb, QStringLiteral("V"), 504)
        + EngFormatReading(measuredReading, QStringLiteral("V/"), 304) + ratio + QStringLiteral(" dB")
        + EngFormat(static_cast<float>(static_cast<double>(bandwidthMHz) * 1e6), QStringLiteral("Hz"), 5)
        + QStringLiteral("  ") + mark;
}

void AnalogBandwidth(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;

    // Set-up.
    state.CurrentTest = 3;
    HandSetGenerator generator(state);
    Run run { ctx, BandwidthTable(state.ScopeModel) };

    // Asked before the mode, so a station that needs a hand-set generator runs this test by hand
    // even in automatic mode.
    if (state.BandwidthSetByHand()) {
        // This station's generator cannot reach the bandwidth: one set by hand.
        OperatorPrompt(ctx,
            QStringLiteral("This test requires a levelled SG of at least 1000 MHz (e.g. SG 504).\n"
                           "Disconnect the System BNC cable to CH1.\n\n"),
            StyleOkCancel);
        // The generator has not been taken over yet, so this exit has nothing to give back; the
        // exits further down call GiveBack.
        if (state.AbortTest) {
            host.EndOfTest(NoTestBegun, TestOutcome::NothingMeasured);
            return;
        }
        generator.Take();
    } else if (state.AutoMode == ManualMode) {
        generator.TakeAboveSg5030(run.Limits.MHz[2]);
    } else {
        run.Automatic = true;
    }
    // Can only be worked out once the branches above have settled Automatic. For a generator set
    // by hand it stays false, so the amplitudes of the SG 5030 apply.
    const bool otherGenerator = run.Automatic && !state.SgIs5030();

    host.BeginTest(Title);
    if (run.Automatic)
        host.ResetAll();
    else
        ResetSG(ctx);
    // CH1 gets its input impedance here because SelectChannel handles only the later channels. The
    // peak-to-peak type set for measurement 1 stays in force for all of them.
    for (const char* command : { "DIS:GRA FRA", "CH1:IMP FIF", "HOR:TRIG:POS 30",
             "MEASU:MEAS1:TYP PK2;STATE ON", "MEASU:METH MINM" })
        Send(ctx, QString::fromLatin1(command));
    WaitOpc(ctx, Gpib::T10s);

    if (HasAcquisitionBoardCorrection(state.ScopeModel)) {
        Send(ctx, QStringLiteral("PASSWORD ") + ScopeServicePassword());
        // A lost or garbled answer is no board identity: the requirement
        // stays as it is, which the display says; no line fails for it.
        bool lost = false;
        const QString board = GpibQueryAnswer(ctx, state.ScopeDevice, QStringLiteral("ACQBRDID?"), &lost);
        const std::optional<int> offset = lost ? std::nullopt : BoardOffsetOf(board);
        // Only stored for now: CH1 is measured against the full limit, and the channel loop
        // applies the allowance when it reaches CH2.
        if (offset)
            run.BoardOffset = *offset;
        else
            run.BoardNote = UnknownBoardNote(lost, run.Limits.MHz[1]);
    }

    if (state.AbortTest) {
        generator.GiveBack();
        host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return;
    }

    for (int channel = 1; channel <= 4; ++channel) {
        const QString channelText = QStringLiteral("CH") + QString::number(channel);
        const bool reduced = IsAuxChannel(state, channel);
        if (channel == 1) {
            ConnectFirstChannel(run);
        } else {
            if (!SelectChannel(run, channel))
                break;
            // The allowance touches index 1 (1 mV/div) alone and is added back for CH3. A 540 with
            // board 0 has 250 MHz on CH1, 200 on CH2 and 250 again from CH3 on; an offset of 0
            // changes nothing.
            if (channel == 2)
                run.Limits.MHz[1] -= static_cast<float>(run.BoardOffset);
            else if (channel == 3)
                run.Limits.MHz[1] += static_cast<float>(run.BoardOffset);
        }

        // Exponents -3 to 0 with mantissas 1, 2, 5: an Exit Test is noticed
        // at the next instrument call or after each decade.
        const QList<float> scales = BandwidthScales(reduced);
        bool stopped = false;
        for (int position = 0; position < scales.size() && !stopped; ++position) {
            const float scale = scales[position];
            const int index = BandwidthTableIndex(scale, reduced);
            if (!MeasureScale(run, channel, scale, index, BandwidthAmplitude(scale, otherGenerator)))
                stopped = true;
            // The end of the list is tested first, so the next scale is not read past it. From
            // 0.005 to 0.01 the decade goes from -3 to -2 and closes. The check that follows
            // catches a stop during the last averaging of a decade, after which MeasureScale still
            // returns true.
            const bool decadeDone
                = position + 1 == scales.size() || Decade(scales[position + 1]) != Decade(scale);
            if (decadeDone && state.AbortTest)
                stopped = true;
        }

        // Comes before the stop check so that the generator is reset after an interrupted channel
        // too. The channel itself is switched off only when the test goes on.
        ResetSG(ctx);
        if (state.AbortTest)
            break;
        Send(ctx, QStringLiteral("SEL:") + channelText + QStringLiteral(" OFF"));
    }

    generator.GiveBack();
    // A stop before the header leaves no result to report. After it, the outcome of the lines
    // measured so far stands.
    if (state.AbortTest && !state.HeaderPrinted)
        run.Outcome = TestOutcome::NothingMeasured;
    host.EndOfTest(state.CurrentTest, run.Outcome);
}
