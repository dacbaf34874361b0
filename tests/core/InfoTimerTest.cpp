#include "core/Clock.h"
#include "core/ScriptedOperator.h"
#include "core/ShowMessage.h"
#include "support/TestContext.h"

#include <gtest/gtest.h>

namespace {

TEST(ElapsedText, MinutesAndWholeSeconds)
{
    struct Case {
        double Elapsed;
        double Expected;
        const char* Text;
    };
    const Case cases[] = {
        { 0.0, 300.0, "Elapsed 0:00 of about 5:00" },
        { 83.0, 300.0, "Elapsed 1:23 of about 5:00" },
        // Rounded down: the minute is not complete before it is.
        { 59.999, 300.0, "Elapsed 0:59 of about 5:00" },
        { 1000.0, 300.0, "Elapsed 16:40 of about 5:00" },
        // An hour stays in the minutes.
        { 3725.0, 90.0, "Elapsed 62:05 of about 1:30" },
        // No expectation, no comparison.
        { 7.5, 0.0, "Elapsed 0:07" },
        // A clock read a little early never shows a negative time.
        { -0.25, 60.0, "Elapsed 0:00 of about 1:00" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedText(c.Elapsed, c.Expected), QString::fromLatin1(c.Text)) << c.Elapsed;
}

TEST(ScriptedOperator, TimerLineFollowsTheClockUnderTheNoteAndGoesWithIt)
{
    TestContext t;
    t.Time.Advance(500.0);
    ShowInfo(t.Ctx, QStringLiteral("Please Wait ..."));
    ShowInfoTimer(t.Ctx, 300.0);
    EXPECT_EQ(t.Op.InfoText(), QStringLiteral("Please Wait ...\nElapsed 0:00 of about 5:00"));

    t.Time.Sleep(83.0);
    ShowInfo(t.Ctx, QStringLiteral("+Self Cal in progress."));
    EXPECT_EQ(t.Op.InfoText(),
        QStringLiteral("Please Wait ...\nSelf Cal in progress.\nElapsed 1:23 of about 5:00"));

    ShowInfo(t.Ctx, QString());
    EXPECT_EQ(t.Op.InfoText(), QString());
    // A new note starts without the old timer.
    ShowInfo(t.Ctx, QStringLiteral("Initializing TDS 754D"));
    EXPECT_EQ(t.Op.InfoText(), QStringLiteral("Initializing TDS 754D"));

    const auto calls = t.Op.Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[1].CallKind, ScriptedOperator::Call::Kind::InfoTimer);
    EXPECT_EQ(calls[1].Seconds, 300.0);
}

} // namespace
