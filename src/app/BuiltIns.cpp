#include "app/BuiltIns.h"

#include "instruments/Calibrator.h"
#include "instruments/SignalGenerator.h"
#include "scope/ScopeControl.h"

TestRegistry StandardTests()
{
    TestRegistry tests;
    tests.RegisterSelfCal(SelfCalMenu);
    return tests;
}

ProtocolRoutines StandardRoutines()
{
    ProtocolRoutines routines;
    routines.ResetScope = ResetScope;
    routines.ResetCalibrator = ResetCalibrator;
    routines.ResetCalibrationGenerator = ResetCalibrationGenerator;
    routines.ResetSG = ResetSG;
    return routines;
}
