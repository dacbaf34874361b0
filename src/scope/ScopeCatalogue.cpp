#include "scope/ScopeCatalogue.h"

#include "core/Context.h"

#include <algorithm>
#include <array>

namespace {

constexpr bool On = true;
constexpr bool Off = false;
// Whether the offset ranges switch just below 100 mV/div and 1 V/div.
constexpr bool Early = true;
constexpr bool Late = false;

// Model, class, Delta Time, Trigger Level, Output Signals, offset ranges.
constexpr std::array<ScopeModelInfo, 40> Catalogue { {
    { "510A", 540, Off, On, On, Early },
    { "520", 522, On, On, Off, Early },
    { "520A", 522, On, On, Off, Early },
    { "520B", 542, Off, On, On, Late },
    { "520C", 542, Off, On, On, Late },
    { "520D", 542, Off, Off, On, Late },
    { "524A", 522, On, On, Off, Early },
    { "540", 540, On, On, On, Early },
    { "540A", 540, On, On, On, Early },
    { "540B", 540, Off, On, On, Late },
    { "540C", 540, Off, On, On, Late },
    { "540D", 540, Off, Off, On, Late },
    { "544A", 540, On, On, On, Early },
    { "580D", 540, Off, Off, On, Late },
    { "620", 642, On, On, On, Early },
    { "620A", 642, On, On, On, Early },
    { "620B", 642, Off, On, On, Late },
    { "640", 640, On, On, On, Early },
    { "640A", 640, On, On, On, Early },
    { "644A", 640, On, On, On, Early },
    { "644B", 640, Off, On, On, Late },
    { "654C", 650, Off, Off, On, Late },
    { "680B", 642, Off, On, On, Late },
    { "680C", 642, Off, Off, On, Late },
    { "684A", 640, Off, On, On, Late },
    { "684B", 640, Off, On, On, Late },
    { "684C", 640, Off, Off, On, Late },
    { "714L", 740, Off, Off, On, Late },
    { "724A", 742, Off, On, On, Late },
    { "724C", 742, Off, On, On, Late },
    { "724D", 742, Off, Off, On, Late },
    { "744", 740, Off, On, On, Late },
    { "744A", 740, Off, On, On, Late },
    { "754A", 740, Off, On, On, Late },
    { "754C", 740, Off, On, On, Late },
    { "754D", 740, Off, Off, On, Late },
    { "782A", 742, Off, On, On, Late },
    { "784A", 740, Off, On, On, Late },
    { "784C", 740, Off, On, On, Late },
    { "784D", 740, Off, Off, On, Late },
} };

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
    return Catalogue;
}

const ScopeModelInfo* FindScopeModel(const QString& model)
{
    const auto it = std::find_if(Catalogue.begin(), Catalogue.end(),
        [&](const ScopeModelInfo& info) { return model == QLatin1String(info.Model); });
    return it == Catalogue.end() ? nullptr : &*it;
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
    if (n >= 3 && HasAuxInputs(scopeClass))
        return QStringLiteral("AUX") + NumberText(n - 2);
    return QStringLiteral("CH") + NumberText(n) + QLatin1Char(' ');
}

QString ChannelName(const Context& ctx, int n)
{
    return ChannelName(ctx.State.ScopeClass, n);
}
