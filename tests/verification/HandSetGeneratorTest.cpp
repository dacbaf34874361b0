/*
 * Checks how HandSetGenerator edits the generator fields of a caller's ProgramState when a
 * hand-set generator stands in for the one on the bus. While it stands in, SGDevice is 0 and
 * SGName holds the name of the hand-set one; GiveBack restores both fields. The tests read the
 * state after the swap and again after GiveBack.
 */
#include "verification/HandSetGenerator.h"

#include "core/ProgramState.h"

#include <gtest/gtest.h>

namespace {

struct SwapCase {
    int16_t Type;
    float FrequencyMHz;
    bool Replaced;
};

// The station's SG 5030 stands aside only above the 500 MHz it reaches;
// other generators always serve; either way the station's comes back.
TEST(HandSetGenerator, StandsInAboveWhatAnSg5030ReachesAndGivesTheStationsBack)
{
    const SwapCase cases[] = {
        { 5030, 1000.0f, true },
        { 5030, 500.5f, true },
        { 5030, 500.0f, false },
        { 5030, 50.0f, false },
        { 3000, 1000.0f, false },
        { 6061, 1000.0f, false },
    };
    const QString handName = QStringLiteral("SG 504 through a x10 attenuator");
    // GiveBack also runs in the rows where nothing was replaced, and must leave device 7 and its
    // name alone. The 500.5 and 500.0 rows fix the limit as exclusive.
    for (const SwapCase& c : cases) {
        ProgramState state;
        state.SGType = c.Type;
        state.SGDevice = 7;
        state.SGName = QStringLiteral("station generator");
        HandSetGenerator generator(state);
        generator.TakeAboveSg5030(c.FrequencyMHz, handName);
        EXPECT_EQ(state.SGDevice, c.Replaced ? 0 : 7) << c.Type << " at " << c.FrequencyMHz;
        EXPECT_EQ(state.SGName, c.Replaced ? handName : QStringLiteral("station generator"))
            << c.Type << " at " << c.FrequencyMHz;
        generator.GiveBack();
        EXPECT_EQ(state.SGDevice, 7) << c.Type << " at " << c.FrequencyMHz;
        EXPECT_EQ(state.SGName, QStringLiteral("station generator")) << c.Type << " at " << c.FrequencyMHz;
    }
}

// Take looks at neither type nor frequency: a type 3000, which TakeAboveSg5030 leaves in place, is
// replaced here too.
TEST(HandSetGenerator, TakenByNameSilencesTheBusGeneratorUntilGivenBack)
{
    ProgramState state;
    state.SGType = 3000;
    state.SGDevice = 12;
    state.SGName = QStringLiteral("R&S SME03");
    HandSetGenerator generator(state);
    generator.Take();
    EXPECT_EQ(state.SGDevice, 0);
    EXPECT_EQ(state.SGName, QStringLiteral("SG 504"));
    generator.GiveBack();
    EXPECT_EQ(state.SGDevice, 12);
    EXPECT_EQ(state.SGName, QStringLiteral("R&S SME03"));
}

} // namespace
