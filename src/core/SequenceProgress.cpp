/*
 * Turns the state of a run into the progress texts, computing each time from the clock value the
 * caller passes in. That value must come from the same clock as the stored start times.
 */
#include "core/SequenceProgress.h"

#include <algorithm>
#include <cmath>

double SequenceProgress::Elapsed(double now) const
{
    return std::max(0.0, now - Started);
}

double SequenceProgress::SecondsLeft(double now) const
{
    // With 120 s expected and 30 s gone, 90 s are left; after 200 s the step counts 0 and only the
    // later steps' time remains.
    const double stepLeft = std::max(0.0, StepExpected - std::max(0.0, now - StepStarted));
    return stepLeft + std::max(0.0, AfterStep);
}

QString TimeLeftText(double seconds)
{
    // Whole minutes: an estimate of waits is no better than that.
    const long long minutes = std::max(1LL, std::llround(std::max(0.0, seconds) / 60.0));
    // The minutes are rounded before the split, so 3900 s becomes 65 and reads "about 1 h 5 min
    // left".
    if (minutes < 60)
        return QStringLiteral("about %1 min left").arg(minutes);
    return QStringLiteral("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

QString ElapsedClockText(double seconds)
{
    // Rounded down, and 0 for a negative time: 725.9 s gives "12:05", the seconds padded to two
    // digits.
    const long long whole = seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString ProgressLine(const SequenceProgress& progress, double now)
{
    QString line;
    if (progress.Number > 0)
        line = QStringLiteral("[%1/%2] ").arg(progress.Number).arg(progress.Count);
    return line + progress.Name + QStringLiteral(", ") + TimeLeftText(progress.SecondsLeft(now));
}

QString ProgressText(const SequenceProgress& progress, double now)
{
    if (!progress.Active)
        return QString();
    QString text;
    if (progress.InSequence && progress.Number > 0)
        text = QStringLiteral("Test %1 of %2: ").arg(progress.Number).arg(progress.Count);
    text += progress.Name;
    // A step outside the count announces the tests still to come instead of its own place.
    if (progress.InSequence && progress.Number == 0)
        text += QStringLiteral(", then %1 tests").arg(progress.Count);
    return text + QStringLiteral(", elapsed ") + ElapsedClockText(progress.Elapsed(now))
        + QStringLiteral(", ") + TimeLeftText(progress.SecondsLeft(now));
}
