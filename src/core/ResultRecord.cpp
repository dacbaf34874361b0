/*
 * Builds result records whose limits come from the same functions CheckLimits uses, and translates
 * between verdicts and their texts. Judged leaves Result at its default of Fail; VerdictOfLine
 * derives a verdict from the printed line.
 */
#include "core/ResultRecord.h"

#include "core/Limits.h"

#include <charconv>
#include <cmath>

namespace {

// A value kept in milli-units, scaled from the float's own shortest decimal:
// 1.6 mV is 0.0016 V, where the float's 1.60000002 scaled would read back as
// another float than 0.0016 and be written -0.0016000001.
double Scaled(float value, double scale)
{
    if (scale == 1.0 || !std::isfinite(value))
        return static_cast<double>(value) * scale;
    char text[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same float, so
    // 1.6f becomes "1.6" and, scaled by 0.001, 0.0016.
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0.0;
    if (written.ec != std::errc() || std::from_chars(text, written.ptr, shortest).ec != std::errc())
        return static_cast<double>(value) * scale;
    return shortest * scale;
}

} // namespace

ResultRecord ResultRecord::Judged(const QString& channel, const QString& setting, float nominal,
    float tolerance, int mode, float measured, const QString& unit, double scale)
{
    ResultRecord record;
    record.Channel = channel;
    record.Setting = setting;
    record.Unit = unit;
    record.Nominal = Scaled(nominal, scale);
    record.Reading = Scaled(measured, scale);
    // The leading :: is needed because the record's own fields LowerLimit and UpperLimit hide the
    // functions of the same names. Limits are computed in the test's own units and scaled
    // afterwards, so they match the ones CheckLimits judged by.
    const double lower = Scaled(::LowerLimit(nominal, tolerance), scale);
    const double upper = Scaled(::UpperLimit(nominal, tolerance), scale);
    // The same sides CheckLimits judges: two-sided, a minimum, or a maximum.
    if (mode == 0) {
        record.LowerLimit = lower;
        record.UpperLimit = upper;
    } else if (mode < 0) {
        // With mode -1, nominal 350 and tolerance 0, the nominal is a maximum: UpperLimit is 350
        // and LowerLimit stays NoValue. With a tolerance of 10 (percent), only LowerLimit is set,
        // to 315.
        if (tolerance != 0)
            record.LowerLimit = lower;
        else
            record.UpperLimit = record.Nominal;
    } else {
        if (tolerance != 0)
            record.UpperLimit = upper;
        else
            record.LowerLimit = record.Nominal;
    }
    return record;
}

ResultRecord ResultRecord::Judged(const QString& channel, const QString& setting, float nominal,
    float tolerance, int mode, const ScopeReading& measured, const QString& unit, double scale)
{
    ResultRecord record = Judged(channel, setting, nominal, tolerance, mode, measured.Value, unit, scale);
    record.ReadingState = measured.Status;
    // Drops the number so that a placeholder such as 9.9E37 never reaches the record; the limits
    // stay.
    if (!measured.IsValid())
        record.Reading = NoValue;
    return record;
}

QString VerdictText(ResultRecord::Verdict verdict)
{
    switch (verdict) {
    case ResultRecord::Verdict::Pass:
        return QStringLiteral("PASS");
    case ResultRecord::Verdict::Marginal:
        return QStringLiteral("MARGINAL");
    case ResultRecord::Verdict::Fail:
        break;
    }
    return QStringLiteral("FAIL");
}

ResultRecord::Verdict VerdictOfLine(const QString& line)
{
    // The character before PASS decides, so the mark must end the line: trailing text, or
    // "Parameter Error", reads as a fail.
    if (line.endsWith(QLatin1String(" PASS")))
        return ResultRecord::Verdict::Pass;
    if (line.endsWith(QLatin1String(">PASS")))
        return ResultRecord::Verdict::Marginal;
    return ResultRecord::Verdict::Fail;
}
