/*
 * Finds the levels at which the scope starts to trigger on a small sine wave, approached from
 * below and from above. TriggerSensitivity makes two passes; in each, SetUpPass has the amplitude
 * set and prepares the scope, then MeasureSystem tests the main, the delayed and, in the first
 * pass, the AUX-fed system. SearchBothSides hands the scope commands as callbacks to
 * SearchTriggerLevel, which holds the search itself. Run carries the outcome and the levels
 * between these steps. A helper that returns false means the test was stopped, and control goes to
 * one common end that resets the generator.
 */
#include "verification/TriggerSensitivity.h"

#include "core/Context.h"
#include "core/Limits.h"
#include "core/Operator.h"
#include "core/OperatorPrompt.h"
#include "core/ResultRecord.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/AdjustSignal.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"
#include "scope/ScopeCatalogue.h"
#include "scope/ScopeControl.h"
#include "verification/AmplitudeCursors.h"
#include "verification/HandSetGenerator.h"
#include "verification/ModelList.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace {

const QString Title = QStringLiteral("Test Trig / 3 of 3");
const QString HeaderLine1 = QStringLiteral("CH 1 @ 100 mV/div");
const QString HeaderLine2
    = QStringLiteral("AMPLITUDE    FREQUENCY    TRIGGER SYSTEM    SLOPE    TRIG'D @ LEVEL    PASS/FAIL");

constexpr ModelList OneAndAHalfDivisionModels { "510A" };
constexpr ModelList NoAuxTriggerModels { "520", "520A", "524A" };
constexpr ModelList LowAuxModels { "510A", "540", "540A", "544A", "620", "620A", "640", "640A", "644A" };
constexpr ModelList MiddleAuxModels { "580D", "620B", "644B", "680B", "680C", "684A", "684B", "684C", "782A",
    "784A", "784C", "784D" };
constexpr ModelList ShortTriggerBarModels { "540", "520" };

// Scope settings of a pass: CH 1 and main scale while the amplitude is set,
// main and delayed scale during the search.
struct PassScales {
    const char* Channel;
    const char* SettingTimeBase;
    const char* SearchTimeBase;
};
// The amplitude is set on an enlarged trace: 35 mV fills 3.5 divisions at 10 mV/div, and 100 mV
// fills 5 divisions at 20 mV/div. The search then runs at 100 mV/div, set in SetUpPass.
constexpr PassScales Scales[2] = {
    { ".01", "5E-9", "5E-8" },
    { ".02", "1E-9", "0.2E-8" },
};

const char* const SystemNames[3] = { "MAIN    ", "DELAYED ", "MAIN/AUX" };
const char* const SystemSettings[3] = { "Main", "Delayed", "Main/AUX" };

// Whole millivolts as the scope reads them in "E-3" form: " 50", "-16".
QString LevelText(int level)
{
    return level < 0 ? QString::number(level) : QLatin1Char(' ') + QString::number(level);
}

void Send(Context& ctx, const QString& command)
{
    GpibSend(ctx, ctx.State.ScopeDevice, command);
}

// Low and High are the levels in mV last found from below and from above. A side that does not
// trigger leaves its old value in place, so the pair describes one slope just when both sides were
// found.
struct Run {
    Context& Ctx;
    TestOutcome Outcome = TestOutcome::Passed;
    int Low = 0;
    int High = 0;
    int Middle = 0;
};

// Both sides of the search for one system and slope; false when stopped.
bool SearchBothSides(Run& run, const QString& name, float amplitude, int pass, bool aux, int* found)
{
    Context& ctx = run.Ctx;
    ProgramState& state = ctx.State;
    LevelSearchIo io;
    io.SetLevel = [&](int level) {
        Send(ctx,
            QStringLiteral("TRIG:") + name + QStringLiteral(":LEV ") + LevelText(level)
                + QStringLiteral("E-3"));
    };
    io.Stopped = [&] { return static_cast<bool>(state.AbortTest); };
    io.Wait = [&] { Delay(ctx, 1.0f); };
    io.Triggered = [&] {
        return GpibQuery(ctx, state.ScopeDevice, QStringLiteral("TRIG:STATE?")).contains(QLatin1String("TR"));
    };
    *found = 0;
    for (const int side : { -1, 1 }) {
        const LevelSearchResult sideResult
            = SearchTriggerLevel(SearchStart(amplitude, pass, aux, side), SearchUnit(aux, side), io);
        if (sideResult.Found) {
            ++*found;
            (side < 0 ? run.Low : run.High) = sideResult.Level;
        }
        if (state.AbortTest)
            return false;
    }
    return true;
}

