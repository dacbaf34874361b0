// Vertical, waveform selection, horizontal and acquisition commands: the
// settings of what the scope acquires, with the scope's limits.

#include "sim/scope/ScopeCommandTable.h"

#include <algorithm>
#include <cmath>

namespace ScopeCommands {

namespace {

double OffsetRange(double scale)
{
    return scale < 0.0995 ? 1.0 : scale < 0.995 ? 10.0 : 100.0;
}

void ClampChannel(Impl& d, int n)
{
    ChannelSettings& ch = d.Set.Channel[n - 1];
    const double low = d.Info->ReducedAux && n >= 3 ? 0.1 : 1e-3;
    const double high = ch.FiftyOhm ? 1.0 : 10.0;
    ch.Scale = std::clamp(ch.Scale, low, high);
    const double range = OffsetRange(ch.Scale);
    ch.Offset = std::clamp(ch.Offset, -range, range);
    ch.Position = std::clamp(ch.Position, -5.0, 5.0);
}

void Select(Impl& d, int n, bool on)
{
    d.Set.Channel[n - 1].Displayed = on;
    if (on) {
        d.Set.Selected = n;
        // The immediate measurement follows the selected waveform.
        d.Set.Immediate.Source1 = n;
    } else if (d.Set.Selected == n) {
        for (int k = 1; k <= 4; ++k)
            if (d.Set.Channel[k - 1].Displayed) {
                d.Set.Selected = k;
                d.Set.Immediate.Source1 = k;
                break;
            }
    }
}

const QStringList AcqModes = { "SAMple", "PEAKdetect", "HIRes", "AVErage", "ENVelope" };

} // namespace

std::vector<Item> AcquireItems(Impl& d)
{
    const QStringList base = { "ACQuire" };
    return {
        MakeItem(base + QStringList { "STOPAfter" }, {},
            Word(d, d.Set.StopAfterSequence ? "SEQuence" : "RUNSTop")),
        MakeItem(base + QStringList { "STATE" }, {}, Flag(d.Set.Running)),
        MakeItem(base + QStringList { "MODe" }, {}, Word(d, AcqModes[static_cast<int>(d.Set.Acquire)])),
        MakeItem(base + QStringList { "NUMEnv" }, {}, Nr1(d.Set.NumEnvelopes)),
        MakeItem(base + QStringList { "NUMAVg" }, {}, Nr1(d.Set.NumAverages)),
    };
}

std::vector<Item> ChannelItems(Impl& d, int n)
{
    const ChannelSettings& ch = d.Set.Channel[n - 1];
    const QStringList bandwidth = { "FULl", "TWEnty", "HUNdred", "TWOfifty" };
    const QStringList coupling = { "DC", "AC", "GND" };
    auto item = [&](const QString& leaf, const QString& value) {
        return MakeItem({ "CH<x>", leaf }, { n, 1 }, value);
    };
    return {
        item("SCAle", Nr3(ch.Scale)),
        item("POSition", Nr3(ch.Position)),
        item("OFFSet", Nr3(ch.Offset)),
        item("COUPling", Word(d, coupling[static_cast<int>(ch.Couple)])),
        item("BANdwidth", Word(d, bandwidth[static_cast<int>(ch.Limit)])),
        item("IMPedance", Word(d, ch.FiftyOhm ? "FIFty" : "MEG")),
    };
}

std::vector<Item> SelectItems(Impl& d)
{
    std::vector<Item> items;
    for (int n = 1; n <= 4; ++n)
        items.push_back(MakeItem({ "SELect", "CH<x>" }, { 1, n }, Flag(d.Set.Channel[n - 1].Displayed)));
    items.push_back(MakeItem({ "SELect", "CONTROl" }, {}, SourceName(d.Set.Selected)));
    return items;
}

std::vector<Item> HorizontalItems(Impl& d)
{
    const QStringList modes = { "MAIn", "INTENSIFied", "DELAYEd" };
    return {
        MakeItem({ "HORizontal", "MODe" }, {}, Word(d, modes[static_cast<int>(d.Set.Mode)])),
        MakeItem({ "HORizontal", "RECOrdlength" }, {}, Nr1(d.Set.RecordLength)),
        MakeItem({ "HORizontal", "MAIn", "SCAle" }, {}, Nr3(d.Set.MainScale)),
        MakeItem({ "HORizontal", "DELay", "MODe" }, {},
            Word(d, d.Set.DelayTriggerAfter ? "TRIGAfter" : "RUNSAfter")),
        MakeItem({ "HORizontal", "DELay", "SCAle" }, {}, Nr3(d.Set.DelayedScale)),
        MakeItem({ "HORizontal", "DELay", "TIMe" }, {}, Nr3(d.Set.DelayTime)),
        MakeItem({ "HORizontal", "TRIGger", "POSition" }, {}, Nr3(d.Set.TriggerPosition)),
    };
}

void AddVerticalCommands(std::vector<Command>& t)
{
    t.push_back({ { "CH<x>", "SCAle|VOLts" },
        [](Call& c) {
            const int n = Suffix(c, 0, 1, 4);
            c.D.Set.Channel[n - 1].Scale = Number(c);
            ClampChannel(c.D, n);
        },
        [](Call& c) { return Nr3(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Scale); }, nullptr, true });
    t.push_back({ { "CH<x>", "POSition" },
        [](Call& c) {
            const int n = Suffix(c, 0, 1, 4);
            c.D.Set.Channel[n - 1].Position = Number(c);
            ClampChannel(c.D, n);
        },
        [](Call& c) { return Nr3(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Position); }, nullptr, true });
    t.push_back({ { "CH<x>", "OFFSet" },
        [](Call& c) {
            const int n = Suffix(c, 0, 1, 4);
            c.D.Set.Channel[n - 1].Offset = Number(c);
            ClampChannel(c.D, n);
        },
        [](Call& c) { return Nr3(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Offset); }, nullptr, true });
    t.push_back({ { "CH<x>", "BANdwidth" },
        [](Call& c) {
            c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Limit
                = static_cast<BandLimit>(Keyword(c, { "FULl", "TWEnty", "HUNdred", "TWOfifty" }));
        },
        [](Call& c) {
            const QStringList names = { "FULl", "TWEnty", "HUNdred", "TWOfifty" };
            return Word(c.D, names[static_cast<int>(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Limit)]);
        },
        nullptr, true });
    t.push_back({ { "CH<x>", "IMPedance" },
        [](Call& c) {
            const int n = Suffix(c, 0, 1, 4);
            c.D.Set.Channel[n - 1].FiftyOhm = Keyword(c, { "FIFty", "MEG" }) == 0;
            ClampChannel(c.D, n);
        },
        [](Call& c) { return Word(c.D, c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].FiftyOhm ? "FIFty" : "MEG"); },
        nullptr, true });
    t.push_back({ { "CH<x>", "COUPling" },
        [](Call& c) {
            c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Couple
                = static_cast<Coupling>(Keyword(c, { "DC", "AC", "GND" }));
        },
        [](Call& c) {
            const QStringList names = { "DC", "AC", "GND" };
            return Word(c.D, names[static_cast<int>(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Couple)]);
        },
        nullptr, true });
    t.push_back(
        { { "CH<x>" }, nullptr, nullptr, [](Call& c) { return ChannelItems(c.D, Suffix(c, 0, 1, 4)); } });

