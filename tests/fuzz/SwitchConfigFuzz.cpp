#include "fuzz/FuzzTarget.h"

#include "core/ProgramEnd.h"
#include "instruments/InstrumentDiscovery.h"
#include "instruments/Switch.h"
#include "support/InstrumentFixture.h"

// SI5020.cfg as the station's wiring, then every path the verification
// tests route through two SI 5020 units.
FUZZ_TARGET(switchconfig)
{
    InstrumentFixture bench;
    ProgramState& state = bench.Ctx.State;
    if (!ReadSwitchConfig(FuzzInputFile(input, QStringLiteral("SI5020.cfg")), state.SwitchConfig))
        abort(); // the file was just written
    state.SwitchDevice = bench.Add(QStringLiteral("SI1"), 21);
    state.SwitchDevice2 = bench.Add(QStringLiteral("SI2"), 22);
    state.SwitchType = 5020;
    state.SwitchName = QStringLiteral("SI 5020");
    const char* const paths[] = { "CH1,CALIB", "CH2,SG", "CG,CH3,-SIGOUT,-CH1", "C50,CGTR", "CH4,AUXTR",
        "-MAINTR,CH1", "", "CH1,,CH2" };
    try {
        for (const char* path : paths)
            RouteSignal(bench.Ctx, QString::fromLatin1(path));
        ResetSwitch(bench.Ctx);
    } catch (const ProgramEnded&) {
        // A configuration the program refuses may end it; that is an answer.
    }
}