// Brings the AUX TRIG signal and makes it the main trigger's source; false
// when stopped.
bool PrepareAuxSystem(Run& run, float frequency, float amplitude)
{
    Context& ctx = run.Ctx;
    ProgramState& state = ctx.State;
    RouteSignal(ctx, QStringLiteral("CH1,AUXTR,SG"));
    Send(ctx, QStringLiteral("HOR:MAI:SCA 10E-9"));
    SetAmplitudeCursors(ctx, amplitude);
    PromptSGSetting(ctx, frequency, amplitude);
    if (state.AbortTest)
        return false;
    AdjustSignal(ctx, static_cast<int16_t>(-state.ScopeDevice), frequency, 10.0f, amplitude, 3.0f);
    if (state.AbortTest)
        return false;
    SetAmplitudeCursors(ctx, 0.0f);
    Send(ctx, QStringLiteral("TRIG:MAI:EDGE:SOU AUX"));
    return true;
}

// One trigger system on both slopes; false when stopped.
bool MeasureSystem(Run& run, int pass, TriggerSystem system, float frequency, float amplitude)
{
    Context& ctx = run.Ctx;
    ProgramState& state = ctx.State;
    const bool aux = system == AuxTrigger;
    // The AUX-fed system is the main trigger with another source, so its commands go to MAI.
    const QString name = system == DelayedTrigger ? QStringLiteral("DEL") : QStringLiteral("MAI");
    if (system == DelayedTrigger)
        Send(ctx, QStringLiteral("HOR:MODE DELAYE"));
    if (aux && !PrepareAuxSystem(run, frequency, amplitude))
        return false;

    // The first slope relies on the trigger being set to rising already: the command after this
    // loop puts it back for the next system and pass.
    for (int slope = 0; slope <= 1; ++slope) {
        if (slope == 1)
            Send(ctx, QStringLiteral("TRIG:") + name + QStringLiteral(":EDGE:SLO FALL"));
        int found = 0;
        if (!SearchBothSides(run, name, amplitude, pass, aux, &found))
            return false;

        int16_t result = 0;
        ResultRecord record;
        const QString line
            = SensitivityLine(amplitude, frequency, system, slope, found, run.Low, run.High, result, &record);
        if (pass == 0 && system == MainTrigger && slope == 0)
            ctx.Host->PrintFirst(Title, HeaderLine1 + state.CrLf + HeaderLine2);
        ctx.Host->PrintResult(line, record);
        if (result != 0)
            run.Outcome = TestOutcome::Failed;
        // Halfway between the two rising-slope levels: -16 and 18 give 1 mV. It is taken on the
        // first slope but sent after the second, because the falling search moves the level again.
        if (system == MainTrigger && slope == 0)
            run.Middle = static_cast<int>(std::lround((run.Low + run.High) / 2.0));
    }
    Send(ctx, QStringLiteral("TRIG:") + name + QStringLiteral(":EDGE:SLO RIS"));
    // The delayed system is then tested with a stably triggered main system.
    if (system == MainTrigger)
        Send(ctx, QStringLiteral("TRIG:MAI:LEV ") + QString::number(run.Middle) + QStringLiteral("E-3"));
    if (state.AbortTest)
        return false;
    if (system != MainTrigger)
        Send(ctx, QStringLiteral("HOR:MODE MAI"));
    if (aux)
        Send(ctx, QStringLiteral("TRIG:MAI:EDGE:SOU CH1"));
    return true;
}

