#pragma once

#include <QString>

// How long a step of the verification takes, in seconds, for one scope
// model: the procedures' own waits (settling, averaging, the self
// calibration's five minutes), as the simulated station's virtual clock
// measures them. Bus traffic, and in manual operation the technician's
// hands, add to it on a real bench. Step 0 is the self calibration, 1 to 11
// the tests by number; `automatic` is AutoMode other than 0. An unknown
// step takes 0.
double ExpectedStepSeconds(const QString& model, int step, bool automatic);
