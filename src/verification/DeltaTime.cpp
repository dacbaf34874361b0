/*
 * Measures the period of 20 ns time marks on CH 1 and prints one judged result line. DeltaTime
 * turns the model into a fraction and then into a tolerance, sets up the scope, has the marks
 * connected and hands the averaged period reading to DeltaTimeLine. That function makes the mark,
 * the printed text and the data record from the same interval and tolerance, so the three agree.
 * The marks are connected at 5 ns/div, and only then does the time base go to 2 ns/div for the
 * reading.
 */
#include "verification/DeltaTime.h"

#include "core/Context.h"
#include "core/Limits.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeReadings.h"
#include "verification/ModelList.h"
#include "verification/RecordText.h"
#include "verification/TimeMarks.h"

#include <initializer_list>

namespace {

const QString Title = QStringLiteral("Test T/B / 2 of 2");
const QString Header
    = QStringLiteral("MAIN SCALE        MARKERS            LIMITS               MEASURED     PASS/FAIL");

constexpr ModelList FineModels { "520", "520A", "524A", "540", "540A", "544A" };
constexpr ModelList CoarseModels { "620", "620A", "640", "640A", "644A" };

constexpr float MainScale = DeltaTimeMainScale;

void Send(Context& ctx, const QString& command)
{
    GpibSend(ctx, ctx.State.ScopeDevice, command);
}

} // namespace

float DeltaTimePpm(const QString& model)
{
    if (IsOneOf(model, FineModels))
        return 2.5e-5f;
    if (IsOneOf(model, CoarseModels))
        return 1e-4f;
    // A model in neither list, such as the 620B, gets no proportional part, which leaves only the
    // fixed terms in DeltaTimeTolerance.
    return 0.0f;
}

float DeltaTimeSpecifiedPpm(const QString& model)
{
    // Specified like the other 6xx scopes; its menu item stays off.
    return model == QLatin1String("684A") ? 1e-4f : DeltaTimePpm(model);
}

float DeltaTimeTolerance(float ppm)
{
    // The sample-interval term (2 ns / 50) is taken in single precision.
    const float proportional = ppm * DeltaTimeInterval;
    // At 25 ppm the proportional part is 5e-13 s and the fixed part 4e-11 + 2e-10 = 2.4e-10 s. The
    // tolerance is then 2.405e-10 s, so the period must lie between 19.7595 and 20.2405 ns.
    const double fixed = static_cast<double>(2e-9f) / 50.0 + 2e-10;
    return static_cast<float>(static_cast<double>(proportional) + fixed);
}

QString DeltaTimeLine(float tolerance, const ScopeReading& measured, int16_t& result, ResultRecord* record)
{
    // The minus sign marks the tolerance as seconds rather than a percentage. The record and the
    // printed limits below take the same signed value, so a change of sign or unit has to be made
    // in all of them.
    const QString mark = CheckLimits(DeltaTimeInterval, -tolerance, 0, measured, result);
    if (record) {
        const QString setting = SettingText(MainScale, QStringLiteral("s/div")) + QLatin1Char(' ')
            + SettingText(DeltaTimeInterval, QStringLiteral("s")) + QStringLiteral(" markers");
        *record = ResultRecord::Judged(QStringLiteral("System"), setting, DeltaTimeInterval, -tolerance, 0,
            measured, QStringLiteral("s"));
    }
    return EngFormat(MainScale, QStringLiteral("s/div"), 2)
        + EngFormat(DeltaTimeInterval, QStringLiteral("s"), 12)
        + EngFormat(LowerLimit(DeltaTimeInterval, -tolerance), QString(), 9.4) + QStringLiteral("-")
        + EngFormat(UpperLimit(DeltaTimeInterval, -tolerance), QStringLiteral("s"), 1.4)
        + EngFormatReading(measured, QStringLiteral("s"), 9.3) + QString(6, QLatin1Char(' ')) + mark;
}

void DeltaTime(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;
    const bool automatic = state.AutoMode != ManualMode;

    // Set-up.
    state.CurrentTest = 6;
    const float tolerance = DeltaTimeTolerance(DeltaTimePpm(state.ScopeModel));
    host.BeginTest(Title);
    for (const char* command : { "DIS:GRA FRA", "CH1:SCA .5 ;POS -1.5;IMP FIF", "HOR:MAI:SCA 5E-9",
             "TRIG:MAI:LEV .5", "HOR:RECO 1000" })
        Send(ctx, QLatin1String(command));
    WaitOpc(ctx, Gpib::T10s);

    // The marker rate is the operator's to correct, even from the
    // calibration generator.
    if (!ConnectTimeMarks(ctx,
            { .Route = QStringLiteral("CH1,CG"),
                .GeneratorSetting = QStringLiteral("MODE MKRS;U/D  20E-9;OUT ON"),
                .SettleSeconds = 3.0f,
                .Prompt
                = QStringLiteral("Connect a Time Mark Generator (TG 501) to CH 1.\nSet it to 20 nS markers."),
                .Rate = 50.0f,
                .RateTolerance = -3.0f }))
        return;

    // Measure: the averaged period at 2 ns/div.
    for (const char* command : { "MEASU:MEAS1:TYP PERI", "MEASU:METH MINM;MEAS1:TYP PERI;STATE ON",
             "ACQ:MOD AVE;NUMAV 8", "HOR:MAI:SCA 2E-9" })
        Send(ctx, QLatin1String(command));
    // Averaging and the faster time base have only just been selected, so the wait gives the
    // averaged waveform time to build up before its period is read.
    Delay(ctx, 10.0f);
    const ScopeReading measured = ReadScope(ctx, QStringLiteral("MEASU:MEAS1:VAL?"));

    // Judge and print.
    int16_t result = 0;
    ResultRecord record;
    const QString line = DeltaTimeLine(tolerance, measured, result, &record);
    EndWithResultLine(ctx, Title, Header, line, record, result, automatic);
}
