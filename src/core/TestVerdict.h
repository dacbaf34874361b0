#pragma once

#include <cstdint>

// What became of a verification test, one code wherever it is kept:
// TestResult (the status list, the .tst file), the status a finished test
// hands on, and the history's test rows. The values are the stored ones.
enum TestVerdict : int16_t {
    VerdictFailed = -1,
    // Not run, reset, stopped before its end, or an unknown stored value.
    VerdictNone = 0,
    VerdictPassed = 1,
};
