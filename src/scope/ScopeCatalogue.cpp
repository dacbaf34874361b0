/*
 * Answers questions about a scope from its model text or its class code. Model lookups compare the
 * whole text with a fixed table, class tests look at the code's bits or digits, and ChannelName
 * turns the result into input labels.
 */
#include "scope/ScopeCatalogue.h"

#include "core/Context.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 10> OneGigahertzModels {
    "580D",
    "680B",
    "680C",
    "684A",
    "684B",
    "684C",
    "782A",
    "784A",
    "784C",
    "784D",
};

QString NumberText(int value)
{
    // The Str form of a whole number: a leading blank unless negative.
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

} // namespace

std::span<const ScopeModelInfo> ScopeCatalogue()
{
    return ScopeCatalogueTable;
}

const ScopeModelInfo* FindScopeModel(const QString& model)
{
    const auto it = std::find_if(ScopeCatalogueTable.begin(), ScopeCatalogueTable.end(),
        [&](const ScopeModelInfo& info) { return model == QLatin1String(info.Model); });
    // Points into the constant table, so it stays valid for the whole run and is not the caller's
    // to free.
    return it == ScopeCatalogueTable.end() ? nullptr : &*it;
}

bool HasEarlyOffsetRanges(const QString& model)
{
    const ScopeModelInfo* info = FindScopeModel(model);
    return info && info->EarlyOffsetRanges;
}

bool IsAuxChannel(const ProgramState& state, int channel)
{
    return state.ScopeClass22 && (channel == 3 || channel == 4);
}

bool HasAuxInputs(int16_t scopeClass)
{
    // In binary 742 ends in 110 and has the bit; 540 ends in 100 and does not.
    return (scopeClass & 2) != 0;
}

bool IsClass22(int16_t scopeClass)
{
    return NumberText(scopeClass).contains(QLatin1String("22"));
}

bool IsOneGigahertzModel(const QString& model)
{
    return std::any_of(OneGigahertzModels.begin(), OneGigahertzModels.end(),
        [&](const char* m) { return model == QLatin1String(m); });
}

QString ChannelName(int16_t scopeClass, int n)
{
    if (n < 1 || n > 4)
        return QStringLiteral(" ");
    // Input 3 is "AUX 1" for class 742 and "CH 3 " for 740; the trailing blank makes both five
    // characters long.
    if (n >= 3 && HasAuxInputs(scopeClass))
        return QStringLiteral("AUX") + NumberText(n - 2);
    return QStringLiteral("CH") + NumberText(n) + QLatin1Char(' ');
}

QString ChannelName(const Context& ctx, int n)
{
    return ChannelName(ctx.State.ScopeClass, n);
}
