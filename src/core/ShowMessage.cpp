/*
 * Passes the program's messages and status notes to the operator held in the context, whose
 * operator and clock must be set before these calls.
 */
#include "core/ShowMessage.h"

#include "core/Clock.h"
#include "core/Context.h"
#include "core/Operator.h"

#include <cmath>

int ShowMessage(Context& ctx, const QString& text, int style, const QString& title)
{
    return ctx.Op->ShowMessage(text, style, title);
}

void ShowInfo(Context& ctx, const QString& text)
{
    ctx.Op->ShowInfo(text);
}

void ShowInfoTimer(Context& ctx, double expectedSeconds)
{
    // The clock goes along with the start time, so the operator can work out the elapsed time
    // later by itself.
    ctx.Op->ShowInfoTimer(*ctx.Time, ctx.Time->Now(), expectedSeconds);
}

namespace {

// Minutes and seconds, "m:ss"; hours stay in the minutes ("75:00").
QString MinutesSeconds(double seconds)
{
    const long long whole = seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ElapsedText(double elapsedSeconds, double expectedSeconds)
{
    QString text = QStringLiteral("Elapsed ") + MinutesSeconds(elapsedSeconds);
    // Without a positive expectation the second half is dropped: 83.9 s gives "Elapsed 1:23".
    if (expectedSeconds > 0)
        text += QStringLiteral(" of about ") + MinutesSeconds(expectedSeconds);
    return text;
}
