#pragma once

#include <QString>
#include <QStringList>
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
