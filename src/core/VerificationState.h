#pragma once

// What the verification tests leave for the rest of the program.
struct VerificationState {
    // The terms of the last offset-accuracy figure (DC Gain); the parameter
    // viewer shows them next to the limits.
    float OffsetDivisions = 0.0f;
    float OffsetVolts = 0.0f;
    float OffsetFraction = 0.0f;

    // The last self calibration since start-up succeeded: its own prompt had
    // the inputs disconnected, so Offset at Zero need not ask again inside a
    // full sequence.
    bool SelfCalPassed = false;
    // How the last self calibration ended: -2 none since start-up, -1 not
    // performed (declined), 0 succeeded, 1 failed. The calibration report
    // prints it.
    int SelfCalResult = -2;
};
