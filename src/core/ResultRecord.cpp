#include "core/ResultRecord.h"

#include "core/Limits.h"

ResultRecord ResultRecord::Judged(const QString& channel, const QString& setting, float nominal,
    float tolerance, int mode, float measured, const QString& unit, double scale)
{
    ResultRecord record;
    record.Channel = channel;
    record.Setting = setting;
    record.Unit = unit;
    record.Nominal = static_cast<double>(nominal) * scale;
    record.Reading = static_cast<double>(measured) * scale;
    const double lower = static_cast<double>(::LowerLimit(nominal, tolerance)) * scale;
    const double upper = static_cast<double>(::UpperLimit(nominal, tolerance)) * scale;
    // The same sides CheckLimits judges: two-sided, a minimum, or a maximum.
    if (mode == 0) {
        record.LowerLimit = lower;
        record.UpperLimit = upper;
    } else if (mode < 0) {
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
    if (line.endsWith(QLatin1String(" PASS")))
        return ResultRecord::Verdict::Pass;
    if (line.endsWith(QLatin1String(">PASS")))
        return ResultRecord::Verdict::Marginal;
    return ResultRecord::Verdict::Fail;
}
