/*
 * Holds the settings of a calibration source and derives its signal from them afresh on each
 * request. Command checks and stores a setting, Query reads it back, and OutputSignal combines the
 * stored state with the injected faults. Period, voltage and frequency live side by side, so
 * changing the mode leaves the others' values in place. The mode also decides how the next U/D
 * number is read, so MODE has to be sent before U/D.
 */
#include "sim/instruments/CalibrationGenerator.h"

CalibrationGenerator::CalibrationGenerator(QString name, int model)
    : Tm5000Instrument(std::move(name), QStringLiteral("ID TEK/CG%1,V81.1,F1.2").arg(model))
{
    // The class-qualified call makes explicit that this version runs: during construction a
    // virtual call would not reach an override in a derived class.
    CalibrationGenerator::Init();
}

void CalibrationGenerator::Init()
{
    SignalMode = Mode::Voltage;
    Period = 1e-3;
    Volts = 0.5;
    Freq = 1e3;
    On = false;
}

Tm5000Instrument::Result CalibrationGenerator::Command(const QString& header, const QString& argument)
{
    if (header == QLatin1String("MODE")) {
        const QString mode = argument.toUpper();
        if (mode == QLatin1String("EDGE"))
            SignalMode = Mode::Edge;
        else if (mode == QLatin1String("MKRS"))
            SignalMode = Mode::Markers;
        else if (mode == QLatin1String("V"))
            SignalMode = Mode::Voltage;
        else
            return Result::ExecutionError;
        Busy(0.05);
        return Result::Done;
    }
    // The same number means different things by mode: "U/D 2" is a two second period with markers
    // and 2 V with the voltage square. FREQ is accepted in every mode, though markers take their
    // rate from the period instead.
    if (header == QLatin1String("U/D") || header == QLatin1String("FREQ")) {
        double value = 0;
        if (!ParseNumber(argument, &value))
            return Result::CommandError;
        if (header == QLatin1String("FREQ")) {
            if (value < 10.0 || value > 1e6)
                return Result::ExecutionError;
            Freq = value;
        } else if (SignalMode == Mode::Markers) {
            // The lower bound keeps the period above zero, which OutputSignal relies on when it
            // divides by it.
            if (value < 1e-9 || value > 5.0)
                return Result::ExecutionError;
            Period = value;
        } else if (SignalMode == Mode::Voltage) {
            if (value < 0 || value > 105.0)
                return Result::ExecutionError;
            Volts = value;
        } else {
            return Result::ExecutionError; // edges have no up/down value
        }
        Busy(0.05);
        return Result::Done;
    }
    if (header == QLatin1String("OUT")) {
        const QString state = argument.toUpper();
        if (state != QLatin1String("ON") && state != QLatin1String("OFF"))
            return Result::ExecutionError;
        On = state == QLatin1String("ON");
        return Result::Done;
    }
    return Result::CommandError;
}

bool CalibrationGenerator::Query(const QString& header, const QString&, QByteArray* answer)
{
    if (header == QLatin1String("MODE"))
        *answer = SignalMode == Mode::Edge ? "MODE EDGE"
            : SignalMode == Mode::Markers  ? "MODE MKRS"
                                           : "MODE V";
    else if (header == QLatin1String("U/D"))
        *answer = "U/D " + FormatNumber(SignalMode == Mode::Markers ? Period : Volts);
    else if (header == QLatin1String("FREQ"))
        *answer = "FREQ " + FormatNumber(Freq);
    else if (header == QLatin1String("OUT"))
        *answer = On ? "OUT ON" : "OUT OFF";
    else
        return false;
    return true;
}

Signal CalibrationGenerator::OutputSignal(const QString& port) const
{
    if (Faults.Missing)
        return {};
    const double timeScale = 1.0 + Faults.FrequencyError;
    const double gain = 1.0 + Faults.LevelError;
    // A frequency error scales the rate, not the period: markers 1 ms apart with an error of 0.01
    // run at 1010 Hz.
    const double rate = (SignalMode == Mode::Markers ? 1.0 / Period : Freq) * timeScale;
    Signal s;
    s.Origin = QStringLiteral("CG");
    // Handled before the test of the output switch, so the trigger keeps running after OUT OFF.
    // The level error is not applied to it either.
    if (port == QLatin1String("TRIG")) {
        s.SignalKind = Signal::Kind::TimeMarkers;
        s.Amplitude = 2.0 * TriggerAmplitude;
        s.Frequency = rate;
        s.RiseTime = 2e-9;
        s.SourceImpedance = 50.0;
        s.Origin = QStringLiteral("CGTR");
        return s;
    }
    if (port != QLatin1String("OUT") || !On)
        return {};
    s.Frequency = rate;
    switch (SignalMode) {
    case Mode::Markers:
        s.SignalKind = Signal::Kind::TimeMarkers;
        s.Amplitude = 2.0 * MarkerAmplitude * gain;
        // Fast markers need edges that fit their period: below 20 ns the rise time becomes 5 % of
        // it, so a 1 ns period gives 50 ps.
        s.RiseTime = std::min(1e-9, Period * 0.05);
        s.SourceImpedance = 50.0;
        break;
    case Mode::Edge:
        s.SignalKind = Signal::Kind::Edge;
        s.Amplitude = 2.0 * EdgeAmplitude * gain;
        s.RiseTime = EdgeRiseTime;
        s.SourceImpedance = 50.0;
        break;
    case Mode::Voltage:
        // The voltage square is calibrated into 1 Mohm from a low-impedance output.
        s.SignalKind = Signal::Kind::Square;
        // Not doubled like the 50 ohm modes: with zero source impedance no voltage is lost in the
        // source, so 0.5 V set is 0.5 V delivered.
        s.Amplitude = Volts * gain;
        s.RiseTime = 1e-6;
        s.SourceImpedance = 0.0;
        break;
    }
    return s;
}
