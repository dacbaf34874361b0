/*
 * Turns one query to the scope into a number with a state, keeping lost answers apart.
 */
#include "scope/ScopeReadings.h"

#include "core/Context.h"
#include "gpib/GpibDevice.h"

ScopeReading ReadScope(Context& ctx, const QString& query)
{
    bool lost = false;
    const QString answer = GpibQueryAnswer(ctx, ctx.State.ScopeDevice, query, &lost);
    if (lost)
        return { 0.0f, ScopeReading::State::Lost };
    return ReadingOfAnswer(answer);
}
