/*
 * Computes tolerance bands and judges readings against them. Both CheckLimits overloads share one
 * judgement: the ScopeReading one runs the float one first, then overrules its mark when the
 * reading is not valid.
 */
#include "core/Limits.h"

#include <cmath>

float UpperLimit(float nominal, float tolerance)
{
    if (tolerance > 0) {
        // The sign flip keeps the upper limit above a negative nominal: -200 with 5 % gives 0.95 x
        // -200 = -190, and LowerLimit gives -210.
        const double t = nominal < 0 ? -static_cast<double>(tolerance) : static_cast<double>(tolerance);
        return static_cast<float>((1.0 + t / 100.0) * static_cast<double>(nominal));
    }
    return static_cast<float>(static_cast<double>(nominal) + std::fabs(static_cast<double>(tolerance)));
}

float LowerLimit(float nominal, float tolerance)
{
    if (tolerance > 0) {
        const double t = nominal < 0 ? -static_cast<double>(tolerance) : static_cast<double>(tolerance);
        return static_cast<float>((1.0 - t / 100.0) * static_cast<double>(nominal));
    }
    return static_cast<float>(static_cast<double>(nominal) - std::fabs(static_cast<double>(tolerance)));
}

QString CheckLimits(float nominal, float tolerance, int mode, float measured, int16_t& result)
{
    result = 0;
    // Returns with result still 0, so only the text tells this case from a pass.
    if (mode == 0 && tolerance == 0)
        return QStringLiteral("Parameter Error");

    // Every comparison with NaN is false, which would read as a pass (even a
    // marginal one); a reading that is not a number must fail.
    if (std::isnan(measured) || std::isnan(nominal) || std::isnan(tolerance)) {
        result = -1;
    } else if (mode == 0) {
        // Scaling keeps the sign, so a percentage stays a percentage and an amount an amount. With
        // nominal 100 and tolerance 10, 93 to 107 is a plain pass, 108 is marginal and 111 fails.
        const float t7 = static_cast<float>(0.7 * static_cast<double>(tolerance));
        if (LowerLimit(nominal, t7) <= measured && measured <= UpperLimit(nominal, t7))
            result = 0;
        else if (measured < LowerLimit(nominal, tolerance) || measured > UpperLimit(nominal, tolerance))
            result = -1;
        else
            result = 1;
    } else if (mode < 0) {
        if (tolerance != 0 ? measured < LowerLimit(nominal, tolerance) : measured > nominal)
            result = -1;
    } else {
        if (tolerance != 0 ? measured > UpperLimit(nominal, tolerance) : measured < nominal)
            result = -1;
    }

    switch (result) {
    case -1:
        return QStringLiteral(" FAIL");
    case 1:
        // The 1 serves only to pick the mark; callers see 0 for either kind of pass.
        result = 0;
        return QStringLiteral(">PASS");
    default:
        return QStringLiteral(" PASS");
    }
}

QString CheckLimits(float nominal, float tolerance, int mode, const ScopeReading& measured, int16_t& result)
{
    const QString mark = CheckLimits(nominal, tolerance, mode, measured.Value, result);
    // A parameter error is kept even for an invalid reading, as it concerns the limits and not the
    // measurement.
    if (measured.IsValid() || mark == QLatin1String("Parameter Error"))
        return mark;
    result = -1;
    return QStringLiteral(" FAIL");
}
