/*
 * Simulates a signal generator that is controlled by SCPI text. Write splits a message into
 * commands, and Execute reduces each header to a short canonical form, then changes a setting,
 * queues an answer or records an error. Errors set bits in Esr and wait as text in a queue;
 * UpdateStatus condenses both, together with waiting answers, into the status byte. The level is
 * held in rms volts whatever unit it was given in, and OutputSignal derives the sine from it on
 * demand.
 */
#include "sim/instruments/SmeGenerator.h"

#include "sim/instruments/GeneratorSine.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Bits of the IEEE 488.2 event status register. They add up in Esr until "*ESR?" or "*CLS" clears
// them.
constexpr uint8_t EsrOpc = 0x01;
constexpr uint8_t EsrQueryError = 0x04;
constexpr uint8_t EsrExecution = 0x10;
constexpr uint8_t EsrCommand = 0x20;

// Power into 50 ohm turned into voltage: 0 dBm is 1 mW, so sqrt(0.001 * 50) gives 0.2236 V rms.
double DbmToRms(double dbm)
{
    return std::sqrt(std::pow(10.0, dbm / 10.0) * 1e-3 * 50.0);
}

// The inverse of DbmToRms. The argument must be above zero for a finite result, which ParseLevel
// ensures for commanded levels.
double RmsToDbm(double rms)
{
    return 10.0 * std::log10(rms * rms / 50.0 / 1e-3);
}

// SCPI headers: long forms to short forms, optional nodes dropped.
QString Canonical(QString header)
{
    header = header.toUpper();
    if (header.startsWith(QLatin1Char(':')))
        header.remove(0, 1);
    // Only whole nodes are replaced, so a header in neither its long nor its short form stays as
    // it is and ends as an undefined header.
    static const std::pair<const char*, const char*> longForms[]
        = { { "FREQUENCY", "FREQ" }, { "POWER", "POW" }, { "OUTPUT", "OUTP" }, { "STATE", "STAT" },
              { "SYSTEM", "SYST" }, { "ERROR", "ERR" }, { "SOURCE", "SOUR" }, { "LEVEL", "LEV" },
              { "AMPLITUDE", "AMPL" }, { "IMMEDIATE", "IMM" }, { "NEXT", "NEXT" } };
    QStringList nodes = header.split(QLatin1Char(':'));
    for (QString& node : nodes)
        for (const auto& [full, brief] : longForms)
            if (node == QLatin1String(full))
                node = QLatin1String(brief);
    if (!nodes.isEmpty() && nodes.first() == QLatin1String("SOUR"))
        nodes.removeFirst();
    // Strips optional nodes from the end but keeps at least one.
    // ":SOURCE:POWER:LEVEL:IMMEDIATE:AMPLITUDE" becomes "POW" and "OUTPUT:STATE" becomes "OUTP",
    // so Execute needs one comparison for each setting.
    while (nodes.size() > 1
        && (nodes.last() == QLatin1String("LEV") || nodes.last() == QLatin1String("IMM")
            || nodes.last() == QLatin1String("AMPL") || nodes.last() == QLatin1String("STAT")
            || nodes.last() == QLatin1String("CW") || nodes.last() == QLatin1String("FIX")
            || nodes.last() == QLatin1String("NEXT")))
        nodes.removeLast();
    return nodes.join(QLatin1Char(':'));
}

} // namespace

SmeGenerator::SmeGenerator(QString name, int model, QString serial)
    : SimDevice(std::move(name))
    , Model(model)
    , Serial(std::move(serial))
{
    Reset();
}

double SmeGenerator::MaxFrequency() const
{
    // A model other than 2 or 3 gets the 6 GHz limit.
    return Model == 2 ? 2.2e9 : Model == 3 ? 3e9 : 6e9;
}

void SmeGenerator::Reset()
{
    // -30 dBm is 1 uW, or 7.07 mV rms into 50 ohm. Only the settings go back; the error queue, the
    // event register and the enable masks survive "*RST".
    LevelRms = DbmToRms(-30.0);
    Freq = 100e6;
    On = false;
    UnitVolts = false;
}

void SmeGenerator::Write(const QByteArray& message)
{
    // A bad command does not stop the ones after it, unlike in Tm5000Instrument. Each part is read
    // as a full header, with no path carried over from the part before.
    for (const QString& part : QString::fromLatin1(message).split(QLatin1Char(';'))) {
        const QString command = part.trimmed();
        if (!command.isEmpty())
            Execute(command);
    }
    UpdateStatus();
}

