#include "verification/RecordText.h"

#include <array>
#include <cmath>

QString RecordChannel(const QString& channelName)
{
    QString channel = channelName;
    channel.remove(QLatin1Char(' '));
    return channel;
}

QString SettingText(double value, const QString& unit)
{
    struct Prefix {
        double Factor;
        const char16_t* Text;
    };
    static constexpr std::array<Prefix, 8> Prefixes { {
        { 1e9, u"G" },
        { 1e6, u"M" },
        { 1e3, u"k" },
        { 1.0, u"" },
        { 1e-3, u"m" },
        { 1e-6, u"\u00B5" },
        { 1e-9, u"n" },
        { 1e-12, u"p" },
    } };
    const double magnitude = std::fabs(value);
    // Settings often arrive as singles: 0.005f is 4.9999999e-3, and must
    // still read 5 mV, so a hair below a prefix's threshold counts as above.
    const Prefix* chosen = &Prefixes.back();
    for (const Prefix& prefix : Prefixes) {
        if (magnitude >= prefix.Factor * (1.0 - 1e-6)) {
            chosen = &prefix;
            break;
        }
    }
    if (magnitude == 0.0)
        chosen = &Prefixes[3];
    const double mantissa = value / chosen->Factor;
    return QString::number(mantissa, 'g', 4) + QLatin1Char(' ') + QString::fromUtf16(chosen->Text) + unit;
}
