/*
 * Points the context at its sibling members; a copy would still point at the originals.
 */
#include "support/TestContext.h"

TestContext::TestContext()
{
    Ctx.Op = &Op;
    Ctx.Time = &Time;
}
