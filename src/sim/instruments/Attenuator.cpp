/*
 * Keeps a division factor set over the bus and turns it into the gain a signal sees; the pulse
 * source below inherits that factor, so one ATT command scales its amplitude directly.
 */
#include "sim/instruments/Attenuator.h"

Attenuator::Attenuator(QString name)
    : Tm5000Instrument(std::move(name), QStringLiteral("ID TEK/AT5010,V81.1,F1.0"))
{
}

void Attenuator::Init()
{
    AttFactor = 1.0;
    Busy(0.01);
}

double Attenuator::Gain() const
{
    // An injected error multiplies the reciprocal of the factor: factor 10 with an error of 0.02
    // gives 0.102.
    return Faults.Missing ? 0.0 : (1.0 + Faults.LevelError) / AttFactor;
}

Tm5000Instrument::Result Attenuator::Command(const QString& header, const QString& argument)
{
    if (header != QLatin1String("ATT"))
        return Result::CommandError;
    double value = 0;
    if (!ParseNumber(argument, &value))
        return Result::CommandError;
    if (value < 1.0 || value > MaxFactor)
        return Result::ExecutionError;
    AttFactor = value;
    Busy(0.01);
    return Result::Done;
}

bool Attenuator::Query(const QString& header, const QString&, QByteArray* answer)
{
    if (header != QLatin1String("ATT"))
        return false;
    *answer = "ATT " + FormatNumber(AttFactor);
    return true;
}

Pg509::Pg509(QString name)
    : Attenuator(std::move(name))
{
}

Signal Pg509::OutputSignal(const QString& port) const
{
    if (port != QLatin1String("OUT") || InjectedFaults().Missing)
        return {};
    Signal s;
    s.SignalKind = Signal::Kind::Square;
    // Open-circuit value, twice what a matched 50 ohm load receives: factor 10 without error gives
    // 0.2 V here and 0.1 V at the load.
    s.Amplitude = 2.0 * Gain();
    s.Frequency = 1e6 * (1.0 + InjectedFaults().FrequencyError);
    s.RiseTime = 1e-9;
    s.SourceImpedance = 50.0;
    s.Origin = QStringLiteral("PG 509");
    return s;
}
