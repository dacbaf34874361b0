#include "app/BuiltIns.h"

#include "instruments/Calibrator.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"
#include "report/LogFiles.h"
#include "scope/ScopeControl.h"
#include "verification/AnalogBandwidth.h"
#include "verification/DcGain.h"
#include "verification/OffsetAtZero.h"
#include "verification/SelfCal.h"
#include "verification/TriggerSensitivity.h"

TestRegistry StandardTests()
{
    TestRegistry tests;
    tests.RegisterSelfCal(SelfCalMenu);
    tests.Register(1, OffsetAtZero);
    tests.Register(2, DcGain);
    tests.Register(3, AnalogBandwidth);
    tests.Register(9, TriggerSensitivity);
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
    routines.CreateLogFile = CreateLogFile;
    routines.WriteLogLine = WriteLogLine;
    routines.WriteResultFile = WriteResultFile;
    return routines;
}
