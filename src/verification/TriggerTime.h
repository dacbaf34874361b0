#pragma once

#include "core/ScopeReading.h"

#include <QString>
#include <cstdint>

struct Context;
struct ResultRecord;

// Trigger Time: a sine from the signal generator on CH 1 (100 MHz, then
// 250 kHz), whose half period is the pulse width the pulse trigger sees.
// The program moves the lower limit of the width window up, then the upper
// limit down, coarse and fine, until the scope stops triggering; each
// limit read back must lie within the half period and a tolerance. The
// "TriggerTime" menu item and the eighth step of a full sequence.
void TriggerTime(Context& ctx);

// The settings of one pass (0: 100 MHz, 1: 250 kHz).
struct TriggerTimePass {
    float FrequencyMHz = 0.0f;
    float WindowLow = 0.0f; // s, where the searches start and end
    float WindowHigh = 0.0f;
    float HorizontalScale = 0.0f; // s/div
    float Absolute = 0.0f; // s
    float Percent = 0.0f; // of the half period
};
TriggerTimePass TriggerTimePassFor(const QString& model, int pass);
// The half period (s) and the tolerance (s, either side of it).
float HalfPeriod(const TriggerTimePass& pass);
float TriggerTimeTolerance(const TriggerTimePass& pass);
// The fine step of a pass: a fifth of the coarse step at 100 MHz, a
// twentieth at 250 kHz.
float FineStep(float coarseStep, int pass);

// The text the scope shows in its message box while searching at `x`.
QString SearchMessage(int direction, float x);
// The result line of a pass and direction (0: lower limit, 1: upper);
// `result` gets -1 for a failed line, else 0, and `record`, when given, the
// line as data.
QString TriggerTimeLine(const TriggerTimePass& pass, int direction, const ScopeReading& measured,
    int16_t& result, ResultRecord* record = nullptr);
