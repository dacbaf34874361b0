/*
 * Strips the spaces from channel labels and scales settings by the power of ten from SiPower, so
 * that number and prefix agree.
 */
#include "verification/RecordText.h"

#include "core/ValueFormat.h"

#include <cmath>

QString RecordChannel(const QString& channelName)
{
    QString channel = channelName;
    channel.remove(QLatin1Char(' '));
    return channel;
}

QString SettingText(double value, const QString& unit)
{
    const int power = SiPower(value);
    const double mantissa = value / std::pow(10.0, power);
    return QString::number(mantissa, 'g', 4) + QLatin1Char(' ') + SiPrefix(power) + unit;
}