void SmeGenerator::Execute(const QString& command)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    const qsizetype blank = command.indexOf(space);
    QString header = blank < 0 ? command : command.left(blank);
    const QString argument = blank < 0 ? QString() : command.mid(blank).trimmed();
    const bool query = header.endsWith(QLatin1Char('?'));
    if (query)
        header.chop(1);
    header = Canonical(header);
    // The NoAnswer fault drops only the text: "*ESR?" still clears the register and "SYST:ERR?"
    // still removes an entry.
    auto answer = [this](const QByteArray& text) {
        if (!Faults.NoAnswer)
            QueueAnswer(text);
    };

    if (header == QLatin1String("*IDN") && query) {
        answer(Faults.Identification.isEmpty() ? QStringLiteral("ROHDE&SCHWARZ,SME%1,%2,3.52")
                                                     .arg(Model, 2, 10, QLatin1Char('0'))
                                                     .arg(Serial)
                                                     .toLatin1()
                                               : Faults.Identification.toLatin1());
    } else if (header == QLatin1String("*RST") && !query) {
        Reset();
    } else if (header == QLatin1String("*CLS") && !query) {
        Esr = 0;
        Errors.clear();
    } else if (header == QLatin1String("*OPC")) {
        // Commands take effect at once here, so the operation counts as complete as soon as it is
        // asked about.
        if (query)
            answer("1");
        else
            Esr |= EsrOpc;
    } else if (header == QLatin1String("*WAI") && !query) {
    } else if ((header == QLatin1String("*ESE") || header == QLatin1String("*SRE")) && !query) {
        bool ok = false;
        const int value = argument.toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return Error(-222, "Data out of range");
        (header == QLatin1String("*ESE") ? Ese : Sre) = static_cast<uint8_t>(value);
    } else if (header == QLatin1String("*ESE") && query) {
        answer(QByteArray::number(Ese));
    } else if (header == QLatin1String("*SRE") && query) {
        answer(QByteArray::number(Sre));
    } else if (header == QLatin1String("*ESR") && query) {
        answer(QByteArray::number(Esr));
        Esr = 0;
    } else if (header == QLatin1String("*STB") && query) {
        // Write refreshes the status only after the last part, so an error from earlier in the
        // same message would otherwise be absent from this answer.
        UpdateStatus();
        answer(QByteArray::number(Status));
    } else if (header == QLatin1String("SYST:ERR") && query) {
        if (Errors.empty())
            answer("0,\"No error\"");
        else {
            // The oldest error comes out first, one for each query.
            answer(Errors.front().toLatin1());
            Errors.pop_front();
        }
    } else if (header == QLatin1String("UNIT:POW") && !query) {
        const QString unit = argument.toUpper();
        if (unit == QLatin1String("V"))
            UnitVolts = true;
        else if (unit == QLatin1String("DBM"))
            UnitVolts = false;
        else
            return Error(-224, "Illegal parameter value");
    } else if (header == QLatin1String("POW")) {
        if (query) {
            // The answer follows the unit in force: the reset level reads 0.00707107 in volts or
            // -30.00 in dBm.
            answer(UnitVolts ? QByteArray::number(LevelRms, 'g', 6)
                             : QByteArray::number(RmsToDbm(LevelRms), 'f', 2));
            return;
        }
        double rms = 0;
        if (!ParseLevel(argument, &rms))
            return Error(-131, "Invalid suffix");
        const double dbm = RmsToDbm(rms);
        // The limits are in dBm whatever the unit of the argument. The small margin lets 16 dBm
        // pass although it went through volts (1.411 V) and back with rounding, and the negated
        // form would refuse a NaN too.
        if (!(dbm <= MaxLevelDbm + 1e-9 && dbm >= MinLevelDbm))
            return Error(-222, "Data out of range");
        LevelRms = rms;
    } else if (header == QLatin1String("FREQ")) {
        if (query) {
            answer(QByteArray::number(Freq, 'f', 1));
            return;
        }
        double hertz = 0;
        if (!ParseFrequency(argument, &hertz))
            return Error(-131, "Invalid suffix");
        // Both limits are inclusive and the upper one depends on the model; a refused value leaves
        // Freq unchanged.
        if (hertz < MinFrequency || hertz > MaxFrequency())
            return Error(-222, "Data out of range");
        Freq = hertz;
    } else if (header == QLatin1String("OUTP")) {
        if (query) {
            answer(On ? "1" : "0");
            return;
        }
        const QString state = argument.toUpper();
        if (state == QLatin1String("ON") || state == QLatin1String("1"))
            On = true;
        else if (state == QLatin1String("OFF") || state == QLatin1String("0"))
            On = false;
        else
            return Error(-224, "Illegal parameter value");
    } else {
        // Not understood: nothing is answered, the error waits in the queue.
        Error(query ? -113 : -113, "Undefined header");
    }
}

