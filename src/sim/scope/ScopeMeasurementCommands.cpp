// Measurement, cursor and display commands: the measurement slots and the
// immediate measurement, the cursors, the graticule and on-screen messages.

#include "sim/scope/ScopeCommandTable.h"

#include <algorithm>
#include <cmath>

namespace ScopeCommands {

namespace {

// The position in this list is the stored value: Keyword returns an index that is cast to
// MeasType, and the queries index the list with the enumerator. The order must therefore follow
// MeasType. "FALL", for example, sits at index 7 and is stored as the enumerator with value 7. An
// entry inserted in one place only would shift the types after it.
const QStringList MeasTypes = { QStringLiteral("AMPlitude"), QStringLiteral("AREa"), QStringLiteral("BURst"),
    QStringLiteral("CARea"), QStringLiteral("CMEan"), QStringLiteral("CRMs"), QStringLiteral("DELay"),
    QStringLiteral("FALL"), QStringLiteral("FREQuency"), QStringLiteral("HIGH"), QStringLiteral("LOW"),
    QStringLiteral("MAXimum"), QStringLiteral("MEAN"), QStringLiteral("MINImum"), QStringLiteral("NDUty"),
    QStringLiteral("NOVershoot"), QStringLiteral("NWIdth"), QStringLiteral("PDUty"), QStringLiteral("PERIod"),
    QStringLiteral("PHAse"), QStringLiteral("PK2pk"), QStringLiteral("POVershoot"), QStringLiteral("PWIdth"),
    QStringLiteral("RISe"), QStringLiteral("RMS") };
// Here, and in TrigBars, the index serves only to fetch the text from the same list. The text
// itself is stored, so no enumeration depends on the order.
const QStringList Graticules = { QStringLiteral("CROSSHair"), QStringLiteral("FRAme"), QStringLiteral("FULl"),
    QStringLiteral("GRId") };
const QStringList TrigBars = { QStringLiteral("OFF"), QStringLiteral("SHOrt"), QStringLiteral("LONG") };

// Length of the record in seconds, counted at 50 points per division. With 500 points at 1 ms per
// division it is 500 / 50 * 0.001 = 0.01 s. The delayed scale applies only in Delayed mode; any
// other mode uses the main scale.
double RecordSpan(const Impl& d)
{
    const double scale = d.Set.Mode == HorMode::Delayed ? d.Set.DelayedScale : d.Set.MainScale;
    return d.Set.RecordLength / 50.0 * scale;
}

// Registers the same set of commands for the numbered slots or for the immediate measurement. In
// each entry the header is followed by the set handler and the query handler, with nullptr where a
// form does not exist.
void AddMeasurementSlotCommands(std::vector<Command>& t, const QString& node, bool immediate)
{
    // Finds the slot anew on each call, so one set of handlers serves all four numbered slots. The
    // explicit reference return type matters, as a returned copy would lose what the set handlers
    // write. The handlers run after this function has returned, so they hold `slot` and
    // `immediate` by value.
    auto slot = [immediate](Call& c) -> Settings::Measurement& {
        return immediate ? c.D.Set.Immediate : c.D.Set.Meas[Suffix(c, 1, 1, 4) - 1];
    };
    const QStringList base = { QStringLiteral("MEASUrement"), node };
    t.push_back({ base + QStringList { QStringLiteral("TYPe") },
        [slot](Call& c) { slot(c).Type = static_cast<MeasType>(Keyword(c, MeasTypes)); },
        [slot](Call& c) { return Word(c.D, MeasTypes[static_cast<int>(slot(c).Type)]); } });
    // The suffix at position 2 belongs to SOUrce, while the one at position 1, read inside `slot`,
    // picks the measurement. SOUrce2 matters only to the delay and phase types, which compare two
    // channels.
    t.push_back({ base + QStringList { QStringLiteral("SOUrce<x?>") },
        [slot](Call& c) {
            const int which = Suffix(c, 2, 1, 2);
            (which == 1 ? slot(c).Source1 : slot(c).Source2) = Channel(c);
        },
        [slot](Call& c) {
            const int which = Suffix(c, 2, 1, 2);
            return SourceName(which == 1 ? slot(c).Source1 : slot(c).Source2);
        } });
    t.push_back({ base + QStringList { QStringLiteral("UNIts") }, nullptr,
        [slot](Call& c) { return QStringLiteral("\"") + MeasUnits(slot(c).Type) + QStringLiteral("\""); } });
    t.push_back({ base + QStringList { QStringLiteral("VALue") }, nullptr, [slot, immediate](Call& c) {
                     // The flag only marks the reply as unanswered; the value is still worked out
                     // and returned below.
                     if (c.D.Faults.MeasurementsUnanswered)
                         c.D.Unanswered = true;
                     // This test comes before Measure, so an output made unmeasurable by a fault
                     // gives the not-valid figure without a record being acquired here.
                     if (c.D.ShowsUnmeasurableOutput(slot(c).Source1))
                         return Nr3(Tek::NotValid);
                     bool valid = false;
                     // The numbered slots pass displayOnly as true and give no valid value for a
                     // channel whose record is not active. The immediate measurement passes false
                     // and can read such a channel.
                     const double v = c.D.Measure(slot(c), !immediate, &valid);
                     return Nr3(valid ? v : Tek::NotValid);
                 } });
    t.push_back({ base + QStringList { QStringLiteral("DELay"), QStringLiteral("EDGE<x>") },
        [slot](Call& c) {
            // Index 0 is RISe, so the comparison turns the keyword into the flag. The header has
            // one more node than SOUrce, which puts the edge number at position 3.
            const bool rising = Keyword(c, { QStringLiteral("RISe"), QStringLiteral("FALL") }) == 0;
            (Suffix(c, 3, 1, 2) == 1 ? slot(c).Edge1Rising : slot(c).Edge2Rising) = rising;
        },
        [slot](Call& c) {
            const bool rising = Suffix(c, 3, 1, 2) == 1 ? slot(c).Edge1Rising : slot(c).Edge2Rising;
            return Word(c.D, rising ? QStringLiteral("RISe") : QStringLiteral("FALL"));
        } });
    t.push_back({ base + QStringList { QStringLiteral("DELay"), QStringLiteral("DIRection") },
        [slot](Call& c) {
            slot(c).Forwards = Keyword(c, { QStringLiteral("FORWards"), QStringLiteral("BACKWards") }) == 0;
        },
        [slot](Call& c) {
            return Word(c.D, slot(c).Forwards ? QStringLiteral("FORWards") : QStringLiteral("BACKWards"));
        } });
    // The immediate measurement has no on/off state. MeasItems leaves the same leaf out for it,
    // and the two must stay in step.
    if (!immediate)
        t.push_back({ base + QStringList { QStringLiteral("STATE") },
            [slot](Call& c) { slot(c).State = OnOff(c); }, [slot](Call& c) { return Flag(slot(c).State); } });
    // The bare node has neither a set nor a plain query handler; it lists its settings through
    // MeasItems, where slot 0 stands for the immediate measurement.
    t.push_back({ base, nullptr, nullptr,
        [immediate](Call& c) { return MeasItems(c.D, immediate ? 0 : Suffix(c, 1, 1, 4)); } });
}

} // namespace

// Lists the settings of one slot as header and value pairs. `slot` is 0 for the immediate
// measurement or 1 to 4 for a numbered one; it is not checked here, so callers must keep to that
// range. The measured value is not part of the list.
std::vector<Item> MeasItems(Impl& d, int slot)
{
    const Settings::Measurement& m = slot == 0 ? d.Set.Immediate : d.Set.Meas[slot - 1];
    const QString node = slot == 0 ? QStringLiteral("IMMed") : QStringLiteral("MEAS<x>");
    const int n = slot == 0 ? 1 : slot;
    // Each header node needs a suffix, 1 where it carries no number. The first two are filled in
    // here and the leaf adds its own: edge 2 of slot 3 gives { 1, 3, 1, 2 }. The length of `sfx`
    // must therefore match that of `leaf`.
    auto item = [&](const QStringList& leaf, std::vector<int> sfx, const QString& value) {
        std::vector<int> full = { 1, n };
        full.insert(full.end(), sfx.begin(), sfx.end());
        return MakeItem(QStringList { QStringLiteral("MEASUrement"), node } + leaf, full, value);
    };
    std::vector<Item> items;
    if (slot != 0)
        items.push_back(item({ QStringLiteral("STATE") }, { 1 }, Flag(m.State)));
    items.push_back(item({ QStringLiteral("TYPe") }, { 1 }, Word(d, MeasTypes[static_cast<int>(m.Type)])));
    // Units are answered but cannot be set; they sit before the sources so a
    // ";" always follows them.
    items.push_back(item(
        { QStringLiteral("UNIts") }, { 1 }, QStringLiteral("\"") + MeasUnits(m.Type) + QStringLiteral("\"")));
    items.push_back(item({ QStringLiteral("SOUrce<x?>") }, { 1 }, SourceName(m.Source1)));
    items.push_back(item({ QStringLiteral("SOUrce<x?>") }, { 2 }, SourceName(m.Source2)));
    items.push_back(item({ QStringLiteral("DELay"), QStringLiteral("DIRection") }, { 1, 1 },
        Word(d, m.Forwards ? QStringLiteral("FORWards") : QStringLiteral("BACKWards"))));
    items.push_back(item({ QStringLiteral("DELay"), QStringLiteral("EDGE<x>") }, { 1, 1 },
        Word(d, m.Edge1Rising ? QStringLiteral("RISe") : QStringLiteral("FALL"))));
    items.push_back(item({ QStringLiteral("DELay"), QStringLiteral("EDGE<x>") }, { 1, 2 },
        Word(d, m.Edge2Rising ? QStringLiteral("RISe") : QStringLiteral("FALL"))));
    return items;
}

void AddMeasurementCommands(std::vector<Command>& t)
{
    AddMeasurementSlotCommands(t, QStringLiteral("MEAS<x>"), false);
    AddMeasurementSlotCommands(t, QStringLiteral("IMMed"), true);
    t.push_back({ { QStringLiteral("MEASUrement"), QStringLiteral("METHod") },
        [](Call& c) {
            // One setting for all measurements. With the histogram, High and Low come from the
            // most frequent level in each half of the range; with MINMax they are the extremes of
            // the record.
            c.D.Set.Histogram = Keyword(c, { QStringLiteral("HIStogram"), QStringLiteral("MINMax") }) == 0;
        },
        [](Call& c) {
            return Word(c.D, c.D.Set.Histogram ? QStringLiteral("HIStogram") : QStringLiteral("MINMax"));
        } });
    // Gating limits every measurement, the immediate one included, to the points between the two
    // vertical bar cursors. Moving those cursors thus changes the results, and fewer than two
    // points between them gives no valid value.
    t.push_back({ { QStringLiteral("MEASUrement"), QStringLiteral("GATing") },
        [](Call& c) { c.D.Set.Gating = OnOff(c); }, [](Call& c) { return Flag(c.D.Set.Gating); } });
}

void AddCursorCommands(std::vector<Command>& t)
{
    t.push_back({ { QStringLiteral("CURSor"), QStringLiteral("FUNCtion") },
        [](Call& c) {
            // The index is cast to CursorFunction, and the query below indexes its own copy of the
            // names with it. Both lists and the enumeration must keep the same order.
            c.D.Set.Cursors = static_cast<CursorFunction>(Keyword(c,
                { QStringLiteral("OFF"), QStringLiteral("HBArs"), QStringLiteral("VBArs"),
                    QStringLiteral("PAIred") }));
        },
        [](Call& c) {
            const QStringList names = { QStringLiteral("OFF"), QStringLiteral("HBArs"),
                QStringLiteral("VBArs"), QStringLiteral("PAIred") };
            return Word(c.D, names[static_cast<int>(c.D.Set.Cursors)]);
        } });
    t.push_back({ { QStringLiteral("CURSor"), QStringLiteral("HBArs"), QStringLiteral("POSITION<x>") },
        [](Call& c) {
            const int n = Suffix(c, 2, 1, 2);
            // Clamped so that a selection outside 1 to 4 still indexes an existing channel.
            const ChannelSettings& ch = c.D.Set.Channel[std::clamp(c.D.Set.Selected, 1, 4) - 1];
            // The bar is held within five divisions either side of the screen centre, in volts of
            // the selected channel. With position 1, scale 0.5 V and offset 0 the limits are (-5 -
            // 1) * 0.5 = -3 V and (5 - 1) * 0.5 = 2 V. They apply when the bar is set; the query
            // returns the stored level.
            const double low = (-5.0 - ch.Position) * ch.Scale + ch.Offset;
            const double high = (5.0 - ch.Position) * ch.Scale + ch.Offset;
            c.D.Set.HBar[n - 1] = std::clamp(Number(c), low, high);
        },
        [](Call& c) { return Nr3(c.D.Set.HBar[Suffix(c, 2, 1, 2) - 1]); } });
    t.push_back({ { QStringLiteral("CURSor"), QStringLiteral("HBArs"), QStringLiteral("DELTa") }, nullptr,
        [](Call& c) { return Nr3(std::abs(c.D.Set.HBar[1] - c.D.Set.HBar[0])); } });
    // Both nodes work on the same VBar pair, so a position set through VBArs is also the one
    // PAIred answers.
    for (const QString& node : { QString(QStringLiteral("VBArs")), QString(QStringLiteral("PAIred")) }) {
        t.push_back({ { QStringLiteral("CURSor"), node, QStringLiteral("POSITION<x>") },
            [](Call& c) {
                const double span = RecordSpan(c.D);
                // Times count from the trigger, which lies TriggerPosition percent into the
                // record. With 20 % and a span of 10 ms the bars can move from -2 ms to 8 ms.
                const double start = -c.D.Set.TriggerPosition / 100.0 * span;
                c.D.Set.VBar[Suffix(c, 2, 1, 2) - 1] = std::clamp(Number(c), start, start + span);
            },
            [](Call& c) { return Nr3(c.D.Set.VBar[Suffix(c, 2, 1, 2) - 1]); } });
        t.push_back({ { QStringLiteral("CURSor"), node, QStringLiteral("DELTa") }, nullptr,
            [](Call& c) { return Nr3(std::abs(c.D.Set.VBar[1] - c.D.Set.VBar[0])); } });
    }
    for (const QString& node : { QString(QStringLiteral("HBArs")), QString(QStringLiteral("VBArs")),
             QString(QStringLiteral("PAIred")) }) {
        // HBArs keeps its own selected cursor, while VBArs and PAIred share one. The selection is
        // stored as 1 or 2, hence the + 1 on the keyword index, and goes into the reply unchanged.
        const bool horizontal = node == QStringLiteral("HBArs");
        t.push_back({ { QStringLiteral("CURSor"), node, QStringLiteral("SELect") },
            [horizontal](Call& c) {
                (horizontal ? c.D.Set.HBarSelected : c.D.Set.VBarSelected)
                    = Keyword(c, { QStringLiteral("CURSOR1"), QStringLiteral("CURSOR2") }) + 1;
            },
            [horizontal](Call& c) {
                return QString(QStringLiteral("CURSOR%1"))
                    .arg(horizontal ? c.D.Set.HBarSelected : c.D.Set.VBarSelected);
            } });
    }
    // The levels of the paired cursors are worked out by CursorLevel at each query, so they can be
    // read but not set.
    t.push_back({ { QStringLiteral("CURSor"), QStringLiteral("PAIred"), QStringLiteral("HPOS<x>") }, nullptr,
        [](Call& c) { return Nr3(c.D.CursorLevel(Suffix(c, 2, 1, 2))); } });
    t.push_back({ { QStringLiteral("CURSor"), QStringLiteral("PAIred"), QStringLiteral("HDELTa") }, nullptr,
        [](Call& c) { return Nr3(std::abs(c.D.CursorLevel(2) - c.D.CursorLevel(1))); } });
}

void AddDisplayCommands(std::vector<Command>& t)
{
    // The text is converted to its header form when set, because the query returns the stored text
    // as it is.
    t.push_back({ { QStringLiteral("DISplay"), QStringLiteral("GRAticule") },
        [](Call& c) { c.D.Set.Graticule = Tek::HeaderForm(Graticules[Keyword(c, Graticules)], 1, true); },
        [](Call& c) { return c.D.Set.Graticule; } });
    t.push_back({ { QStringLiteral("DISplay"), QStringLiteral("TRIGBar") },
        [](Call& c) { c.D.Set.TriggerBar = Tek::HeaderForm(TrigBars[Keyword(c, TrigBars)], 1, true); },
        [](Call& c) { return c.D.Set.TriggerBar; } });
    t.push_back({ { QStringLiteral("CLEARMenu") },
        [](Call& c) {
            // The command is accepted without any effect on the settings; only an argument is
            // refused.
            if (!c.Args.isEmpty())
                throw CommandError { 108, QStringLiteral("Parameter not allowed; ") + c.U.Text };
        },
        nullptr });
    t.push_back({ { QStringLiteral("MESSage"), QStringLiteral("BOX") },
        [](Call& c) {
            if (c.Args.size() != 4)
                throw CommandError { 109, QStringLiteral("Missing parameter; ") + c.U.Text };
            for (int i = 0; i < 4; ++i) {
                double v = 0;
                if (!Tek::ParseNumber(c.Args[i], &v))
                    throw CommandError { 104, QStringLiteral("Data type error; ") + c.U.Text };
                // Clamping comes before rounding, so even a huge number fits an int: 700 is stored
                // as 640 and 12.6 as 13.
                c.D.Set.MessageBox[i] = static_cast<int>(std::lround(std::clamp(v, 0.0, 640.0)));
            }
        },
        [](Call& c) {
            const auto& b = c.D.Set.MessageBox;
            return QString(QStringLiteral("%1,%2,%3,%4")).arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
        } });
    t.push_back({ { QStringLiteral("MESSage"), QStringLiteral("SHOW") },
        [](Call& c) {
            QString text;
            if (!Tek::ParseQuoted(OneArgument(c), &text))
                throw CommandError { 104, QStringLiteral("Data type error; ") + c.U.Text };
            c.D.Set.MessageText = text;
        },
        [](Call& c) {
            // Quotes inside the text are doubled so that the reply stays one quoted string: a "b"
            // goes out as "a ""b""". The replacement works on a copy and leaves the stored message
            // alone.
            return QStringLiteral("\"")
                + QString(c.D.Set.MessageText).replace(QStringLiteral("\""), QStringLiteral("\"\""))
                + QStringLiteral("\"");
        } });
    t.push_back({ { QStringLiteral("MESSage"), QStringLiteral("STATE") },
        [](Call& c) { c.D.Set.MessageShown = OnOff(c); },
        [](Call& c) { return Flag(c.D.Set.MessageShown); } });
    t.push_back({ { QStringLiteral("MESSage") },
        [](Call& c) {
            // CLEar is the only keyword offered, so the returned index is not needed. Clearing
            // empties the text but keeps the box and the shown state.
            Keyword(c, { QStringLiteral("CLEar") });
            c.D.Set.MessageText.clear();
        },
        nullptr });
}

} // namespace ScopeCommands
