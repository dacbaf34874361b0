/*
 * Checks that virtual time moves by exactly what is asked and that steady time really passes. A
 * VirtualClock made with a speed and a real clock waits on that clock for the scaled time;
 * SteppedRealTime plays the real clock and calls a probe during the wait to see how far virtual
 * time has come.
 */
#include "core/Clock.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

TEST(VirtualClock, SleepAdvancesTimeAtOnce)
{
    VirtualClock clock;
    const double start = clock.Now();
    clock.Sleep(1000.0);
    clock.Advance(0.5);
    // A negative wait must not turn time back: 1000 + 0.5 + 0 gives 1000.5.
    clock.Sleep(-3.0);
    EXPECT_DOUBLE_EQ(clock.Now() - start, 1000.5);
}

TEST(SteadyClock, SleepWaitsAtLeastTheRequestedTime)
{
    SteadyClock clock;
    const double start = clock.Now();
    clock.Sleep(0.02);
    // Only the lower bound is checked, since a busy machine may wake the sleeper late.
    EXPECT_GE(clock.Now() - start, 0.02);
}

namespace {

// Real time that passes only when slept, and lets a probe look at the virtual
// clock after each given fraction of every wait.
class SteppedRealTime : public Clock {
public:
    double Now() const override { return Time; }
    // Fractions are parts of the whole wait, so each step adds the difference to the last one. A
    // wait of 20 with 0.25 and 0.5 moves by 5, 5 and the remaining 10. After a fraction above 1
    // the last step is negative and brings Time back to the true end.
    void Sleep(double seconds) override
    {
        double done = 0.0;
        for (double fraction : Fractions) {
            Time += seconds * fraction - done;
            done = seconds * fraction;
            if (Probe)
                Probe();
        }
        Time += seconds - done;
    }

    double Time = 100.0;
    std::vector<double> Fractions;
    std::function<void()> Probe;
};

} // namespace

TEST(VirtualClock, AScaledWaitMovesOnWithTheRealTimePassedAndEndsExactly)
{
    struct Case {
        const char* Name;
        double Speed;
        double Seconds;
        std::vector<double> Fractions;
    };
    const Case cases[] = {
        { "SelfCalAtDemoSpeed", 12.0, 240.0, { 0.0, 0.25, 0.5, 1.0 } },
        // A probe past the end of the real wait must not run ahead of it.
        { "NeverPastTheEnd", 4.0, 10.0, { 0.5, 1.5 } },
        { "ShortWaitFast", 1000.0, 0.003, { 0.1, 0.9 } },
    };
    for (const Case& c : cases) {
        SteppedRealTime real;
        real.Fractions = c.Fractions;
        VirtualClock clock(c.Speed, &real);
        clock.Advance(7.0);
        std::vector<double> seen;
        real.Probe = [&] { seen.push_back(clock.Now()); };
        clock.Sleep(c.Seconds);

        ASSERT_EQ(seen.size(), c.Fractions.size()) << c.Name;
        // At speed 12, 240 seconds take 20 real ones; a quarter in, virtual time reads 7 + 60 =
        // 67. The fraction 1.5 of 10 seconds must read 17, not 22.
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_NEAR(seen[i], 7.0 + c.Seconds * std::min(c.Fractions[i], 1.0), 1e-9)
                << c.Name << " probe " << i;
        // Compared exactly: rounding in the scaled steps must not show at the end.
        EXPECT_EQ(clock.Now(), 7.0 + c.Seconds) << c.Name;
        EXPECT_DOUBLE_EQ(real.Time, 100.0 + c.Seconds / c.Speed) << c.Name;
    }
}
