#pragma once

#include "core/ScopeReading.h"

#include <QString>
#include <cstdint>

struct Context;
struct ProgramState;
struct ResultRecord;

// Trigger Level: exactly 10 V DC from the calibrator on channel 1, offset so
// the level sits three divisions below the centre; for each trigger system
// and slope the scope sets its level on the signal by itself and the level
// read back must be 10 V within the model's tolerance. The "TriggerLevel"
// menu item and its place in a full sequence.
void TriggerLevel(Context& ctx);

// Channel 1 scale (V/div) and the trigger-level accuracy (div) of a model.
struct TriggerLevelSetting {
    float Scale = 0.0f;
    float Divisions = 0.0f;
};
TriggerLevelSetting TriggerLevelSettings(const QString& model);

// The tolerance (volts, either side of 10 V) for the scope under test. The
// offset-accuracy terms are left in the state, as DC Gain leaves them.
float TriggerLevelTolerance(ProgramState& state);
// The same at another channel 1 scale (the level three divisions below the
// centre, so the offset follows the scale).
float TriggerLevelTolerance(ProgramState& state, float scale);

// One result line: system 0 main, 1 delayed; slope 0 rising, 1 falling.
// `result` gets -1 for a failed line, else 0, and `record`, when given, the
// line as data.
QString TriggerLevelLine(int system, int slope, float tolerance, const ScopeReading& measured,
    int16_t& result, ResultRecord* record = nullptr);
