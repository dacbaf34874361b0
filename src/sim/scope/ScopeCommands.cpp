// The scope's command vocabulary: every header it understands, the setting
// each one makes and the answer to its query form.

#include "sim/scope/SimScopeImpl.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Impl = SimScope::Impl;
using Tek::CommandError;

struct Call {
    Impl& D;
    const Tek::Unit& U;
    std::vector<int> Suffix; // numeric suffix of each header token (1 when none)
    QStringList Args;
};

// One line of an answer: the header path and its value.
struct Item {
    QStringList Patterns;
    std::vector<int> Suffix;
    QString Value;
    bool Colon = true;
};

struct Command {
    using Setter = std::function<void(Call&)>;
    using Getter = std::function<QString(Call&)>;
    using Lister = std::function<std::vector<Item>(Call&)>;
    Command(QStringList pattern, Setter set, Getter get, Lister items = nullptr, bool restarts = false)
        : Pattern(std::move(pattern))
        , Set(std::move(set))
        , Get(std::move(get))
        , Items(std::move(items))
        , Restarts(restarts)
    {
    }
    QStringList Pattern;
    Setter Set;      // null: query only
    Getter Get;      // null: no query
    Lister Items;    // aggregate query of a whole node
    bool Restarts;   // a new setting restarts the acquisition
};

// --- argument readers ------------------------------------------------------

const QString& OneArgument(Call& c)
{
    if (c.Args.isEmpty())
        throw CommandError{109, "Missing parameter; " + c.U.Text};
    if (c.Args.size() > 1)
        throw CommandError{108, "Parameter not allowed; " + c.U.Text};
    return c.Args.front();
}

double Number(Call& c)
{
    double v = 0;
    if (!Tek::ParseNumber(OneArgument(c), &v))
        throw CommandError{104, "Data type error; " + c.U.Text};
    return v;
}

int Keyword(Call& c, const QStringList& patterns)
{
    const QString& arg = OneArgument(c);
    for (int i = 0; i < patterns.size(); ++i)
        if (Tek::MatchMnemonic(patterns[i], arg))
            return i;
    throw CommandError{104, "Illegal parameter value; " + c.U.Text};
}

bool OnOff(Call& c)
{
    const QString& arg = OneArgument(c);
    if (Tek::MatchMnemonic("ON", arg))
        return true;
    if (Tek::MatchMnemonic("OFF", arg))
        return false;
    double v = 0;
    if (Tek::ParseNumber(arg, &v))
        return std::lround(v) != 0;
    throw CommandError{104, "Illegal parameter value; " + c.U.Text};
}

// A waveform source: CH1 .. CH4.
int Channel(Call& c)
{
    int n = 0;
    if (!Tek::MatchMnemonic("CH<x>", OneArgument(c), &n) || n < 1 || n > 4)
        throw CommandError{104, "Illegal parameter value; " + c.U.Text};
    return n;
}

// Numeric suffix of header token `index`, checked against its range.
int Suffix(Call& c, int index, int low, int high)
{
    const int n = c.Suffix[index];
    if (n < low || n > high)
        throw CommandError{113, "Undefined header; " + c.U.Text};
    return n;
}

// --- answer forms ----------------------------------------------------------

QString Word(const Impl& d, const QString& pattern)
{
    return Tek::HeaderForm(pattern, 1, d.Verbose);
}

QString Nr1(long long v) { return QString::number(v); }
QString Nr3(double v) { return Tek::FormatNr3(v); }
QString Flag(bool on) { return on ? "1" : "0"; }

QString FormatItems(const Impl& d, const std::vector<Item>& items)
{
    QStringList parts;
    if (!d.Headers) {
        for (const Item& item : items)
            parts << item.Value;
        return parts.join(';');
    }
    QStringList previousParent;
    for (const Item& item : items) {
        QStringList path;
        for (int i = 0; i < item.Patterns.size(); ++i)
            path << Tek::HeaderForm(item.Patterns[i], item.Suffix[i], d.Verbose);
        const QStringList parent = path.mid(0, path.size() - 1);
        if (!parts.isEmpty() && parent == previousParent && item.Colon)
            parts << path.last() + " " + item.Value;
        else
            parts << (item.Colon ? ":" : "") + path.join(':') + " " + item.Value;
        previousParent = parent;
    }
    return parts.join(';');
}

Item MakeItem(const QStringList& patterns, std::vector<int> suffix, const QString& value)
{
    suffix.resize(patterns.size(), 1);
    return {patterns, suffix, value, true};
}

// --- settings with the scope's limits --------------------------------------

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

