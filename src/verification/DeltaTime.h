#pragma once

#include "core/ScopeReading.h"

#include "core/ResultRecord.h"

#include <QString>
#include <cstdint>

struct Context;

// Delta Time: 20 ns time marks on CH 1, whose period the scope measures
// averaged at 2 ns/div; it must read 20 ns within a tolerance of a part per
// million of the interval plus fixed terms. Only the models whose
// "DeltaTime" menu item is enabled have it; the seventh step of a full
// sequence.
void DeltaTime(Context& ctx);

// The marker interval, seconds.
constexpr float DeltaTimeInterval = 2e-8f;
// The main time base the period is measured at, s/div.
constexpr float DeltaTimeMainScale = 2e-9f;
// The interval accuracy as a fraction: 25 ppm on the 5xx models, 100 ppm
// on the 6xx (0 for a model without the test).
float DeltaTimePpm(const QString& model);
// The specified accuracy, also of the TDS 684A, whose test is not offered
// (the test parameter viewer lists it).
float DeltaTimeSpecifiedPpm(const QString& model);
// The tolerance (seconds, either side of the interval).
float DeltaTimeTolerance(float ppm);
// The result line; `result` gets -1 for a failed line, else 0; `record`,
// when given, the line as data.
QString DeltaTimeLine(
    float tolerance, const ScopeReading& measured, int16_t& result, ResultRecord* record = nullptr);