// Pass 1 in manual operation: the generator may change for the full
// bandwidth; false when the operator stopped the test.
bool ConnectForFullBandwidth(Run& run, HandSetGenerator& generator, float frequency, bool hasAux)
{
    Context& ctx = run.Ctx;
    ProgramState& state = ctx.State;
    switch (state.AutoMode) {
    case FullAutoMode:
        RouteSignal(ctx, QStringLiteral("CH1,SG"));
        break;
    case ManualMode: {
        QString text;
        // SGName is read before TakeAboveSg5030 for the generator to disconnect and again after it
        // for the one to connect, so both sentences must stay on their side of that call.
        if (hasAux)
            text = QStringLiteral("Disconnect the ") + state.SGName
                + QStringLiteral(", BNC-T and BNC cable.\n");
        // An SG 5030 cannot reach 1 GHz: one set by hand takes its place.
        generator.TakeAboveSg5030(frequency, QStringLiteral("SG 504 through a x10 attenuator"));
        text += QStringLiteral("Connect the ") + state.SGName + QStringLiteral(" to CH 1.");
        OperatorPrompt(ctx, text, StyleOkCancel);
        break;
    }
    case BandwidthByHand:
    case BandwidthAndDelayByHand:
        // The AUX path of the switch carries the generator that the operator connected to System
        // AUX IN at the start of the test.
        RouteSignal(ctx, QStringLiteral("CH1,AUX"));
        generator.Take();
        break;
    default:
        break;
    }
    return !state.AbortTest;
}

// Sets the generator for a pass and the scope for the search; false when
// stopped.
bool SetUpPass(Run& run, int pass, float frequency, float amplitude)
{
    Context& ctx = run.Ctx;
    ProgramState& state = ctx.State;
    const PassScales& scales = Scales[pass];
    Send(ctx, QStringLiteral("CH1:SCA ") + QLatin1String(scales.Channel));
    Send(ctx, QStringLiteral("HOR:MAI:SCA ") + QLatin1String(scales.SettingTimeBase));
    Send(ctx, QStringLiteral("TRIG:MAI:LEV 0"));
    // The first pass left the main trigger in normal mode; auto mode keeps the trace running at
    // the new settings until the search needs normal mode again.
    if (pass == 1) {
        Send(ctx, QStringLiteral("TRIG:MAI:MOD AUTO"));
        Send(ctx, QStringLiteral("HOR:TRIG:POS 55"));
    }
    WaitOpc(ctx, Gpib::T10s);

    SetAmplitudeCursors(ctx, amplitude);
    PromptSGSetting(ctx, -frequency, amplitude);
    if (state.AbortTest)
        return false;
    // True for the second pass, whose frequency is 500 or 1000 MHz. The averaging over four
    // acquisitions, chosen in TriggerSensitivity, then needs time to build up before the amplitude
    // is adjusted.
    const bool fast = frequency >= 500.0f;
    if (fast) {
        Send(ctx, QStringLiteral("ACQ:MODE AVE"));
        Delay(ctx, 5.0f);
    } else {
        Delay(ctx, 1.0f);
    }
    AdjustSignal(ctx, static_cast<int16_t>(-state.ScopeDevice), frequency, 10.0f, amplitude, 3.0f);
    if (state.AbortTest)
        return false;
    if (fast)
        Send(ctx, QStringLiteral("ACQ:MODE SAM"));
    SetAmplitudeCursors(ctx, 0.0f);

    Send(ctx, QStringLiteral("HOR:MAI:SCA ") + QLatin1String(scales.SearchTimeBase));
    Send(ctx, QStringLiteral("HOR:DEL:SCA ") + QLatin1String(scales.SearchTimeBase));
    // At this scale 35 mV become 0.35 division and 100 mV one division, the signal size under
    // test. SensitivityLine relies on it when it multiplies volts by 10 to get divisions.
    Send(ctx, QStringLiteral("CH1:SCA .1"));
    // Normal mode lets the trigger state depend on the level; in auto mode the scope would also
    // sweep without a trigger.
    Send(ctx, QStringLiteral("TRIG:MAI:MOD NORM"));
    WaitOpc(ctx, Gpib::T10s);
    Send(ctx, QStringLiteral("TRIG FORC"));
    return true;
}

} // namespace

float SensitivityFrequency(const QString& model, int pass)
{
    if (pass == 0)
        return 50.0f;
    return IsOneGigahertzModel(model) ? 1000.0f : 500.0f;
}

float SensitivityAmplitude(const QString& model, int pass)
{
    if (pass == 0)
        return 0.035f;
    return IsOneOf(model, OneAndAHalfDivisionModels) ? 0.15f : 0.1f;
}

// The lists are tried in turn, and a model on none of them, such as the 654C, gets 100 MHz and
// 0.75 V. The empty setting has amplitude 0, which TriggerSensitivity takes as no AUX check.
AuxTriggerSetting AuxTriggerSettings(const QString& model)
{
    if (IsOneOf(model, NoAuxTriggerModels))
        return {};
    if (IsOneOf(model, LowAuxModels))
        return { 50.0f, 0.25f };
    if (IsOneOf(model, MiddleAuxModels))
        return { 100.0f, 0.5f };
    return { 100.0f, 0.75f };
}

