#include "core/Clock.h"

#include <gtest/gtest.h>

TEST(VirtualClock, SleepAdvancesTimeAtOnce)
{
    VirtualClock clock;
    const double start = clock.Now();
    clock.Sleep(1000.0);
    clock.Advance(0.5);
    clock.Sleep(-3.0);
    EXPECT_DOUBLE_EQ(clock.Now() - start, 1000.5);
}

TEST(SteadyClock, SleepWaitsAtLeastTheRequestedTime)
{
    SteadyClock clock;
    const double start = clock.Now();
    clock.Sleep(0.02);
    EXPECT_GE(clock.Now() - start, 0.02);
}
