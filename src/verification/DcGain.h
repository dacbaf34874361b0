#pragma once

#include "core/ScopeReading.h"

#include "core/ResultRecord.h"

#include <QString>
#include <array>
#include <cstdint>

struct Context;
struct ProgramState;

// DC Gain and Voltage Measurement: a precise DC level from the calibrator,
// with a known position and offset, at three vertical scales per channel and
// both polarities; the early models add a DC voltage measurement with the
// horizontal-bar cursors. The "Gain" menu item and the third step of a full
// sequence.
void DcGain(Context& ctx);

// One row of the test: vertical scale (V/div), offset (V), DC level (V).
struct GainRow {
    float Scale = 0.0f;
    float Offset = 0.0f;
    float Level = 0.0f;
};

// Rows 1 to 3 for the model (row 0 is not used). `auxTable`: the rows of
// the auxiliary inputs of the 520, 520A and 524A.
std::array<GainRow, 4> GainRows(const QString& model, bool auxTable);
// The 520, 520A and 524A measure their inputs 3 and 4 with the aux rows.
bool UsesAuxGainRows(const QString& model);
// The early models also measure a DC voltage with the cursors.
bool IsEarlyGainModel(const QString& model);
// Gain accuracy factor: 1.5 % or 1 %.
float GainFactor(const QString& model);

// The offset-accuracy term (volts) for position P (div), offset O (V) and
// scale S (V/div); its three terms are left in OffsetDivisions,
// OffsetVolts and OffsetFraction.
float OffsetAccuracy(ProgramState& state, float position, float offset, float scale);

// The tolerance (volts, either side of the level) of a gain line of
// `channel`, and the format code of its limit and measured columns.
float GainTolerance(ProgramState& state, int channel, const GainRow& row, double* limitCode = nullptr);
// The tolerance of the DC voltage line (0.5 V nominal).
float DcVoltageTolerance(const QString& model);

// Result lines. `sign` is +1 or -1; `result` gets -1 for a failed line,
// else 0; `record`, when given, the line as data.
// A reading that is not valid or was lost fails, its state in the measured
// column.
QString GainLine(const QString& channelName, const GainRow& row, int sign, float tolerance, double limitCode,
    const ScopeReading& measured, int16_t& result, ResultRecord* record = nullptr);
QString DcVoltageLine(const QString& channelName, float tolerance, const ScopeReading& measured,
    int16_t& result, ResultRecord* record = nullptr);
