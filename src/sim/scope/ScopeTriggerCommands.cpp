// Trigger commands: the main and delayed edge trigger systems, the main
// trigger's mode, type and pulse settings, and the trigger state.

#include "sim/scope/ScopeCommandTable.h"

#include <algorithm>

namespace ScopeCommands {

namespace {

const QStringList TrigCouplings = { "DC", "AC", "HFRej", "LFRej", "NOISErej" };

void AddEdgeCommands(std::vector<Command>& t, const QString& system, bool delayed)
{
    auto edge = [delayed](Impl& d) -> EdgeSettings& { return delayed ? d.Set.DelayedEdge : d.Set.MainEdge; };
    t.push_back({ { "TRIGger", system },
        [delayed](Call& c) {
            Keyword(c, { "SETLevel" });
            (delayed ? c.D.Set.DelayedEdge : c.D.Set.MainEdge).Level = c.D.SetLevel(delayed);
        },
        nullptr, nullptr, true });
    t.push_back({ { "TRIGger", system, "LEVel" }, [edge](Call& c) { edge(c.D).Level = Number(c); },
        [edge](Call& c) { return Nr3(edge(c.D).Level); }, nullptr, true });
    t.push_back({ { "TRIGger", system, "EDGE", "SOUrce" },
        [edge, delayed](Call& c) {
            const QString& arg = OneArgument(c);
            int n = 0;
            if (Tek::MatchMnemonic("CH<x>", arg, &n) && n >= 1 && n <= 4)
                edge(c.D).Source = n;
            else if (!delayed && Tek::MatchMnemonic("AUXiliary", arg))
                edge(c.D).Source = SourceAux;
            else if (!delayed && Tek::MatchMnemonic("LINE", arg))
                edge(c.D).Source = SourceLine;
            else
                throw CommandError { 104, "Illegal parameter value; " + c.U.Text };
        },
        [edge](Call& c) {
            const int s = edge(c.D).Source;
            return s == SourceAux ? Word(c.D, "AUXiliary") : SourceName(s);
        },
        nullptr, true });
    t.push_back({ { "TRIGger", system, "EDGE", "COUPling" },
        [edge](Call& c) { edge(c.D).Couple = static_cast<TrigCoupling>(Keyword(c, TrigCouplings)); },
        [edge](Call& c) { return Word(c.D, TrigCouplings[static_cast<int>(edge(c.D).Couple)]); }, nullptr,
        true });
    t.push_back({ { "TRIGger", system, "EDGE", "SLOpe" },
        [edge](Call& c) {
            edge(c.D).Rising = Keyword(c, { "RISe", "FALL" }) == 0;
        },
        [edge](Call& c) { return Word(c.D, edge(c.D).Rising ? "RISe" : "FALL"); }, nullptr, true });
}

} // namespace

void AddTriggerCommands(std::vector<Command>& t)
{
    t.push_back({ { "TRIGger" },
        [](Call& c) {
            // FORCe makes one acquisition without a trigger; nothing of it stays.
            if (Keyword(c, { "FORCe", "SETLevel" }) == 1)
                c.D.Set.MainEdge.Level = c.D.SetLevel(false);
        },
        nullptr, nullptr, true });
    AddEdgeCommands(t, "MAIn", false);
    AddEdgeCommands(t, "DELay", true);
    t.push_back({ { "TRIGger", "MAIn", "MODe" },
        [](Call& c) {
            c.D.Set.MainNormal = Keyword(c, { "AUTO", "NORMal" }) == 1;
        },
        [](Call& c) { return Word(c.D, c.D.Set.MainNormal ? "NORMal" : "AUTO"); }, nullptr, true });
    t.push_back({ { "TRIGger", "MAIn", "TYPe" },
        [](Call& c) {
            c.D.Set.MainType = static_cast<TrigType>(Keyword(c, { "EDGE", "LOGIc", "PULse" }));
        },
        [](Call& c) {
            const QStringList names = { "EDGE", "LOGIc", "PULse" };
            return Word(c.D, names[static_cast<int>(c.D.Set.MainType)]);
        },
        nullptr, true });
    t.push_back({ { "TRIGger", "MAIn", "PULse", "CLAss" },
        [](Call& c) {
            c.D.Set.PulseClass = Keyword(c, { "GLItch", "RUNT", "WIDth" });
        },
        [](Call& c) {
            const QStringList names = { "GLItch", "RUNT", "WIDth" };
            return Word(c.D, names[c.D.Set.PulseClass]);
        },
        nullptr, true });
    t.push_back({ { "TRIGger", "MAIn", "PULse", "WIDth", "LOWLimit" },
        [](Call& c) { c.D.Set.PulseLow = std::clamp(Number(c), 2e-9, 1.0); },
        [](Call& c) { return Nr3(c.D.Set.PulseLow); }, nullptr, true });
    t.push_back({ { "TRIGger", "MAIn", "PULse", "WIDth", "HIGHLimit" },
        [](Call& c) { c.D.Set.PulseHigh = std::clamp(Number(c), 2e-9, 1.0); },
        [](Call& c) { return Nr3(c.D.Set.PulseHigh); }, nullptr, true });
    t.push_back({ { "TRIGger", "MAIn", "PULse", "WIDth", "WHEn" },
        [](Call& c) {
            c.D.Set.PulseWithin = Keyword(c, { "WIThin", "OUTside" }) == 0;
        },
        [](Call& c) { return Word(c.D, c.D.Set.PulseWithin ? "WIThin" : "OUTside"); }, nullptr, true });
    t.push_back({ { "TRIGger", "MAIn", "PULse", "WIDth", "POLarity" },
        [](Call& c) {
            c.D.Set.PulsePositive = Keyword(c, { "POSITIVe", "NEGAtive" }) == 0;
        },
        [](Call& c) { return Word(c.D, c.D.Set.PulsePositive ? "POSITIVe" : "NEGAtive"); }, nullptr, true });
    t.push_back({ { "TRIGger", "STATE" }, nullptr, [](Call& c) { return c.D.TriggerState(); } });
}

} // namespace ScopeCommands
