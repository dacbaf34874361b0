/*
 * Keeps one table that links an instrument fault to the test results it should cause, and converts
 * its rows for different uses. A row holds its fault as plain text: the value is parsed as JSON
 * and placed under its key, then handed out either as a scope fault or under the name of another
 * device. The same rows become a Markdown table, with test numbers replaced by the names the
 * program itself assigns. Nothing changes the table after it is built on first use, so the
 * functions can be called in any order.
 */
#include "FaultGuide.h"

#include "app/TestProtocol.h"
#include "core/ProgramState.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Run = FaultGuideRow::Run;

// Test numbers, as the status list counts them.
enum : int {
    // These numbers are also the indices at which FaultGuideTestName looks up the program's test
    // names, so they must follow any change in that order. A wrong number raises no error; it puts
    // another test's name, or an empty one, into the Markdown table.
    OffsetAtZero = 1,
    DcGain = 2,
    AnalogBandwidth = 3,
    DelayChannels = 4,
    SampleRate = 5,
    DeltaTime = 6,
    TriggerTime = 7,
    TriggerLevel = 8,
    TriggerSensitivity = 9,
    OutputSignals = 10,
    ProbeCompensator = 11,
};

// A JSON document has an array or object at its top, so the value is wrapped in brackets and taken
// out again: 5 becomes [5] and then the number 5, and ["A6"] becomes [["A6"]] and then the inner
// array. This is why text values in the table carry their own quotes. Text that does not parse
// gives an undefined value.
QJsonValue ValueOf(const FaultGuideRow& row)
{
    return QJsonDocument::fromJson(QByteArray("[") + row.Value + "]").array().at(0);
}

// "CH2.gainPercent" -> { "CH2": { "gainPercent": value } }.
QJsonObject FaultsObject(const FaultGuideRow& row)
{
    const QString key = QString::fromLatin1(row.Key);
    // The split is at the first dot, which allows one level of nesting. A key without a dot, such
    // as timebasePpm, goes directly into the object.
    const qsizetype dot = key.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QJsonObject { { key, ValueOf(row) } };
    return QJsonObject { { key.left(dot), QJsonObject { { key.mid(dot + 1), ValueOf(row) } } } };
}

bool OnScope(const FaultGuideRow& row)
{
    // Compares the characters; == on the two C strings would compare addresses.
    return QLatin1String(row.Device) == QLatin1String("scope");
}

// Markdown needs its cell separator escaped inside a cell.
QString Cell(const QString& text)
{
    // replace works in place, so it gets a copy and the caller's text stays as it was.
    QString out = text;
    return out.replace(QLatin1Char('|'), QLatin1String("\\|"));
}

} // namespace

