#pragma once

#include "core/ScopeReading.h"

#include "core/ResultRecord.h"

#include <QList>
#include <QString>
#include <cstdint>

struct Context;
struct ProgramState;

// Offset at Zero: with nothing on the inputs, the mean level of every
// channel at every vertical scale from 1 mV/div to 10 V/div must lie close
// to 0 V. The "Offset" menu item and the second step of a full sequence.
void OffsetAtZero(Context& ctx);

// The early models (HasEarlyOffsetRanges) also skip the 101 mV/div and
// 1.01 V/div checks; the auxiliary inputs (IsAuxChannel) are measured at
// 100 mV/div, 1 V/div and 10 V/div only.

// The limit is the division factor times the scale plus the additive term
// of the scale's range: 0.1 div (0.6 div on the 6xx scopes) and 1.5 mV,
// 15 mV or 150 mV. The early models change range below 100 mV/div and
// 1 V/div, the late ones above.
float OffsetDivisionFactor(int16_t scopeClass);
float OffsetAdditiveTerm(bool early, float scale);

// The limit (volts, either side of 0 V) for a channel at a scale.
float OffsetAtZeroLimit(const ProgramState& state, int channel, float scale);

// The vertical scales a channel is measured at, in order, including the
// second pass at 101 mV/div and 1.01 V/div on the late models.
QList<float> OffsetAtZeroScales(const ProgramState& state, int channel);

// One result line: channel label, scale, limit, measured value and mark.
// `result` gets -1 for a failed line, else 0; `record`, when given, the
// line as data.
QString OffsetAtZeroLine(const QString& channelName, float scale, float limit, const ScopeReading& measured,
    int16_t& result, ResultRecord* record = nullptr);
