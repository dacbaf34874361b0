/*
 * Runs semicolon-separated generator commands and turns the resulting level, frequency and output
 * switch into a sine. Write splits the message and passes each part to Execute, which checks a
 * value completely before storing it. A failure puts a code in the event byte, where it stays
 * through later good messages until SerialPoll collects it. The frequency limits depend on the
 * model name given at construction.
 */
#include "sim/instruments/Fluke6060.h"

#include "sim/instruments/GeneratorSine.h"

#include <QRegularExpression>

#include <cmath>

Fluke6060::Fluke6060(QString name, QString model)
    : SimDevice(std::move(name))
    , Model(std::move(model))
{
    // Replaces the zero level of the member initialiser with 10 mV, so the instrument starts in
    // the same state that CL restores.
    Clear();
}

double Fluke6060::MinFrequency() const
{
    return Model.startsWith(QLatin1String("6062")) ? 100e3 : 10e3;
}

double Fluke6060::MaxFrequency() const
{
    return Model.startsWith(QLatin1String("6062")) ? 2100e6 : 1050e6;
}

void Fluke6060::Clear()
{
    LevelRms = 0.01;
    Freq = 1e6;
    On = false;
}

void Fluke6060::Write(const QByteArray& message)
{
    // Parts take effect one by one and the first failure drops the rest: "FR1MZ;XX;RO1" sets 1
    // MHz, fails at XX and never switches the output on.
    for (const QString& part : QString::fromLatin1(message).split(QLatin1Char(';'))) {
        const QString command = part.trimmed().toUpper();
        if (!command.isEmpty() && !Execute(command))
            break;
    }
    Status = Event;
}

bool Fluke6060::Execute(const QString& command)
{
    auto fail = [this](uint8_t code) {
        Event = code;
        return false;
    };
    if (command == QLatin1String("ID?") || command == QLatin1String("ID??")) {
        if (!Faults.NoAnswer) {
            const QString id = Faults.Identification.isEmpty()
                ? (command == QLatin1String("ID?") ? QStringLiteral("FLUKE,%1,0,V2.3").arg(Model) : Model)
                : Faults.Identification;
            QueueAnswer(id.toLatin1());
        }
        return true;
    }
    if (command == QLatin1String("CL")) {
        Clear();
        return true;
    }
    // Number and unit may touch or be spaced, and the unit is any run of letters, so an unknown
    // one still matches here and is refused as a syntax error below.
    static const QRegularExpression valued(
        QStringLiteral("^(AP|FR)\\s*([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:E[-+]?\\d+)?)\\s*([A-Z]*)$"));
    const auto match = valued.match(command);
    if (match.hasMatch()) {
        const double value = match.captured(2).toDouble();
        const QString unit = match.captured(3);
        if (match.captured(1) == QLatin1String("AP")) {
            // All units end up as volts rms. The dBm branch goes through power in 50 ohm: 0 dBm is
            // 1 mW, which gives about 0.224 V, and 13 dBm lands just under the 1 V limit.
            double rms = 0;
            if (unit == QLatin1String("V"))
                rms = value;
            else if (unit == QLatin1String("MV"))
                rms = value * 1e-3;
            else if (unit == QLatin1String("UV"))
                rms = value * 1e-6;
            else if (unit == QLatin1String("DBM") || unit == QLatin1String("DB"))
                rms = std::sqrt(std::pow(10.0, value / 10.0) * 1e-3 * 50.0);
            else
                return fail(SyntaxError);
            // The small tolerance keeps rounding in the unit conversion from refusing a level that
            // sits right at the limit.
            if (rms <= 0 || rms > MaxLevelRms + 1e-9)
                return fail(EntryError);
            LevelRms = rms;
        } else {
            double hertz = 0;
            if (unit == QLatin1String("HZ"))
                hertz = value;
            else if (unit == QLatin1String("KZ"))
                hertz = value * 1e3;
            else if (unit == QLatin1String("MZ"))
                hertz = value * 1e6;
            else if (unit == QLatin1String("GZ"))
                hertz = value * 1e9;
            else
                return fail(SyntaxError);
            // The range follows the model: "FR2GZ" is taken by a 6062A but is an entry error on a
            // 6060B. The previous frequency then stays.
            if (hertz < MinFrequency() || hertz > MaxFrequency())
                return fail(EntryError);
            Freq = hertz;
        }
        return true;
    }
    if (command == QLatin1String("RO1") || command == QLatin1String("RO0")) {
        On = command.endsWith(QLatin1Char('1'));
        return true;
    }
    return fail(SyntaxError);
}

uint8_t Fluke6060::SerialPoll()
{
    const uint8_t value = Event;
    Event = 0;
    Status = 0;
    return value;
}

Signal Fluke6060::OutputSignal(const QString& port) const
{
    if (!On || Faults.Missing || port != QLatin1String("OUT"))
        return {};
    // Converts rms to the peak-to-peak value of a sine: the 10 mV starting level becomes about
    // 28.3 mV.
    return GeneratorSine(2.0 * std::sqrt(2.0) * LevelRms, Freq, Faults, QStringLiteral("Fluke ") + Model);
}
