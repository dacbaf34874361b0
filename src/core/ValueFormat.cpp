#include "core/ValueFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// A positive finite value rounded to 7 significant digits:
// Digits[0].Digits[1..] × 10^Exponent, trailing zeros removed.
struct Sig7 {
    QString Digits;
    int Exponent = 0;
};

Sig7 RoundTo7(double a)
{
    // printf rounds the exact binary value, and a carry (9.9999996 -> 1.000000e+01)
    // lands in the exponent, so no case of its own is needed for it.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6e", a);
    Sig7 out;
    out.Digits += QLatin1Char(buf[0]);
    for (int i = 2; i < 8; ++i)
        out.Digits += QLatin1Char(buf[i]);
    out.Exponent = std::atoi(buf + 9);
    while (out.Digits.size() > 1 && out.Digits.endsWith(QLatin1Char('0')))
        out.Digits.chop(1);
    return out;
}

// The 7-digit decimal text of a non-negative value in fixed notation, without
// sign and without a "0" before the point: "12.35", ".01", "0", "100".
QString FixedText(double a)
{
    if (a == 0.0)
        return QStringLiteral("0");
    const Sig7 s = RoundTo7(a);
    if (s.Exponent >= 0) {
        const int intLen = s.Exponent + 1;
        if (s.Digits.size() <= intLen)
            return s.Digits + QString(intLen - s.Digits.size(), QLatin1Char('0'));
        return s.Digits.left(intLen) + QLatin1Char('.') + s.Digits.mid(intLen);
    }
    return QLatin1Char('.') + QString(-s.Exponent - 1, QLatin1Char('0')) + s.Digits;
}

// Number of decimal digits of the integer part of a non-negative value (1 for 0).
int IntegerDigits(double a)
{
    double whole = std::floor(a);
    int n = 1;
    while (whole >= 10.0 && n < 400) {
        whole = std::floor(whole / 10.0);
        ++n;
    }
    return n;
}

QString IntegerText(double whole)
{
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    return QString::fromLatin1(buf);
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// "&H" / "&O" integers: 16-bit when they fit in 16 bits, else 32-bit, as the
// integer types they stand for.
double RadixValue(const QString& digits, int radix)
{
    uint64_t v = 0;
    int count = 0;
    for (QChar c : digits) {
        const int d = c.isDigit()
            ? c.digitValue()
            : (radix == 16 && c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')
                    ? c.toUpper().unicode() - 'A' + 10
                    : -1);
        if (d < 0 || d >= radix)
            break;
        if (v <= (UINT64_MAX >> 4))
            v = v * radix + d;
        ++count;
    }
    if (count == 0)
        return 0.0;
    if (v <= 0xFFFF)
        return static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(v)));
    if (v <= 0xFFFFFFFFull)
        return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    return static_cast<double>(v);
}

QString TrimBlanks(const QString& s, bool left, bool right)
{
    int from = 0;
    int to = s.size();
    if (left) {
        while (from < to && s[from] == QLatin1Char(' '))
            ++from;
    }
    if (right) {
        while (to > from && s[to - 1] == QLatin1Char(' '))
            --to;
    }
    return s.mid(from, to - from);
}

// Fixed-point text is given to finite values of up to 9 integer digits:
// scaled by up to 10 decimals they stay far inside single precision.
constexpr float FixedLayoutBelow = 1e9f;

bool HasFixedLayout(float value)
{
    return std::isfinite(value) && std::fabs(value) < FixedLayoutBelow;
}

} // namespace

QString StrForm(float value)
{
    if (std::isnan(value))
        return QStringLiteral(" NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Inf") : QStringLiteral(" Inf");
    const QString sign = value < 0 ? QStringLiteral("-") : QStringLiteral(" ");
    const double a = std::fabs(static_cast<double>(value));
    if (a == 0.0)
        return QStringLiteral(" 0");
    const Sig7 s = RoundTo7(a);
    if (s.Exponent < -4 || s.Exponent >= 7) {
        QString text = sign + s.Digits.left(1);
        if (s.Digits.size() > 1)
            text += QLatin1Char('.') + s.Digits.mid(1);
        text += QLatin1Char('E');
        text += QLatin1Char(s.Exponent < 0 ? '-' : '+');
        return text + QString::number(std::abs(s.Exponent)).rightJustified(2, QLatin1Char('0'));
    }
    return sign + FixedText(a);
}

