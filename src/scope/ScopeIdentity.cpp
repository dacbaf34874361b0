#include "scope/ScopeIdentity.h"

#include "core/ControlNames.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "core/ShowMessage.h"
#include "core/TestHost.h"
#include "gpib/GpibDevice.h"
#include "scope/ScopeCatalogue.h"

namespace {

} // namespace

void FindScope(Context& ctx)
{
    const QString query = QStringLiteral("ID?");
    auto& state = ctx.State;
    state.ScopeDevice = FindDevice(ctx, query, QStringLiteral("!TDS 5"));
    if (state.ScopeDevice == 0)
        state.ScopeDevice = FindDevice(ctx, query, QStringLiteral("!TDS 6"));
    if (state.ScopeDevice == 0)
        state.ScopeDevice = FindDevice(ctx, query, QStringLiteral("!TDS 7"));
    if (state.ScopeDevice == 0) {
        // Nothing answers this text: the search probes the remaining
        // listeners once more and its message lists what they said.
        state.ScopeDevice = FindDevice(ctx, query, QStringLiteral("TDS 5, TDS 6 or TDS 7"));
    }
    // The search above ends the program itself; never go on without a scope.
    if (state.ScopeDevice == 0)
        EndProgram(ctx);
}

QString ScopeNameFromAnswer(const QString& answer)
{
    const qsizetype p = answer.indexOf(QLatin1String("TDS"));
    if (p < 0)
        return answer;
    const qsizetype q = answer.indexOf(QLatin1Char(','), p);
    // Without a comma the rest of the answer is the name, so an odd answer
    // fails the catalogue lookup instead of giving an empty name.
    return q < 0 ? answer.mid(p) : answer.mid(p, q - p);
}

QString FirmwareFromAnswer(const QString& answer)
{
    const qsizetype f = answer.indexOf(QLatin1String("FV"));
    // Skip "FV:v"; without "FV" the text from the fourth character is taken.
    return f < 0 ? answer.mid(3, 5) : answer.mid(f + 4, 5);
}

void IdentifyScope(Context& ctx)
{
    auto& state = ctx.State;
    const QString answer = GpibQuery(ctx, state.ScopeDevice, QStringLiteral("ID?"));
    state.ScopeName = ScopeNameFromAnswer(answer);
    state.ScopeModel = state.ScopeName.mid(4);

    const ScopeModelInfo* info = FindScopeModel(state.ScopeModel);
    if (!info) {
        ShowMessage(ctx, state.ScopeName + QStringLiteral(" is currently NOT supported."), StyleCritical,
            QStringLiteral("TDS"));
        EndProgram(ctx);
    }
    state.ScopeClass = info->Class;
    state.LogFolderName = QStringLiteral("LOG") + state.ScopeModel;
    state.ScopeClass22 = IsClass22(state.ScopeClass);
}

void ReadScopeFirmware(Context& ctx)
{
    const QString answer = GpibQuery(ctx, ctx.State.ScopeDevice, QStringLiteral("ID?"));
    ctx.State.ScopeFirmware = FirmwareFromAnswer(answer);
}

QString ScopeLabelText(const Context& ctx)
{
    return ctx.State.ScopeName + QStringLiteral(", F/W: v") + ctx.State.ScopeFirmware;
}

void DisableModelMenus(Context& ctx)
{
    const ScopeModelInfo* info = FindScopeModel(ctx.State.ScopeModel);
    if (!info || !ctx.Host)
        return;
    // Only ever disables: the items start enabled and stay as set here.
    if (!info->DeltaTime)
        ctx.Host->SetMenuEnabled(Control::DeltaTime, false);
    if (!info->TriggerLevel)
        ctx.Host->SetMenuEnabled(Control::TriggerLevel, false);
    if (!info->OutputSignals)
        ctx.Host->SetMenuEnabled(Control::OutputSignals, false);
}

QString CompleteScopeIdentity(Context& ctx)
{
    IdentifyScope(ctx);
    ReadScopeFirmware(ctx);
    ctx.State.Label1Caption = ScopeLabelText(ctx);
    DisableModelMenus(ctx);
    return ctx.State.Label1Caption;
}