double RecordSpan(const Impl& d)
{
    const double scale = d.Set.Mode == HorMode::Delayed ? d.Set.DelayedScale : d.Set.MainScale;
    return d.Set.RecordLength / 50.0 * scale;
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

const QStringList MeasTypes = {"AMPlitude", "AREa",       "BURst",  "CARea",     "CMEan",     "CRMs",   "DELay",
                               "FALL",      "FREQuency",  "HIGH",   "LOW",       "MAXimum",   "MEAN",   "MINImum",
                               "NDUty",     "NOVershoot", "NWIdth", "PDUty",     "PERIod",    "PHAse",  "PK2pk",
                               "POVershoot", "PWIdth",    "RISe",   "RMS"};
const QStringList AcqModes = {"SAMple", "PEAKdetect", "HIRes", "AVErage", "ENVelope"};
const QStringList TrigCouplings = {"DC", "AC", "HFRej", "LFRej", "NOISErej"};
const QStringList Graticules = {"CROSSHair", "FRAme", "FULl", "GRId"};
const QStringList TrigBars = {"OFF", "SHOrt", "LONG"};

QString SourceName(int source)
{
    if (source == SourceAux)
        return "AUXILIARY";
    if (source == SourceLine)
        return "LINE";
    return QString("CH%1").arg(source);
}

std::vector<Command> BuildTable();

const std::vector<Command>& Table()
{
    static const std::vector<Command> table = BuildTable();
    return table;
}

// --- node aggregates -------------------------------------------------------

std::vector<Item> AcquireItems(Impl& d)
{
    const QStringList base = {"ACQuire"};
    return {
        MakeItem(base + QStringList{"STOPAfter"}, {}, Word(d, d.Set.StopAfterSequence ? "SEQuence" : "RUNSTop")),
        MakeItem(base + QStringList{"STATE"}, {}, Flag(d.Set.Running)),
        MakeItem(base + QStringList{"MODe"}, {}, Word(d, AcqModes[static_cast<int>(d.Set.Acquire)])),
        MakeItem(base + QStringList{"NUMEnv"}, {}, Nr1(d.Set.NumEnvelopes)),
        MakeItem(base + QStringList{"NUMAVg"}, {}, Nr1(d.Set.NumAverages)),
    };
}

std::vector<Item> ChannelItems(Impl& d, int n)
{
    const ChannelSettings& ch = d.Set.Channel[n - 1];
    const QStringList bandwidth = {"FULl", "TWEnty", "HUNdred", "TWOfifty"};
    const QStringList coupling = {"DC", "AC", "GND"};
    auto item = [&](const QString& leaf, const QString& value) {
        return MakeItem({"CH<x>", leaf}, {n, 1}, value);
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

std::vector<Item> MeasItems(Impl& d, int slot)
{
    const Settings::Measurement& m = slot == 0 ? d.Set.Immediate : d.Set.Meas[slot - 1];
    const QString node = slot == 0 ? "IMMed" : "MEAS<x>";
    const int n = slot == 0 ? 1 : slot;
    auto item = [&](const QStringList& leaf, std::vector<int> sfx, const QString& value) {
        std::vector<int> full = {1, n};
        full.insert(full.end(), sfx.begin(), sfx.end());
        return MakeItem(QStringList{"MEASUrement", node} + leaf, full, value);
    };
    std::vector<Item> items;
    if (slot != 0)
        items.push_back(item({"STATE"}, {1}, Flag(m.State)));
    items.push_back(item({"TYPe"}, {1}, Word(d, MeasTypes[static_cast<int>(m.Type)])));
    // Units are answered but cannot be set; they sit before the sources so a
    // ";" always follows them.
    items.push_back(item({"UNIts"}, {1}, "\"" + MeasUnits(m.Type) + "\""));
    items.push_back(item({"SOUrce<x?>"}, {1}, SourceName(m.Source1)));
    items.push_back(item({"SOUrce<x?>"}, {2}, SourceName(m.Source2)));
    items.push_back(item({"DELay", "DIRection"}, {1, 1}, Word(d, m.Forwards ? "FORWards" : "BACKWards")));
    items.push_back(item({"DELay", "EDGE<x>"}, {1, 1}, Word(d, m.Edge1Rising ? "RISe" : "FALL")));
    items.push_back(item({"DELay", "EDGE<x>"}, {1, 2}, Word(d, m.Edge2Rising ? "RISe" : "FALL")));
    return items;
}

std::vector<Item> SelectItems(Impl& d)
{
    std::vector<Item> items;
    for (int n = 1; n <= 4; ++n)
        items.push_back(MakeItem({"SELect", "CH<x>"}, {1, n}, Flag(d.Set.Channel[n - 1].Displayed)));
    items.push_back(MakeItem({"SELect", "CONTROl"}, {}, SourceName(d.Set.Selected)));
    return items;
}

std::vector<Item> HorizontalItems(Impl& d)
{
    const QStringList modes = {"MAIn", "INTENSIFied", "DELAYEd"};
    return {
        MakeItem({"HORizontal", "MODe"}, {}, Word(d, modes[static_cast<int>(d.Set.Mode)])),
        MakeItem({"HORizontal", "RECOrdlength"}, {}, Nr1(d.Set.RecordLength)),
        MakeItem({"HORizontal", "MAIn", "SCAle"}, {}, Nr3(d.Set.MainScale)),
        MakeItem({"HORizontal", "DELay", "MODe"}, {}, Word(d, d.Set.DelayTriggerAfter ? "TRIGAfter" : "RUNSAfter")),
        MakeItem({"HORizontal", "DELay", "SCAle"}, {}, Nr3(d.Set.DelayedScale)),
        MakeItem({"HORizontal", "DELay", "TIMe"}, {}, Nr3(d.Set.DelayTime)),
        MakeItem({"HORizontal", "TRIGger", "POSition"}, {}, Nr3(d.Set.TriggerPosition)),
    };
}

// --- the table -------------------------------------------------------------

void AddEdgeCommands(std::vector<Command>& t, const QString& system, bool delayed)
{
    auto edge = [delayed](Impl& d) -> EdgeSettings& { return delayed ? d.Set.DelayedEdge : d.Set.MainEdge; };
    t.push_back({{"TRIGger", system},
                 [delayed](Call& c) {
                     Keyword(c, {"SETLevel"});
                     (delayed ? c.D.Set.DelayedEdge : c.D.Set.MainEdge).Level = c.D.SetLevel(delayed);
                 },
                 nullptr, nullptr, true});
    t.push_back({{"TRIGger", system, "LEVel"},
                 [edge](Call& c) { edge(c.D).Level = Number(c); },
                 [edge](Call& c) { return Nr3(edge(c.D).Level); }, nullptr, true});
    t.push_back({{"TRIGger", system, "EDGE", "SOUrce"},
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
                         throw CommandError{104, "Illegal parameter value; " + c.U.Text};
                 },
                 [edge](Call& c) {
                     const int s = edge(c.D).Source;
                     return s == SourceAux ? Word(c.D, "AUXiliary") : SourceName(s);
                 },
                 nullptr, true});
    t.push_back({{"TRIGger", system, "EDGE", "COUPling"},
                 [edge](Call& c) { edge(c.D).Couple = static_cast<TrigCoupling>(Keyword(c, TrigCouplings)); },
                 [edge](Call& c) { return Word(c.D, TrigCouplings[static_cast<int>(edge(c.D).Couple)]); }, nullptr,
                 true});
    t.push_back({{"TRIGger", system, "EDGE", "SLOpe"},
                 [edge](Call& c) { edge(c.D).Rising = Keyword(c, {"RISe", "FALL"}) == 0; },
                 [edge](Call& c) { return Word(c.D, edge(c.D).Rising ? "RISe" : "FALL"); }, nullptr, true});
}

void AddMeasurementCommands(std::vector<Command>& t, const QString& node, bool immediate)
{
    auto slot = [immediate](Call& c) -> Settings::Measurement& {
        return immediate ? c.D.Set.Immediate : c.D.Set.Meas[Suffix(c, 1, 1, 4) - 1];
    };
    const QStringList base = {"MEASUrement", node};
    t.push_back({base + QStringList{"TYPe"},
                 [slot](Call& c) { slot(c).Type = static_cast<MeasType>(Keyword(c, MeasTypes)); },
                 [slot](Call& c) { return Word(c.D, MeasTypes[static_cast<int>(slot(c).Type)]); }});
    t.push_back({base + QStringList{"SOUrce<x?>"},
                 [slot](Call& c) {
                     const int which = Suffix(c, 2, 1, 2);
                     (which == 1 ? slot(c).Source1 : slot(c).Source2) = Channel(c);
                 },
                 [slot](Call& c) {
                     const int which = Suffix(c, 2, 1, 2);
                     return SourceName(which == 1 ? slot(c).Source1 : slot(c).Source2);
                 }});
    t.push_back({base + QStringList{"UNIts"}, nullptr,
                 [slot](Call& c) { return "\"" + MeasUnits(slot(c).Type) + "\""; }});
    t.push_back({base + QStringList{"VALue"}, nullptr, [slot, immediate](Call& c) {
                     bool valid = false;
                     const double v = c.D.Measure(slot(c), !immediate, &valid);
                     return Nr3(valid ? v : Tek::NotValid);
                 }});
    t.push_back({base + QStringList{"DELay", "EDGE<x>"},
                 [slot](Call& c) {
                     const bool rising = Keyword(c, {"RISe", "FALL"}) == 0;
                     (Suffix(c, 3, 1, 2) == 1 ? slot(c).Edge1Rising : slot(c).Edge2Rising) = rising;
                 },
                 [slot](Call& c) {
                     const bool rising = Suffix(c, 3, 1, 2) == 1 ? slot(c).Edge1Rising : slot(c).Edge2Rising;
                     return Word(c.D, rising ? "RISe" : "FALL");
                 }});
    t.push_back({base + QStringList{"DELay", "DIRection"},
                 [slot](Call& c) { slot(c).Forwards = Keyword(c, {"FORWards", "BACKWards"}) == 0; },
                 [slot](Call& c) { return Word(c.D, slot(c).Forwards ? "FORWards" : "BACKWards"); }});
    if (!immediate)
        t.push_back({base + QStringList{"STATE"}, [slot](Call& c) { slot(c).State = OnOff(c); },
                     [slot](Call& c) { return Flag(slot(c).State); }});
    t.push_back({base, nullptr, nullptr, [immediate](Call& c) {
                     return MeasItems(c.D, immediate ? 0 : Suffix(c, 1, 1, 4));
                 }});
}

void AddCursorCommands(std::vector<Command>& t)
{
    t.push_back({{"CURSor", "FUNCtion"},
                 [](Call& c) { c.D.Set.Cursors = static_cast<CursorFunction>(Keyword(c, {"OFF", "HBArs", "VBArs", "PAIred"})); },
                 [](Call& c) {
                     const QStringList names = {"OFF", "HBArs", "VBArs", "PAIred"};
                     return Word(c.D, names[static_cast<int>(c.D.Set.Cursors)]);
                 }});
    t.push_back({{"CURSor", "HBArs", "POSITION<x>"},
                 [](Call& c) {
                     const int n = Suffix(c, 2, 1, 2);
                     const ChannelSettings& ch = c.D.Set.Channel[std::clamp(c.D.Set.Selected, 1, 4) - 1];
                     const double low = (-5.0 - ch.Position) * ch.Scale + ch.Offset;
                     const double high = (5.0 - ch.Position) * ch.Scale + ch.Offset;
                     c.D.Set.HBar[n - 1] = std::clamp(Number(c), low, high);
                 },
                 [](Call& c) { return Nr3(c.D.Set.HBar[Suffix(c, 2, 1, 2) - 1]); }});
    t.push_back({{"CURSor", "HBArs", "DELTa"}, nullptr,
                 [](Call& c) { return Nr3(std::abs(c.D.Set.HBar[1] - c.D.Set.HBar[0])); }});
    for (const QString& node : {QString("VBArs"), QString("PAIred")}) {
        t.push_back({{"CURSor", node, "POSITION<x>"},
                     [](Call& c) {
                         const double span = RecordSpan(c.D);
                         const double start = -c.D.Set.TriggerPosition / 100.0 * span;
                         c.D.Set.VBar[Suffix(c, 2, 1, 2) - 1] = std::clamp(Number(c), start, start + span);
                     },
                     [](Call& c) { return Nr3(c.D.Set.VBar[Suffix(c, 2, 1, 2) - 1]); }});
        t.push_back({{"CURSor", node, "DELTa"}, nullptr,
                     [](Call& c) { return Nr3(std::abs(c.D.Set.VBar[1] - c.D.Set.VBar[0])); }});
    }
    for (const QString& node : {QString("HBArs"), QString("VBArs"), QString("PAIred")}) {
        const bool horizontal = node == "HBArs";
        t.push_back({{"CURSor", node, "SELect"},
                     [horizontal](Call& c) {
                         (horizontal ? c.D.Set.HBarSelected : c.D.Set.VBarSelected) =
                             Keyword(c, {"CURSOR1", "CURSOR2"}) + 1;
                     },
                     [horizontal](Call& c) {
                         return QString("CURSOR%1").arg(horizontal ? c.D.Set.HBarSelected : c.D.Set.VBarSelected);
                     }});
    }
    t.push_back({{"CURSor", "PAIred", "HPOS<x>"}, nullptr,
                 [](Call& c) { return Nr3(c.D.CursorLevel(Suffix(c, 2, 1, 2))); }});
    t.push_back({{"CURSor", "PAIred", "HDELTa"}, nullptr,
                 [](Call& c) { return Nr3(std::abs(c.D.CursorLevel(2) - c.D.CursorLevel(1))); }});
}

std::vector<Command> BuildTable()
{
    std::vector<Command> t;

    // Vertical.
    t.push_back({{"CH<x>", "SCAle|VOLts"},
                 [](Call& c) {
                     const int n = Suffix(c, 0, 1, 4);
                     c.D.Set.Channel[n - 1].Scale = Number(c);
                     ClampChannel(c.D, n);
                 },
                 [](Call& c) { return Nr3(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Scale); }, nullptr, true});
    t.push_back({{"CH<x>", "POSition"},
                 [](Call& c) {
                     const int n = Suffix(c, 0, 1, 4);
                     c.D.Set.Channel[n - 1].Position = Number(c);
                     ClampChannel(c.D, n);
                 },
                 [](Call& c) { return Nr3(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Position); }, nullptr, true});
    t.push_back({{"CH<x>", "OFFSet"},
                 [](Call& c) {
                     const int n = Suffix(c, 0, 1, 4);
                     c.D.Set.Channel[n - 1].Offset = Number(c);
                     ClampChannel(c.D, n);
                 },
                 [](Call& c) { return Nr3(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Offset); }, nullptr, true});
    t.push_back({{"CH<x>", "BANdwidth"},
                 [](Call& c) {
                     c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Limit =
                         static_cast<BandLimit>(Keyword(c, {"FULl", "TWEnty", "HUNdred", "TWOfifty"}));
                 },
                 [](Call& c) {
                     const QStringList names = {"FULl", "TWEnty", "HUNdred", "TWOfifty"};
                     return Word(c.D, names[static_cast<int>(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Limit)]);
                 },
                 nullptr, true});
    t.push_back({{"CH<x>", "IMPedance"},
                 [](Call& c) {
                     const int n = Suffix(c, 0, 1, 4);
                     c.D.Set.Channel[n - 1].FiftyOhm = Keyword(c, {"FIFty", "MEG"}) == 0;
                     ClampChannel(c.D, n);
                 },
                 [](Call& c) { return Word(c.D, c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].FiftyOhm ? "FIFty" : "MEG"); },
                 nullptr, true});
    t.push_back({{"CH<x>", "COUPling"},
                 [](Call& c) {
                     c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Couple =
                         static_cast<Coupling>(Keyword(c, {"DC", "AC", "GND"}));
                 },
                 [](Call& c) {
                     const QStringList names = {"DC", "AC", "GND"};
                     return Word(c.D, names[static_cast<int>(c.D.Set.Channel[Suffix(c, 0, 1, 4) - 1].Couple)]);
                 },
                 nullptr, true});
    t.push_back({{"CH<x>"}, nullptr, nullptr, [](Call& c) { return ChannelItems(c.D, Suffix(c, 0, 1, 4)); }});

    // Waveform selection.
    t.push_back({{"SELect", "CH<x>"}, [](Call& c) { Select(c.D, Suffix(c, 1, 1, 4), OnOff(c)); },
                 [](Call& c) { return Flag(c.D.Set.Channel[Suffix(c, 1, 1, 4) - 1].Displayed); }, nullptr, true});
    t.push_back({{"SELect", "CONTROl"}, [](Call& c) { Select(c.D, Channel(c), true); },
                 [](Call& c) { return SourceName(c.D.Set.Selected); }});
    t.push_back({{"SELect"}, nullptr, nullptr, [](Call& c) { return SelectItems(c.D); }});

    // Horizontal.
    auto mainScale = [](Call& c) {
        c.D.Set.MainScale = std::clamp(Number(c), 200e-12, 10.0);
        c.D.Set.DelayedScale = std::min(c.D.Set.DelayedScale, c.D.Set.MainScale);
    };
    auto mainScaleQuery = [](Call& c) { return Nr3(c.D.Set.MainScale); };
    t.push_back({{"HORizontal", "MAIn", "SCAle|SECdiv"}, mainScale, mainScaleQuery, nullptr, true});
    t.push_back({{"HORizontal", "SCAle|SECdiv"}, mainScale, mainScaleQuery, nullptr, true});
    t.push_back({{"HORizontal", "DELay", "SCAle|SECdiv"},
                 [](Call& c) { c.D.Set.DelayedScale = std::clamp(Number(c), 200e-12, c.D.Set.MainScale); },
                 [](Call& c) { return Nr3(c.D.Set.DelayedScale); }, nullptr, true});
    t.push_back({{"HORizontal", "DELay", "TIMe"}, [](Call& c) { c.D.Set.DelayTime = std::clamp(Number(c), 0.0, 20.0); },
                 [](Call& c) { return Nr3(c.D.Set.DelayTime); }, nullptr, true});
    t.push_back({{"HORizontal", "DELay", "MODe"},
                 [](Call& c) { c.D.Set.DelayTriggerAfter = Keyword(c, {"RUNSAfter", "TRIGAfter"}) == 1; },
                 [](Call& c) { return Word(c.D, c.D.Set.DelayTriggerAfter ? "TRIGAfter" : "RUNSAfter"); }, nullptr,
                 true});
    t.push_back({{"HORizontal", "MODe"},
                 [](Call& c) { c.D.Set.Mode = static_cast<HorMode>(Keyword(c, {"MAIn", "INTENSIFied", "DELAYEd"})); },
                 [](Call& c) {
                     const QStringList names = {"MAIn", "INTENSIFied", "DELAYEd"};
                     return Word(c.D, names[static_cast<int>(c.D.Set.Mode)]);
                 },
                 nullptr, true});
    t.push_back({{"HORizontal", "RECOrdlength"},
                 [](Call& c) {
                     static const int lengths[] = {500, 1000, 2500, 5000, 15000, 30000, 50000};
                     const double want = Number(c);
                     int best = lengths[0];
                     for (int n : lengths)
                         if (std::abs(n - want) < std::abs(best - want))
                             best = n;
                     c.D.Set.RecordLength = best;
                 },
                 [](Call& c) { return Nr1(c.D.Set.RecordLength); }, nullptr, true});
    t.push_back({{"HORizontal", "TRIGger", "POSition"},
                 [](Call& c) { c.D.Set.TriggerPosition = std::clamp(Number(c), 0.0, 100.0); },
                 [](Call& c) { return Nr3(c.D.Set.TriggerPosition); }, nullptr, true});
    t.push_back({{"HORizontal"}, nullptr, nullptr, [](Call& c) { return HorizontalItems(c.D); }});

    // Trigger.
    t.push_back({{"TRIGger"},
                 [](Call& c) {
                     // FORCe makes one acquisition without a trigger; nothing of it stays.
                     if (Keyword(c, {"FORCe", "SETLevel"}) == 1)
                         c.D.Set.MainEdge.Level = c.D.SetLevel(false);
                 },
                 nullptr, nullptr, true});
    AddEdgeCommands(t, "MAIn", false);
    AddEdgeCommands(t, "DELay", true);
    t.push_back({{"TRIGger", "MAIn", "MODe"}, [](Call& c) { c.D.Set.MainNormal = Keyword(c, {"AUTO", "NORMal"}) == 1; },
                 [](Call& c) { return Word(c.D, c.D.Set.MainNormal ? "NORMal" : "AUTO"); }, nullptr, true});
    t.push_back({{"TRIGger", "MAIn", "TYPe"},
                 [](Call& c) { c.D.Set.MainType = static_cast<TrigType>(Keyword(c, {"EDGE", "LOGIc", "PULse"})); },
                 [](Call& c) {
                     const QStringList names = {"EDGE", "LOGIc", "PULse"};
                     return Word(c.D, names[static_cast<int>(c.D.Set.MainType)]);
                 },
                 nullptr, true});
    t.push_back({{"TRIGger", "MAIn", "PULse", "CLAss"},
                 [](Call& c) { c.D.Set.PulseClass = Keyword(c, {"GLItch", "RUNT", "WIDth"}); },
                 [](Call& c) {
                     const QStringList names = {"GLItch", "RUNT", "WIDth"};
                     return Word(c.D, names[c.D.Set.PulseClass]);
                 },
                 nullptr, true});
    t.push_back({{"TRIGger", "MAIn", "PULse", "WIDth", "LOWLimit"},
                 [](Call& c) { c.D.Set.PulseLow = std::clamp(Number(c), 2e-9, 1.0); },
                 [](Call& c) { return Nr3(c.D.Set.PulseLow); }, nullptr, true});
    t.push_back({{"TRIGger", "MAIn", "PULse", "WIDth", "HIGHLimit"},
                 [](Call& c) { c.D.Set.PulseHigh = std::clamp(Number(c), 2e-9, 1.0); },
                 [](Call& c) { return Nr3(c.D.Set.PulseHigh); }, nullptr, true});
    t.push_back({{"TRIGger", "MAIn", "PULse", "WIDth", "WHEn"},
                 [](Call& c) { c.D.Set.PulseWithin = Keyword(c, {"WIThin", "OUTside"}) == 0; },
                 [](Call& c) { return Word(c.D, c.D.Set.PulseWithin ? "WIThin" : "OUTside"); }, nullptr, true});
    t.push_back({{"TRIGger", "MAIn", "PULse", "WIDth", "POLarity"},
                 [](Call& c) { c.D.Set.PulsePositive = Keyword(c, {"POSITIVe", "NEGAtive"}) == 0; },
                 [](Call& c) { return Word(c.D, c.D.Set.PulsePositive ? "POSITIVe" : "NEGAtive"); }, nullptr, true});
    t.push_back({{"TRIGger", "STATE"}, nullptr, [](Call& c) { return c.D.TriggerState(); }});

    // Acquisition.
    t.push_back({{"ACQuire", "MODe"}, [](Call& c) { c.D.Set.Acquire = static_cast<AcqMode>(Keyword(c, AcqModes)); },
                 [](Call& c) { return Word(c.D, AcqModes[static_cast<int>(c.D.Set.Acquire)]); }, nullptr, true});
    t.push_back({{"ACQuire", "NUMAVg"},
                 [](Call& c) { c.D.Set.NumAverages = static_cast<int>(std::lround(std::clamp(Number(c), 2.0, 10000.0))); },
                 [](Call& c) { return Nr1(c.D.Set.NumAverages); }, nullptr, true});
    t.push_back({{"ACQuire", "NUMEnv"},
                 [](Call& c) { c.D.Set.NumEnvelopes = static_cast<int>(std::lround(std::clamp(Number(c), 1.0, 2000.0))); },
                 [](Call& c) { return Nr1(c.D.Set.NumEnvelopes); }, nullptr, true});
    t.push_back({{"ACQuire", "STATE"},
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
                         throw CommandError{104, "Illegal parameter value; " + c.U.Text};
                     if (c.D.Set.Running && !run)
                         c.D.Freeze();
                     if (!c.D.Set.Running && run)
                         c.D.RestartAcquisition();
                     c.D.Set.Running = run;
                 },
                 [](Call& c) { return Flag(c.D.Set.Running); }});
    t.push_back({{"ACQuire", "STOPAfter"},
                 [](Call& c) { c.D.Set.StopAfterSequence = Keyword(c, {"RUNSTop", "SEQuence"}) == 1; },
                 [](Call& c) { return Word(c.D, c.D.Set.StopAfterSequence ? "SEQuence" : "RUNSTop"); }});
    t.push_back({{"ACQuire", "NUMACq"}, nullptr, [](Call& c) {
                     const double period = c.D.AcquisitionPeriod();
                     return Nr1(static_cast<long long>(std::floor(std::max(0.0, c.D.Now() - c.D.AcqRestart) / period)));
                 }});
    t.push_back({{"ACQuire"}, nullptr, nullptr, [](Call& c) { return AcquireItems(c.D); }});

    // Measurements.
    AddMeasurementCommands(t, "MEAS<x>", false);
    AddMeasurementCommands(t, "IMMed", true);
    t.push_back({{"MEASUrement", "METHod"}, [](Call& c) { c.D.Set.Histogram = Keyword(c, {"HIStogram", "MINMax"}) == 0; },
                 [](Call& c) { return Word(c.D, c.D.Set.Histogram ? "HIStogram" : "MINMax"); }});
    t.push_back({{"MEASUrement", "GATing"}, [](Call& c) { c.D.Set.Gating = OnOff(c); },
                 [](Call& c) { return Flag(c.D.Set.Gating); }});

    AddCursorCommands(t);

    // Display and on-screen messages.
    t.push_back({{"DISplay", "GRAticule"},
                 [](Call& c) { c.D.Set.Graticule = Tek::HeaderForm(Graticules[Keyword(c, Graticules)], 1, true); },
                 [](Call& c) { return c.D.Set.Graticule; }});
    t.push_back({{"DISplay", "TRIGBar"},
                 [](Call& c) { c.D.Set.TriggerBar = Tek::HeaderForm(TrigBars[Keyword(c, TrigBars)], 1, true); },
                 [](Call& c) { return c.D.Set.TriggerBar; }});
    t.push_back({{"CLEARMenu"},
                 [](Call& c) {
                     if (!c.Args.isEmpty())
                         throw CommandError{108, "Parameter not allowed; " + c.U.Text};
                 },
                 nullptr});
    t.push_back({{"MESSage", "BOX"},
                 [](Call& c) {
                     if (c.Args.size() != 4)
                         throw CommandError{109, "Missing parameter; " + c.U.Text};
                     for (int i = 0; i < 4; ++i) {
                         double v = 0;
                         if (!Tek::ParseNumber(c.Args[i], &v))
                             throw CommandError{104, "Data type error; " + c.U.Text};
                         c.D.Set.MessageBox[i] = static_cast<int>(std::lround(std::clamp(v, 0.0, 640.0)));
                     }
                 },
                 [](Call& c) {
                     const auto& b = c.D.Set.MessageBox;
                     return QString("%1,%2,%3,%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
                 }});
    t.push_back({{"MESSage", "SHOW"},
                 [](Call& c) {
                     QString text;
                     if (!Tek::ParseQuoted(OneArgument(c), &text))
                         throw CommandError{104, "Data type error; " + c.U.Text};
                     c.D.Set.MessageText = text;
                 },
                 [](Call& c) { return "\"" + QString(c.D.Set.MessageText).replace("\"", "\"\"") + "\""; }});
    t.push_back({{"MESSage", "STATE"}, [](Call& c) { c.D.Set.MessageShown = OnOff(c); },
                 [](Call& c) { return Flag(c.D.Set.MessageShown); }});
    t.push_back({{"MESSage"},
                 [](Call& c) {
                     Keyword(c, {"CLEar"});
                     c.D.Set.MessageText.clear();
                 },
                 nullptr});

    // Communication and status.
    t.push_back({{"HEADer"}, [](Call& c) { c.D.Headers = OnOff(c); }, [](Call& c) { return Flag(c.D.Headers); }});
    t.push_back({{"VERBose"}, [](Call& c) { c.D.Verbose = OnOff(c); }, [](Call& c) { return Flag(c.D.Verbose); }});
    t.push_back({{"DESE"},
                 [](Call& c) { c.D.Dese = static_cast<uint8_t>(std::lround(std::clamp(Number(c), 0.0, 255.0))); },
                 [](Call& c) { return Nr1(c.D.Dese); }});
    t.push_back({{"ID"}, nullptr, nullptr, [](Call& c) {
                     Item id = MakeItem({"ID"}, {}, QString("TEK/TDS %1,CF:91.1CT,FV:%2").arg(c.D.Info->Model, c.D.Firmware));
                     id.Colon = false;
                     return std::vector<Item>{id};
                 }});
    auto event = [](Call& c, bool withText) {
        if (c.D.Events.empty())
            return withText ? QString("0,\"No events to report - queue empty\"") : QString("0");
        const auto [code, text] = c.D.Events.front();
        c.D.Events.pop_front();
        return withText ? QString("%1,\"%2\"").arg(code).arg(QString(text).replace("\"", "\"\"")) : Nr1(code);
    };
    t.push_back({{"EVENT"}, nullptr, [event](Call& c) { return event(c, false); }});
    t.push_back({{"EVMsg"}, nullptr, [event](Call& c) { return event(c, true); }});
    t.push_back({{"ALLEv"}, nullptr, [event](Call& c) {
                     QStringList all;
                     do
                         all << event(c, true);
                     while (!c.D.Events.empty());
                     return all.join(',');
                 }});
    t.push_back({{"BUSY"}, nullptr, [](Call& c) { return Flag(c.D.Now() < c.D.BusyUntil); }});
    t.push_back({{"FACtory"},
                 [](Call& c) {
                     if (!c.Args.isEmpty())
                         throw CommandError{108, "Parameter not allowed; " + c.U.Text};
                     c.D.Reset(true);
                 },
                 nullptr});

    // Service functions behind the service password.
    t.push_back({{"PASSWord"},
                 [](Call& c) {
                     QString word = OneArgument(c);
                     QString quoted;
                     if (Tek::ParseQuoted(word, &quoted))
                         word = quoted;
                     if (word.compare("GRANITE", Qt::CaseInsensitive) == 0)
                         c.D.Unlocked = true;
                     else
                         c.D.AddEvent(221, "Settings conflict; password not accepted", 0x10);
                 },
                 nullptr});
    auto locked = [](Call& c) {
        if (!c.D.Unlocked)
            throw CommandError{113, "Undefined header; " + c.U.Text};
    };
    t.push_back({{"ACQBRDID"}, nullptr, [locked](Call& c) {
                     locked(c);
                     return Nr1(c.D.AcqBoardId);
                 }});
    auto quote = [](const QString& entry) { return "\"" + entry + "\""; };
    t.push_back({{"ERRLOG"},
                 [locked](Call& c) {
                     locked(c);
                     Keyword(c, {"CLEAR"});
                     c.D.Faults.ErrorLog.clear();
                     c.D.ErrorLogNext = 0;
                 },
                 [locked, quote](Call& c) {
                     locked(c);
                     // The first answer carries up to four entries; the rest
                     // come one by one with ERRLOG:NEXT?.
                     const QStringList& log = c.D.Faults.ErrorLog;
                     QStringList parts;
                     c.D.ErrorLogNext = 0;
                     while (c.D.ErrorLogNext < log.size() && parts.size() < 4)
                         parts << quote(log[c.D.ErrorLogNext++]);
                     return parts.isEmpty() ? QString("\"\"") : parts.join(',');
                 }});
    t.push_back({{"ERRLOG", "NEXT"}, nullptr, [locked, quote](Call& c) {
                     locked(c);
                     const QStringList& log = c.D.Faults.ErrorLog;
                     return c.D.ErrorLogNext < log.size() ? quote(log[c.D.ErrorLogNext++]) : QString("\"\"");
                 }});

    t.push_back({{"SET"}, nullptr, nullptr, [](Call& c) {
                     std::vector<Item> all;
                     auto add = [&all](std::vector<Item> part) { all.insert(all.end(), part.begin(), part.end()); };
                     add({MakeItem({"HEADer"}, {}, Flag(c.D.Headers)), MakeItem({"VERBose"}, {}, Flag(c.D.Verbose))});
                     add(AcquireItems(c.D));
                     for (int n = 1; n <= 4; ++n)
                         add(ChannelItems(c.D, n));
                     add(HorizontalItems(c.D));
                     add(SelectItems(c.D));
                     add({MakeItem({"MEASUrement", "METHod"}, {}, Word(c.D, c.D.Set.Histogram ? "HIStogram" : "MINMax"))});
                     for (int n = 1; n <= 4; ++n)
                         add(MeasItems(c.D, n));
                     add(MeasItems(c.D, 0));
                     // Units cannot be set: a settings string leaves them out.
                     std::erase_if(all, [](const Item& i) { return i.Patterns.last() == "UNIts"; });
                     return all;
                 }});
    return t;
}

const Command* Find(const QStringList& path, std::vector<int>* suffix)
{
    for (const Command& cmd : Table()) {
        if (cmd.Pattern.size() != path.size())
            continue;
        std::vector<int> sfx(path.size(), 1);
        bool match = true;
        for (int i = 0; i < path.size() && match; ++i)
            match = Tek::MatchMnemonic(cmd.Pattern[i], path[i], &sfx[i]);
        if (match) {
            *suffix = sfx;
            return &cmd;
        }
    }
    return nullptr;
}

} // namespace

