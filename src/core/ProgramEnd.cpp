#include "core/ProgramEnd.h"

#include "core/Context.h"

void EndProgram(Context& ctx)
{
    // Hooks close files without writing anything more to them.
    auto hooks = std::move(ctx.OnProgramEnd);
    ctx.OnProgramEnd.clear();
    for (auto& hook : hooks) {
        if (hook)
            hook();
    }
    throw ProgramEnded();
}
