/*
 * Checks the time estimates shown while a sequence of tests runs. SequenceProgress holds clock
 * readings and expected durations in seconds; SecondsLeft and Elapsed derive times from them for a
 * given moment, and ProgressLine and ProgressText put those into words. The current time is always
 * passed in, so the cases need no real clock.
 */
#include "core/SequenceProgress.h"

#include <gtest/gtest.h>

namespace {

TEST(SequenceProgress, TimeLeftInWholeMinutes)
{
    struct Case {
        double Seconds;
        const char* Expected;
    };
    // Seconds go to the nearest minute, with a floor of one. The rounding comes before the split
    // into hours: 3571 s is 59.5 min, becomes 60 and reads "1 h 0 min", not "60 min".
    const Case cases[] = {
        { 0.0, "about 1 min left" }, // something is still running
        { -5.0, "about 1 min left" },
        { 29.0, "about 1 min left" },
        { 89.0, "about 1 min left" },
        { 91.0, "about 2 min left" },
        { 1860.0, "about 31 min left" },
        { 3569.0, "about 59 min left" },
        { 3571.0, "about 1 h 0 min left" },
        { 3900.0, "about 1 h 5 min left" },
        { 9000.0, "about 2 h 30 min left" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeLeftText(c.Seconds), QString::fromLatin1(c.Expected)) << c.Seconds;
}

// Time left is AfterStep plus what remains of the running step, held between 0 and StepExpected.
// At 1300 the step has used 100 of its 300 s, so 200 + 900 = 1100 are left; at 2000 only the 900
// remain. Elapsed counts from Started, not StepStarted, and does not go below 0.
TEST(SequenceProgress, WhatIsLeftCountsTheRunningStepDownAndNeverBelowTheOthers)
{
    SequenceProgress progress;
    progress.Active = true;
    progress.Started = 1000.0;
    progress.StepStarted = 1200.0;
    progress.StepExpected = 300.0;
    progress.AfterStep = 900.0;
    struct Case {
        double Now;
        double Left;
        double Elapsed;
    };
    const Case cases[] = {
        { 1200.0, 1200.0, 200.0 }, { 1300.0, 1100.0, 300.0 },
        { 1500.0, 900.0, 500.0 }, // the step's time is up
        { 2000.0, 900.0, 1000.0 }, // an overrun takes nothing from the steps after it
        { 900.0, 1200.0, 0.0 }, // a clock read before the step began
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(progress.SecondsLeft(c.Now), c.Left) << c.Now;
        EXPECT_DOUBLE_EQ(progress.Elapsed(c.Now), c.Elapsed) << c.Now;
    }
}

TEST(SequenceProgress, RunnerLineAndWindowText)
{
    SequenceProgress test;
    test.Active = true;
    test.InSequence = true;
    test.Name = QStringLiteral("Analog Bandwidth");
    test.Number = 3;
    test.Count = 9;
    test.Started = 0.0;
    test.StepStarted = 725.0;
    test.StepExpected = 1149.0;
    test.AfterStep = 711.0;
    // Number 0 marks a step before the numbered tests: the line drops its "[n/m]" prefix and the
    // text announces the tests still to come.
    SequenceProgress selfCal = test;
    selfCal.Name = QStringLiteral("Self Cal (SPC)");
    selfCal.Number = 0;
    selfCal.StepStarted = 0.0;
    SequenceProgress single = test;
    single.InSequence = false;
    single.Number = 1;
    single.Count = 1;
    single.AfterStep = 0.0;
    single.Started = 725.0;
    struct Case {
        const SequenceProgress* Progress;
        double Now;
        const char* Line;
        const char* Text;
    };
    // At 725 the first case has 1149 + 711 = 1860 s left, or 31 min; 600 s later it has 1260 s, or
    // 21 min. The single test has used 60 of 1149 s, and the remaining 1089 s round to 18 min.
    const Case cases[] = {
        { &test, 725.0, "[3/9] Analog Bandwidth, about 31 min left",
            "Test 3 of 9: Analog Bandwidth, elapsed 12:05, about 31 min left" },
        { &test, 1325.0, "[3/9] Analog Bandwidth, about 21 min left",
            "Test 3 of 9: Analog Bandwidth, elapsed 22:05, about 21 min left" },
        { &selfCal, 0.0, "Self Cal (SPC), about 31 min left",
            "Self Cal (SPC), then 9 tests, elapsed 0:00, about 31 min left" },
        { &single, 785.0, "[1/1] Analog Bandwidth, about 18 min left",
            "Analog Bandwidth, elapsed 1:00, about 18 min left" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressLine(*c.Progress, c.Now), QString::fromLatin1(c.Line)) << c.Line;
        EXPECT_EQ(ProgressText(*c.Progress, c.Now), QString::fromLatin1(c.Text)) << c.Text;
    }
    // A default-constructed progress has nothing to report, so its text must be empty rather than
    // a line of zeros.
    EXPECT_TRUE(ProgressText(SequenceProgress {}, 0.0).isEmpty());
}

} // namespace
