#include "app/BuiltIns.h"

#include "instruments/Calibrator.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"
#include "report/LogFiles.h"
#include "scope/ScopeControl.h"
#include "verification/AnalogBandwidth.h"
#include "verification/DcGain.h"
#include "verification/DelayChannels.h"
#include "verification/DeltaTime.h"
#include "verification/OffsetAtZero.h"
#include "verification/OutputSignals.h"
#include "verification/ProbeCompensator.h"
#include "verification/SampleRate.h"
#include "verification/SelfCal.h"
#include "verification/TriggerLevel.h"
#include "verification/TriggerSensitivity.h"
#include "verification/TriggerTime.h"

TestRegistry StandardTests()
{
    TestRegistry tests;
    tests.RegisterSelfCal(SelfCalMenu);
    tests.Register(1, OffsetAtZero);
    tests.Register(2, DcGain);
    tests.Register(3, AnalogBandwidth);
    tests.Register(4, DelayChannels);
    tests.Register(5, SampleRate);
    tests.Register(6, DeltaTime);
    tests.Register(7, TriggerTime);
    tests.Register(8, TriggerLevel);
    tests.Register(9, TriggerSensitivity);
    tests.Register(10, OutputSignals);
    tests.Register(11, ProbeCompensator);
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