// The columns are the device, the fault key, its JSON value, the effect in words, the tests that
// fail, the failing report lines in words, and a regular expression for those lines. A row may add
// an outcome, and with TerminatedIn also the test in which the sequence stops. An empty expression
// goes with rows that name no failing lines. Device and key do not identify a row on their own:
// mainTrigOut occurs with "dead", "weak" and "unmeasurable".
const std::vector<FaultGuideRow>& FaultGuide()
{
    // Units differ between keys: gainPercent 5 is 5 %, but levelError 0.006 is a fraction, 0.6 %,
    // and levelOffset 0.005 means 5 mV. Many values sit in a narrow window so that just the listed
    // tests fail; the calibrator's 0.6 % lies above DC Gain's 0.43 % and below Trigger Level's
    // 0.85 %. In the expressions a blank with a plus accepts column padding of varying width.
    // "MAIN +[+-]" leaves out the MAIN/AUX lines, because a slash follows MAIN there. A changed
    // limit or report layout can therefore require changes to several rows.
    static const std::vector<FaultGuideRow> rows = {
        // The scope.
        // Only the 100 mV/div line shows gain alone (±3 %); the offset lines
        // put little of the signal on screen.
        { "scope", "CH2.gainPercent", "5", "CH2 gain 5 % high", { DcGain },
            "the CH2 100 mV/div line of DC Gain", "^DC Gain and Voltage Measurement: +CH 2 +100 mV/d " },
        // 3 mV stays inside DC Gain's 4.5 mV at 5 mV/div; 5 mV would fail it too.
        { "scope", "CH3.offsetVolts", "0.003", "CH3 zero 3 mV off at every scale", { OffsetAtZero },
            "CH3 lines of Offset at Zero, 1 to 10 mV/div", "^Offset at Zero: +CH 3 +(1|2|5|10) mV/div " },
        // On CH2: CH1 also reads the probe compensator and the trigger
        // outputs, whose absolute levels a zero error moves.
        { "scope", "CH2.offsetDivisions", "0.2", "CH2 zero 0.2 div off", { OffsetAtZero },
            "CH2 lines of Offset at Zero whose limit is under 0.2 div", "^Offset at Zero: +CH 2 " },
        { "scope", "CH1.bandwidthMHz", "300", "CH1 bandwidth 300 MHz", { AnalogBandwidth },
            "CH1 lines of Analog Bandwidth", "^Analog Bandwidth: +CH 1 " },
        { "scope", "CH4.skewPs", "330", "CH4 330 ps late", { DelayChannels },
            "the CH1 - CH4, CH2 - CH4 and CH3 - CH4 lines of Delay Between Channels",
            "^Delay Between Channels: +CH [123] - CH 4 " },
        { "scope", "timebasePpm", "40", "time base 40 ppm fast", { SampleRate },
            "the 1 ms/div line of Long Term Sample Rate & Delay Time",
            "^Long Term Sample Rate & Delay Time: +1 ms/div " },
        { "scope", "mainTriggerLevelDivisions", "1", "main trigger level 1 div off at full offset",
            { TriggerLevel }, "MAIN lines of Trigger Level", "^Trigger Level: +MAIN " },
        { "scope", "delayedTriggerLevelDivisions", "1", "delayed trigger level 1 div off at full offset",
            { TriggerLevel }, "DELAYED lines of Trigger Level", "^Trigger Level: +DELAYED " },
        { "scope", "mainTriggerSensitivity", "3", "main trigger needs 3 times the signal",
            { TriggerSensitivity },
            "MAIN and DELAYED lines of Trigger Sensitivity (the delayed sweep waits for the main trigger)",
            "^Trigger Sensitivity: .* (MAIN|DELAYED) +[+-] " },
        { "scope", "delayedTriggerSensitivity", "3", "delayed trigger needs 3 times the signal",
            { TriggerSensitivity }, "DELAYED lines of Trigger Sensitivity",
            "^Trigger Sensitivity: .* DELAYED +[+-] " },
        { "scope", "auxTriggerSensitivity", "3", "AUX trigger input needs 3 times the signal",
            { TriggerSensitivity }, "MAIN/AUX lines of Trigger Sensitivity",
            "^Trigger Sensitivity: .* MAIN/AUX " },
        { "scope", "pulseWidthPercent", "10", "pulse trigger sees widths 10 % long", { TriggerTime },
            "250 kHz lines of Trigger Time", "^Trigger Time: +250 kHz " },
        { "scope", "pulseWidthNs", "2", "pulse trigger sees widths 2 ns long", { TriggerTime },
            "100 MHz lines of Trigger Time", "^Trigger Time: +100 MHz " },
        { "scope", "interpolatedTimePercent", "1.5", "interpolated records 1.5 % slow", { DeltaTime },
            "the 2 ns/div line of Delta Time", "^Delta Time: +2 ns/div " },
        { "scope", "probeCompHz", "1080", "probe compensator at 1080 Hz", { ProbeCompensator },
            "FREQUENCY line of Probe Compensator", "^Probe Compensator: +FREQUENCY " },
        { "scope", "probeCompVolts", "0.48", "probe compensator at 0.48 V", { ProbeCompensator },
            "AMPLITUDE line of Probe Compensator", "^Probe Compensator: +AMPLITUDE " },
        { "scope", "mainTrigOut", "\"dead\"", "no MAIN TRIG OUT signal", { OutputSignals },
            "MAIN TRIG high-level lines of Rear Panel Output Signals",
            "^Rear Panel Output Signals: +MAIN TRIG .* >= " },
        { "scope", "mainTrigOut", "\"weak\"", "MAIN TRIG OUT from a high impedance", { OutputSignals },
            "the MAIN TRIG 50 Ohm high-level line", "^Rear Panel Output Signals: +MAIN TRIG +50 Ohm +>= " },
        { "scope", "mainTrigOut", "\"unmeasurable\"",
            "MAIN TRIG OUT levels the scope cannot measure (9.9E37)", { OutputSignals },
            "MAIN TRIG lines of Rear Panel Output Signals, each NOT VALID",
            "^Rear Panel Output Signals: +MAIN TRIG .*NOT VALID +FAIL$" },
        { "scope", "delayedTrigOut", "\"dead\"", "no DELAYED TRIG OUT signal", { OutputSignals },
            "DLY'D TRIG high-level lines of Rear Panel Output Signals",
            "^Rear Panel Output Signals: +DLY'D TRIG .* >= " },
        { "scope", "delayedTrigOut", "\"weak\"", "DELAYED TRIG OUT from a high impedance", { OutputSignals },
            "the DLY'D TRIG 50 Ohm high-level line", "^Rear Panel Output Signals: +DLY'D TRIG +50 Ohm +>= " },
        { "scope", "signalOut", "\"dead\"", "no SIGNAL OUT", { OutputSignals },
            "CH 3 (SIGNAL OUT) lines of Rear Panel Output Signals", "^Rear Panel Output Signals: +CH 3 " },
        { "scope", "signalOut", "\"weak\"", "SIGNAL OUT from a high impedance", { OutputSignals },
            "the CH 3 (SIGNAL OUT) 50 Ohm line", "^Rear Panel Output Signals: +CH 3 +50 Ohm " },
        { "scope", "selfCalFails", "true", "the self calibration fails", {},
            "none: the self calibration says it failed and no test runs", "", Run::StopsAfterSelfCal },
        { "scope", "measurementsUnanswered", "true", "measurement readings never answered",
            { OffsetAtZero, DcGain },
            "every line of Offset at Zero and DC Gain (readings lost on the bus); Analog Bandwidth cannot "
            "level its "
            "generator",
            "^(Offset at Zero|DC Gain and Voltage Measurement): ", Run::TerminatedIn, AnalogBandwidth },
        { "scope", "errorLog", "[\"Fault: acquisition board\"]", "an entry in the internal error log", {},
            "none: only the error-log viewer reads the log", "" },
        { "scope", "errorLogEndless", "true", "the internal error log never answers its end", {},
            "none: only the error-log viewer reads the log, and stops at 1000 entries", "" },
        // The instruments of the default station.
        { "AT", "missing", "true", "attenuator off: no signal passes it", {},
            "none; Analog Bandwidth finds no generator signal", "", Run::TerminatedIn, AnalogBandwidth },
        { "AT", "noAnswer", "true", "attenuator never answers", {},
            "none: the PG 509, which answers like an AT 5010, is taken for it; signals are levelled at the "
            "scope",
            "" },
        { "AT", "identification", "\"ID TEK/XX0000,V1.0\"", "attenuator answers a foreign identity", {},
            "none: the PG 509, which answers like an AT 5010, is taken for it; signals are levelled at the "
            "scope",
            "" },
        { "AT", "levelError", "0.5", "attenuator passes 50 % more", {},
            "none: signals are measured at the scope and the generator set again", "" },
        { "PG", "missing", "true", "pulse generator off", {}, "none: no test uses the PG 509", "" },
        { "PG", "noAnswer", "true", "pulse generator never answers", {}, "none: no test uses the PG 509",
            "" },
        { "PG", "identification", "\"ID TEK/XX0000,V1.0\"", "pulse generator answers a foreign identity", {},
            "none: no test uses the PG 509", "" },
        { "PG", "levelError", "0.5", "pulse generator 50 % high", {}, "none: no test uses the PG 509", "" },
        { "PG", "frequencyError", "0.2", "pulse generator 20 % fast", {}, "none: no test uses the PG 509",
            "" },
        { "SG", "missing", "true", "signal generator off", {},
            "none: no auto mode; the operator sets a hand generator", "", Run::Manual },
        { "SG", "noAnswer", "true", "signal generator never answers", {},
            "none: no auto mode; the operator sets a hand generator", "", Run::Manual },
        { "SG", "identification", "\"ID TEK/XX0000,V1.0\"", "signal generator answers a foreign identity", {},
            "none: no auto mode; the operator sets a hand generator", "", Run::Manual },
        { "SG", "levelError", "0.5", "signal generator 50 % high", {},
            "none: signals are measured at the scope and the generator set again", "" },
        { "SG", "frequencyError", "0.05", "signal generator 5 % fast", {},
            "none: signals are measured at the scope and the generator set again", "" },
        { "CG", "missing", "true", "calibration generator off", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        { "CG", "noAnswer", "true", "calibration generator never answers", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        { "CG", "identification", "\"ID TEK/XX0000,V1.0\"",
            "calibration generator answers a foreign identity", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        // SIGNAL OUT passes on what CH3 shows of the calibration generator;
        // its limit is ±10 %.
        { "CG", "levelError", "0.3", "calibration generator 30 % high", { OutputSignals },
            "CH 3 (SIGNAL OUT) lines of Rear Panel Output Signals", "^Rear Panel Output Signals: +CH 3 " },
        { "CG", "frequencyError", "0.01", "time marks 1 % fast", { SampleRate },
            "the 1 ms/div line of Long Term Sample Rate & Delay Time",
            "^Long Term Sample Rate & Delay Time: +1 ms/div " },
        { "CAL", "missing", "true", "calibrator off", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        { "CAL", "noAnswer", "true", "calibrator never answers", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        { "CAL", "identification", "\"ID TEK/XX0000,V1.0\"", "calibrator answers a foreign identity", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        // Between DC Gain's 0.43 % and Trigger Level's 0.85 %.
        { "CAL", "levelError", "0.006", "calibrator 0.6 % high", { DcGain },
            "5 mV/div and 1 V/div lines of DC Gain",
            "^DC Gain and Voltage Measurement: +CH [1-4] +(5.00 mV|1.00 V )/d " },
        { "CAL", "levelOffset", "0.005", "calibrator output 5 mV high", { DcGain },
            "5 mV/div lines of DC Gain", "^DC Gain and Voltage Measurement: +CH [1-4] +5.00 mV/d " },
        { "CAL", "frequencyError", "0.2", "calibrator AC 20 % fast", {},
            "none: the tests use the calibrator's DC output only", "" },
        { "SI1", "missing", "true", "first switch off", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        { "SI1", "noAnswer", "true", "first switch never answers", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        { "SI1", "identification", "\"ID TEK/XX0000,V1.0\"", "first switch answers a foreign identity", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        { "SI1", "stuckRelays", "[\"A6\"]", "relay A6 (to AUX TRIG IN) never closes", { TriggerSensitivity },
            "MAIN/AUX lines of Trigger Sensitivity", "^Trigger Sensitivity: .* MAIN/AUX " },
        { "SI2", "missing", "true", "second switch off", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        { "SI2", "noAnswer", "true", "second switch never answers", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        { "SI2", "identification", "\"ID TEK/XX0000,V1.0\"", "second switch answers a foreign identity", {},
            "none: no auto mode; the operator is prompted for each step", "", Run::Manual },
        { "SI2", "stuckRelays", "[\"A3\"]", "relay A3 (from DELAYED TRIG OUT) never closes",
            { OutputSignals }, "DLY'D TRIG high-level lines of Rear Panel Output Signals",
            "^Rear Panel Output Signals: +DLY'D TRIG .* >= " },
    };
    // The vector is static, so references to its rows stay valid after the call.
    return rows;
}

// Takes the names from TestProtocol instead of repeating them, so the Markdown table follows a
// renamed test.
QString FaultGuideTestName(int number)
{
    static const QStringList names = [] {
        // The state serves only to receive the names and is gone after the copy. The lambda runs
        // on the first call, and later calls read the stored list.
        ProgramState state;
        TestProtocol::NameTests(state);
        return QStringList(state.TestName.begin(), state.TestName.end());
    }();
    // value() gives an empty string for a number outside the list, where at() would not tolerate
    // it.
    return names.value(number);
}

// Together with DeviceFaultsOf this splits the table: for a given row one of the two returns the
// fault and the other an empty object, so a caller can apply both without looking at the device.
// CH2.gainPercent gives { "CH2": { "gainPercent": 5 } } here.
QJsonObject ScopeFaultsOf(const FaultGuideRow& row)
{
    return OnScope(row) ? FaultsObject(row) : QJsonObject {};
}

QJsonObject DeviceFaultsOf(const FaultGuideRow& row)
{
    if (OnScope(row))
        return {};
    // The device name is one more level around the fault: the stuck relay of the first switch
    // becomes { "SI1": { "stuckRelays": ["A6"] } }.
    return QJsonObject { { QString::fromLatin1(row.Device), FaultsObject(row) } };
}

// Returns one list entry per line of the table, without line ends: two for the heading, then the
// rows in table order. The regular expressions are left out.
QStringList FaultGuideMarkdown()
{
    QStringList lines;
    lines << QStringLiteral("| Device | Fault | Value | What it does | Caught by | Failing lines |");
    lines << QStringLiteral("|---|---|---|---|---|---|");
    for (const FaultGuideRow& row : FaultGuide()) {
        // Collects what reveals the fault: first the failing tests, then how the run ends. The two
        // can occur together: measurementsUnanswered lists Offset at Zero and DC Gain, followed by
        // the stop in Analog Bandwidth.
        QStringList caught;
        for (const int test : row.FailingTests)
            caught << FaultGuideTestName(test);
        if (row.Outcome == Run::StopsAfterSelfCal)
            caught << QStringLiteral("the self calibration; the sequence stops");
        // StopTest is read for this outcome alone; in other rows it has no effect on the table.
        if (row.Outcome == Run::TerminatedIn)
            caught << QStringLiteral("the sequence stops in ") + FaultGuideTestName(row.StopTest);
        // The manual rows list no failing tests, so this is the whole text of their cell.
        if (row.Outcome == Run::Manual)
            caught << QStringLiteral("none: manual operation");
        // Reached with an empty list by faults that leave a run unchanged, such as an entry in the
        // internal error log.
        const QString caughtBy
            = caught.isEmpty() ? QStringLiteral("none") : caught.join(QStringLiteral(", "));
        // The texts go into one arg call, which replaces the markers in a single pass. With
        // chained calls a percent sign followed by a digit inside a cell would be taken for a
        // marker. Effect and Lines are decoded as UTF-8, the others as Latin-1, so characters
        // beyond ASCII belong in those two.
        lines << QStringLiteral("| %1 | `%2` | `%3` | %4 | %5 | %6 |")
                     .arg(Cell(QString::fromLatin1(row.Device)), Cell(QString::fromLatin1(row.Key)),
                         Cell(QString::fromLatin1(row.Value)), Cell(QString::fromUtf8(row.Effect)),
                         Cell(caughtBy), Cell(QString::fromUtf8(row.Lines)));
    }
    return lines;
}

// GoogleTest finds this function by argument-dependent lookup when it prints a row, so it must
// stay in the namespace of FaultGuideRow. Without it a failure message would show the struct's raw
// bytes; with it the message reads scope CH2.gainPercent = 5.
void PrintTo(const FaultGuideRow& row, std::ostream* out)
{
    *out << row.Device << " " << row.Key << " = " << row.Value;
}
