/*
 * Builds text tables of test settings and limits per scope model, and keeps the growing list that
 * the viewer shows. A request goes from ParameterViewer through Append, which settles the models,
 * to ParameterTableLines, which adds title and header, and on to one line builder per table. The
 * builders take their figures mostly from the verification tests' own functions, so a listed limit
 * follows the rule the test applies; some rows are fixed text. Rules that need a ProgramState get
 * a scratch one, never the program's. PrintParameterLines splits the finished lines into pages.
 */
#include "tools/parameters/TestParameters.h"

#include "core/Context.h"
#include "core/Limits.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "core/ValueFormat.h"
#include "report/PrintText.h"
#include "scope/ScopeCatalogue.h"
#include "verification/AnalogBandwidth.h"
#include "verification/DcGain.h"
#include "verification/DelayChannels.h"
#include "verification/DeltaTime.h"
#include "verification/OffsetAtZero.h"
#include "verification/OutputSignals.h"
#include "verification/SampleRate.h"
#include "verification/TriggerLevel.h"
#include "verification/TriggerSensitivity.h"
#include "verification/TriggerTime.h"

#include <memory>

namespace {

// left(n) cannot return more than the string holds, so this must be as long as the widest request,
// the 15 blanks of ProbeCompensatorLines.
const QString Blanks = QStringLiteral("               ");

// Pads first and cuts afterwards, which gives a fixed column width. With width 9, "520" becomes "
// TDS 520 " with one trailing blank, while "684A" fills all 9 characters. A longer model text
// would lose its end.
QString Label(const QString& model, int blanks, int width)
{
    return (QStringLiteral(" TDS ") + model + Blanks.left(blanks)).left(width);
}
QString L9(const QString& model)
{
    return Label(model, 7, 9);
}
QString L10(const QString& model)
{
    return Label(model, 7, 10);
}
QString L11(const QString& model)
{
    return Label(model, 6, 11);
}
// The 5 leading characters and 6 blanks already make 11, so the extra blanks asked for here are
// cut off and the result equals that of L11.
QString L11d(const QString& model)
{
    return Label(model, 11, 11);
}

// The state the per-model rules read, for one listed model: its text and
// class. A scratch state, so listing never changes the scope under test's.
std::unique_ptr<ProgramState> StateFor(const QString& model)
{
    auto state = std::make_unique<ProgramState>();
    state->ScopeModel = model;
    // A model that is not in the catalogue keeps the default class fields of a new ProgramState.
    if (const ScopeModelInfo* info = FindScopeModel(model)) {
        state->ScopeClass = info->Class;
        state->ScopeClass22 = IsClass22(info->Class);
    }
    return state;
}

QStringList OffsetLines(const QString& model)
{
    const auto state = StateFor(model);
    const bool early = HasEarlyOffsetRanges(model);
    static const QString earlyRanges[] = { QStringLiteral("   1 mV/div - ") + QStringLiteral("99.5 mV/div"),
        QStringLiteral(" 100 mV/div - 995 mV/div "), QStringLiteral("    1 V/div - 10 V/div   ") };
    static const QString lateRanges[] = { QStringLiteral("   1 mV/div - ") + QStringLiteral("100 mV/div "),
        QStringLiteral(" 101 mV/div - 1V/div     "), QStringLiteral(" 1.01 V/div - 10 V/div   ") };
    static const QString auxColumn[] = { QStringLiteral("   N/A"),
        QStringLiteral("   0.1 div (100 mV/div only)"), QStringLiteral("   0.1 div (1 V/div only)") };
    // A scale inside each range picks the range's additive term.
    static constexpr float rangeScales[] = { 0.001f, 0.5f, 5.0f };
    const QString divisions
        = QString::number(static_cast<double>(OffsetDivisionFactor(state->ScopeClass)), 'f', 1)
        + QStringLiteral(" div");
    // The header is repeated under each model here and in GainLines, so HeaderWithEveryModel has
    // to name these two tables.
    QStringList lines { QStringLiteral(" TDS ") + model, ParameterTableHeader(ParameterTable::Offset) };
    // One set of scales serves both kinds of model, because each lies in the early and in the late
    // range of its row: 0.5 V/div is within 100 to 995 mV/div and also within 101 mV/div to 1
    // V/div.
    for (int r = 0; r < 3; ++r) {
        const QString limit = EngFormat(OffsetAdditiveTerm(early, rangeScales[r]), QStringLiteral("V"), 303)
            + QStringLiteral(" + ") + divisions;
        // Class 22 models get the auxiliary column's own text; the others repeat the CH 1/CH 2
        // limit for CH 3/CH 4.
        lines << (early ? earlyRanges[r] : lateRanges[r]) + limit
                + (state->ScopeClass22 ? auxColumn[r] : QLatin1Char(' ') + limit);
    }
    return lines;
}

QStringList GainLines(const QString& model)
{
    const auto state = StateFor(model);
    const std::array<GainRow, 4> rows = GainRows(model, false);
    const float k = GainFactor(model);
    QStringList lines { QStringLiteral(" TDS ") + model, ParameterTableHeader(ParameterTable::Gain) };
    // Starts at 1: element 0 of the array is not listed.
    for (int i = 1; i <= 3; ++i) {
        const GainRow& row = rows[static_cast<size_t>(i)];
        // Leaves the row's offset terms in the state.
        const float t = GainTolerance(*state, 1, row);
        // Must follow the GainTolerance call of the same row, or the three offset columns would
        // show another row's terms. Factors are fractions and are listed as percent, so 0.015
        // appears as 1.5. Both limit functions take the tolerance negated, as in the other tables
        // here.
        lines << EngFormat(row.Scale, QStringLiteral("V"), 103) + QStringLiteral("/div  ")
                + EngFormat(row.Level, QStringLiteral("V"), 103) + FormatValue(k * 100.0f, 3.1)
                + QStringLiteral("%") + FormatValue(state->OffsetFraction * 100.0f, 5.2) + QStringLiteral("%")
                + FormatValue(state->OffsetDivisions, 5.1) + QStringLiteral(" div")
                + EngFormat(state->OffsetVolts, QStringLiteral("V"), 403)
                + EngFormat(LowerLimit(row.Level, -t), QString(), 406) + QStringLiteral("-")
                + EngFormat(UpperLimit(row.Level, -t), QStringLiteral("V"), 106);
    }
    return lines;
}

QStringList BandwidthLines(const QString& model)
{
    const BandwidthLimits table = BandwidthTable(model);
    QString line = L9(model);
    // Elements 1 to 4 fall under the header's columns for 1, 2, 5 and 10 mV/div and up; element 0
    // is not listed.
    for (size_t i = 1; i <= 4; ++i)
        line += FormatValue(table.MHz[i], 6) + QStringLiteral(" MHz");
    return { line };
}

QStringList DelayLines(const QString& model)
{
    const float limit = DelayLimit(model);
    // The first column always shows the limit. The second repeats it, unless the model has only
    // one delay measured.
    return { L11d(model) + EngFormat(limit, QStringLiteral("s"), 5)
        + (MeasuresOneDelay(model) ? QStringLiteral("         NOT SPECIFIED")
                                   : EngFormat(limit, QStringLiteral("s"), 15)) };
}

QStringList SampleRateLines(const QString& model)
{
    SampleRateSettings s = SampleRateSettingsFor(model);
    int recordLength = s.LongRecord ? 1000 : 500;
    // For this model the record length and the delayed scale are set here, whatever the test's
    // settings say; its main scale, delay and limit still come from them. Only the local copy
    // changes.
    if (model == QLatin1String("684A")) {
        recordLength = 1000;
        s.DelayedScale = 2.5e-7f;
    }
    QStringList lines;
    // Adds a row for the older serial numbers ahead of the regular one. It is fixed text, so a
    // change in the test's settings does not reach it.
    if (s.AsksSerial) {
        lines << QStringLiteral(" TDS 744 below B020000")
              << QStringLiteral("            1 ms/div    100 ns/div       500     10.000015 ms    25 ppm");
    }
    // The limit is a fraction and is listed in parts per million: 0.000025 becomes 25 ppm. The
    // product is formed in double and narrowed only for formatting.
    lines << L9(model) + EngFormat(s.MainScale, QStringLiteral("s/div"), 4)
            + EngFormat(s.DelayedScale, QStringLiteral("s/div"), 7)
            + FormatValue(static_cast<float>(recordLength), 10) + QStringLiteral("    ")
            + DelayText(s.ExpectedDelay) + QStringLiteral(" ms")
            + FormatValue(static_cast<float>(static_cast<double>(s.Limit) * 1000000.0), 6)
            + QStringLiteral(" ppm");
    return lines;
}

QStringList DeltaTimeLines(const QString& model)
{
    const float ppm = DeltaTimeSpecifiedPpm(model);
    // Zero marks a model without this test, so no tolerance is worked out for it.
    if (ppm == 0.0f)
        return { L9(model) + QStringLiteral("  TEST N/A") };
    const float tolerance = DeltaTimeTolerance(ppm);
    return { L10(model) + EngFormat(DeltaTimeMainScale, QStringLiteral("s/div"), 3)
        + EngFormat(DeltaTimeInterval, QStringLiteral("s"), 7)
        + EngFormat(LowerLimit(DeltaTimeInterval, -tolerance), QString(), 7.4) + QStringLiteral("-")
        + EngFormat(UpperLimit(DeltaTimeInterval, -tolerance), QStringLiteral("s"), 1.4) };
}

QStringList TriggerTimeLines(const QString& model)
{
    QStringList lines;
    // Gives two rows per model, one for each pass. The second has 9 blanks in place of the label,
    // the width of L9, so its columns stay under those of the first.
    for (int pass = 0; pass <= 1; ++pass) {
        const TriggerTimePass p = TriggerTimePassFor(model, pass);
        const float t = HalfPeriod(p);
        const float tolerance = TriggerTimeTolerance(p);
        lines << (pass == 0 ? L9(model) : Blanks.left(9))
                + EngFormat(static_cast<float>(static_cast<double>(p.FrequencyMHz) * 1000000.0),
                    QStringLiteral("Hz"), 6)
                + EngFormat(p.WindowLow, QStringLiteral("s"), 703)
                + EngFormat(p.WindowHigh, QStringLiteral("s"), 903)
                + EngFormat(LowerLimit(t, -tolerance), QString(), 703) + QStringLiteral("-")
                + EngFormat(UpperLimit(t, -tolerance), QStringLiteral("S"), 203);
    }
    return lines;
}

QStringList TriggerLevelLines(const QString& model)
{
    const auto state = StateFor(model);
    // Listed at 0.2 V/div for every model, so some windows are wider than
    // the test's at 0.1 V/div.
    const float t = TriggerLevelTolerance(*state, 0.2f);
    // Voltage, offset and position are constants written here, and the limits are worked out from
    // the same 10 V. A change to the voltage must be made in all of these places.
    return { L9(model) + EngFormat(10.0f, QStringLiteral("V"), 5.1)
        + EngFormat(10.0f, QStringLiteral("V"), 6.1) + EngFormat(-3.0f, QStringLiteral("div"), 4)
        + EngFormat(LowerLimit(10.0f, -t), QString(), 3.4) + QStringLiteral("-")
        + EngFormat(UpperLimit(10.0f, -t), QString(), 3.4) };
}

QStringList SensitivityLines(const QString& model)
{
    const AuxTriggerSetting aux = AuxTriggerSettings(model);
    // An amplitude of zero means there is no auxiliary trigger figure. Since + binds tighter than
    // ?:, everything after the colon belongs to the other branch. The amplitude is multiplied by
    // 1000 for millivolts, so 0.25 is listed as 250 mV.
    const QString auxPart = aux.Amplitude == 0.0f ? QStringLiteral("        N/A")
                                                  : FormatValue(aux.FrequencyMHz, 4)
            + QStringLiteral(" MHz @") + FormatValue(aux.Amplitude * 1000.0f, 3) + QStringLiteral(" mV");
    // Index 0 supplies the low frequency column and index 1 the high one. Amplitudes are
    // multiplied by 10 to give divisions: 0.05 is listed as 0.5 div.
    return { L11(model) + StrForm(SensitivityFrequency(model, 0)) + QStringLiteral(" MHz @")
        + FormatValue(SensitivityAmplitude(model, 0) * 10.0f, 103) + QStringLiteral(" div  ")
        + FormatValue(SensitivityFrequency(model, 1), 5) + QStringLiteral(" MHz @")
        + FormatValue(SensitivityAmplitude(model, 1) * 10.0f, 3) + QStringLiteral(" div   ") + auxPart };
}

QStringList OutputSignalsLines(const QString& model)
{
    const SignalOutSpec spec = SignalOutSpecFor(model);
    // The models without the rear-panel test have no specification to list.
    if (spec.Volts == 0.0f)
        return { L9(model) + QStringLiteral("  TEST N/A") };
    const float x = spec.Volts;
    const float y = spec.Percent;
    // Trimmed so that padding from FormatValue cannot part the figure from the plus-minus sign
    // before it.
    const QString percent = (FormatValue(y, 3) + QStringLiteral("%")).trimmed();
    // With 0.1 V and 20 percent, low is 0.8 * 0.1 * 1000 = 80 mV and high is 120 mV, listed at 20
    // mV/div into 1 MOhm. The 50 Ohm column halves all three: 10 mV/div and 40 to 60 mV.
    const float low = (1.0f - y / 100.0f) * x * 1000.0f;
    const float high = (1.0f + y / 100.0f) * x * 1000.0f;
    // The four trigger rows are the same fixed text for each model that has the test; only the CH3
    // OUT row is computed. The model label stands on the first line alone, and the others begin
    // with blanks of the same width.
    return { L10(model)
            + QStringLiteral("MAIN TRIG LO                  <= 700 mV                    <= 250 mV"),
        QStringLiteral("          MAIN TRIG HI                  >= 2.50 V                    >= 1.00 V"),
        QStringLiteral("          DLY'D TRIG LO                 <= 700 mV                    <= 250 mV"),
        QStringLiteral("          DLY'D TRIG HI                 >= 2.50 V                    >= 1.00 V"),
        QStringLiteral("          CH3 OUT") + FormatValue(x * 200.0f, 9) + QStringLiteral(" mV/div \u00B1")
            + percent + FormatValue(low, 4) + QStringLiteral(" -") + FormatValue(high, 3)
            + QStringLiteral(" mV") + FormatValue(x * 100.0f, 4) + QStringLiteral(" mV/div \u00B1") + percent
            + FormatValue(low / 2.0f, 4) + QStringLiteral(" -") + FormatValue(high / 2.0f, 3)
            + QStringLiteral(" mV") };
}

QStringList ProbeCompensatorLines(const QString& model)
{
    const QString label = Label(model, 15, 17);
    QStringList lines;
    // The 520 and the 540 get two rows: this one for serial numbers below the limit named in it,
    // then the common row at the end, which each model gets.
    if (model == QLatin1String("520"))
        lines << label
                + QStringLiteral("\u00B15%  950 - 1050 Hz         \u00B15 %  475 - 525 mV  Below B021800");
    if (model == QLatin1String("540"))
        lines << label
                + QStringLiteral("\u00B15%  950 - 1050 Hz         \u00B15 %  475 - 525 mV  Below B023300");
    // Fixed text whose limits must agree with its percentages: 1000 Hz with 5 % is 950 to 1050 Hz,
    // and 500 mV with 1 % is 495 to 505 mV, against 475 to 525 mV at 5 %.
    lines << label + QStringLiteral("\u00B15%  950 - 1050 Hz         \u00B11 %  495 - 505 mV");
    return lines;
}

bool HeaderWithEveryModel(ParameterTable table)
{
    // Must match the builders that write the header themselves. A table missing here would show it
    // twice, and one named wrongly would show none.
    return table == ParameterTable::Offset || table == ParameterTable::Gain;
}

} // namespace

