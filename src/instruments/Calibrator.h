#pragma once

#include <QString>

struct Context;

// The Fluke 5100A/B calibrator role, with the operator prompt that stands in
// for it when it is absent, and the reset of the CG 50xx calibration
// generator.

// Sets the calibrator to `value` (V, A or ohm; negative only for DC).
// `function`: optional leading "*" (clear first), "2V"/"2R"/"4V"/"4R" for
// the wiring, the last letter V, A or R for the quantity; a lower-case
// letter ("v", "a", "r") gives a prompt with OK only. `frequency` in Hz,
// 0 for DC. Waits 1 s for the setting to settle. An invalid request ends
// the program; Cancel in the prompt sets AbortTest.
void SetCalibrator(Context& ctx, float value, const QString& function, float frequency);

// Calibrator cleared and back in local control, or the operator asked to
// set 0 V DC (OK only).
void ResetCalibrator(Context& ctx);

// "INIT" to the calibration generator, then back to local control.
void ResetCalibrationGenerator(Context& ctx);
