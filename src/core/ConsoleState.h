#pragma once

#include <array>
#include <cstdint>

// The Bustalk console's state that outlives its window: the handle it got
// from the bus and the device selection, kept for the whole program run.
struct ConsoleState {
    struct Statics {
        // 0 until the console first opens; then its own handle.
        int16_t ConsoleDevice = 0;
        bool IncomingWarningAccepted = false;
        bool OutgoingWarningAccepted = false;
        int16_t BlinkCount = 0;
    } ConsoleStatics;
    // Index into ListenerList of the selected device; 0 = none selected yet.
    int16_t SelectedListener = 0;
    // Primary address of the selected device; every incoming line shows it.
    int16_t SelectedAddress = 0;
    // Syntax-check method per listener index; 0 = none.
    std::array<int16_t, 15> SyntaxCheckTable {};
};
