/*
 * Finds, by stepping a trigger limit over GPIB, the pulse width at which the scope stops
 * triggering, and judges the limit the scope then reports. TriggerTime takes the settings of a
 * pass, sets up generator and scope, and for each direction runs Search twice, coarse and then
 * fine. Search hands its values to StillTriggers, which writes the limit and asks for the trigger
 * state. The value judged is read back from the scope, not taken from Search. AbortTest in the
 * shared program state ends the loops early. The functions for widths, tolerances and texts need
 * no Context, so they work without instruments.
 */
#include "verification/TriggerTime.h"

#include "core/Context.h"
#include "core/Limits.h"
#include "core/OperatorPrompt.h"
#include "core/ResultRecord.h"
#include "core/TestHost.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "instruments/AdjustSignal.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeReadings.h"
#include "verification/ModelList.h"

#include <initializer_list>

namespace {

const QString Title = QStringLiteral("Test Trig / 1 of 3");
// The column widths must match the formats and blanks in TriggerTimeLine.
const QString Header
    = QStringLiteral("FREQUENCY  INCREASE FROM  DECREASE FROM      LIMITS       MEASURED     PASS/FAIL");

// The early models hold the 250 kHz width to 0.0025 %, the others to 0.01 %.
constexpr ModelList FineWidthModels { "510A", "520", "520A", "524A", "540", "540A", "544A" };

constexpr float Amplitude = 0.5f; // V pp

void Send(Context& ctx, const QString& command)
{
    GpibSend(ctx, ctx.State.ScopeDevice, command);
}

// A number in a command, as the scope reads it.
QString Number(float value)
{
    return StrForm(value).trimmed();
}

// Serves both the command that sets a limit and the query that reads it back, so the two always
// address the same limit.
QString LimitName(int direction)
{
    return direction == 0 ? QStringLiteral("LOWL") : QStringLiteral("HIGHL");
}

// Sets the limit under search to `x` and tells whether the scope still
// triggers.
bool StillTriggers(Context& ctx, int direction, float x)
{
    // Only the opening quote is sent here; SearchMessage ends its text with the closing one.
    Send(ctx, QStringLiteral("MESS:SHOW \"\n") + SearchMessage(direction, x));
    Send(ctx, QStringLiteral("TRIG:MAI:PUL:WID:") + LimitName(direction) + QLatin1Char(' ') + Number(x));
    WaitOpc(ctx, Gpib::T10s);
    Delay(ctx, 1.0f);
    // An answer containing REA means that the scope is armed but waiting, so the pulse no longer
    // fits the window.
    return !GpibQuery(ctx, ctx.State.ScopeDevice, QStringLiteral("TRIG:STATE?"))
                .contains(QLatin1String("REA"));
}

// Steps the limit from `from` towards `to` (a counted loop on a single) and
// returns where the trigger stopped: one step past `to` when it never did.
// Also stops, where it is, when the operator leaves the test.
float Search(Context& ctx, int direction, float from, float to, float step)
{
    float x = from;
    // The sign of the step picks the comparison, so one loop serves both directions.
    for (; step > 0.0f ? x <= to : x >= to; x += step) {
        const bool triggers = StillTriggers(ctx, direction, x);
        if (!triggers || ctx.State.AbortTest)
            break;
    }
    return x;
}

} // namespace

TriggerTimePass TriggerTimePassFor(const QString& model, int pass)
{
    if (pass == 0)
        return { 100.0f, 2e-9f, 10e-9f, 10e-9f, 0.5e-9f, 20.0f };
    // Half period 2 us: the tolerance is 0.1 us plus 0.2 ns at 0.01 %, or plus 0.05 ns at 0.0025
    // %.
    return { 0.25f, 0.5e-6f, 4e-6f, 5e-6f, 0.1e-6f, IsOneOf(model, FineWidthModels) ? 0.0025f : 0.01f };
}

