#pragma once

#include "app/TestProtocol.h"
#include "app/TestRegistry.h"

// The verification tests of this build (every row of TestTable) and the
// station and log routines the protocol calls.
TestRegistry StandardTests();
ProtocolRoutines StandardRoutines();
