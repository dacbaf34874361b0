#pragma once

#include "core/ScopeReading.h"

#include <QString>
#include <cstdint>

struct Context;
struct ResultRecord;

// Rear Panel Output Signals: with a 500 mV square wave on channel 3
// triggering the scope, the low and high levels of MAIN TRIG OUT and
// DELAYED TRIG OUT and the amplitude of SIGNAL OUT, each into 1 Mohm and
// into 50 ohm, measured with the scope's own channels. Warns first when DC
// Gain has not passed. The "OutputSignals" menu item and the last step of a
// full sequence.
void OutputSignals(Context& ctx);

// The signal output's nominal amplitude into 1 Mohm (V) and tolerance (%).
struct SignalOutSpec {
    float Volts = 0.0f;
    float Percent = 0.0f;
};
SignalOutSpec SignalOutSpecFor(const QString& model);

// The first warning line when DC Gain (TestResult entry 2) has not passed;
// empty when it has.
QString GainNote(int gainResult);

enum class OutputLevel { Low, High, Amplitude };

// One result line. output 0 main trigger, 1 delayed trigger, 2 signal
// output; load 0 1 Mohm, 1 50 ohm. `result` gets -1 for a failed line,
// else 0, and `record`, when given, the line as data. A reading that is not
// valid or was lost fails, its state in the measured column.
QString OutputSignalLine(int output, int load, OutputLevel level, const SignalOutSpec& spec,
    const ScopeReading& measured, int16_t& result, ResultRecord* record = nullptr);
