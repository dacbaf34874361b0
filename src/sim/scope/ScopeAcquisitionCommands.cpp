// Vertical, waveform selection, horizontal and acquisition commands: the
// settings of what the scope acquires, with the scope's limits.

#include "sim/scope/ScopeCommandTable.h"

#include <algorithm>
#include <cmath>

namespace ScopeCommands {

namespace {

// Turns scope commands into changes of the settings in Impl and reads them back as reply text. The
// Add functions append Command entries to a table. A set handler parses its argument, stores it
// and pulls it into the scope's limits, a query handler formats the stored value, and a group
// entry returns a list built by one of the Items functions. Several settings depend on one
// another, such as offset on scale and delayed scale on main scale, so handlers re-limit the
// dependent value too. Starting or stopping also touches the acquisition state behind the
// averages.
void ClampChannel(Impl& d, int n)
{
    // Channels are numbered from 1 in commands but stored from 0, so n has to be 1 to 4 here.
    ChannelSettings& ch = d.Set.Channel[n - 1];
    // With ReducedAux, channels 3 and 4 go no lower than 100 mV/div: a request for 20 mV/div on
    // CH3 ends at 0.1, while CH1 keeps 0.02.
    const double low = d.Info->ReducedAux && n >= 3 ? 0.1 : 1e-3;
    // The 50 ohm input stops at 1 V/div, so the upper limit depends on the impedance and has to be
    // checked again when that changes.
    const double high = ch.FiftyOhm ? 1.0 : 10.0;
    ch.Scale = std::clamp(ch.Scale, low, high);
    // The permitted offset depends on the scale, so the scale must be limited first. Computing the
    // range from an unlimited scale could let through an offset that the final scale doesn't
    // allow.
    const double range = OffsetRange(ch.Scale);
    ch.Offset = std::clamp(ch.Offset, -range, range);
    ch.Position = std::clamp(ch.Position, -5.0, 5.0);
}

// Switching a channel on also selects it. Switching one off moves the selection only if that
// channel was the selected one; otherwise Selected and Source1 stay as they are.
void Select(Impl& d, int n, bool on)
{
    d.Set.Channel[n - 1].Displayed = on;
    if (on) {
        d.Set.Selected = n;
        // The immediate measurement follows the selected waveform.
        d.Set.Immediate.Source1 = n;
    } else if (d.Set.Selected == n) {
        // The lowest numbered channel still displayed takes over. With CH2 and CH4 on and CH4
        // selected, switching CH4 off selects CH2. If none is left, the loop finds nothing and
        // Selected keeps the number of the channel just hidden.
        for (int k = 1; k <= 4; ++k)
            if (d.Set.Channel[k - 1].Displayed) {
                d.Set.Selected = k;
                d.Set.Immediate.Source1 = k;
                break;
            }
    }
}

// The position in this list is the numeric value of AcqMode: the set handler casts the keyword's
// index to the enum, and the queries index the list with the enum. Reordering either one alone
// would mix up the modes.
const QStringList AcqModes = { QStringLiteral("SAMple"), QStringLiteral("PEAKdetect"),
    QStringLiteral("HIRes"), QStringLiteral("AVErage"), QStringLiteral("ENVelope") };

} // namespace

// Builds the answer to the bare ACQuire query from the settings as they are now. Each value is
// formatted as in the query for that single setting, so a change of format belongs in both places.
std::vector<Item> AcquireItems(Impl& d)
{
    const QStringList base = { QStringLiteral("ACQuire") };
    return {
        MakeItem(base + QStringList { QStringLiteral("STOPAfter") }, {},
            Word(d, d.Set.StopAfterSequence ? QStringLiteral("SEQuence") : QStringLiteral("RUNSTop"))),
        MakeItem(base + QStringList { QStringLiteral("STATE") }, {}, Flag(d.Set.Running)),
        MakeItem(base + QStringList { QStringLiteral("MODe") }, {},
            Word(d, AcqModes[static_cast<int>(d.Set.Acquire)])),
        MakeItem(base + QStringList { QStringLiteral("NUMEnv") }, {}, Nr1(d.Set.NumEnvelopes)),
        MakeItem(base + QStringList { QStringLiteral("NUMAVg") }, {}, Nr1(d.Set.NumAverages)),
    };
}

std::vector<Item> ChannelItems(Impl& d, int n)
{
    const ChannelSettings& ch = d.Set.Channel[n - 1];
    // Indexed by the value of BandLimit. The set and query handlers of BANdwidth repeat the same
    // order, so a new limit has to be added to all three lists at the same position.
    const QStringList bandwidth = { QStringLiteral("FULl"), QStringLiteral("TWEnty"),
        QStringLiteral("HUNdred"), QStringLiteral("TWOfifty") };
    const QStringList coupling = { QStringLiteral("DC"), QStringLiteral("AC"), QStringLiteral("GND") };
    // The second list holds one suffix for each part of the header: n goes with CH<x>, and the 1
    // goes with the leaf, which has no number of its own.
    auto item = [&](const QString& leaf, const QString& value) {
        return MakeItem({ QStringLiteral("CH<x>"), leaf }, { n, 1 }, value);
    };
    return {
        item(QStringLiteral("SCAle"), Nr3(ch.Scale)),
        item(QStringLiteral("POSition"), Nr3(ch.Position)),
        item(QStringLiteral("OFFSet"), Nr3(ch.Offset)),
        item(QStringLiteral("COUPling"), Word(d, coupling[static_cast<int>(ch.Couple)])),
        item(QStringLiteral("BANdwidth"), Word(d, bandwidth[static_cast<int>(ch.Limit)])),
        item(QStringLiteral("IMPedance"),
            Word(d, ch.FiftyOhm ? QStringLiteral("FIFty") : QStringLiteral("MEG"))),
    };
}

std::vector<Item> SelectItems(Impl& d)
{
    std::vector<Item> items;
    // Here the channel number belongs to the second header part, so the suffixes are { 1, n }, the
    // reverse of ChannelItems.
    for (int n = 1; n <= 4; ++n)
        items.push_back(MakeItem({ QStringLiteral("SELect"), QStringLiteral("CH<x>") }, { 1, n },
            Flag(d.Set.Channel[n - 1].Displayed)));
    // SELect:CONTROl comes after the four on/off flags. Should the items be replayed in order as
    // commands, each ON would select its channel, and this last one would then restore the real
    // selection.
    items.push_back(
        MakeItem({ QStringLiteral("SELect"), QStringLiteral("CONTROl") }, {}, SourceName(d.Set.Selected)));
    return items;
}

std::vector<Item> HorizontalItems(Impl& d)
{
    // Must follow the order of HorMode, as do the lists in the HORizontal:MODe handlers.
    const QStringList modes
        = { QStringLiteral("MAIn"), QStringLiteral("INTENSIFied"), QStringLiteral("DELAYEd") };
    return {
        MakeItem({ QStringLiteral("HORizontal"), QStringLiteral("MODe") }, {},
            Word(d, modes[static_cast<int>(d.Set.Mode)])),
        MakeItem(
            { QStringLiteral("HORizontal"), QStringLiteral("RECOrdlength") }, {}, Nr1(d.Set.RecordLength)),
        MakeItem({ QStringLiteral("HORizontal"), QStringLiteral("MAIn"), QStringLiteral("SCAle") }, {},
            Nr3(d.Set.MainScale)),
        MakeItem({ QStringLiteral("HORizontal"), QStringLiteral("DELay"), QStringLiteral("MODe") }, {},
            Word(d, d.Set.DelayTriggerAfter ? QStringLiteral("TRIGAfter") : QStringLiteral("RUNSAfter"))),
        MakeItem({ QStringLiteral("HORizontal"), QStringLiteral("DELay"), QStringLiteral("SCAle") }, {},
            Nr3(d.Set.DelayedScale)),
        MakeItem({ QStringLiteral("HORizontal"), QStringLiteral("DELay"), QStringLiteral("TIMe") }, {},
            Nr3(d.Set.DelayTime)),
        MakeItem({ QStringLiteral("HORizontal"), QStringLiteral("TRIGger"), QStringLiteral("POSition") }, {},
            Nr3(d.Set.TriggerPosition)),
    };
}

// The channel handlers share a pattern: Suffix reads the number at a header position, limited to 1
// to 4, and that number minus 1 indexes the settings. Handlers that change scale, position, offset
// or impedance store the raw value first and then call ClampChannel.
void AddVerticalCommands(std::vector<Command>& t)
{
    t.push_back({ { QStringLiteral("CH<x>"), QStringLiteral("SCAle|VOLts") },
        [](Call& c) {
            const int n = Suffix(c, 0, 1, 4);
            // The raw number is stored for a moment and corrected by the next call. A smaller
            // scale may also pull in the offset, because its range follows the scale.
            c.D.Set.Channel[n - 1].Scale = Number(c);
            ClampChannel(c.D, n);
        },
        [](Call& c) { return Nr3(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Scale); }, nullptr, true });
    t.push_back({ { QStringLiteral("CH<x>"), QStringLiteral("POSition") },
        [](Call& c) {
            const int n = Suffix(c, 0, 1, 4);
            c.D.Set.Channel[n - 1].Position = Number(c);
            ClampChannel(c.D, n);
        },
        [](Call& c) { return Nr3(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Position); }, nullptr, true });
    t.push_back({ { QStringLiteral("CH<x>"), QStringLiteral("OFFSet") },
        [](Call& c) {
            const int n = Suffix(c, 0, 1, 4);
            c.D.Set.Channel[n - 1].Offset = Number(c);
            ClampChannel(c.D, n);
        },
        [](Call& c) { return Nr3(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Offset); }, nullptr, true });
    t.push_back({ { QStringLiteral("CH<x>"), QStringLiteral("BANdwidth") },
        [](Call& c) {
            // Keyword gives the index of the matching word, which is cast straight to BandLimit,
            // so HUNdred at index 2 has to be the third enumerator.
            c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Limit = static_cast<BandLimit>(Keyword(c,
                { QStringLiteral("FULl"), QStringLiteral("TWEnty"), QStringLiteral("HUNdred"),
                    QStringLiteral("TWOfifty") }));
        },
        [](Call& c) {
            const QStringList names = { QStringLiteral("FULl"), QStringLiteral("TWEnty"),
                QStringLiteral("HUNdred"), QStringLiteral("TWOfifty") };
            return Word(c.D, names[static_cast<int>(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Limit)]);
        },
        nullptr, true });
    t.push_back({ { QStringLiteral("CH<x>"), QStringLiteral("IMPedance") },
        [](Call& c) {
            const int n = Suffix(c, 0, 1, 4);
            c.D.Set.Channel[n - 1].FiftyOhm
                = Keyword(c, { QStringLiteral("FIFty"), QStringLiteral("MEG") }) == 0;
            // Going to 50 ohm lowers the maximum scale: a channel at 5 V/div drops to 1 V/div, and
            // its offset is limited again for that scale. Going back to MEG widens the limit but
            // doesn't bring back the old scale.
            ClampChannel(c.D, n);
        },
        [](Call& c) {
            return Word(c.D,
                c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].FiftyOhm ? QStringLiteral("FIFty")
                                                                 : QStringLiteral("MEG"));
        },
        nullptr, true });
    t.push_back({ { QStringLiteral("CH<x>"), QStringLiteral("COUPling") },
        [](Call& c) {
            c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Couple = static_cast<Coupling>(
                Keyword(c, { QStringLiteral("DC"), QStringLiteral("AC"), QStringLiteral("GND") }));
        },
        [](Call& c) {
            const QStringList names = { QStringLiteral("DC"), QStringLiteral("AC"), QStringLiteral("GND") };
            return Word(c.D, names[static_cast<int>(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Couple)]);
        },
        nullptr, true });
    // An entry with neither set nor query handler, just the group handler, answers for the whole
    // branch of one channel.
    t.push_back({ { QStringLiteral("CH<x>") }, nullptr, nullptr,
        [](Call& c) { return ChannelItems(c.D, Suffix(c, 0, 1, 4)); } });

