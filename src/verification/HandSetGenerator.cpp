/*
 * Lets a hand-set generator stand in by zeroing the station's device number and changing its name,
 * then restores both from copies taken at construction.
 */
#include "verification/HandSetGenerator.h"

#include "core/ProgramState.h"

HandSetGenerator::HandSetGenerator(ProgramState& state)
    : State(state)
    , SavedDevice(state.SGDevice)
    , SavedName(state.SGName)
{
}

void HandSetGenerator::Take(const QString& name)
{
    State.SGDevice = 0;
    State.SGName = name;
}

void HandSetGenerator::TakeAboveSg5030(float frequencyMHz, const QString& name)
{
    // Exactly 500 MHz still stays with the station's generator.
    if (frequencyMHz > 500.0f && State.SgIs5030())
        Take(name);
}

void HandSetGenerator::GiveBack()
{
    if (State.SGDevice != SavedDevice) {
        State.SGDevice = SavedDevice;
        State.SGName = SavedName;
    }
}