void SmeGenerator::Error(int code, const char* text)
{
    // Codes from -200 downwards count as execution errors, the others as command errors: -222 sets
    // 0x10 and -113 sets 0x20.
    Esr |= code <= -200 ? EsrExecution : EsrCommand;
    if (code == -410)
        Esr |= EsrQueryError;
    // The queue holds ten entries; a further error is not stored but still sets its bit in Esr.
    if (Errors.size() < 10)
        Errors.push_back(
            QString::number(code) + QStringLiteral(",\"") + QLatin1String(text) + QLatin1Char('"'));
}

void SmeGenerator::UpdateStatus()
{
    // Built from nothing each time, so a bit disappears with its cause.
    uint8_t stb = 0;
    if (!Errors.empty())
        stb |= 0x04;
    if (HasOutput())
        stb |= 0x10;
    if (Esr & Ese)
        stb |= 0x20;
    // 0xBF masks out bit 6, the summary itself, so Sre cannot make it its own cause. After "*ESE
    // 32;*SRE 32" an undefined header with no answer waiting gives 0x04 + 0x20 + 0x40 = 0x64.
    if (stb & Sre & 0xBF)
        stb |= 0x40;
    Status = stb;
}

uint8_t SmeGenerator::SerialPoll()
{
    // Computed afresh because answers may have been read since the last Write. The poll clears
    // nothing, so the byte stays until its causes are gone.
    UpdateStatus();
    return Status;
}

void SmeGenerator::DeviceClear()
{
    SimDevice::DeviceClear();
    UpdateStatus();
}

// A number and the unit after it (in capitals, empty when there is none).
bool SmeGenerator::SplitNumberAndUnit(const QString& text, double* value, QString* unit)
{
    // The unit may follow with or without a blank: "-30DBM" gives -30 and "DBM", ".5 V" gives 0.5
    // and "V". Anything after the unit fails the match.
    static const QRegularExpression pattern(
        QStringLiteral("^([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)\\s*([A-Za-z]*)$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    *value = match.captured(1).toDouble();
    *unit = match.captured(2).toUpper();
    return true;
}

bool SmeGenerator::ParseLevel(const QString& text, double* rmsVolts) const
{
    double value = 0;
    QString unit;
    if (!SplitNumberAndUnit(text, &value, &unit))
        return false;
    // A unit in the argument overrides UNIT:POW, which decides only for a bare number. "MV" means
    // millivolts here, whereas "MHZ" in ParseFrequency is mega.
    if (unit.isEmpty())
        *rmsVolts = UnitVolts ? value : DbmToRms(value);
    else if (unit == QLatin1String("V"))
        *rmsVolts = value;
    else if (unit == QLatin1String("MV"))
        *rmsVolts = value * 1e-3;
    else if (unit == QLatin1String("UV"))
        *rmsVolts = value * 1e-6;
    else if (unit == QLatin1String("DBM"))
        *rmsVolts = DbmToRms(value);
    else
        return false;
    // Zero and negative voltages are refused because the caller takes the logarithm of the result.
    return *rmsVolts > 0;
}

bool SmeGenerator::ParseFrequency(const QString& text, double* hertz)
{
    double value = 0;
    QString unit;
    if (!SplitNumberAndUnit(text, &value, &unit))
        return false;
    if (unit.isEmpty() || unit == QLatin1String("HZ"))
        *hertz = value;
    else if (unit == QLatin1String("KHZ"))
        *hertz = value * 1e3;
    else if (unit == QLatin1String("MHZ"))
        *hertz = value * 1e6;
    else if (unit == QLatin1String("GHZ"))
        *hertz = value * 1e9;
    else
        return false;
    return true;
}

Signal SmeGenerator::OutputSignal(const QString& port) const
{
    // Peak-to-peak is 2 * sqrt(2) times rms: 0 dBm, 0.2236 V rms, is passed on as 0.632 V, and
    // GeneratorSine doubles that to the open-circuit 1.265 V.
    if (!On || Faults.Missing || port != QLatin1String("OUT"))
        return {};
    // The level is rms volts into 50 ohm.
    return GeneratorSine(2.0 * std::sqrt(2.0) * LevelRms, Freq, Faults,
        QStringLiteral("R&S SME%1").arg(Model, 2, 10, QLatin1Char('0')));
}
