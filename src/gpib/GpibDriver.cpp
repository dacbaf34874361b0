/*
 * Converts a driver timeout code to seconds by table lookup, with 0.0 for codes outside the table.
 */
#include "gpib/GpibDriver.h"

namespace Gpib {

double TimeoutSeconds(int code)
{
    // The NI-488.2 ladder: 10 us, 30 us, 100 us ... 1000 s.
    static constexpr double seconds[18] = {
        0.0,
        10e-6,
        30e-6,
        100e-6,
        300e-6,
        1e-3,
        3e-3,
        10e-3,
        30e-3,
        100e-3,
        300e-3,
        1.0,
        3.0,
        10.0,
        30.0,
        100.0,
        300.0,
        1000.0,
    };
    // Guards the index: code 11 gives 1 s, and 17 is the last entry.
    if (code < 0 || code > 17)
        return 0.0;
    return seconds[code];
}

} // namespace Gpib
