#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <span>

struct Context;
struct ProgramState;

// One supported scope model: its class code and the test menu items the
// model has. The catalogue keeps the models in the order the identification
// answer is matched against them.
struct ScopeModelInfo {
    const char* Model; // e.g. "754D", the text after "TDS "
    int16_t Class; // e.g. 740
    bool DeltaTime; // "DeltaTime" menu item stays enabled
    bool TriggerLevel; // "TriggerLevel" menu item stays enabled
    bool OutputSignals; // "OutputSignals" menu item stays enabled
    // The offset ranges switch just below 100 mV/div and 1 V/div (the early
    // models) rather than just above.
    bool EarlyOffsetRanges;
};

// All supported models, in the order the identification answer is matched.
// In the header so that lists of models elsewhere are checked against it
// when they compile.
namespace scope_catalogue {

// The table's flag columns by name.
inline constexpr bool On = true;
inline constexpr bool Off = false;
// Whether the offset ranges switch just below 100 mV/div and 1 V/div.
inline constexpr bool Early = true;
inline constexpr bool Late = false;

// Model, class, Delta Time, Trigger Level, Output Signals, offset ranges.
inline constexpr std::array<ScopeModelInfo, 40> Models { {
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

} // namespace scope_catalogue

inline constexpr const std::array<ScopeModelInfo, 40>& ScopeCatalogueTable = scope_catalogue::Models;

// All supported models, in catalogue order.
std::span<const ScopeModelInfo> ScopeCatalogue();

// The entry whose model text equals `model` exactly (letter case included),
// or nullptr for a model the program has no specifications for.
const ScopeModelInfo* FindScopeModel(const QString& model);

// Whether `model` is an early model in its offset ranges; false for a
// model outside the catalogue.
bool HasEarlyOffsetRanges(const QString& model);

// Inputs 3 and 4 of a class 522 scope are auxiliary inputs, measured with
// their own scales and limits.
bool IsAuxChannel(const ProgramState& state, int channel);

// Inputs 3 and 4 are AUX 1 and AUX 2 when the class code has the bit of
// value 2 set; the connection instructions follow the same test.
bool HasAuxInputs(int16_t scopeClass);

// The class code written in the Str form contains "22" (only 522 does).
bool IsClass22(int16_t scopeClass);

// Models whose bandwidth the SG 5030 cannot cover.
bool IsOneGigahertzModel(const QString& model);

// Label of input n for the scope under test: "CH 1 " ... or "AUX 1"/"AUX 2";
// a single space for a number outside 1 to 4.
QString ChannelName(const Context& ctx, int n);
QString ChannelName(int16_t scopeClass, int n);
