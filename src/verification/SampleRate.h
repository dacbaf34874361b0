#pragma once

#include "core/ResultRecord.h"

#include <QString>
#include <cstdint>

struct Context;

// Long Term Sample Rate & Delay Time: 10 ms time marks on CH 1; the
// delayed time base shows the next marker edge, whose distance from the
// screen centre (found by stepping a cursor across the 50 % level) is the
// time-base error in ppm. The "SampleRate" menu item and the sixth step of
// a full sequence.
void SampleRate(Context& ctx);

// The settings and the limit of the model.
struct SampleRateSettings {
    float Limit = 2.5e-5f; // relative, either side of 0
    bool LongRecord = false; // "HOR:RECO 1000" is sent
    float MainScale = 1e-3f; // s/div
    float DelayedScale = 1e-7f; // s/div
    double ExpectedDelay = 0.01; // s
    bool AsksSerial = false; // the TDS 744's serial-number question
};
SampleRateSettings SampleRateSettingsFor(const QString& model);
// The delay of an early TDS 744 (operator's No to the serial question).
constexpr double EarlyUnit744Delay = 0.010000015;

// The TDS 520 and 540 below firmware v2 have no usable delayed sweep.
bool RefusesSampleRate(const QString& model, const QString& firmware);

// The relative time-base error for an edge found `fineX` divisions from
// the centre; positions from 4.52 on mean no edge was found and are
// returned as they are.
float TimebaseError(float fineX, float delayedScale, double expectedDelay);
// The delay column: milliseconds with six decimals at least (" 10.000016").
QString DelayText(double expectedDelay);
// The result line; `error` of 4.52 or more is not measurable and fails.
// `result` gets -1 for a failed line, else 0; `record`, when given, the line
// as data: the relative time-base error in s/s, no reading when not
// measurable.
QString SampleRateLine(
    const SampleRateSettings& settings, float error, int16_t& result, ResultRecord* record = nullptr);
