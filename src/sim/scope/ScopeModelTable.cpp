/*
 * Builds one list of model records on first use and answers every lookup from it. The catalogue
 * gives each supported model its class code, and a shorter list adds models that are recognised
 * but marked unsupported. The remaining figures are derived from the model text by checking it
 * against separate name lists. A new model therefore needs a catalogue entry and a place in each
 * name list whose trait it shares, since a name found in none of them quietly gets the fallback
 * values.
 */
#include "sim/scope/ScopeModelTable.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The four figures are matched by position to RequiredBandwidthMHz, so their order must stay that
// of the vertical scales.
struct BandwidthGroup {
    std::array<double, 4> MHz;
    QStringList Models;
};

// Specified bandwidth by vertical scale (1, 2, 5, >= 10 mV/div).
const std::vector<BandwidthGroup>& BandwidthGroups()
{
    // Each model belongs in one group only: Build does not stop at the first match, so with a
    // duplicate the later group would win.
    static const std::vector<BandwidthGroup> groups = {
        { { 200, 300, 500, 500 },
            { QStringLiteral("620"), QStringLiteral("620A"), QStringLiteral("640"), QStringLiteral("640A"),
                QStringLiteral("644A") } },
        { { 250, 300, 450, 500 },
            { QStringLiteral("620B"), QStringLiteral("644B"), QStringLiteral("654C") } },
        { { 250, 350, 500, 500 },
            { QStringLiteral("510A"), QStringLiteral("520"), QStringLiteral("520A"), QStringLiteral("524A"),
                QStringLiteral("540"), QStringLiteral("540A"), QStringLiteral("544A") } },
        { { 450, 500, 500, 500 },
            { QStringLiteral("520B"), QStringLiteral("520C"), QStringLiteral("520D"), QStringLiteral("540B"),
                QStringLiteral("540C"), QStringLiteral("540D"), QStringLiteral("714L"),
                QStringLiteral("724A"), QStringLiteral("724C"), QStringLiteral("724D"), QStringLiteral("744"),
                QStringLiteral("744A"), QStringLiteral("754A"), QStringLiteral("754C"),
                QStringLiteral("754D") } },
        { { 500, 600, 750, 1000 },
            { QStringLiteral("580D"), QStringLiteral("680B"), QStringLiteral("680C"), QStringLiteral("684A"),
                QStringLiteral("684B"), QStringLiteral("684C"), QStringLiteral("782A"),
                QStringLiteral("784A"), QStringLiteral("784C"), QStringLiteral("784D") } },
    };
    return groups;
}

struct ClassEntry {
    const char* Model;
    int ClassCode;
};

// The catalogue in its own order.
constexpr ClassEntry Catalogue[] = {
    { "510A", 540 },
    { "520", 522 },
    { "520A", 522 },
    { "520B", 542 },
    { "520C", 542 },
    { "520D", 542 },
    { "524A", 522 },
    { "540", 540 },
    { "540A", 540 },
    { "540B", 540 },
    { "540C", 540 },
    { "540D", 540 },
    { "544A", 540 },
    { "580D", 540 },
    { "620", 642 },
    { "620A", 642 },
    { "620B", 642 },
    { "640", 640 },
    { "640A", 640 },
    { "644A", 640 },
    { "644B", 640 },
    { "654C", 650 },
    { "680B", 642 },
    { "680C", 642 },
    { "684A", 640 },
    { "684B", 640 },
    { "684C", 640 },
    { "714L", 740 },
    { "724A", 742 },
    { "724C", 742 },
    { "724D", 742 },
    { "744", 740 },
    { "744A", 740 },
    { "754A", 740 },
    { "754C", 740 },
    { "754D", 740 },
    { "782A", 742 },
    { "784A", 740 },
    { "784C", 740 },
    { "784D", 740 },
};

// TDS models that answer on the bus but that the program does not support.
constexpr const char* Unsupported[] = { "420A", "3054", "5104", "694C", "794D" };

// Filled at program start, while the model records are cached at the first lookup. That lookup
// must come later, or the records would keep the figures of an empty list.
const QStringList LateDelayModels = { QStringLiteral("520D"), QStringLiteral("540D"), QStringLiteral("580D"),
    QStringLiteral("654C"), QStringLiteral("680C"), QStringLiteral("684C"), QStringLiteral("714L"),
    QStringLiteral("724D"), QStringLiteral("754D"), QStringLiteral("784D") };
const QStringList NarrowSignalOut = { QStringLiteral("510A"), QStringLiteral("540"), QStringLiteral("540A"),
    QStringLiteral("544A"), QStringLiteral("620"), QStringLiteral("620A"), QStringLiteral("620B"),
    QStringLiteral("640"), QStringLiteral("640A"), QStringLiteral("644A"), QStringLiteral("644B"),
    QStringLiteral("654C"), QStringLiteral("680B"), QStringLiteral("680C"), QStringLiteral("684A"),
    QStringLiteral("684B"), QStringLiteral("684C") };

// For example, "520" with class 522 gets reduced auxiliary inputs, 250/350/500/500 MHz, no extra
// delay, 0.022 V per division and series 5.
SimModelInfo Build(const QString& model, int classCode, bool supported)
{
    SimModelInfo info;
    info.Model = model;
    info.ClassCode = classCode;
    info.Supported = supported;
    info.ReducedAux = classCode == 522;
    // A model in no group, such as the unsupported ones, keeps the 500 MHz defaults of the struct.
    for (const BandwidthGroup& group : BandwidthGroups())
        if (group.Models.contains(model))
            std::copy(group.MHz.begin(), group.MHz.end(), info.RequiredBandwidthMHz);
    info.DelayLatency = LateDelayModels.contains(model) ? 16e-9 : 0.0;
    info.SignalOutPerDivision = NarrowSignalOut.contains(model) ? 0.020 : 0.022;
    // front() must not be called on an empty string, hence the substitute digit. Any first
    // character other than 5 or 6 ends up as series 7, so "3054" does too.
    const QChar first = model.isEmpty() ? QLatin1Char('7') : model.front();
    info.Series = first == QLatin1Char('5') ? 5 : first == QLatin1Char('6') ? 6 : 7;
    return info;
}

const std::vector<SimModelInfo>& AllModels()
{
    // The list is filled once and never changed afterwards, which keeps the pointers given out by
    // FindSimModel valid.
    static const std::vector<SimModelInfo> all = [] {
        std::vector<SimModelInfo> list;
        for (const ClassEntry& entry : Catalogue)
            list.push_back(Build(QString::fromLatin1(entry.Model), entry.ClassCode, true));
        for (const char* model : Unsupported)
            list.push_back(Build(QString::fromLatin1(model), 0, false));
        return list;
    }();
    return all;
}

} // namespace

// The result points into the shared list and is not the caller's to delete. Unsupported models are
// found as well, so a non-null result does not mean Supported is true.
const SimModelInfo* FindSimModel(const QString& model)
{
    for (const SimModelInfo& info : AllModels())
        if (info.Model == model)
            return &info;
    return nullptr;
}

QStringList SimSupportedModels()
{
    QStringList list;
    for (const SimModelInfo& info : AllModels())
        if (info.Supported)
            list << info.Model;
    return list;
}

QStringList SimUnsupportedModels()
{
    QStringList list;
    for (const SimModelInfo& info : AllModels())
        if (!info.Supported)
            list << info.Model;
    return list;
}
