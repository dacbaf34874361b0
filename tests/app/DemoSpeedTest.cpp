#include "app/Station.h"
#include "core/Clock.h"
#include "support/ModelStation.h"

#include <gtest/gtest.h>

namespace {

// The window runs the simulated station at the "SimSpeed" setting, default
// when unset. At that default a full sequence on the default station must
// take a few minutes of real time: long enough to follow, short enough to
// sit through. Measured in virtual time, so no real waiting here.
TEST(DemoSpeed, DefaultMakesAFullSequenceOnTheDefaultStationAFewMinutes)
{
    ModelStation station;
    ASSERT_TRUE(station.StartUp()) << station.Error.toStdString();
    const double speed = ConfiguredSimSpeed();
    ASSERT_GT(speed, 0.0);

    const double start = station.Ctx.Time->Now();
    EXPECT_EQ(station.Protocol->FullSequence(), TestProtocol::SequenceOutcome::Passed);
    const double realMinutes = (station.Ctx.Time->Now() - start) / speed / 60.0;
    EXPECT_GE(realMinutes, 3.0);
    EXPECT_LE(realMinutes, 5.0);
}

} // namespace