QString ParameterTableTitle(ParameterTable table)
{
    // There is no default case, so a compiler that checks switches over enums can report an
    // enumerator left out. A value outside the enum yields an empty title.
    switch (table) {
    case ParameterTable::Offset:
        return QStringLiteral(" Offset at Zero Parameters:");
    case ParameterTable::Gain:
        return QStringLiteral(" DC Measurement Parameters:");
    case ParameterTable::Bandwidth:
        return QStringLiteral(" BandWidth Parameters:");
    case ParameterTable::Delay:
        return QStringLiteral(" Delay Between Channels Parameters:");
    case ParameterTable::SampleRate:
        return QStringLiteral(" Long Term Sample Rate Parameters:");
    case ParameterTable::DeltaTime:
        return QStringLiteral(" Delta Time Parameters:");
    case ParameterTable::TriggerTime:
        return QStringLiteral(" Trigger Time Parameters:");
    case ParameterTable::TriggerLevel:
        return QStringLiteral(" Trig DC Level Parameters:");
    case ParameterTable::TriggerSensitivity:
        return QStringLiteral(" Trigger Sensitivity Parameters:");
    case ParameterTable::OutputSignals:
        return QStringLiteral(" Output Signals Parameters:");
    case ParameterTable::ProbeCompensator:
        return QStringLiteral(" Probe Compensator Parameters:");
    }
    return {};
}

