#include "fuzz/FuzzTarget.h"

#include "instruments/CompData.h"

#include <cmath>

// The generator's level table and the system skew table: the same reader
// with the counts the program asks for.
FUZZ_TARGET(compfile)
{
    const QString path = FuzzInputFile(input, QStringLiteral("table.dat"));
    for (const int count : { 16, 2 * 41, 2 * 200 }) {
        std::vector<float> numbers;
        const CompFileResult result = ReadCompNumbers(path, count, numbers);
        if (result == CompFileResult::Ok && numbers.size() < size_t(count))
            abort(); // "Ok" promises the numbers asked for
    }
}
