#pragma once

#include <QString>
#include <vector>

struct Context;

// The station's compensation files: the signal generator's level table
// (<SGName>.dat) and the system skew table (SkewFileName), both in the
// station folder. Loaded once, when auto mode is accepted.

// Fills CompTable and SkewTable. A file that cannot be read is reported and,
// after OK, lowers the auto mode for the tests that need it: the bandwidth
// by hand without the generator table, the delay by hand without the skew
// table, both without both. Cancel ends the program.
void LoadCompData(Context& ctx);

// How reading a file of numbers went.
enum class CompFileResult { Ok, NotFound, Corrupt, TooLarge, OtherError };

// Reads the first `count` numbers of a file whose fields are separated by
// commas or line ends. Fewer numbers, or a field that is not a finite
// number (also "nan", "inf" or a value beyond single precision), make
// the file corrupt.
CompFileResult ReadCompNumbers(const QString& path, int count, std::vector<float>& numbers);