    // Waveform selection.
    t.push_back({ { "SELect", "CH<x>" }, [](Call& c) { Select(c.D, Suffix(c, 1, 1, 4), OnOff(c)); },
        [](Call& c) { return Flag(c.D.Set.Channel[Suffix(c, 1, 1, 4) - 1].Displayed); }, nullptr, true });
    t.push_back({ { "SELect", "CONTROl" }, [](Call& c) { Select(c.D, Channel(c), true); },
        [](Call& c) { return SourceName(c.D.Set.Selected); } });
    t.push_back({ { "SELect" }, nullptr, nullptr, [](Call& c) { return SelectItems(c.D); } });
}

void AddHorizontalCommands(std::vector<Command>& t)
{
    auto mainScale = [](Call& c) {
        c.D.Set.MainScale = std::clamp(Number(c), 200e-12, 10.0);
        c.D.Set.DelayedScale = std::min(c.D.Set.DelayedScale, c.D.Set.MainScale);
    };
    auto mainScaleQuery = [](Call& c) { return Nr3(c.D.Set.MainScale); };
    t.push_back({ { "HORizontal", "MAIn", "SCAle|SECdiv" }, mainScale, mainScaleQuery, nullptr, true });
    t.push_back({ { "HORizontal", "SCAle|SECdiv" }, mainScale, mainScaleQuery, nullptr, true });
    t.push_back({ { "HORizontal", "DELay", "SCAle|SECdiv" },
        [](Call& c) { c.D.Set.DelayedScale = std::clamp(Number(c), 200e-12, c.D.Set.MainScale); },
        [](Call& c) { return Nr3(c.D.Set.DelayedScale); }, nullptr, true });
    t.push_back({ { "HORizontal", "DELay", "TIMe" },
        [](Call& c) { c.D.Set.DelayTime = std::clamp(Number(c), 0.0, 20.0); },
        [](Call& c) { return Nr3(c.D.Set.DelayTime); }, nullptr, true });
    t.push_back({ { "HORizontal", "DELay", "MODe" },
        [](Call& c) {
            c.D.Set.DelayTriggerAfter = Keyword(c, { "RUNSAfter", "TRIGAfter" }) == 1;
        },
        [](Call& c) { return Word(c.D, c.D.Set.DelayTriggerAfter ? "TRIGAfter" : "RUNSAfter"); }, nullptr,
        true });
    t.push_back({ { "HORizontal", "MODe" },
        [](Call& c) {
            c.D.Set.Mode = static_cast<HorMode>(Keyword(c, { "MAIn", "INTENSIFied", "DELAYEd" }));
        },
        [](Call& c) {
            const QStringList names = { "MAIn", "INTENSIFied", "DELAYEd" };
            return Word(c.D, names[static_cast<int>(c.D.Set.Mode)]);
        },
        nullptr, true });
    t.push_back({ { "HORizontal", "RECOrdlength" },
        [](Call& c) {
            static const int lengths[] = { 500, 1000, 2500, 5000, 15000, 30000, 50000 };
            const double want = Number(c);
            int best = lengths[0];
            for (int n : lengths)
                if (std::abs(n - want) < std::abs(best - want))
                    best = n;
            c.D.Set.RecordLength = best;
        },
        [](Call& c) { return Nr1(c.D.Set.RecordLength); }, nullptr, true });
    t.push_back({ { "HORizontal", "TRIGger", "POSition" },
        [](Call& c) { c.D.Set.TriggerPosition = std::clamp(Number(c), 0.0, 100.0); },
        [](Call& c) { return Nr3(c.D.Set.TriggerPosition); }, nullptr, true });
    t.push_back({ { "HORizontal" }, nullptr, nullptr, [](Call& c) { return HorizontalItems(c.D); } });
}

