#pragma once

#include <cstdint>

struct Context;

// Brings the signal on the scope's selected channel to a frequency (MHz)
// and a peak-to-peak amplitude (V) within tolerances (percent), correcting
// the generator by itself or telling the operator which way to turn.
//  device: the scope handle; negative suppresses the 50 % amplitude warning.
//  A frequency or tolerance of 0 skips that check (likewise the amplitude).
//  A negative frequency or amplitude is used as its magnitude, and with a
//  generator present that check is skipped.
//  A negative tolerance is used as its magnitude and means the operator
//  adjusts that quantity of the signal himself.
// The scope's measurement, method and acquisition settings are restored.
// No or Cancel in a dialog sets AbortTest.
void AdjustSignal(Context& ctx, int16_t device, float frequency, float frequencyTolerance, float amplitude,
    float amplitudeTolerance);

// Asks the operator to set the generator by hand to a frequency (MHz, 0 =
// keep) and an amplitude judged on the scope (V pp); with a generator
// present, or no amplitude, it is set through SetSG instead.
void PromptSGSetting(Context& ctx, float frequency, float amplitude);
