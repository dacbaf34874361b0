#pragma once

#include "core/ResultRecord.h"

#include <QString>
#include <array>
#include <cstdint>

struct Context;
struct ProgramState;

// Delay Between Channels: a fast edge (automatic: the calibration generator
// through the switch, corrected by the station's skew table) or a 250 MHz
// sine through a dual input coupler (by hand: zero crossings found with the
// paired cursors) on CH 1 and each other input; the three measured delays
// and the three differences between them must stay within the model's
// limit. The "DelayChannels" menu item and the fifth step of a full sequence.
void DelayChannels(Context& ctx);

// The allowed delay (seconds, either side of 0): 250, 100 or 50 ps.
float DelayLimit(const QString& model);
// The 520, 520A and 524A measure only the CH 1 - CH 2 pair.
bool MeasuresOneDelay(const QString& model);
// The automatic procedure runs with the full or the skew-less partial auto
// mode (-1 or 1); otherwise the test runs by hand.
bool RunsDelayAutomatically(int autoMode);
// A run by hand on a 520, 540, 620 or 640 below firmware v2 is refused.
bool RefusesDelayByHand(const ProgramState& state);

// An automatic delay: the mean of the ten readings less the station's skew.
float CorrectedDelay(float sumOfTen, float skew);

// The value of result line `line` (2 to 7) from the measured delays of
// CH 2, 3 and 4 (index 1 to 3): lines 2-4 measured, 5-7 calculated.
float DelayLineValue(const std::array<float, 5>& delays, int line);
// Result line `line` (2 to 7) of a scope of class `scopeClass`; `result`
// gets -1 for a failed line, else 0; `record`, when given, the line as data,
// kept under the later channel of the pair.
QString DelayLine(
    int16_t scopeClass, int line, float limit, float value, int16_t& result, ResultRecord* record = nullptr);
