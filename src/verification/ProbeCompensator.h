#pragma once

#include "core/ScopeReading.h"

#include <QString>
#include <cstdint>
#include <optional>

struct Context;
struct ResultRecord;

// Probe Compensator: the square wave at the front-panel PROBE COMPENSATION
// terminals, measured on channel 1; its frequency corrected against 1 ms
// time markers, its two plateaus against calibrator DC levels. The
// "ProbeCompensator" menu item and its place in a full sequence.
void ProbeCompensator(Context& ctx);

// No signal: a first maximum of 0.1 V or less.
bool IsProbeCompSignalMissing(float firstMaximum);
// Amplitude tolerance in percent: 5 for a square wave centred on 0 V (first
// maximum below 0.35 V), else 1.
float ProbeCompTolerance(float firstMaximum);

// The raw frequency corrected by the time markers' reading of 1 kHz; none
// when the markers read exactly 0.
std::optional<float> CorrectedFrequency(float raw, float markerReading);
// A plateau level scaled by the ratio of the true DC level to its reading;
// none when the reference reads exactly 0.
std::optional<float> CorrectedLevel(float level, float referenceReading);
// Millivolts between the plateaus.
float ProbeCompAmplitude(float top, float bottom);

// Result lines; a missing value prints a placeholder and fails, and so does
// one computed from a reading that is not valid or was lost (its state in
// the measured column). `result` gets -1 for a failed line, else 0, and
// `record`, when given, the line as data (a missing value has no reading).
QString ProbeCompFrequencyLine(
    std::optional<ScopeReading> frequency, int16_t& result, ResultRecord* record = nullptr);
QString ProbeCompAmplitudeLine(
    std::optional<ScopeReading> amplitude, float tolerance, int16_t& result, ResultRecord* record = nullptr);
