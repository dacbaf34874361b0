// Trigger commands: the main and delayed edge trigger systems, the main
// trigger's mode, type and pulse settings, and the trigger state.

#include "sim/scope/ScopeCommandTable.h"

#include <algorithm>

namespace ScopeCommands {

namespace {

// The order is that of the TrigCoupling enum, because the index of the matched word is cast to
// that enum and the enum value indexes this list for the query. A new coupling has to go into both
// at the same place.
const QStringList TrigCouplings = { QStringLiteral("DC"), QStringLiteral("AC"), QStringLiteral("HFRej"),
    QStringLiteral("LFRej"), QStringLiteral("NOISErej") };

// Adds the commands that the two edge systems have in common. `system` is the second word of each
// header path, and `delayed` decides which EdgeSettings the handlers read and write.
void AddEdgeCommands(std::vector<Command>& t, const QString& system, bool delayed)
{
    // Returns a reference, so the setters below change the scope's settings themselves. It
    // captures `delayed` by value because the handlers stay in the table after this function has
    // returned.
    auto edge = [delayed](Impl& d) -> EdgeSettings& { return delayed ? d.Set.DelayedEdge : d.Set.MainEdge; };
    t.push_back({ { QStringLiteral("TRIGger"), system },
        [delayed](Call& c) {
            // With one word on the list, the index that Keyword returns says nothing, so it is
            // dropped.
            Keyword(c, { QStringLiteral("SETLevel") });
            (delayed ? c.D.Set.DelayedEdge : c.D.Set.MainEdge).Level = c.D.SetLevel(delayed);
        },
        nullptr, nullptr, true });
    t.push_back({ { QStringLiteral("TRIGger"), system, QStringLiteral("LEVel") },
        [edge](Call& c) { edge(c.D).Level = Number(c); }, [edge](Call& c) { return Nr3(edge(c.D).Level); },
        nullptr, true });
    t.push_back({ { QStringLiteral("TRIGger"), system, QStringLiteral("EDGE"), QStringLiteral("SOUrce") },
        [edge, delayed](Call& c) {
            const QString& arg = OneArgument(c);
            int n = 0;
            // The range check keeps channel numbers apart from the special sources that share this
            // field. CH3 stores 3, but CH5 would store 5, which is SourceAux. CH0 and CH5 match
            // the pattern and then fall through to error 104, as do AUXiliary and LINE on the
            // delayed system.
            if (Tek::MatchMnemonic(QStringLiteral("CH<x>"), arg, &n) && n >= 1 && n <= 4)
                edge(c.D).Source = n;
            else if (!delayed && Tek::MatchMnemonic(QStringLiteral("AUXiliary"), arg))
                edge(c.D).Source = SourceAux;
            else if (!delayed && Tek::MatchMnemonic(QStringLiteral("LINE"), arg))
                edge(c.D).Source = SourceLine;
            else
                throw CommandError { 104, QStringLiteral("Illegal parameter value; ") + c.U.Text };
        },
        [edge](Call& c) {
            const int s = edge(c.D).Source;
            // AUXiliary is the one source word with a short and a long form, so it goes through
            // Word, which is given the scope. The other sources need only their number.
            return s == SourceAux ? Word(c.D, QStringLiteral("AUXiliary")) : SourceName(s);
        },
        nullptr, true });
    t.push_back({ { QStringLiteral("TRIGger"), system, QStringLiteral("EDGE"), QStringLiteral("COUPling") },
        [edge](Call& c) { edge(c.D).Couple = static_cast<TrigCoupling>(Keyword(c, TrigCouplings)); },
        [edge](Call& c) { return Word(c.D, TrigCouplings[static_cast<int>(edge(c.D).Couple)]); }, nullptr,
        true });
    t.push_back({ { QStringLiteral("TRIGger"), system, QStringLiteral("EDGE"), QStringLiteral("SLOpe") },
        [edge](Call& c) {
            // Keyword gives the place of the word in the list: RISe is 0 and makes Rising true,
            // FALL is 1 and makes it false. The other two-word settings below work the same way,
            // so swapping the words would invert the setting.
            edge(c.D).Rising = Keyword(c, { QStringLiteral("RISe"), QStringLiteral("FALL") }) == 0;
        },
        [edge](Call& c) {
            return Word(c.D, edge(c.D).Rising ? QStringLiteral("RISe") : QStringLiteral("FALL"));
        },
        nullptr, true });
}

} // namespace

void AddTriggerCommands(std::vector<Command>& t)
{
    // SETLevel (index 1) changes the main level only. The delayed system has its own SETLevel
    // under its own header.
    t.push_back({ { QStringLiteral("TRIGger") },
        [](Call& c) {
            // FORCe makes one acquisition without a trigger; nothing of it stays.
            if (Keyword(c, { QStringLiteral("FORCe"), QStringLiteral("SETLevel") }) == 1)
                c.D.Set.MainEdge.Level = c.D.SetLevel(false);
        },
        nullptr, nullptr, true });
    // Both systems get the same edge commands. The mode, type and pulse commands further down
    // exist for the main system alone.
    AddEdgeCommands(t, QStringLiteral("MAIn"), false);
    AddEdgeCommands(t, QStringLiteral("DELay"), true);
    t.push_back({ { QStringLiteral("TRIGger"), QStringLiteral("MAIn"), QStringLiteral("MODe") },
        [](Call& c) {
            c.D.Set.MainNormal = Keyword(c, { QStringLiteral("AUTO"), QStringLiteral("NORMal") }) == 1;
        },
        [](Call& c) {
            return Word(c.D, c.D.Set.MainNormal ? QStringLiteral("NORMal") : QStringLiteral("AUTO"));
        },
        nullptr, true });
    t.push_back({ { QStringLiteral("TRIGger"), QStringLiteral("MAIn"), QStringLiteral("TYPe") },
        [](Call& c) {
            // The words stand in the order of the TrigType enum, so the index can be cast: PULse
            // is 2, which is TrigType::Pulse.
            c.D.Set.MainType = static_cast<TrigType>(
                Keyword(c, { QStringLiteral("EDGE"), QStringLiteral("LOGIc"), QStringLiteral("PULse") }));
        },
        [](Call& c) {
            // This list must keep the order of the setter's list above, or a query would name
            // another type than the one that was set.
            const QStringList names
                = { QStringLiteral("EDGE"), QStringLiteral("LOGIc"), QStringLiteral("PULse") };
            return Word(c.D, names[static_cast<int>(c.D.Set.MainType)]);
        },
        nullptr, true });
    t.push_back({ { QStringLiteral("TRIGger"), QStringLiteral("MAIn"), QStringLiteral("PULse"),
                      QStringLiteral("CLAss") },
        [](Call& c) {
            // Stored as the bare list index, which the query uses again on its own list: RUNT is
            // kept as 1 and read back as names[1].
            c.D.Set.PulseClass
                = Keyword(c, { QStringLiteral("GLItch"), QStringLiteral("RUNT"), QStringLiteral("WIDth") });
        },
        [](Call& c) {
            const QStringList names
                = { QStringLiteral("GLItch"), QStringLiteral("RUNT"), QStringLiteral("WIDth") };
            return Word(c.D, names[c.D.Set.PulseClass]);
        },
        nullptr, true });
    // A width outside 2 ns to 1 s is moved to the nearer end instead of being refused: 0 is stored
    // as 2e-9 and 5 as 1.0. A query then shows the stored value, not the one sent.
    t.push_back({ { QStringLiteral("TRIGger"), QStringLiteral("MAIn"), QStringLiteral("PULse"),
                      QStringLiteral("WIDth"), QStringLiteral("LOWLimit") },
        [](Call& c) { c.D.Set.PulseLow = std::clamp(Number(c), 2e-9, 1.0); },
        [](Call& c) { return Nr3(c.D.Set.PulseLow); }, nullptr, true });
    // Has the same range as the lower limit. Each limit is clamped by itself, without a look at
    // the other.
    t.push_back({ { QStringLiteral("TRIGger"), QStringLiteral("MAIn"), QStringLiteral("PULse"),
                      QStringLiteral("WIDth"), QStringLiteral("HIGHLimit") },
        [](Call& c) { c.D.Set.PulseHigh = std::clamp(Number(c), 2e-9, 1.0); },
        [](Call& c) { return Nr3(c.D.Set.PulseHigh); }, nullptr, true });
    t.push_back({ { QStringLiteral("TRIGger"), QStringLiteral("MAIn"), QStringLiteral("PULse"),
                      QStringLiteral("WIDth"), QStringLiteral("WHEn") },
        [](Call& c) {
            c.D.Set.PulseWithin = Keyword(c, { QStringLiteral("WIThin"), QStringLiteral("OUTside") }) == 0;
        },
        [](Call& c) {
            return Word(c.D, c.D.Set.PulseWithin ? QStringLiteral("WIThin") : QStringLiteral("OUTside"));
        },
        nullptr, true });
    t.push_back({ { QStringLiteral("TRIGger"), QStringLiteral("MAIn"), QStringLiteral("PULse"),
                      QStringLiteral("WIDth"), QStringLiteral("POLarity") },
        [](Call& c) {
            c.D.Set.PulsePositive
                = Keyword(c, { QStringLiteral("POSITIVe"), QStringLiteral("NEGAtive") }) == 0;
        },
        [](Call& c) {
            return Word(c.D, c.D.Set.PulsePositive ? QStringLiteral("POSITIVe") : QStringLiteral("NEGAtive"));
        },
        nullptr, true });
    // Has no setter, since the state is not a setting: TriggerState works it out at the time of
    // the query.
    t.push_back({ { QStringLiteral("TRIGger"), QStringLiteral("STATE") }, nullptr,
        [](Call& c) { return c.D.TriggerState(); } });
}

} // namespace ScopeCommands