QString ParameterTableHeader(ParameterTable table)
{
    // The captions are spaced by hand to stand over the columns of the line builders, so a changed
    // column width there means changing the text here.
    switch (table) {
    case ParameterTable::Offset:
        return QStringLiteral(
            " VERTICAL SCALE            LIMITS CH 1/CH 2    LIMITS CH 3/CH 4 OR AUX 1/AUX 2");
    case ParameterTable::Gain:
        return QStringLiteral(
            " VERT SCALE  \u00B1 DC VOLT  GAIN%  OFFSET%  OFFS DIV  OFFS VOLT      \u00B1 LIMITS");
    case ParameterTable::Bandwidth:
        return QStringLiteral(" SCOPE     1 mV/div  2 mV/div  5 mV/div  10 mV/div & up");
    case ParameterTable::Delay:
        return QStringLiteral(" SCOPE     CH1 - CH2   CH1 - CH3/CH4/AUX1/AUX2");
    case ParameterTable::SampleRate:
        return QStringLiteral(" SCOPE     MAIN SCALE  DELAYED SCALE  REC LENGTH    DELAY        LIMIT");
    case ParameterTable::DeltaTime:
        return QStringLiteral(" SCOPE     MAIN SCALE   MARKERS       PERIOD LIMIT");
    case ParameterTable::TriggerTime:
        return QStringLiteral(" SCOPE     FREQUENCY  INCREASE FROM  DECREASE FROM      LIMITS");
    case ParameterTable::TriggerLevel:
        return QStringLiteral(" SCOPE     DC VOLTAGE  OFFSET  POSITION       LIMITS");
    case ParameterTable::TriggerSensitivity:
        return QStringLiteral(" SCOPE         LO FREQUENCY          HI FREQUENCY        AUX TRIG");
    case ParameterTable::OutputSignals:
        return QStringLiteral(" SCOPE    OUTPUT SIGNAL  INTO 1 MOhm     LIMIT        INTO 50 Ohm     LIMIT");
    case ParameterTable::ProbeCompensator:
        return QStringLiteral(" SCOPE     FREQ SPEC,   LIMITS         AMPL SPEC,   LIMITS");
    }
    return {};
}

