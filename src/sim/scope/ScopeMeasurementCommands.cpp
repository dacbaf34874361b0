// Measurement, cursor and display commands: the measurement slots and the
// immediate measurement, the cursors, the graticule and on-screen messages.

#include "sim/scope/ScopeCommandTable.h"

#include <algorithm>
#include <cmath>

namespace ScopeCommands {

namespace {

const QStringList MeasTypes = { "AMPlitude", "AREa", "BURst", "CARea", "CMEan", "CRMs", "DELay", "FALL",
    "FREQuency", "HIGH", "LOW", "MAXimum", "MEAN", "MINImum", "NDUty", "NOVershoot", "NWIdth", "PDUty",
    "PERIod", "PHAse", "PK2pk", "POVershoot", "PWIdth", "RISe", "RMS" };
const QStringList Graticules = { "CROSSHair", "FRAme", "FULl", "GRId" };
const QStringList TrigBars = { "OFF", "SHOrt", "LONG" };

double RecordSpan(const Impl& d)
{
    const double scale = d.Set.Mode == HorMode::Delayed ? d.Set.DelayedScale : d.Set.MainScale;
    return d.Set.RecordLength / 50.0 * scale;
}

void AddMeasurementSlotCommands(std::vector<Command>& t, const QString& node, bool immediate)
{
    auto slot = [immediate](Call& c) -> Settings::Measurement& {
        return immediate ? c.D.Set.Immediate : c.D.Set.Meas[Suffix(c, 1, 1, 4) - 1];
    };
    const QStringList base = { "MEASUrement", node };
    t.push_back({ base + QStringList { "TYPe" },
        [slot](Call& c) { slot(c).Type = static_cast<MeasType>(Keyword(c, MeasTypes)); },
        [slot](Call& c) { return Word(c.D, MeasTypes[static_cast<int>(slot(c).Type)]); } });
    t.push_back({ base + QStringList { "SOUrce<x?>" },
        [slot](Call& c) {
            const int which = Suffix(c, 2, 1, 2);
            (which == 1 ? slot(c).Source1 : slot(c).Source2) = Channel(c);
        },
        [slot](Call& c) {
            const int which = Suffix(c, 2, 1, 2);
            return SourceName(which == 1 ? slot(c).Source1 : slot(c).Source2);
        } });
    t.push_back({ base + QStringList { "UNIts" }, nullptr,
        [slot](Call& c) { return "\"" + MeasUnits(slot(c).Type) + "\""; } });
    t.push_back({ base + QStringList { "VALue" }, nullptr, [slot, immediate](Call& c) {
                     if (c.D.Faults.MeasurementsUnanswered)
                         c.D.Unanswered = true;
                     bool valid = false;
                     const double v = c.D.Measure(slot(c), !immediate, &valid);
                     return Nr3(valid ? v : Tek::NotValid);
                 } });
    t.push_back({ base + QStringList { "DELay", "EDGE<x>" },
        [slot](Call& c) {
            const bool rising = Keyword(c, { "RISe", "FALL" }) == 0;
            (Suffix(c, 3, 1, 2) == 1 ? slot(c).Edge1Rising : slot(c).Edge2Rising) = rising;
        },
        [slot](Call& c) {
            const bool rising = Suffix(c, 3, 1, 2) == 1 ? slot(c).Edge1Rising : slot(c).Edge2Rising;
            return Word(c.D, rising ? "RISe" : "FALL");
        } });
    t.push_back({ base + QStringList { "DELay", "DIRection" },
        [slot](Call& c) {
            slot(c).Forwards = Keyword(c, { "FORWards", "BACKWards" }) == 0;
        },
        [slot](Call& c) { return Word(c.D, slot(c).Forwards ? "FORWards" : "BACKWards"); } });
    if (!immediate)
        t.push_back({ base + QStringList { "STATE" }, [slot](Call& c) { slot(c).State = OnOff(c); },
            [slot](Call& c) { return Flag(slot(c).State); } });
    t.push_back({ base, nullptr, nullptr,
        [immediate](Call& c) { return MeasItems(c.D, immediate ? 0 : Suffix(c, 1, 1, 4)); } });
}

} // namespace

std::vector<Item> MeasItems(Impl& d, int slot)
{
    const Settings::Measurement& m = slot == 0 ? d.Set.Immediate : d.Set.Meas[slot - 1];
    const QString node = slot == 0 ? "IMMed" : "MEAS<x>";
    const int n = slot == 0 ? 1 : slot;
    auto item = [&](const QStringList& leaf, std::vector<int> sfx, const QString& value) {
        std::vector<int> full = { 1, n };
        full.insert(full.end(), sfx.begin(), sfx.end());
        return MakeItem(QStringList { "MEASUrement", node } + leaf, full, value);
    };
    std::vector<Item> items;
    if (slot != 0)
        items.push_back(item({ "STATE" }, { 1 }, Flag(m.State)));
    items.push_back(item({ "TYPe" }, { 1 }, Word(d, MeasTypes[static_cast<int>(m.Type)])));
    // Units are answered but cannot be set; they sit before the sources so a
    // ";" always follows them.
    items.push_back(item({ "UNIts" }, { 1 }, "\"" + MeasUnits(m.Type) + "\""));
    items.push_back(item({ "SOUrce<x?>" }, { 1 }, SourceName(m.Source1)));
    items.push_back(item({ "SOUrce<x?>" }, { 2 }, SourceName(m.Source2)));
    items.push_back(item({ "DELay", "DIRection" }, { 1, 1 }, Word(d, m.Forwards ? "FORWards" : "BACKWards")));
    items.push_back(item({ "DELay", "EDGE<x>" }, { 1, 1 }, Word(d, m.Edge1Rising ? "RISe" : "FALL")));
    items.push_back(item({ "DELay", "EDGE<x>" }, { 1, 2 }, Word(d, m.Edge2Rising ? "RISe" : "FALL")));
    return items;
}

void AddMeasurementCommands(std::vector<Command>& t)
{
    AddMeasurementSlotCommands(t, "MEAS<x>", false);
    AddMeasurementSlotCommands(t, "IMMed", true);
    t.push_back({ { "MEASUrement", "METHod" },
        [](Call& c) {
            c.D.Set.Histogram = Keyword(c, { "HIStogram", "MINMax" }) == 0;
        },
        [](Call& c) { return Word(c.D, c.D.Set.Histogram ? "HIStogram" : "MINMax"); } });
    t.push_back({ { "MEASUrement", "GATing" }, [](Call& c) { c.D.Set.Gating = OnOff(c); },
        [](Call& c) { return Flag(c.D.Set.Gating); } });
}

void AddCursorCommands(std::vector<Command>& t)
{
    t.push_back({ { "CURSor", "FUNCtion" },
        [](Call& c) {
            c.D.Set.Cursors = static_cast<CursorFunction>(Keyword(c, { "OFF", "HBArs", "VBArs", "PAIred" }));
        },
        [](Call& c) {
            const QStringList names = { "OFF", "HBArs", "VBArs", "PAIred" };
            return Word(c.D, names[static_cast<int>(c.D.Set.Cursors)]);
        } });
    t.push_back({ { "CURSor", "HBArs", "POSITION<x>" },
        [](Call& c) {
            const int n = Suffix(c, 2, 1, 2);
            const ChannelSettings& ch = c.D.Set.Channel[std::clamp(c.D.Set.Selected, 1, 4) - 1];
            const double low = (-5.0 - ch.Position) * ch.Scale + ch.Offset;
            const double high = (5.0 - ch.Position) * ch.Scale + ch.Offset;
            c.D.Set.HBar[n - 1] = std::clamp(Number(c), low, high);
        },
        [](Call& c) { return Nr3(c.D.Set.HBar[Suffix(c, 2, 1, 2) - 1]); } });
    t.push_back({ { "CURSor", "HBArs", "DELTa" }, nullptr,
        [](Call& c) { return Nr3(std::abs(c.D.Set.HBar[1] - c.D.Set.HBar[0])); } });
    for (const QString& node : { QString("VBArs"), QString("PAIred") }) {
        t.push_back({ { "CURSor", node, "POSITION<x>" },
            [](Call& c) {
                const double span = RecordSpan(c.D);
                const double start = -c.D.Set.TriggerPosition / 100.0 * span;
                c.D.Set.VBar[Suffix(c, 2, 1, 2) - 1] = std::clamp(Number(c), start, start + span);
            },
            [](Call& c) { return Nr3(c.D.Set.VBar[Suffix(c, 2, 1, 2) - 1]); } });
        t.push_back({ { "CURSor", node, "DELTa" }, nullptr,
            [](Call& c) { return Nr3(std::abs(c.D.Set.VBar[1] - c.D.Set.VBar[0])); } });
    }
    for (const QString& node : { QString("HBArs"), QString("VBArs"), QString("PAIred") }) {
        const bool horizontal = node == "HBArs";
        t.push_back({ { "CURSor", node, "SELect" },
            [horizontal](Call& c) {
                (horizontal ? c.D.Set.HBarSelected : c.D.Set.VBarSelected)
                    = Keyword(c, { "CURSOR1", "CURSOR2" }) + 1;
            },
            [horizontal](Call& c) {
                return QString("CURSOR%1").arg(horizontal ? c.D.Set.HBarSelected : c.D.Set.VBarSelected);
            } });
    }
    t.push_back({ { "CURSor", "PAIred", "HPOS<x>" }, nullptr,
        [](Call& c) { return Nr3(c.D.CursorLevel(Suffix(c, 2, 1, 2))); } });
    t.push_back({ { "CURSor", "PAIred", "HDELTa" }, nullptr,
        [](Call& c) { return Nr3(std::abs(c.D.CursorLevel(2) - c.D.CursorLevel(1))); } });
}

void AddDisplayCommands(std::vector<Command>& t)
{
    t.push_back({ { "DISplay", "GRAticule" },
        [](Call& c) { c.D.Set.Graticule = Tek::HeaderForm(Graticules[Keyword(c, Graticules)], 1, true); },
        [](Call& c) { return c.D.Set.Graticule; } });
    t.push_back({ { "DISplay", "TRIGBar" },
        [](Call& c) { c.D.Set.TriggerBar = Tek::HeaderForm(TrigBars[Keyword(c, TrigBars)], 1, true); },
        [](Call& c) { return c.D.Set.TriggerBar; } });
    t.push_back({ { "CLEARMenu" },
        [](Call& c) {
            if (!c.Args.isEmpty())
                throw CommandError { 108, "Parameter not allowed; " + c.U.Text };
        },
        nullptr });
    t.push_back({ { "MESSage", "BOX" },
        [](Call& c) {
            if (c.Args.size() != 4)
                throw CommandError { 109, "Missing parameter; " + c.U.Text };
            for (int i = 0; i < 4; ++i) {
                double v = 0;
                if (!Tek::ParseNumber(c.Args[i], &v))
                    throw CommandError { 104, "Data type error; " + c.U.Text };
                c.D.Set.MessageBox[i] = static_cast<int>(std::lround(std::clamp(v, 0.0, 640.0)));
            }
        },
        [](Call& c) {
            const auto& b = c.D.Set.MessageBox;
            return QString("%1,%2,%3,%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
        } });
    t.push_back({ { "MESSage", "SHOW" },
        [](Call& c) {
            QString text;
            if (!Tek::ParseQuoted(OneArgument(c), &text))
                throw CommandError { 104, "Data type error; " + c.U.Text };
            c.D.Set.MessageText = text;
        },
        [](Call& c) { return "\"" + QString(c.D.Set.MessageText).replace("\"", "\"\"") + "\""; } });
    t.push_back({ { "MESSage", "STATE" }, [](Call& c) { c.D.Set.MessageShown = OnOff(c); },
        [](Call& c) { return Flag(c.D.Set.MessageShown); } });
    t.push_back({ { "MESSage" },
        [](Call& c) {
            Keyword(c, { "CLEar" });
            c.D.Set.MessageText.clear();
        },
        nullptr });
}

} // namespace ScopeCommands
