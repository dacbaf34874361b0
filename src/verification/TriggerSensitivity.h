#pragma once

#include <QString>
#include <cstdint>
#include <functional>

struct Context;
struct ResultRecord;

// Trigger Sensitivity: a small sine wave on CH 1 (0.35 division at 50 MHz,
// 1 division at the scope's full bandwidth); for the main, the delayed and
// (at 50 MHz) the AUX-fed main trigger and both slopes the trigger level
// moves from outside the signal towards it, from below and from above, until
// the scope triggers. A system passes when it triggers from both sides. The
// "TriggerSensitivity" menu item and the tenth step of a full sequence.
void TriggerSensitivity(Context& ctx);

// Generator frequency (MHz) and amplitude (V pp) of a pass: 0 at 50 MHz,
// 1 at the full bandwidth.
float SensitivityFrequency(const QString& model, int pass);
float SensitivityAmplitude(const QString& model, int pass);

// The AUX TRIG input's signal; amplitude 0 where the model has no AUX
// trigger check.
struct AuxTriggerSetting {
    float FrequencyMHz = 0.0f;
    float Amplitude = 0.0f;
};
AuxTriggerSetting AuxTriggerSettings(const QString& model);

// "DIS:TRIGB LONG" is refused by a 520 or 540 with firmware before 2.
bool HasLongTriggerBar(const QString& model, const QString& firmware);

enum TriggerSystem { MainTrigger = 0, DelayedTrigger = 1, AuxTrigger = 2 };

// Where one side of the level search starts (mV) and its step towards the
// other side (mV, the sign of `side`): side -1 starts below the signal.
int SearchStart(float amplitude, int pass, bool aux, int side);
int SearchUnit(bool aux, int side);

// What the level search does on the scope, so its order can be followed.
struct LevelSearchIo {
    std::function<void(int levelMv)> SetLevel;
    std::function<bool()> Stopped; // Exit Test or a cancelled prompt
    std::function<void()> Wait; // 1 s
    std::function<bool()> Triggered; // one trigger state query
};
struct LevelSearchResult {
    bool Found = false;
    int Level = 0; // mV, when found
    bool Stopped = false;
};
// From `start` towards -start in steps of -unit: the first trigger is
// confirmed by a second query, then the search goes 8 steps back and
// approaches again with a pause at every level; the first level that
// triggers then is the result.
LevelSearchResult SearchTriggerLevel(int start, int unit, const LevelSearchIo& io);

// One result line; `found` is the number of sides (0 to 2) that triggered.
// `result` gets -1 for a failed line, else 0, and `record`, when given, the
// line as data: its reading is `found`, which must reach 2.
QString SensitivityLine(float amplitude, float frequency, TriggerSystem system, int slope, int found,
    int lowLevel, int highLevel, int16_t& result, ResultRecord* record = nullptr);
