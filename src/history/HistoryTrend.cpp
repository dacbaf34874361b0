/*
 * Turns a series of measurement runs into the geometry of a trend chart, and formats the numbers
 * and dates shown beside it. BuildTrend settles one scale from the largest magnitude in the data,
 * then walks the runs once, adding limit steps, the inner band and the reading points while it
 * widens the value range. The runs must arrive oldest first, because the first and last times set
 * the date range. An absent value is a non-finite number, which breaks a line and does not touch
 * the range.
 */
#include "history/HistoryTrend.h"

#include "core/ValueFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool Known(double value)
{
    return std::isfinite(value);
}

// Units measured with an SI prefix; ratios and levels keep theirs bare.
bool TakesPrefix(const QString& unit)
{
    static const QStringList prefixed { QStringLiteral("V"), QStringLiteral("s"), QStringLiteral("Hz"),
        QStringLiteral("A"), QStringLiteral("W"), QStringLiteral("S/s") };
    return prefixed.contains(unit);
}

// Appends one run's value to a stepped line over [from, to]; a run without
// the value ends the stretch.
void Step(std::vector<TrendLine>& lines, bool& open, qint64 from, qint64 to, double value)
{
    // Closing the stretch here makes the next known value start a new line, so the chart draws no
    // connection across the gap.
    if (!Known(value)) {
        open = false;
        return;
    }
    if (!open) {
        lines.emplace_back();
        open = true;
    }
    lines.back().push_back({ from, value });
    lines.back().push_back({ to, value });
}

} // namespace

int PrefixPower(double magnitude, const QString& unit)
{
    // Zero, negative and non-finite magnitudes stop here and give power 0, which leaves the scale
    // at 1.
    if (!TakesPrefix(unit) || !Known(magnitude) || magnitude <= 0)
        return 0;
    return SiPower(magnitude);
}

QString TrendValueText(const HistoryTrend& trend, double siValue)
{
    if (!Known(siValue))
        return QStringLiteral("\u2014");
    return QString::number(siValue * trend.Scale, 'g', 6);
}

HistoryTrend BuildTrend(const std::vector<HistoryReading>& readings)
{
    HistoryTrend trend;
    if (readings.empty())
        return trend;

    // One unit for the whole chart, from the largest number on it.
    QString unit;
    // Limits and nominals count as well as readings, so a small reading under a large limit shares
    // that limit's prefix. If the largest is 0.05 V and its power is -3, Scale becomes 1000 and
    // 0.05 is drawn as 50.
    double largest = 0.0;
    for (const HistoryReading& r : readings) {
        if (unit.isEmpty())
            unit = r.Record.Unit;
        for (double v : { r.Record.Reading, r.Record.LowerLimit, r.Record.UpperLimit, r.Record.Nominal })
            if (Known(v))
                largest = std::max(largest, std::fabs(v));
    }
    const int power = PrefixPower(largest, unit);
    trend.Scale = std::pow(10.0, -power);
    trend.Unit = SiPrefix(power) + unit;

    std::vector<qint64> times;
    for (const HistoryReading& r : readings)
        times.push_back(r.When.toMSecsSinceEpoch());
    const qint64 span = times.back() - times.front();
    // The margin is a twentieth of the span but at least a minute: runs covering 10 hours get 30
    // minutes on each side. With no span it is 12 hours, so a single run sits in the middle of a
    // one-day axis.
    const qint64 margin = span > 0 ? std::max<qint64>(span / 20, 60'000) : 12 * 3'600'000LL;
    trend.FirstMs = times.front() - margin;
    trend.LastMs = times.back() + margin;

    bool lowerOpen = false, upperOpen = false, bandOpen = false;
    // Starting from an inverted infinite range lets the first known value set both ends.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto extend = [&](double v) {
        if (Known(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    };
    for (size_t i = 0; i < readings.size(); ++i) {
        const ResultRecord& rec = readings[i].Record;
        const double s = trend.Scale;
        // Each run owns the time from halfway after the one before to
        // halfway before the next, so a changed limit steps between them.
        const qint64 from = i == 0 ? trend.FirstMs : (times[i - 1] + times[i]) / 2;
        const qint64 to = i + 1 == readings.size() ? trend.LastMs : (times[i] + times[i + 1]) / 2;

        Step(trend.Lower, lowerOpen, from, to, rec.LowerLimit * s);
        Step(trend.Upper, upperOpen, from, to, rec.UpperLimit * s);
        const bool twoSided = Known(rec.LowerLimit) && Known(rec.UpperLimit) && Known(rec.Nominal);
        if (twoSided) {
            // With nominal 10 and limits 8 and 12, the band runs from 8.6 to 11.4. Each side is
            // scaled by itself, so uneven limits give an uneven band.
            const double bandLow = rec.Nominal + 0.7 * (rec.LowerLimit - rec.Nominal);
            const double bandHigh = rec.Nominal + 0.7 * (rec.UpperLimit - rec.Nominal);
            if (!bandOpen) {
                trend.BandLower.emplace_back();
                trend.BandUpper.emplace_back();
                bandOpen = true;
            }
            trend.BandLower.back().push_back({ from, bandLow * s });
            trend.BandLower.back().push_back({ to, bandLow * s });
            trend.BandUpper.back().push_back({ from, bandHigh * s });
            trend.BandUpper.back().push_back({ to, bandHigh * s });
        } else {
            bandOpen = false;
        }
        extend(rec.LowerLimit * s);
        extend(rec.UpperLimit * s);

        // The limits are already drawn by now, so a run that lost its reading still carries its
        // limit lines.
        if (!Known(rec.Reading))
            continue;
        const TrendPoint point { times[i], rec.Reading * s };
        extend(point.Value);
        trend.Readings.push_back(point);
        // A reading the bus may have garbled never counts as a pass.
        if (rec.Result == ResultRecord::Verdict::Fail || rec.BusError)
            trend.Failed.push_back(point);
        else if (rec.Result == ResultRecord::Verdict::Marginal)
            trend.Marginal.push_back(point);
        else
            trend.Passed.push_back(point);
    }
    // Still inverted means no limit or reading was known; 0 to 1 gives the axis a usable range.
    if (low > high) {
        low = 0.0;
        high = 1.0;
    }
    // Limits of 0 and 10 get a pad of 0.8. When all values equal 5 the pad is 1, so the axis never
    // collapses to zero height.
    const double pad = high > low ? (high - low) * 0.08 : std::max(std::fabs(high) * 0.1, 1.0);
    trend.Low = low - pad;
    trend.High = high + pad;
    return trend;
}

QString DateAxisFormat(qint64 firstMs, qint64 lastMs, int ticks)
{
    static const QString formats[] = { QStringLiteral("MMM yyyy"), QStringLiteral("yyyy-MM-dd"),
        QStringLiteral("yyyy-MM-dd hh:mm"), QStringLiteral("yyyy-MM-dd hh:mm:ss") };
    // At least two ticks keeps the division by count - 1 below valid.
    const int count = std::max(ticks, 2);
    for (const QString& format : formats) {
        bool distinct = true;
        QString previous;
        for (int i = 0; i < count && distinct; ++i) {
            const qint64 ms = firstMs + (lastMs - firstMs) * i / (count - 1);
            const QString label = QDateTime::fromMSecsSinceEpoch(ms).toString(format);
            // Comparing with the previous label is enough, since the times run in one direction.
            // For 10:00, 11:00 and 12:00 on one day, the month and date formats repeat, so the
            // format with minutes is chosen.
            distinct = i == 0 || label != previous;
            previous = label;
        }
        if (distinct)
            return format;
    }
    return std::end(formats)[-1];
}