// A new table needs a case here and in the title and header functions, a place in
// AllParameterTables, and an item in the form's Select menu.
QStringList ParameterModelLines(ParameterTable table, const QString& model)
{
    switch (table) {
    case ParameterTable::Offset:
        return OffsetLines(model);
    case ParameterTable::Gain:
        return GainLines(model);
    case ParameterTable::Bandwidth:
        return BandwidthLines(model);
    case ParameterTable::Delay:
        return DelayLines(model);
    case ParameterTable::SampleRate:
        return SampleRateLines(model);
    case ParameterTable::DeltaTime:
        return DeltaTimeLines(model);
    case ParameterTable::TriggerTime:
        return TriggerTimeLines(model);
    case ParameterTable::TriggerLevel:
        return TriggerLevelLines(model);
    case ParameterTable::TriggerSensitivity:
        return SensitivityLines(model);
    case ParameterTable::OutputSignals:
        return OutputSignalsLines(model);
    case ParameterTable::ProbeCompensator:
        return ProbeCompensatorLines(model);
    }
    return {};
}

QStringList ParameterTableLines(ParameterTable table, const QStringList& models)
{
    // Two models give 5 lines for Bandwidth: blank, title, header and one row each. For Offset
    // they give 12: blank, title and 5 lines per model.
    QStringList lines { QString(), ParameterTableTitle(table) };
    if (!HeaderWithEveryModel(table))
        lines << ParameterTableHeader(table);
    for (const QString& model : models)
        lines << ParameterModelLines(table, model);
    return lines;
}