double Val(const QString& text)
{
    QString t;
    t.reserve(text.size());
    for (QChar c : text) {
        if (!IsBlank(c))
            t += c;
    }
    if (t.startsWith(QLatin1Char('&'))) {
        const QChar kind = t.size() > 1 ? t[1].toUpper() : QChar();
        if (kind == QLatin1Char('H'))
            return RadixValue(t.mid(2), 16);
        if (kind == QLatin1Char('O'))
            return RadixValue(t.mid(2), 8);
        return RadixValue(t.mid(1), 8);
    }

    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    std::string number;
    bool anyDigit = false;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        number += static_cast<char>(t[i].unicode());
        anyDigit = true;
        ++i;
    }
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        number += '.';
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            number += static_cast<char>(t[i].unicode());
            anyDigit = true;
            ++i;
        }
    }
    if (!anyDigit)
        return 0.0;
    if (i < t.size() && QStringLiteral("EeDd").contains(t[i])) {
        std::string exponent = "e";
        int j = i + 1;
        if (j < t.size() && (t[j] == QLatin1Char('+') || t[j] == QLatin1Char('-'))) {
            exponent += static_cast<char>(t[j].unicode());
            ++j;
        }
        bool expDigit = false;
        while (j < t.size() && t[j].isDigit() && t[j].unicode() < 128) {
            exponent += static_cast<char>(t[j].unicode());
            expDigit = true;
            ++j;
        }
        // An exponent marker without digits ("1E") adds nothing.
        if (expDigit)
            number += exponent;
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too small underflows to 0; too large is infinite rather than a
        // silent 0 that could judge as a good reading.
        const auto e = number.find('e');
        const bool tiny = e != std::string::npos && number[e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

QString FormatValue(float value, double intFrac)
{
    // No fixed-point text for it (the scope's 9.9E37 would overflow when
    // scaled to its decimals): its Str form, short and the same every time.
    if (!std::isfinite(intFrac) || !HasFixedLayout(value))
        return StrForm(value);
    if (intFrac == 0.0) {
        QString text = StrForm(value);
        if (value != 0.0f && std::fabs(value) < 1.0f && text.size() > 1 && text[1] == QLatin1Char('.'))
            text.insert(1, QLatin1Char('0'));
        return text;
    }

    const bool negative = value < 0;
    const double a = std::fabs(static_cast<double>(value));
    const double r = intFrac > 0 ? 0.5 : 0.0;
    // Codes are small numbers; a wild one gets a bounded field, not a huge string.
    double s = std::min(std::fabs(intFrac), 9999.0);
    QString lead;

    if (s > 100) {
        const long long whole = static_cast<long long>(s);
        const int d = static_cast<int>(whole % 10);
        const long long h = whole / 100;
        if (d == 1)
            return QStringLiteral("Error: IntFrac=") + StrForm(static_cast<float>(s)) + QLatin1Char(' ');
        int n = a > 0 ? IntegerDigits(a) : 1;
        int g = std::max(d - n, 0);
        // Rounding may carry into a new integer digit (9.9996 to 4 digits is 10.00).
        if (g > 0 && IntegerDigits(a + r * std::pow(10.0, -g)) > n) {
            ++n;
            --g;
        }
        if (g == 0)
            lead = QStringLiteral(" "); // stands for the decimal point that is not there
        s = static_cast<double>(h + n - 1) + g / 10.0;
    }

    int w = std::min(static_cast<int>(s), 64);
    const int f = std::clamp(static_cast<int>(std::lround((s - static_cast<int>(s)) * 10.0)), 0, 10);

    // Round the 7-digit decimal form, not the binary value: 12.345 stays 12.345.
    const double d = Val(StrForm(static_cast<float>(a)));
    const double scale = std::pow(10.0, f);
    const float scaled = static_cast<float>(r + d * scale);
    const float y = static_cast<float>(std::floor(static_cast<double>(scaled)) / scale);

    const double yWhole = std::floor(static_cast<double>(y));
    const int k = y >= 1.0f ? IntegerDigits(y) : 1;
    if (w <= k)
        w = k + 1;

    const QString yText = FixedText(y);
    const int dot = yText.indexOf(QLatin1Char('.'));
    QString p;
    if (dot >= 0)
        p = y < 1.0f ? yText.mid(dot + 1) : yText.mid(dot);

    const QString i = (QString(negative ? QStringLiteral("-") : QStringLiteral(" ")) + IntegerText(yWhole))
                          .rightJustified(w, QLatin1Char(' '));
    if (f > 0) {
        if (yWhole == 0.0 || p.isEmpty())
            p.prepend(QLatin1Char('.'));
        while (p.size() - 1 < f)
            p += QLatin1Char('0');
    }
    return lead + i + p;
}

QString EngFormat(float value, const QString& unit, double intFrac)
{
    QString u = unit;
    bool trimLeft = false;
    bool trimRight = false;
    while (u.contains(QLatin1Char(';'))) {
        if (u.startsWith(QLatin1Char(';')) && !trimLeft) {
            u.remove(0, 1);
            trimLeft = true;
        } else {
            u.chop(1);
            trimRight = true;
        }
    }

    struct Prefix {
        float Below; // upper end of the range, exclusive, in single precision
        const char16_t* Letter;
        double Scale;
    };
    static const Prefix prefixes[] = {
        { 1e-9f, u"p", 1e12 },
        { 1e-6f, u"n", 1e9 },
        { 0.001f, u"\u00B5", 1e6 },
        { 1.0f, u"m", 1000.0 },
        { 1000.0f, u"", 1.0 },
        { 1e6f, u"k", 0.001 },
        { 1e9f, u"M", 1e-6 },
        { 1e12f, u"G", 1e-9 },
        { HUGE_VALF, u"T", 1e-12 },
    };
    constexpr int count = sizeof prefixes / sizeof prefixes[0];

    const float magnitude = std::fabs(value);
    int index = 4; // no prefix
    float x = value;
    // Even in tera a value this large has no fixed layout: it is shown
    // unscaled, in the exponent form, with the bare unit.
    const bool scalable = std::isfinite(value) && magnitude < FixedLayoutBelow * 1e12f;
    if (magnitude != 0.0f && scalable) {
        index = 0;
        while (index < count - 1 && !(magnitude < prefixes[index].Below))
            ++index;
        x = static_cast<float>(static_cast<double>(value) * prefixes[index].Scale);
        // Rounding would show 1000 of this prefix: show 1 of the next instead.
        if (intFrac > 0 && index < count - 1 && std::fabs(x) + 0.5 >= 1000.0) {
            x = static_cast<float>(static_cast<double>(x) / 1000.0);
            ++index;
        }
    }

    const QString trimmedUnit = TrimBlanks(u, true, true);
    const QString letter = QString::fromUtf16(prefixes[index].Letter);
    QString suffix;
    // An empty unit hides the prefix letter; the value stays scaled.
    if (!letter.isEmpty() && !u.isEmpty()) {
        suffix = QLatin1Char(' ') + letter + trimmedUnit;
    } else {
        suffix = QLatin1Char(' ') + trimmedUnit;
        if (!trimmedUnit.isEmpty())
            suffix += QLatin1Char(' ');
    }
    return TrimBlanks(FormatValue(x, intFrac) + suffix, trimLeft, trimRight);
}

int SiPower(double magnitude)
{
    const double m = std::fabs(magnitude);
    if (!std::isfinite(m) || m == 0.0)
        return 0;
    const int power = static_cast<int>(std::floor(std::log10(m * (1.0 + 1e-6)) / 3.0)) * 3;
    return std::clamp(power, -12, 12);
}

QString SiPrefix(int power)
{
    switch (power) {
    case -12:
        return QStringLiteral("p");
    case -9:
        return QStringLiteral("n");
    case -6:
        return QStringLiteral("\u00B5");
    case -3:
        return QStringLiteral("m");
    case 3:
        return QStringLiteral("k");
    case 6:
        return QStringLiteral("M");
    case 9:
        return QStringLiteral("G");
    case 12:
        return QStringLiteral("T");
    default:
        return QString();
    }
}
