#pragma once

#include <cstdint>

struct Context;

// The signal generator role (SG 5030, R&S SME02/03/06, Fluke 6060 series)
// and the AT 5010 attenuator behind it. Without a generator the operator is
// asked to make the setting by hand.

// Sets frequency (MHz) and amplitude (V pp) of the generator.
//  frequency: 0 keeps the frequency; negative sets its magnitude without
//             the station's compensation.
//  amplitude: 0 keeps the last one; negative uses its magnitude and offers
//             the operator OK only; 10 or more, outside compensation, means
//             10 + the wanted V rms.
// SetSG(0, 0) forgets the remembered amplitude and attenuation. An
// impossible request ends the program; Cancel in the prompt sets AbortTest.
void SetSG(Context& ctx, float frequency, float amplitude);

// Switches the generator output on or off, then waits 0.5 s.
void SGOutput(Context& ctx, bool on);

// Generator, remembered state and attenuator back to their initial state, or
// the operator asked to set 50 kHz, 10 mV pp.
void ResetSG(Context& ctx);

// "ATT <factor>" to an AT 5010; nothing for handle 0 or factor 0.
void SetAttenuator(Context& ctx, int16_t device, float factor);

// "INIT" to a TM5000 instrument, then back to local control; nothing for
// handle 0.
void ResetInstrument(Context& ctx, int16_t device);
