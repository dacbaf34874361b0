/*
 * Measures how closely the scope puts its trigger level on a 10 V DC signal, for two trigger
 * systems on both slopes. TriggerLevel takes the channel scale and tolerance for the model, sets
 * up the scope before the calibrator is connected and set, then has TriggerLevelLine judge and
 * format the four readings. One failed line fails the test. A stop during the readings leaves the
 * loops for the common end, which resets the calibrator; a stop before the first reading ends the
 * test at once.
 */
#include "verification/TriggerLevel.h"

#include "core/Context.h"
#include "core/Limits.h"
#include "core/OperatorPrompt.h"
#include "core/ResultRecord.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/Calibrator.h"
#include "instruments/Switch.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeReadings.h"
#include "verification/DcGain.h"

#include <array>

namespace {

const QString Title = QStringLiteral("Test Trig / 2 of 3");
const QString Header
    = QStringLiteral("TRIG SYSTEM    SLOPE           LIMITS           MEASURED TRIG LEVEL    PASS/FAIL");

// In divisions: with the offset equal to the level, 10 V falls on this position, below the centre
// line.
constexpr float Position = -3.0f;
// The calibrator's level, the channel offset and the nominal trigger level.
constexpr float Level = 10.0f;

struct ModelRow {
    const char* Model;
    TriggerLevelSetting Setting;
};

// Models not listed use 200 mV/div and 0.3 div.
constexpr TriggerLevelSetting OtherModels { 0.2f, 0.3f };
constexpr std::array<ModelRow, 11> ModelSettings { {
    { "620", { 0.1f, 0.2f } },
    { "620A", { 0.1f, 0.2f } },
    { "640", { 0.1f, 0.2f } },
    { "640A", { 0.1f, 0.2f } },
    { "644A", { 0.1f, 0.2f } },
    { "520", { 0.1f, 0.3f } },
    { "520A", { 0.1f, 0.3f } },
    { "524A", { 0.1f, 0.3f } },
    { "540", { 0.1f, 0.3f } },
    { "540A", { 0.1f, 0.3f } },
    { "544A", { 0.1f, 0.3f } },
} };

struct TriggerSystem {
    const char* Name; // in the commands
    const char* Label; // in the result line
    const char* Setting; // in the result record
};
// Systems and Slopes are indexed by the `system` and `slope` numbers of TriggerLevelLine, so their
// order is fixed: main and rising come first. The labels are padded to seven characters to keep
// the columns aligned.
constexpr std::array<TriggerSystem, 2> Systems { { { "MAI", "MAIN   ", "Main" },
    { "DEL", "DELAYED", "Delayed" } } };

struct Slope {
    const char* Name;
    const char* Sign;
    const char* Setting;
};
constexpr std::array<Slope, 2> Slopes { { { "RIS", "+", " rising" }, { "FALL", "-", " falling" } } };

void Send(Context& ctx, const QString& command)
{
    GpibSend(ctx, ctx.State.ScopeDevice, command);
}

} // namespace

TriggerLevelSetting TriggerLevelSettings(const QString& model)
{
    for (const ModelRow& row : ModelSettings) {
        if (model == QLatin1String(row.Model))
            return row.Setting;
    }
    return OtherModels;
}

float TriggerLevelTolerance(ProgramState& state)
{
    return TriggerLevelTolerance(state, TriggerLevelSettings(state.ScopeModel).Scale);
}

float TriggerLevelTolerance(ProgramState& state, float scale)
{
    TriggerLevelSetting setting = TriggerLevelSettings(state.ScopeModel);
    // Just the scale is replaced; the accuracy in divisions stays that of the model, so its share
    // in volts grows with the scale.
    setting.Scale = scale;
    const double s = setting.Scale;
    // The voltage at the screen centre: at 0.2 V/div it is 10 - 0.2 * -3 = 10.6 V.
    const float net = static_cast<float>(Level - s * Position);
    const float levelTerm = static_cast<float>(
        (Level - static_cast<double>(net)) * static_cast<double>(0.02f) + s * setting.Divisions);
    return static_cast<float>(
        static_cast<double>(levelTerm) + OffsetAccuracy(state, Position, Level, setting.Scale));
}