bool HasLongTriggerBar(const QString& model, const QString& firmware)
{
    return !(IsOneOf(model, ShortTriggerBarModels) && Val(firmware) < 2.0);
}

// The start lies outside the sine, whose peaks are at half the amplitude. The factor is 1.43 in
// the first pass and 1 in the second pass or for the AUX signal: 0.035 V gives 50 mV against a
// peak of 17.5 mV, 0.1 V gives 100 mV and an AUX amplitude of 0.25 V gives 250 mV, with the sign
// of `side`.
int SearchStart(float amplitude, int pass, bool aux, int side)
{
    const double factor = 1.43 - 0.43 * (pass + (aux ? 1 : 0));
    return static_cast<int>(std::lround(static_cast<double>(amplitude) * factor * 1000.0 * side));
}

int SearchUnit(bool aux, int side)
{
    return ((aux ? 1 : 0) * 10 + 2) * side;
}

// For side -1 in the first pass, start -50 and unit -2 give a step of 2 and an end of 50; side 1
// mirrors this. `unit` must be nonzero and have the sign of `start`, or the loop cannot walk from
// one end to the other. Without a confirmed trigger it runs past the end and returns Found false
// with Level 0.
LevelSearchResult SearchTriggerLevel(int start, int unit, const LevelSearchIo& io)
{
    LevelSearchResult result;
    const int step = -unit;
    const int end = -start;
    bool fine = false;
    bool first = true;
    for (int level = start; step > 0 ? level <= end : level >= end;) {
        io.SetLevel(level);
        // The first level may be far from the last one set, and the fine levels decide the result,
        // so these get a stop check and a pause. The other coarse levels go without, which keeps
        // the 51 levels from -50 to 50 quick.
        if (first || fine) {
            if (io.Stopped()) {
                result.Stopped = true;
                return result;
            }
            io.Wait();
        }
        first = false;
        bool triggered = io.Triggered();
        if (triggered && !fine) {
            // One triggered answer may be a stray sweep: ask again.
            io.Wait();
            triggered = io.Triggered();
        }
        if (triggered && !fine) {
            // Back 8 steps and approach again, slowly.
            fine = true;
            // The fine approach begins seven steps before the level that triggered, so -16 goes
            // back to -30, and `continue` skips the normal step. This may lie before `start`,
            // which the loop allows because its condition tests just the far end.
            level -= 7 * step;
            continue;
        }
        if (triggered) {
            result.Found = true;
            result.Level = level;
            return result;
        }
        level += step;
    }
    return result;
}

QString SensitivityLine(float amplitude, float frequency, TriggerSystem system, int slope, int found,
    int lowLevel, int highLevel, int16_t& result, ResultRecord* record)
{
    QString levels;
    if (found == 2) {
        levels = FormatValue(static_cast<float>(lowLevel), 8) + QStringLiteral(" mV - ")
            + FormatValue(static_cast<float>(highLevel), 3) + QStringLiteral(" mV");
        if (std::abs(highLevel) < 100)
            levels += QLatin1Char(' ');
    } else {
        levels = QStringLiteral("        NOT TRIG'D   ");
    }
    const QString mark = CheckLimits(2.0f, 0.0f, 1, static_cast<float>(found), result);
    const float divisions = static_cast<float>(static_cast<double>(amplitude) * 10.0);
    if (record) {
        // The reading counts the slopes' sides from which the level found
        // the signal, so its unit says so; the levels found go beside it.
        // The AUX-fed system sees no channel.
        const QString setting = EngFormat(frequency * 1e6f, QStringLiteral(";Hz;"), 0) + QLatin1Char(' ')
            + QString::number(static_cast<double>(divisions), 'g', 4) + QStringLiteral(" div ")
            + QLatin1String(SystemSettings[system])
            + (slope == 0 ? QStringLiteral(" rising") : QStringLiteral(" falling"));
        *record
            = ResultRecord::Judged(system == AuxTrigger ? QStringLiteral("System") : QStringLiteral("CH1"),
                setting, 2.0f, 0.0f, 1, static_cast<float>(found), QStringLiteral("slopes"));
        if (found == 2) {
            record->TriggerLevelLow = lowLevel * 0.001;
            record->TriggerLevelHigh = highLevel * 0.001;
        }
    }
    // Character 43 is the plus sign for the rising slope, and 43 + 2 = 45 is the minus sign for
    // the falling one.
    return FormatValue(divisions, 1.2) + QStringLiteral(" div") + FormatValue(frequency, 8)
        + QStringLiteral(" MHz") + QString(8, QLatin1Char(' ')) + QLatin1String(SystemNames[system])
        + QString(9, QLatin1Char(' ')) + QChar(43 + 2 * slope) + levels + QString(5, QLatin1Char(' ')) + mark;
}