QStringList ParameterModels()
{
    QStringList models;
    // The catalogue's order decides both the order of the listing and the numbers that
    // DutScopeName accepts.
    for (const ScopeModelInfo& info : ScopeCatalogue())
        models << QLatin1String(info.Model);
    return models;
}

QString DutScopeName(Context& ctx, int sequence)
{
    const QStringList models = ParameterModels();
    if (sequence == 1) {
        const int answer = ShowMessage(ctx,
            QStringLiteral("Do you want to view data for ") + ctx.State.ScopeName
                + QStringLiteral(" only (Yes) or for all supported scopes (No) ?"),
            StyleYesNoCancel | StyleExclamation, QStringLiteral("Show Gain Parameters"));
        if (answer == ButtonYes)
            return {};
        // value(0) gives an empty string for an empty catalogue instead of reading past its end;
        // Append then treats the answer like Yes.
        if (answer == ButtonNo)
            return models.value(0);
        // Reached for any answer other than Yes or No, so closing the question in another way also
        // adds nothing.
        return QStringLiteral("X");
    }
    // Sequences count from 1 and the list from 0, so sequence 2 is models[1]. Numbers outside the
    // list give an empty string.
    if (sequence >= 2 && sequence <= models.size())
        return models[sequence - 1];
    return {};
}

