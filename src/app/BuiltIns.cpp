#include "app/BuiltIns.h"

#include "instruments/Calibrator.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"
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
    routines.ResetSwitch = ResetSwitch;
    routines.ResetCalibrator = ResetCalibrator;
    routines.ResetCalibrationGenerator = ResetCalibrationGenerator;
    routines.ResetSG = ResetSG;
    return routines;
}
