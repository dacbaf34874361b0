#include "fuzz/FuzzTarget.h"

#include "core/ProgramState.h"
#include "report/LogFiles.h"

// A .tst read back with its log. Any value a line holds is kept (the status
// list shows an unknown one as N/A); what was read is written back the same.
FUZZ_TARGET(resultfile)
{
    const auto results = ParseResultFile(input);
    if (!results)
        return;
    ProgramState state;
    for (int i = 1; i <= RunState::TestCount; ++i)
        state.TestResult[size_t(i)] = (*results)[size_t(i - 1)];
    if (ParseResultFile(ResultFileText(state)) != results)
        abort(); // the writer and the reader disagree
}
