#include "scope/ScopeCatalogue.h"

#include "core/Context.h"

#include <algorithm>
#include <array>

namespace {

constexpr bool On = true;
constexpr bool Off = false;

// Model, class, Delta Time, Trigger Level, Output Signals.
constexpr std::array<ScopeModelInfo, 40> Catalogue { {
    { "510A", 540, Off, On, On },
    { "520", 522, On, On, Off },
    { "520A", 522, On, On, Off },
    { "520B", 542, Off, On, On },
    { "520C", 542, Off, On, On },
    { "520D", 542, Off, Off, On },
    { "524A", 522, On, On, Off },
    { "540", 540, On, On, On },
    { "540A", 540, On, On, On },
    { "540B", 540, Off, On, On },
    { "540C", 540, Off, On, On },
    { "540D", 540, Off, Off, On },
    { "544A", 540, On, On, On },
    { "580D", 540, Off, Off, On },
    { "620", 642, On, On, On },
    { "620A", 642, On, On, On },
    { "620B", 642, Off, On, On },
    { "640", 640, On, On, On },
    { "640A", 640, On, On, On },
    { "644A", 640, On, On, On },
    { "644B", 640, Off, On, On },
    { "654C", 650, Off, Off, On },
    { "680B", 642, Off, On, On },
    { "680C", 642, Off, Off, On },
    { "684A", 640, Off, On, On },
    { "684B", 640, Off, On, On },
    { "684C", 640, Off, Off, On },
    { "714L", 740, Off, Off, On },
    { "724A", 742, Off, On, On },
    { "724C", 742, Off, On, On },
    { "724D", 742, Off, Off, On },
    { "744", 740, Off, On, On },
    { "744A", 740, Off, On, On },
    { "754A", 740, Off, On, On },
    { "754C", 740, Off, On, On },
    { "754D", 740, Off, Off, On },
    { "782A", 742, Off, On, On },
    { "784A", 740, Off, On, On },
    { "784C", 740, Off, On, On },
    { "784D", 740, Off, Off, On },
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
