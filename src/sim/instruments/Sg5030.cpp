/*
 * Simulates a levelled sine generator on top of Tm5000Instrument, which splits the messages and
 * hands each header and argument to Command or Query. Those set or read four state fields, and
 * OutputSignal builds a Signal from the fields and the injected faults each time it is called. A
 * rejected value leaves the old setting in place.
 */
#include "sim/instruments/Sg5030.h"

#include "sim/instruments/GeneratorSine.h"

Sg5030::Sg5030(QString name)
    : Tm5000Instrument(std::move(name), QStringLiteral("ID TEK/SG5030,V81.1,F1.4"))
{
    Sg5030::Init();
}

void Sg5030::Init()
{
    Ampl = 0.01;
    Freq = ReferenceFrequency;
    On = false;
    Reference = false;
}

Tm5000Instrument::Result Sg5030::Command(const QString& header, const QString& argument)
{
    if (header == QLatin1String("AMPL")) {
        double value = 0;
        if (!ParseNumber(argument, &value))
            return Result::CommandError;
        // The limits are inclusive: 5.5 passes and 5.6 is an execution error, while a text that is
        // no number is a command error.
        if (value < MinAmplitude || value > MaxAmplitude)
            return Result::ExecutionError;
        Ampl = value;
        Busy(0.02); // the levelling loop settles
        return Result::Done;
    }
    if (header == QLatin1String("FRE") || header == QLatin1String("FREQ")) {
        double value = 0;
        if (!ParseNumber(argument, &value))
            return Result::CommandError;
        if (value < MinFrequency || value > MaxFrequency)
            return Result::ExecutionError;
        Freq = value;
        // Being busy refuses no later command; it delays query answers and shows in the status
        // byte.
        Busy(0.02);
        return Result::Done;
    }
    if (header == QLatin1String("OUT") || header == QLatin1String("REFREQ")) {
        const QString state = argument.toUpper();
        if (state != QLatin1String("ON") && state != QLatin1String("OFF"))
            return Result::ExecutionError;
        (header == QLatin1String("OUT") ? On : Reference) = state == QLatin1String("ON");
        return Result::Done;
    }
    return Result::CommandError;
}

bool Sg5030::Query(const QString& header, const QString&, QByteArray* answer)
{
    if (header == QLatin1String("AMPL"))
        *answer = "AMPL " + FormatNumber(Ampl);
    else if (header == QLatin1String("FRE") || header == QLatin1String("FREQ"))
        *answer = "FRE " + FormatNumber(Freq);
    else if (header == QLatin1String("OUT"))
        *answer = On ? "OUT ON" : "OUT OFF";
    else if (header == QLatin1String("REFREQ"))
        *answer = Reference ? "REFREQ ON" : "REFREQ OFF";
    else
        return false;
    return true;
}

Signal Sg5030::OutputSignal(const QString& port) const
{
    // The reference only overrides Freq in the signal, so the set frequency comes back with
    // "REFREQ OFF" and "FRE?" answers it throughout.
    if (!On || Faults.Missing || port != QLatin1String("OUT"))
        return {};
    // The amplitude is set as delivered into 50 ohm.
    return GeneratorSine(Ampl, Reference ? ReferenceFrequency : Freq, Faults, QStringLiteral("SG 5030"));
}