    // Waveform selection.
    t.push_back({ { QStringLiteral("SELect"), QStringLiteral("CH<x>") },
        [](Call& c) { Select(c.D, Suffix(c, 1, 1, 4), OnOff(c)); },
        [](Call& c) { return Flag(c.D.Set.Channel[Suffix(c, 1, 1, 4) - 1].Displayed); }, nullptr, true });
    // Selecting a waveform goes through Select with on set, so it also displays the channel and
    // points the immediate measurement at it.
    t.push_back({ { QStringLiteral("SELect"), QStringLiteral("CONTROl") },
        [](Call& c) { Select(c.D, Channel(c), true); },
        [](Call& c) { return SourceName(c.D.Set.Selected); } });
    t.push_back({ { QStringLiteral("SELect") }, nullptr, nullptr, [](Call& c) { return SelectItems(c.D); } });
}

void AddHorizontalCommands(std::vector<Command>& t)
{
    // One handler serves both the long header with MAIn and the short one without it, so the two
    // can't drift apart.
    auto mainScale = [](Call& c) {
        c.D.Set.MainScale = std::clamp(Number(c), 200e-12, 10.0);
        // The delayed sweep may not be slower than the main one. With both at 1 ms/div, setting
        // main to 100 us/div takes the delayed scale down with it; raising main later leaves the
        // delayed scale alone.
        c.D.Set.DelayedScale = std::min(c.D.Set.DelayedScale, c.D.Set.MainScale);
    };
    auto mainScaleQuery = [](Call& c) { return Nr3(c.D.Set.MainScale); };
    t.push_back({ { QStringLiteral("HORizontal"), QStringLiteral("MAIn"), QStringLiteral("SCAle|SECdiv") },
        mainScale, mainScaleQuery, nullptr, true });
    t.push_back({ { QStringLiteral("HORizontal"), QStringLiteral("SCAle|SECdiv") }, mainScale, mainScaleQuery,
        nullptr, true });
    // The upper limit is the current main scale, which the handler above keeps at 200 ps or more,
    // so the two bounds of the clamp stay in order.
    t.push_back({ { QStringLiteral("HORizontal"), QStringLiteral("DELay"), QStringLiteral("SCAle|SECdiv") },
        [](Call& c) { c.D.Set.DelayedScale = std::clamp(Number(c), 200e-12, c.D.Set.MainScale); },
        [](Call& c) { return Nr3(c.D.Set.DelayedScale); }, nullptr, true });
    t.push_back({ { QStringLiteral("HORizontal"), QStringLiteral("DELay"), QStringLiteral("TIMe") },
        [](Call& c) { c.D.Set.DelayTime = std::clamp(Number(c), 0.0, 20.0); },
        [](Call& c) { return Nr3(c.D.Set.DelayTime); }, nullptr, true });
    t.push_back({ { QStringLiteral("HORizontal"), QStringLiteral("DELay"), QStringLiteral("MODe") },
        [](Call& c) {
            // RUNSAfter has index 0 and TRIGAfter index 1, so comparing with 1 yields the flag.
            // Swapping the words would invert the setting.
            c.D.Set.DelayTriggerAfter
                = Keyword(c, { QStringLiteral("RUNSAfter"), QStringLiteral("TRIGAfter") }) == 1;
        },
        [](Call& c) {
            return Word(
                c.D, c.D.Set.DelayTriggerAfter ? QStringLiteral("TRIGAfter") : QStringLiteral("RUNSAfter"));
        },
        nullptr, true });
    t.push_back({ { QStringLiteral("HORizontal"), QStringLiteral("MODe") },
        [](Call& c) {
            c.D.Set.Mode = static_cast<HorMode>(Keyword(
                c, { QStringLiteral("MAIn"), QStringLiteral("INTENSIFied"), QStringLiteral("DELAYEd") }));
        },
        [](Call& c) {
            const QStringList names
                = { QStringLiteral("MAIn"), QStringLiteral("INTENSIFied"), QStringLiteral("DELAYEd") };
            return Word(c.D, names[static_cast<int>(c.D.Set.Mode)]);
        },
        nullptr, true });
    t.push_back({ { QStringLiteral("HORizontal"), QStringLiteral("RECOrdlength") },
        [](Call& c) {
            // Just these lengths can be set, and a request goes to the nearest one. Anything below
            // 500 gives 500 and anything above 50000 gives 50000.
            static const int lengths[] = { 500, 1000, 2500, 5000, 15000, 30000, 50000 };
            const double want = Number(c);
            int best = lengths[0];
            // The strict comparison leaves a tie with the shorter record: 1750 is 750 away from
            // both 1000 and 2500 and becomes 1000.
            for (int n : lengths)
                if (std::abs(n - want) < std::abs(best - want))
                    best = n;
            c.D.Set.RecordLength = best;
        },
        [](Call& c) { return Nr1(c.D.Set.RecordLength); }, nullptr, true });
    // A percentage of the record that lies before the trigger; Acquire divides it by 100 to find
    // the start time.
    t.push_back({ { QStringLiteral("HORizontal"), QStringLiteral("TRIGger"), QStringLiteral("POSition") },
        [](Call& c) { c.D.Set.TriggerPosition = std::clamp(Number(c), 0.0, 100.0); },
        [](Call& c) { return Nr3(c.D.Set.TriggerPosition); }, nullptr, true });
    t.push_back(
        { { QStringLiteral("HORizontal") }, nullptr, nullptr, [](Call& c) { return HorizontalItems(c.D); } });
}

