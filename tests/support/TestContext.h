#pragma once

#include "core/Clock.h"
#include "core/Context.h"
#include "core/ScriptedOperator.h"

// A fresh program context with a scripted operator and virtual time. Tests
// attach a driver (the simulated bus) and a host as they need them.
struct TestContext {
    TestContext();

    ScriptedOperator Op;
    VirtualClock Time;
    Context Ctx;
};
