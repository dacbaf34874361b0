/*
 * Assembles the standard set of tests and device routines that the program runs with. Each
 * function fills a new object and returns it by value, so a caller can change its copy without
 * affecting later calls.
 */
#include "app/BuiltIns.h"

#include "instruments/Calibrator.h"
#include "instruments/SignalGenerator.h"
#include "instruments/Switch.h"
#include "report/LogFiles.h"
#include "scope/ScopeControl.h"
#include "verification/SelfCal.h"

TestRegistry StandardTests()
{
    TestRegistry tests;
    tests.RegisterSelfCal(SelfCalMenu);
    // TestTable supplies the numbered tests; the self-calibration is registered separately above.
    for (const TestEntry& entry : TestTable())
        tests.Register(entry.Number, entry.Procedure);
    return tests;
}

ProtocolRoutines StandardRoutines()
{
    // These assignments store the functions without calling them.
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
