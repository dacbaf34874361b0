#pragma once

#include "core/ScopeReading.h"

#include <QString>
#include <cstdint>

// Limits and the PASS/FAIL judgement of a measurement. A tolerance above 0 is
// a percentage of the nominal value; 0 or below is an absolute amount (its
// magnitude). Limits are single precision, and a value exactly on a limit
// passes.

// The nominal raised by the tolerance; for a negative nominal the percentage
// still widens the band (the upper limit is nearer zero).
float UpperLimit(float nominal, float tolerance);
// The nominal lowered by the tolerance.
float LowerLimit(float nominal, float tolerance);

// Judges a measured value and returns the mark of the result line:
// " PASS", ">PASS" (a marginal pass: inside the band, outside 70 % of it),
// " FAIL", or "Parameter Error" for mode 0 with tolerance 0.
// Mode 0 is two-sided. Mode below 0 fails under the lower limit, or above the
// nominal when the tolerance is 0 (the nominal is a maximum); mode above 0
// fails over the upper limit, or under the nominal when the tolerance is 0.
// `result` is -1 for a fail and 0 otherwise (a marginal pass counts as a
// pass). A measured value, nominal or tolerance that is not a number fails.
QString CheckLimits(float nominal, float tolerance, int mode, float measured, int16_t& result);

// The same judgement of a reading from the scope: one that is not valid or
// was lost fails whatever its number (9.9E37 would clear any minimum).
QString CheckLimits(float nominal, float tolerance, int mode, const ScopeReading& measured, int16_t& result);