QString ParameterViewer::ShowAllCaption() const
{
    return QStringLiteral("All for ") + Ctx.State.ScopeName;
}

void ParameterViewer::Append(ParameterTable table, bool allTestsMode)
{
    QStringList models;
    // Listing all tests skips the question and takes the empty answer, which stands for the scope
    // under test.
    const QString first = allTestsMode ? QString() : DutScopeName(Ctx, 1);
    // Returns before anything is touched, so the earlier list and the command state survive a
    // cancelled question.
    if (first == QLatin1String("X"))
        return;
    // Only whether the answer is empty matters from here on: any other text selects the whole
    // catalogue, not the one model it names.
    if (first.isEmpty())
        models << Ctx.State.ScopeModel;
    else
        models = ParameterModels();
    List << ParameterTableLines(table, models);
    // Adding a table enables Print and Clear.
    Enabled = true;
}

void ParameterViewer::Show(ParameterTable table)
{
    Append(table, false);
}

void ParameterViewer::ShowAll()
{
    // The tables are added after whatever the list already holds; nothing is cleared first.
    for (const ParameterTable table : AllParameterTables)
        Append(table, true);
}

void ParameterViewer::Clear()
{
    List.clear();
    // Goes with the emptied list, so that Print is not offered for nothing.
    Enabled = false;
}

void PrintParameterLines(PrintTarget& target, const QStringList& lines)
{
    // Leaves before the font is set, so an empty list puts nothing on the target.
    if (lines.isEmpty())
        return;
    target.SetFont(QStringLiteral("Courier New"), 10);
    for (qsizetype j = 0; j < lines.size(); ++j) {
        if (j % 48 == 0) {
            if (j > 0)
                target.NewPage();
            PrintText(target, lines[j], 15, 20, 0);
        } else {
            // The negative position steps down from the line before instead of naming a place on
            // the page. The 48th line thus stands at 20 + 47 * 5 = 255 mm.
            PrintText(target, lines[j], 15, -5, 0);
        }
    }
}
