#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// Faults injected into a simulated scope from the station file. Every value
// left unset keeps the healthy figure of the model; a value that is set
// replaces that figure. Key names are those of the station file.
struct ChannelFaults {
    std::optional<double> GainPercent; // "gainPercent": vertical gain error, %
    std::optional<double> OffsetVolts; // "offsetVolts": zero error, V (at every scale)
    std::optional<double> OffsetDivisions; // "offsetDivisions": zero error, divisions
    std::optional<double> BandwidthMHz; // "bandwidthMHz": -3 dB bandwidth at >= 10 mV/div
    std::optional<double> SkewPs; // "skewPs": signal delay of the channel, ps
};

// Dead: no signal; Weak: a high source impedance; Unmeasurable: a signal
// the scope cannot measure (its level readings are 9.9E37).
enum class OutputFault { None, Dead, Weak, Unmeasurable };

struct ScopeFaults {
    ChannelFaults Channel[4]; // "CH1" .. "CH4"
    std::optional<double> TimebasePpm; // "timebasePpm"
    std::optional<double> MainTriggerLevelDivisions; // "mainTriggerLevelDivisions"
    std::optional<double> DelayedTriggerLevelDivisions; // "delayedTriggerLevelDivisions"
    double MainTriggerSensitivity = 1.0; // "mainTriggerSensitivity": factor on the signal needed
    double DelayedTriggerSensitivity = 1.0; // "delayedTriggerSensitivity"
    double AuxTriggerSensitivity = 1.0; // "auxTriggerSensitivity"
    std::optional<double> PulseWidthPercent; // "pulseWidthPercent": width error of the pulse trigger, %
    std::optional<double> PulseWidthNs; // "pulseWidthNs": its fixed part, ns
    std::optional<double> InterpolatedTimePercent; // "interpolatedTimePercent": time-scale error of
                                                   // interpolated records, %
    std::optional<double> ProbeCompHz; // "probeCompHz": compensator frequency
    std::optional<double> ProbeCompVolts; // "probeCompVolts": compensator amplitude
    OutputFault MainTrigOut = OutputFault::None; // "mainTrigOut": "dead" or "weak"
    OutputFault DelayedTrigOut = OutputFault::None; // "delayedTrigOut"
    OutputFault SignalOut = OutputFault::None; // "signalOut"
    bool SelfCalFails = false; // "selfCalFails"
    bool MeasurementsUnanswered = false; // "measurementsUnanswered": VALue? queries get no answer
    QStringList ErrorLog; // "errorLog": entries of the internal error log
    bool ErrorLogEndless = false; // "errorLogEndless": ERRLOG:NEXT? never answers the end
};

// Reads the "faults" object. On a bad key or value returns false and sets
// *error to a text naming the key (e.g. "faults.CH2.gainPercent: not a number").
bool ParseScopeFaults(const QJsonObject& faults, ScopeFaults* result, QString* error);