void SimScope::Impl::Dispatch(const Tek::Unit& unit, QStringList* answers, bool* clearOutput)
{
    Q_UNUSED(clearOutput);
    const QStringList args = Tek::SplitArguments(unit.Arguments);
    auto noArguments = [&] {
        if (!args.isEmpty())
            throw CommandError{108, "Parameter not allowed; " + unit.Text};
    };
    if (unit.Common) {
        const QString name = unit.Path.front();
        Call call{*this, unit, {}, args};
        auto byte = [&] { return static_cast<uint8_t>(std::lround(std::clamp(Number(call), 0.0, 255.0))); };
        if (name == "*IDN" && unit.Query) {
            noArguments();
            *answers << QString("TEKTRONIX,TDS %1,0,CF:91.1CT FV:%2").arg(Info->Model, Firmware);
        } else if (name == "*RST" && !unit.Query) {
            noArguments();
            Reset(false);
        } else if (name == "*CLS" && !unit.Query) {
            noArguments();
            Esr = 0;
            Events.clear();
        } else if (name == "*OPC") {
            noArguments();
            if (unit.Query)
                *answers << "1";
            else
                OpcPendingAt = std::max(Now(), BusyUntil);
        } else if (name == "*WAI" && !unit.Query) {
            noArguments();
        } else if (name == "*ESE") {
            if (unit.Query)
                *answers << Nr1(Ese);
            else
                Ese = byte();
        } else if (name == "*SRE") {
            if (unit.Query)
                *answers << Nr1(Sre);
            else
                Sre = static_cast<uint8_t>(byte() & ~0x40);
        } else if (name == "*ESR" && unit.Query) {
            noArguments();
            *answers << Nr1(Esr);
            Esr = 0;
        } else if (name == "*STB" && unit.Query) {
            noArguments();
            *answers << Nr1((StatusByte() & ~0x40) | (SummaryRequest() ? 0x40 : 0));
        } else if (name == "*TST" && unit.Query) {
            noArguments();
            *answers << "0";
        } else if (name == "*CAL" && unit.Query) {
            noArguments();
            // The signal path compensation takes minutes; the answer comes when it is done.
            BusyUntil = std::max(Now(), BusyUntil) + 240.0;
            *answers << (Faults.SelfCalFails ? "1" : "0");
        } else if (name == "*LRN" && unit.Query) {
            noArguments();
            Tek::Unit set = unit;
            set.Common = false;
            set.Path = {"SET"};
            Dispatch(set, answers, clearOutput);
        } else {
            throw CommandError{113, "Undefined header; " + unit.Text};
        }
        return;
    }

    std::vector<int> suffix;
    const Command* cmd = Find(unit.Path, &suffix);
    if (!cmd)
        throw CommandError{113, "Undefined header; " + unit.Text};
    Call call{*this, unit, suffix, args};
    if (unit.Query) {
        if (!cmd->Get && !cmd->Items)
            throw CommandError{113, "Undefined header; " + unit.Text};
        noArguments();
        std::vector<Item> items;
        if (cmd->Items) {
            items = cmd->Items(call);
        } else {
            const QString value = cmd->Get(call);
            items.push_back(MakeItem(cmd->Pattern, suffix, value));
        }
        *answers << FormatItems(*this, items);
        return;
    }
    if (!cmd->Set)
        throw CommandError{113, "Undefined header; " + unit.Text};
    cmd->Set(call);
    if (cmd->Restarts)
        RestartAcquisition();
}