void TriggerSensitivity(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;

    // Set-up.
    state.CurrentTest = 9;
    // Must live through both passes: ConnectForFullBandwidth may take a generator set by hand,
    // which GiveBack hands back at the end. The early returns come before any such exchange, so
    // they do without GiveBack.
    HandSetGenerator generator(state);
    const QString model = state.ScopeModel;
    const AuxTriggerSetting auxSetting = AuxTriggerSettings(model);
    const bool hasAux = auxSetting.Amplitude != 0.0f;
    Run run { ctx };

    if (state.BandwidthSetByHand()) {
        OperatorPrompt(ctx,
            QStringLiteral("Connect the SG 504 to the System AUX IN connector through a x10 Attenuator."),
            StyleOkCancel);
        if (state.AbortTest) {
            host.EndOfTest(NoTestBegun, TestOutcome::NothingMeasured);
            return;
        }
    }

    host.BeginTest(Title);
    if (state.AutoMode != ManualMode)
        host.ResetAll();
    else
        ResetSG(ctx);
    for (const char* command :
        { "DIS:GRA FRA", "CH1:IMP FIF", "HOR:TRIG:POS 60", "ACQ:NUMAV 4", "MEASU:METH MINM" })
        Send(ctx, QString::fromLatin1(command));
    if (HasLongTriggerBar(model, state.ScopeFirmware))
        Send(ctx, QStringLiteral("DIS:TRIGB LONG"));

    if (state.AutoMode != ManualMode) {
        RouteSignal(ctx, QStringLiteral("CH1,SG"));
    } else if (hasAux) {
        // The BNC-T feeds CH 1 and AUX TRIG from one generator, so the AUX check needs no new
        // connection during the first pass.
        OperatorPrompt(ctx,
            QStringLiteral("Connect a BNC-T to CH 1.\n"
                           "Connect a 50 ohm termination and a BNC cable to AUX TRIG IN.\n"
                           "Connect the other end of the BNC cable to one arm of the BNC-T.\n"
                           "Connect the ")
                + state.SGName + QStringLiteral(" to the other arm of the BNC-T."),
            StyleOkCancel);
    } else {
        OperatorPrompt(
            ctx, QStringLiteral("Connect ") + state.SGName + QStringLiteral(" to CH 1."), StyleOkCancel);
    }
    if (state.AbortTest) {
        host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return;
    }

    // Stops leave this loop by break, not return, so that ResetSG, GiveBack and EndOfTest below
    // still run.
    for (int pass = 0; pass <= 1; ++pass) {
        const float frequency = SensitivityFrequency(model, pass);
        const float amplitude = SensitivityAmplitude(model, pass);
        Send(ctx, QStringLiteral("HOR:DEL:MOD TRIGA"));
        if (pass == 1 && !ConnectForFullBandwidth(run, generator, frequency, hasAux))
            break;
        if (!SetUpPass(run, pass, frequency, amplitude))
            break;

        bool stopped = false;
        // Main must come first: its middle level holds the main trigger steady for the delayed
        // search. The AUX system comes last since it changes the trigger source and the signal's
        // amplitude, which the next SetUpPass has set anew.
        for (const TriggerSystem system : { MainTrigger, DelayedTrigger, AuxTrigger }) {
            if (system == AuxTrigger && (!hasAux || pass == 1))
                continue;
            const bool aux = system == AuxTrigger;
            if (!MeasureSystem(run, pass, system, aux ? auxSetting.FrequencyMHz : frequency,
                    aux ? auxSetting.Amplitude : amplitude)) {
                stopped = true;
                break;
            }
        }
        if (stopped || state.AbortTest)
            break;
    }

    ResetSG(ctx);
    if (state.AbortTest && !state.HeaderPrinted)
        run.Outcome = TestOutcome::NothingMeasured;
    generator.GiveBack();
    host.EndOfTest(state.CurrentTest, run.Outcome);
}
