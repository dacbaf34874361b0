#include "sim/scope/ScopeModelTable.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

struct BandwidthGroup {
    std::array<double, 4> MHz;
    QStringList Models;
};

// Specified bandwidth by vertical scale (1, 2, 5, >= 10 mV/div).
const std::vector<BandwidthGroup>& BandwidthGroups()
{
    static const std::vector<BandwidthGroup> groups = {
        { { 200, 300, 500, 500 }, { "620", "620A", "640", "640A", "644A" } },
        { { 250, 300, 450, 500 }, { "620B", "644B", "654C" } },
        { { 250, 350, 500, 500 }, { "510A", "520", "520A", "524A", "540", "540A", "544A" } },
        { { 450, 500, 500, 500 },
            { "520B", "520C", "520D", "540B", "540C", "540D", "714L", "724A", "724C", "724D", "744", "744A",
                "754A", "754C", "754D" } },
        { { 500, 600, 750, 1000 },
            { "580D", "680B", "680C", "684A", "684B", "684C", "782A", "784A", "784C", "784D" } },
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

const QStringList LateDelayModels
    = { "520D", "540D", "580D", "654C", "680C", "684C", "714L", "724D", "754D", "784D" };
const QStringList NarrowSignalOut = { "510A", "540", "540A", "544A", "620", "620A", "620B", "640", "640A",
    "644A", "644B", "654C", "680B", "680C", "684A", "684B", "684C" };

SimModelInfo Build(const QString& model, int classCode, bool supported)
{
    SimModelInfo info;
    info.Model = model;
    info.ClassCode = classCode;
    info.Supported = supported;
    info.ReducedAux = classCode == 522;
    for (const BandwidthGroup& group : BandwidthGroups())
        if (group.Models.contains(model))
            std::copy(group.MHz.begin(), group.MHz.end(), info.RequiredBandwidthMHz);
    info.DelayLatency = LateDelayModels.contains(model) ? 16e-9 : 0.0;
    info.SignalOutPerDivision = NarrowSignalOut.contains(model) ? 0.020 : 0.022;
    const QChar first = model.isEmpty() ? QChar('7') : model.front();
    info.Series = first == '5' ? 5 : first == '6' ? 6 : 7;
    return info;
}

const std::vector<SimModelInfo>& AllModels()
{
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
