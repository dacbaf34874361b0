/*
 * Either turns the scope's cursors off or selects horizontal bars and then places them at plus and
 * minus half the amplitude, so 3 V gives 1.5 and -1.5; a nonzero SGDevice ends the call first.
 */
#include "verification/AmplitudeCursors.h"

#include "core/Context.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"

void SetAmplitudeCursors(Context& ctx, float amplitude)
{
    const ProgramState& state = ctx.State;
    if (state.SGDevice != 0)
        return;
    if (amplitude == 0.0f) {
        GpibSend(ctx, state.ScopeDevice, QStringLiteral("CURS:FUNC OFF"));
        return;
    }
    const float half = static_cast<float>(static_cast<double>(amplitude) / 2.0);
    GpibSend(ctx, state.ScopeDevice, QStringLiteral("CURS:FUNC HBA"));
    GpibSend(ctx, state.ScopeDevice,
        QStringLiteral("CURS:HBA:POSITION1 ") + StrForm(half).trimmed() + QStringLiteral(";POSITION2 ")
            + StrForm(-half));
}