void AddAcquisitionCommands(std::vector<Command>& t)
{
    t.push_back({ { "ACQuire", "MODe" },
        [](Call& c) { c.D.Set.Acquire = static_cast<AcqMode>(Keyword(c, AcqModes)); },
        [](Call& c) { return Word(c.D, AcqModes[static_cast<int>(c.D.Set.Acquire)]); }, nullptr, true });
    t.push_back({ { "ACQuire", "NUMAVg" },
        [](Call& c) {
            c.D.Set.NumAverages = static_cast<int>(std::lround(std::clamp(Number(c), 2.0, 10000.0)));
        },
        [](Call& c) { return Nr1(c.D.Set.NumAverages); }, nullptr, true });
    t.push_back({ { "ACQuire", "NUMEnv" },
        [](Call& c) {
            c.D.Set.NumEnvelopes = static_cast<int>(std::lround(std::clamp(Number(c), 1.0, 2000.0)));
        },
        [](Call& c) { return Nr1(c.D.Set.NumEnvelopes); }, nullptr, true });
    t.push_back({ { "ACQuire", "STATE" },
        [](Call& c) {
            const QString& arg = OneArgument(c);
            bool run = false;
            double v = 0;
            if (Tek::MatchMnemonic("ON", arg) || Tek::MatchMnemonic("RUN", arg))
                run = true;
            else if (Tek::MatchMnemonic("OFF", arg) || Tek::MatchMnemonic("STOP", arg))
                run = false;
            else if (Tek::ParseNumber(arg, &v))
                run = std::lround(v) != 0;
            else
                throw CommandError { 104, "Illegal parameter value; " + c.U.Text };
            if (c.D.Set.Running && !run)
                c.D.Freeze();
            if (!c.D.Set.Running && run)
                c.D.RestartAcquisition();
            c.D.Set.Running = run;
        },
        [](Call& c) { return Flag(c.D.Set.Running); } });
    t.push_back({ { "ACQuire", "STOPAfter" },
        [](Call& c) {
            c.D.Set.StopAfterSequence = Keyword(c, { "RUNSTop", "SEQuence" }) == 1;
        },
        [](Call& c) { return Word(c.D, c.D.Set.StopAfterSequence ? "SEQuence" : "RUNSTop"); } });
    t.push_back({ { "ACQuire", "NUMACq" }, nullptr, [](Call& c) {
                     const double period = c.D.AcquisitionPeriod();
                     return Nr1(static_cast<long long>(
                         std::floor(std::max(0.0, c.D.Now() - c.D.AcqRestart) / period)));
                 } });
    t.push_back({ { "ACQuire" }, nullptr, nullptr, [](Call& c) { return AcquireItems(c.D); } });
}

} // namespace ScopeCommands
