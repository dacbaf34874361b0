/*
 * Parses one calibrator setting per message and presents the result as a DC or sine signal. Write
 * answers the identification query itself and hands everything else to Apply, which either takes a
 * setting whole or refuses it without touching the output. A refusal leaves an error byte that
 * stays until SerialPoll fetches it. OutputSignal reads the stored setting and adds the injected
 * faults only there, so the accessors keep reporting the nominal values.
 */
#include "sim/instruments/Fluke5100.h"

#include <QRegularExpression>

#include <cmath>

Fluke5100::Fluke5100(QString name)
    : SimDevice(std::move(name))
{
}

void Fluke5100::ClearOutput()
{
    Operate = false;
    SetValue = 0.0;
    Freq = 0.0;
    Func = Function::Volts;
    Wiring4 = false;
}

void Fluke5100::Write(const QByteArray& message)
{
    const QString text = QString::fromLatin1(message).trimmed().toUpper();
    if (text == QLatin1String("ID?")) {
        if (!Faults.NoAnswer)
            QueueAnswer(
                Faults.Identification.isEmpty() ? QByteArray("0.") : Faults.Identification.toLatin1());
        return;
    }
    if (!Apply(text)) {
        Event = ErrorStatus;
        Status = Event;
    }
}

bool Fluke5100::Apply(const QString& text)
{
    QString rest = text;
    const bool clear = rest.startsWith(QLatin1String("CC"));
    if (clear)
        rest = rest.mid(2).trimmed();
    if (rest.isEmpty()) {
        if (!clear)
            return false;
        ClearOutput();
        return true;
    }
    // The anchors demand one complete setting in a fixed order: value, function, wiring, sense,
    // frequency, polarity, enter. "10V1000H,N" yields 10, V and 1000, an AC setting of 10 V rms at
    // 1 kHz.
    static const QRegularExpression setting(
        QStringLiteral("^([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:E[-+]?\\d+)?)([VAZ])(X[01])?(R[01])?(?:((?:\\d+\\.?"
                       "\\d*|\\.\\d+))H)?([-+])?,N$"));
    const auto match = setting.match(rest);
    if (!match.hasMatch())
        return false;
    double value = match.captured(1).toDouble();
    const QChar letter = match.captured(2).at(0);
    const QString wiring = match.captured(3);
    const QString sense = match.captured(4);
    const bool ac = !match.captured(5).isEmpty();
    const double frequency = ac ? match.captured(5).toDouble() : 0.0;
    const QString polarity = match.captured(6);
    // Sense terminals belong to the volts function only; AC has no polarity.
    if ((!sense.isEmpty() && letter != QLatin1Char('V')) || (ac && !polarity.isEmpty())
        || (ac && frequency <= 0))
        return false;
    // A trailing minus forces the value negative whatever sign it had, so "-5V-,N" stays at -5 V.
    // A trailing plus leaves the number's own sign alone.
    if (polarity == QLatin1String("-"))
        value = -std::abs(value);
    const Function function = letter == QLatin1Char('V') ? Function::Volts
        : letter == QLatin1Char('A')                     ? Function::Amperes
                                                         : Function::Ohms;
    if ((function == Function::Volts && std::abs(value) > MaxVolts)
        || (function == Function::Ohms && value < 0) || (ac && value < 0))
        return false;
    // Clearing waits until every check has passed, so a refused setting with CC in front leaves
    // the old output running.
    if (clear)
        ClearOutput();
    SetValue = value;
    Freq = frequency;
    Func = function;
    Wiring4 = wiring == QLatin1String("X1");
    Operate = true;
    return true;
}

uint8_t Fluke5100::SerialPoll()
{
    // Reading consumes the error: a second poll with no new failure between returns 0.
    const uint8_t value = Event;
    Event = 0;
    Status = 0;
    return value;
}

Signal Fluke5100::OutputSignal(const QString& port) const
{
    // Current and resistance settings are accepted and can be read back, but only volts produce a
    // signal at the port.
    if (!Operate || Faults.Missing || port != QLatin1String("OUT") || Func != Function::Volts)
        return {};
    Signal s;
    s.Origin = QStringLiteral("CALIB");
    s.SourceImpedance = 0.0; // a calibrator output is stiff
    const double level = SetValue * (1.0 + Faults.LevelError);
    if (Freq > 0) {
        s.SignalKind = Signal::Kind::Sine;
        // The setting is rms and the amplitude peak-to-peak, so 1 V becomes about 2.83 V. The
        // level offset enters the DC branch only.
        s.Amplitude = level * 2.0 * std::sqrt(2.0);
        s.Frequency = Freq * (1.0 + Faults.FrequencyError);
    } else {
        s.SignalKind = Signal::Kind::Dc;
        s.Level = level + Faults.LevelOffset;
    }
    return s;
}
