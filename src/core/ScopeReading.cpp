/*
 * Turns the scope's text answers into readings that carry a state, and prints them so that an
 * unusable one shows words in place of a number.
 */
#include "core/ScopeReading.h"

#include "core/ValueFormat.h"

#include <cmath>

namespace {

// The scope's answer for a measurement it cannot make.
constexpr double NotValidAnswer = 9.9e37;

// True when an ASCII digit comes first, after nothing but blanks, signs or points: "-.5" passes,
// while "NAN", "CURVE 5" and an empty answer do not.
bool HoldsNumber(const QString& answer)
{
    for (QChar c : answer) {
        if (c.isDigit() && c.unicode() < 128)
            return true;
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n')
            && c != QLatin1Char('\r') && c != QLatin1Char('+') && c != QLatin1Char('-')
            && c != QLatin1Char('.'))
            return false;
    }
    return false;
}

} // namespace

ScopeReading ReadingOfAnswer(const QString& answer)
{
    if (!HoldsNumber(answer))
        return { static_cast<float>(Val(answer)), ScopeReading::State::NotValid };
    const double value = Val(answer);
    // Anything as large as 9.9E37 (read back from its single-precision form
    // too) is the scope's "no measurement", never a reading.
    if (!std::isfinite(value) || std::fabs(value) >= NotValidAnswer * (1.0 - 1e-6))
        return { static_cast<float>(value), ScopeReading::State::NotValid };
    return { static_cast<float>(value), ScopeReading::State::Valid };
}

// Relies on the State values being numbered from better to worse, so reordering that enum changes
// the outcome.
ScopeReading::State WorseState(ScopeReading::State a, ScopeReading::State b)
{
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

QString ReadingStateText(ScopeReading::State state)
{
    switch (state) {
    case ScopeReading::State::Valid:
        break;
    case ScopeReading::State::NotValid:
        return QStringLiteral("NOT VALID");
    case ScopeReading::State::Lost:
        return QStringLiteral("NO ANSWER");
    }
    return QString();
}

QString EngFormatReading(const ScopeReading& reading, const QString& unit, double intFrac)
{
    if (reading.IsValid())
        return EngFormat(reading.Value, unit, intFrac);
    // Formatting a zero gives the width a number would take, which keeps the columns aligned. At
    // width 10 the result is a space and "NOT VALID"; a narrower field is exceeded, since
    // rightJustified does not cut the text.
    const qsizetype width = EngFormat(0.0f, unit, intFrac).size();
    return QLatin1Char(' ') + ReadingStateText(reading.Status).rightJustified(width - 1);
}
