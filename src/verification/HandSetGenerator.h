#pragma once

#include <QString>
#include <cstdint>

struct ProgramState;

// The SG 504 an operator sets by hand where the station's generator cannot
// serve a test: the prompts name it and no bus command goes to a
// generator while it stands in. Made at the start of a test, it remembers
// the station's generator; GiveBack restores it before the test ends.
class HandSetGenerator {
public:
    explicit HandSetGenerator(ProgramState& state);

    // The SG 504 stands in, named `name` in the prompts.
    void Take(const QString& name = QStringLiteral("SG 504"));
    // It stands in where an SG 5030 would have to go above the 500 MHz it
    // reaches.
    void TakeAboveSg5030(float frequencyMHz, const QString& name = QStringLiteral("SG 504"));
    // The station's generator again, when one stood in for it.
    void GiveBack();

private:
    ProgramState& State;
    const int16_t SavedDevice;
    const QString SavedName;
};
