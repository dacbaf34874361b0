#pragma once

#include "core/ResultRecord.h"

#include <QString>
#include <cstdint>

struct Context;

// What the two time base tests (SampleRate, DeltaTime) share around the time
// markers on CH 1 and their one result line.

// Where a time base test's markers come from and how fast they run.
struct TimeMarkSource {
    // An automatic station: the switch path to CH 1, the calibration
    // generator's setting and how long its markers take to settle (s).
    QString Route;
    QString GeneratorSetting;
    float SettleSeconds = 0.0f;
    // A manual station: what the operator connects and sets.
    QString Prompt;
    // The rate the operator corrects on the scope: AdjustSignal's frequency
    // and frequency tolerance (no amplitude check).
    float Rate = 0.0f;
    float RateTolerance = 0.0f;
};

// Puts the markers on CH 1, routed from the calibration generator or
// connected by the operator, and has the operator correct their rate. False,
// the test ended with nothing measured, where the operator stopped the test
// before (no reminder to disconnect: nothing is connected yet) or while
// correcting the rate.
bool ConnectTimeMarks(Context& ctx, const TimeMarkSource& source);

// Prints the result `line` and its `record` under `title` and `header`, and
// ends the test: failed where `result` says so, nothing measured where it
// was stopped before any header was printed. An automatic run resets the
// calibration generator first.
void EndWithResultLine(Context& ctx, const QString& title, const QString& header, const QString& line,
    const ResultRecord& record, int16_t result, bool automatic);