QString TriggerLevelLine(int system, int slope, float tolerance, const ScopeReading& measured,
    int16_t& result, ResultRecord* record)
{
    // The tolerance goes in negated here, into the record and into the two limit functions below,
    // so that the printed limits match the judgement. Change the sign in all of these places or in
    // none.
    const QString mark = CheckLimits(Level, -tolerance, 0, measured, result);
    if (record) {
        // The level is set on the signal of CH1, the trigger source.
        *record = ResultRecord::Judged(QStringLiteral("CH1"),
            QLatin1String(Systems[static_cast<size_t>(system)].Setting)
                + QLatin1String(Slopes[static_cast<size_t>(slope)].Setting),
            Level, -tolerance, 0, measured, QStringLiteral("V"));
    }
    return QStringLiteral("  ") + QLatin1String(Systems[static_cast<size_t>(system)].Label)
        + QString(8, QLatin1Char(' ')) + QLatin1String(Slopes[static_cast<size_t>(slope)].Sign)
        + EngFormat(LowerLimit(Level, -tolerance), QString(), 10.3) + QLatin1Char('-')
        + EngFormat(UpperLimit(Level, -tolerance), QStringLiteral("V"), 3.3)
        + EngFormatReading(measured, QStringLiteral("V"), 11.3) + QString(11, QLatin1Char(' ')) + mark;
}

void TriggerLevel(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;

    // Set-up.
    state.CurrentTest = 8;
    const TriggerLevelSetting setting = TriggerLevelSettings(state.ScopeModel);
    const float tolerance = TriggerLevelTolerance(state);
    TestOutcome outcome = TestOutcome::Passed;

    host.BeginTest(Title);
    ResetCalibrator(ctx);
    Send(ctx, QStringLiteral("DIS:GRA FRA"));
    Send(ctx,
        QStringLiteral("CH1:SCA ") + StrForm(setting.Scale) + QStringLiteral(";POS ") + StrForm(Position)
            + QStringLiteral(";OFFS ") + StrForm(Level));
    for (const char* command : { "HOR:DEL:MOD TRIGA", "ACQ:MODE HIR", "MEASU:METH MINM" })
        Send(ctx, QString::fromLatin1(command));
    WaitOpc(ctx, Gpib::T10s);

    if (state.AutoMode != ManualMode)
        RouteSignal(ctx, QStringLiteral("CALIB,CH1"));
    else
        OperatorPrompt(ctx,
            QStringLiteral("Connect the ") + state.CalibratorName + QStringLiteral(" to CH 1."),
            StyleOkCancel);
    if (state.AbortTest) {
        host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return;
    }
    SetCalibrator(ctx, Level, QStringLiteral("V"), 0.0f);
    if (state.AbortTest) {
        host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return;
    }

    bool stop = false;
    for (int system = 0; system <= 1 && !stop; ++system) {
        const QString name = QLatin1String(Systems[static_cast<size_t>(system)].Name);
        for (int slope = 0; slope <= 1; ++slope) {
            // The delayed sweep is switched on once; its falling slope follows.
            if (system == 1 && slope == 0)
                Send(ctx, QStringLiteral("HOR:MODE DELAYED"));
            Send(ctx,
                QStringLiteral("TRIG:") + name + QStringLiteral(":EDGE:SLOP ")
                    + QLatin1String(Slopes[static_cast<size_t>(slope)].Name));
            // SETL makes the scope choose the level itself, so the test reads back the scope's
            // choice and not a number sent to it. The operation must complete and settle for a
            // second first, or the query could still return the level of the previous slope.
            Send(ctx, QStringLiteral("TRIG:") + name + QStringLiteral(" SETL"));
            WaitOpc(ctx, Gpib::T10s);
            Delay(ctx, 1.0f);
            const ScopeReading measured
                = ReadScope(ctx, QStringLiteral("TRIG:") + name + QStringLiteral(":LEV?"));

            int16_t result = 0;
            ResultRecord record;
            const QString line = TriggerLevelLine(system, slope, tolerance, measured, result, &record);
            if (system == 0 && slope == 0)
                host.PrintFirst(Title, Header);
            host.PrintResult(line, record);
            if (result != 0)
                outcome = TestOutcome::Failed;
            // Checked after printing, so the reading in progress when the stop came still gets its
            // line and counts in the outcome.
            if (state.AbortTest) {
                stop = true;
                break;
            }
        }
    }

    ResetCalibrator(ctx);
    // Once the header is out, a stopped test keeps the passed or failed outcome of the lines
    // printed so far.
    if (state.AbortTest && !state.HeaderPrinted)
        outcome = TestOutcome::NothingMeasured;
    // Positive: the calibrator is still connected, the operator is reminded.
    host.EndOfTest(state.CurrentTest, outcome);
}
