#include "verification/StepDurations.h"

#include "verification/ModelList.h"

namespace {

// The model families whose procedures wait differently.
const ModelList Aux = { "520", "520A", "524A" };
const ModelList EarlyOffset = { "510A", "540", "540A", "544A", "620", "620A", "640", "640A", "644A" };
const ModelList EarlyGain
    = { "520", "520A", "524A", "540", "540A", "544A", "620", "620A", "640", "640A", "644A" };
const ModelList OneGigahertz
    = { "580D", "680B", "680C", "684A", "684B", "684C", "782A", "784A", "784C", "784D" };
const ModelList SixHundreds = { "620", "620A", "620B", "640", "640A", "644A", "644B", "654C", "680B", "680C",
    "684A", "684B", "684C" };
const ModelList AllOthers = {};

// One row per step and model list; the first row of a step whose list holds
// the model applies, an empty list is every other model.
struct StepRow {
    int Step;
    const ModelList* Models;
    double Automatic;
    double Manual;
};

const StepRow Rows[] = {
    { 0, &AllOthers, 240, 240 }, // the self calibration's own timer
    { 1, &Aux, 136, 133 },
    { 1, &EarlyOffset, 218, 215 },
    { 1, &AllOthers, 251, 248 },
    { 2, &EarlyGain, 244, 230 },
    { 2, &AllOthers, 183, 172 },
    { 3, &Aux, 694, 679 },
    { 3, &OneGigahertz, 1122, 1122 },
    { 3, &AllOthers, 1149, 1127 },
    { 4, &Aux, 113, 55 },
    { 4, &OneGigahertz, 317, 113 },
    { 4, &AllOthers, 317, 122 },
    { 5, &SixHundreds, 24, 20 },
    { 5, &AllOthers, 28, 25 },
    { 6, &AllOthers, 20, 16 },
    { 7, &OneGigahertz, 106, 96 },
    { 7, &AllOthers, 97, 96 },
    { 8, &AllOthers, 10, 7 },
    { 9, &Aux, 257, 253 },
    { 9, &OneGigahertz, 430, 421 },
    { 9, &EarlyOffset, 316, 316 },
    { 9, &AllOthers, 343, 334 },
    { 10, &AllOthers, 31, 24 },
    { 11, &AllOthers, 45, 38 },
};

} // namespace

double ExpectedStepSeconds(const QString& model, int step, bool automatic)
{
    for (const StepRow& row : Rows) {
        if (row.Step != step)
            continue;
        if (row.Models->size() == 0 || IsOneOf(model, *row.Models))
            return automatic ? row.Automatic : row.Manual;
    }
    return 0.0;
}
