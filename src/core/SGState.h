#pragma once

// What the signal generator code remembers between calls, so a caller can
// change only the frequency and keep the level, and the attenuator is not
// re-switched (with the output briefly off) when its factor stays the same.
struct SGState {
    // Attenuation factor last sent to the AT 5010; 0 = none yet.
    float LastAttenuation = 0.0f;
    // Amplitude last requested, V pp; 0 = none yet.
    float LastAmplitude = 0.0f;
};
