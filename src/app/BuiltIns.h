#pragma once

#include "app/TestProtocol.h"
#include "app/TestRegistry.h"

// The verification tests of this build and the station and log routines the
// protocol calls. A new verification test adds its line to StandardTests().
TestRegistry StandardTests();
ProtocolRoutines StandardRoutines();
