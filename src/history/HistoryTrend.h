#pragma once

#include "history/HistoryReader.h"

#include <QString>
#include <vector>

// One quantity's readings across runs, laid out for a trend chart: the
// readings by verdict, the limit lines and the 70 % band, all in one display
// unit (an SI prefix chosen so the numbers stay readable). Times are
// milliseconds since the epoch, the date axis' unit.

struct TrendPoint {
    qint64 Ms = 0;
    double Value = 0.0;
    bool operator==(const TrendPoint&) const = default;
};

// A run of connected points; a run without that line breaks it.
using TrendLine = std::vector<TrendPoint>;

struct HistoryTrend {
    QString Unit; // the display unit: "mV", "ns", "dB"...
    double Scale = 1.0; // display value = SI value × Scale

    TrendLine Readings; // every reading that has a value, oldest first
    TrendLine Passed;
    TrendLine Marginal; // passed inside the limits but outside 70 % of them
    TrendLine Failed; // failed, or lost on the bus

    // Step lines across the runs (a limit may change with the scope's
    // model or firmware between runs); one entry per unbroken stretch.
    std::vector<TrendLine> Lower;
    std::vector<TrendLine> Upper;
    // The band CheckLimits passes without the marginal mark, where both
    // limits and the nominal are known: nominal ± 0.7 × (limit − nominal).
    // BandLower[i] and BandUpper[i] bound one stretch.
    std::vector<TrendLine> BandLower;
    std::vector<TrendLine> BandUpper;

    qint64 FirstMs = 0; // the date axis' range, with a margin either side
    qint64 LastMs = 0;
    double Low = 0.0; // the value axis' range, with a margin
    double High = 1.0;
};

HistoryTrend BuildTrend(const std::vector<HistoryReading>& readings);

// The SI prefix power (a multiple of 3, -12..12) that shows `magnitude` with
// one to three integer digits; 0 for units that take no prefix (dB, %).
int PrefixPower(double magnitude, const QString& unit);

// A reading, limit or nominal in the trend's unit, "—" when there is none.
QString TrendValueText(const HistoryTrend& trend, double siValue);

// The date axis' label format for `ticks` labels spread evenly over
// [firstMs, lastMs] (local time): the coarsest that still tells each label
// from its neighbours, so runs minutes apart get their minutes and seconds
// and runs years apart only month and year.
QString DateAxisFormat(qint64 firstMs, qint64 lastMs, int ticks);
