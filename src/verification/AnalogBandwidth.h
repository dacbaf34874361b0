#pragma once

#include "core/ResultRecord.h"
#include "core/ScopeReading.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

struct Context;

// Analog Bandwidth: at every vertical scale of every input a levelled sine
// wave of about six divisions is measured at 50 kHz as the reference, then
// at the bandwidth the model must reach at that scale, where at least 0.708
// of the reference (-3 dB) must remain. The "BandWidth" menu item and the
// fourth step of a full sequence.
void AnalogBandwidth(Context& ctx);

// Required bandwidth (MHz) and the time base sent for its measurement, by
// table index 1 (1 mV/div), 2 (2 mV/div), 3 (5 mV/div) and 4 (10 mV/div and
// above); index 0 is not used.
struct BandwidthLimits {
    std::array<float, 5> MHz {};
    std::array<QString, 5> TimeBase;
};
BandwidthLimits BandwidthTable(const QString& model);

// The 540, 540A and 544A ask for their acquisition board: the early board
// is 50 MHz slower on CH2 at 1 mV/div.
bool HasAcquisitionBoardCorrection(const QString& model);
constexpr int EarlyBoardOffsetMHz = 50;

// The scales (V/div) a channel is measured at: ten from 1 mV/div to 1 V/div,
// or 100 mV/div and 1 V/div only on the reduced inputs (`reduced`: inputs 3
// and 4 of a class 522 scope).
QList<float> BandwidthScales(bool reduced);
// The table index of a scale.
int BandwidthTableIndex(float scale, bool reduced);
// Generator amplitude (V pp) for a scale: six divisions, fewer at 500 mV/div
// and 1 V/div where the generator cannot give that much. `otherGenerator`:
// an automatic generator other than the SG 5030.
float BandwidthAmplitude(float scale, bool otherGenerator);

// One result line: input label, scale, reference, its -3 dB level, measured
// amplitude with its ratio in dB, frequency and mark. `result` gets -1 for a
// failed line, else 0; `record`, when given, the line as data: the amplitude
// at the bandwidth against the -3 dB level of the reference.
// A reference or measured reading that is not valid or was lost fails the
// line and shows its state in its column.
QString BandwidthLine(const QString& channelName, float scale, const ScopeReading& reference,
    const ScopeReading& measured, float bandwidthMHz, int16_t& result, ResultRecord* record = nullptr);

// The CH2 allowance an ACQBRDID? answer gives: EarlyBoardOffsetMHz for board
// 0, 0 for any other board number, nothing when the answer is not a board
// number (the board is unknown).
std::optional<int> BoardOffsetOf(const QString& answer);
// The display lines for an unknown board: what was lost and what the test
// assumes instead (no allowance: CH2 keeps `ch2MHz` at 1 mV/div).
QStringList UnknownBoardNote(bool answerLost, float ch2MHz);