float HalfPeriod(const TriggerTimePass& pass)
{
    return static_cast<float>(1.0 / (static_cast<double>(pass.FrequencyMHz) * 1000000.0 * 2.0));
}

float TriggerTimeTolerance(const TriggerTimePass& pass)
{
    const double half = HalfPeriod(pass);
    // At 100 MHz the half period is 5 ns: 20 % gives 1 ns, plus 0.5 ns absolute makes 1.5 ns, so
    // the limits are 3.5 and 6.5 ns.
    return static_cast<float>(static_cast<double>(pass.Percent) * half / 100.0 + pass.Absolute);
}

float FineStep(float coarseStep, int pass)
{
    return static_cast<float>(static_cast<double>(coarseStep) * 0.2 / (3 * pass + 1));
}

QString SearchMessage(int direction, float x)
{
    const QString label = direction == 0 ? QStringLiteral(" Increasing \n Lower Limit")
                                         : QStringLiteral(" Decreasing\n Upper Limit");
    QString text = label + QStringLiteral("\n\n") + EngFormat(x, QStringLiteral("s"), 503) + QLatin1Char('"');
    // The scope's own character set has the micro sign at code 22.
    const int micro = text.indexOf(QChar(0xB5));
    // Cutting at the micro sign also drops the unit and the closing quote, so both are put back.
    // Texts in ns have no micro sign and pass unchanged.
    if (micro >= 0)
        text = text.left(micro) + QChar(22) + QStringLiteral("s\"");
    return text;
}

QString TriggerTimeLine(const TriggerTimePass& pass, int direction, const ScopeReading& measured,
    int16_t& result, ResultRecord* record)
{
    const float half = HalfPeriod(pass);
    const float tolerance = TriggerTimeTolerance(pass);
    const float hertz = static_cast<float>(static_cast<double>(pass.FrequencyMHz) * 1000000.0);
    if (record) {
        // The pulse trigger watches CH1; a pass is named by its frequency.
        const QString limit
            = direction == 0 ? QStringLiteral(" lower limit") : QStringLiteral(" upper limit");
        *record
            = ResultRecord::Judged(QStringLiteral("CH1"), EngFormat(hertz, QStringLiteral(";Hz;"), 0) + limit,
                half, -tolerance, 0, measured, QStringLiteral("s"));
    }
    // The start of the search goes under INCREASE FROM or DECREASE FROM; for the lower limit,
    // blanks fill the other column.
    const QString from = direction == 0
        ? EngFormat(pass.WindowLow, QStringLiteral("S"), 703) + QString(15, QLatin1Char(' '))
        : EngFormat(pass.WindowHigh, QStringLiteral("S"), 2203);
    // Takes the same half period and tolerance as the record above, so the printed mark and the
    // recorded data rest on the same numbers.
    const QString mark = CheckLimits(half, -tolerance, 0, measured, result);
    return EngFormat(hertz, QStringLiteral("Hz"), 4) + from + EngFormat(half - tolerance, QString(), 703)
        + QStringLiteral("-") + EngFormat(half + tolerance, QStringLiteral("S"), 203)
        + EngFormatReading(measured, QStringLiteral("S"), 403) + QString(7, QLatin1Char(' ')) + mark;
}