void AddAcquisitionCommands(std::vector<Command>& t)
{
    t.push_back({ { QStringLiteral("ACQuire"), QStringLiteral("MODe") },
        [](Call& c) { c.D.Set.Acquire = static_cast<AcqMode>(Keyword(c, AcqModes)); },
        [](Call& c) { return Word(c.D, AcqModes[static_cast<int>(c.D.Set.Acquire)]); }, nullptr, true });
    t.push_back({ { QStringLiteral("ACQuire"), QStringLiteral("NUMAVg") },
        [](Call& c) {
            // Limiting comes before rounding, so a huge number can't overflow the conversion to
            // int. Halves round away from zero: 2.5 becomes 3, and 1 becomes 2 through the lower
            // limit.
            c.D.Set.NumAverages = static_cast<int>(std::lround(std::clamp(Number(c), 2.0, 10000.0)));
        },
        [](Call& c) { return Nr1(c.D.Set.NumAverages); }, nullptr, true });
    t.push_back({ { QStringLiteral("ACQuire"), QStringLiteral("NUMEnv") },
        [](Call& c) {
            c.D.Set.NumEnvelopes = static_cast<int>(std::lround(std::clamp(Number(c), 1.0, 2000.0)));
        },
        [](Call& c) { return Nr1(c.D.Set.NumEnvelopes); }, nullptr, true });
    t.push_back({ { QStringLiteral("ACQuire"), QStringLiteral("STATE") },
        [](Call& c) {
            const QString& arg = OneArgument(c);
            bool run = false;
            double v = 0;
            // Words are tried before numbers. A number counts as run if it rounds to something
            // other than zero, so 0.4 stops and 0.5 runs. Any other argument throws before a
            // setting has changed.
            if (Tek::MatchMnemonic(QStringLiteral("ON"), arg)
                || Tek::MatchMnemonic(QStringLiteral("RUN"), arg))
                run = true;
            else if (Tek::MatchMnemonic(QStringLiteral("OFF"), arg)
                || Tek::MatchMnemonic(QStringLiteral("STOP"), arg))
                run = false;
            else if (Tek::ParseNumber(arg, &v))
                run = std::lround(v) != 0;
            else
                throw CommandError { 104, QStringLiteral("Illegal parameter value; ") + c.U.Text };
            // Freeze has to come before Running is cleared. It stores the number of averages
            // reached so far, and AveragedCount works that out only while the scope still counts
            // as running.
            if (c.D.Set.Running && !run)
                c.D.Freeze();
            // Only a change from stopped to running restarts the count. Sending RUN to a running
            // scope keeps the averages already gathered.
            if (!c.D.Set.Running && run)
                c.D.RestartAcquisition();
            c.D.Set.Running = run;
        },
        [](Call& c) { return Flag(c.D.Set.Running); } });
    t.push_back({ { QStringLiteral("ACQuire"), QStringLiteral("STOPAfter") },
        [](Call& c) {
            c.D.Set.StopAfterSequence
                = Keyword(c, { QStringLiteral("RUNSTop"), QStringLiteral("SEQuence") }) == 1;
        },
        [](Call& c) {
            return Word(
                c.D, c.D.Set.StopAfterSequence ? QStringLiteral("SEQuence") : QStringLiteral("RUNSTop"));
        } });
    t.push_back({ { QStringLiteral("ACQuire"), QStringLiteral("NUMACq") }, nullptr, [](Call& c) {
                     // The count is derived from elapsed time rather than kept: 0.25 s after the
                     // restart, with a period of 0.1 s, it is 2. AcquisitionPeriod is at least 0.1
                     // s, so the division is by a positive number.
                     const double period = c.D.AcquisitionPeriod();
                     return Nr1(static_cast<long long>(
                         std::floor(std::max(0.0, c.D.Now() - c.D.AcqRestart) / period)));
                 } });
    t.push_back(
        { { QStringLiteral("ACQuire") }, nullptr, nullptr, [](Call& c) { return AcquireItems(c.D); } });
}

} // namespace ScopeCommands