void TriggerTime(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;

    // Set-up.
    state.CurrentTest = 7;
    TestOutcome outcome = TestOutcome::Passed;
    host.BeginTest(Title);
    ResetSG(ctx);
    if (state.AutoMode != ManualMode)
        RouteSignal(ctx, QStringLiteral("SG,CH1"));
    else
        OperatorPrompt(
            ctx, QStringLiteral("Connect the ") + state.SGName + QStringLiteral(" to CH 1."), StyleOkCancel);
    // Leaves without the closing ResetSG: the generator was reset above and SetSG has not run yet.
    if (state.AbortTest) {
        host.EndOfTest(state.CurrentTest, TestOutcome::NothingMeasured, EndReminder::None);
        return;
    }
    for (const char* command : { "DIS:GRA FRA", "CH1:IMP FIF", "MEASU:METH MINM", "MESS:BOX 530,35,640,125" })
        Send(ctx, QLatin1String(command));
    WaitOpc(ctx, Gpib::T10s);

    bool first = true;
    for (int pass = 0; pass <= 1 && !state.AbortTest; ++pass) {
        const TriggerTimePass settings = TriggerTimePassFor(state.ScopeModel, pass);
        Send(ctx, QStringLiteral("HOR:MAI:SCA ") + Number(settings.HorizontalScale));
        SetSG(ctx, settings.FrequencyMHz, Amplitude);
        if (state.AbortTest)
            break;
        AdjustSignal(ctx, state.ScopeDevice, settings.FrequencyMHz, 3.0f, Amplitude, 3.0f);
        if (state.AbortTest)
            break;
        Send(ctx, pass == 0 ? QStringLiteral("MESS:STATE ON") : QStringLiteral("CH1:SCA .02"));
        // In normal mode the scope does not trigger by itself when no pulse fits, which is what
        // lets StillTriggers see the trigger stop.
        Send(ctx, QStringLiteral("TRIG:MAI:TYP PULSE;MODE NORM;PUL:CLA WIDTH;WID:WHE WIT"));

        for (int direction = 0; direction <= 1; ++direction) {
            // Lower limit upwards from L0, upper limit downwards from H0.
            const float start = direction == 0 ? settings.WindowLow : settings.WindowHigh;
            const float end = direction == 0 ? settings.WindowHigh : settings.WindowLow;
            const float coarseStep
                = direction == 0 ? settings.WindowHigh / 10.0f : -(settings.WindowHigh / 10.0f);
            // Opens the full window again for each direction. Otherwise the upper limit search
            // would start with the lower limit still at the edge of the pulse width, where the
            // first search left it.
            Send(ctx,
                QStringLiteral("TRIG:MAI:PUL:WID:LOWL ") + Number(settings.WindowLow)
                    + QStringLiteral(";HIGHL ") + Number(settings.WindowHigh));
            Send(ctx, QStringLiteral("TRIG:MAI SETL"));
            Delay(ctx, 1.0f);

            const float stopped = Search(ctx, direction, start, end, coarseStep);
            if (state.AbortTest)
                break;
            // Goes back one coarse step, to the last value that triggered, and repeats the
            // approach finely. At 100 MHz a coarse stop at 6 ns restarts at 5 ns in steps of 0.2
            // ns. Downwards the step is negative, so the subtraction moves up.
            Search(ctx, direction, stopped - coarseStep, end, FineStep(coarseStep, pass));
            if (state.AbortTest)
                break;

            Send(ctx, QStringLiteral("MESS CLE"));
            const ScopeReading measured = ReadScope(
                ctx, QStringLiteral("TRIG:MAI:PUL:WID:") + LimitName(direction) + QLatin1Char('?'));
            int16_t result = 0;
            ResultRecord record;
            const QString line = TriggerTimeLine(settings, direction, measured, result, &record);
            // The header waits for the first result, so a test left before that prints none from
            // here.
            if (first) {
                host.PrintFirst(Title, Header);
                first = false;
            }
            host.PrintResult(line, record);
            // A failure sticks: later lines that pass do not set the outcome back.
            if (result != 0)
                outcome = TestOutcome::Failed;
        }
        if (state.AbortTest)
            break;
        Send(ctx, QStringLiteral("TRIG:MAI:TYP EDGE;MODE AUTO"));
    }

    ResetSG(ctx);
    // A test left after its first line keeps the outcome of the lines already judged.
    if (state.AbortTest && !state.HeaderPrinted)
        outcome = TestOutcome::NothingMeasured;
    host.EndOfTest(state.CurrentTest, outcome);
}
