// Communication, status and service commands, and SET?, the settings of the
// whole scope in one answer.

#include "sim/scope/ScopeCommandTable.h"

#include <algorithm>
#include <cmath>

namespace ScopeCommands {

void AddStatusCommands(std::vector<Command>& t)
{
    // Communication and status.
    t.push_back(
        { { "HEADer" }, [](Call& c) { c.D.Headers = OnOff(c); }, [](Call& c) { return Flag(c.D.Headers); } });
    t.push_back({ { "VERBose" }, [](Call& c) { c.D.Verbose = OnOff(c); },
        [](Call& c) { return Flag(c.D.Verbose); } });
    t.push_back({ { "DESE" },
        [](Call& c) { c.D.Dese = static_cast<uint8_t>(std::lround(std::clamp(Number(c), 0.0, 255.0))); },
        [](Call& c) { return Nr1(c.D.Dese); } });
    t.push_back({ { "ID" }, nullptr, nullptr, [](Call& c) {
                     Item id = MakeItem({ "ID" }, {},
                         QString("TEK/TDS %1,CF:91.1CT,FV:%2").arg(c.D.Info->Model, c.D.Firmware));
                     id.Colon = false;
                     return std::vector<Item> { id };
                 } });
    auto event = [](Call& c, bool withText) {
        if (c.D.Events.empty())
            return withText ? QString("0,\"No events to report - queue empty\"") : QString("0");
        const auto [code, text] = c.D.Events.front();
        c.D.Events.pop_front();
        return withText ? QString("%1,\"%2\"").arg(code).arg(QString(text).replace("\"", "\"\"")) : Nr1(code);
    };
    t.push_back({ { "EVENT" }, nullptr, [event](Call& c) { return event(c, false); } });
    t.push_back({ { "EVMsg" }, nullptr, [event](Call& c) { return event(c, true); } });
    t.push_back({ { "ALLEv" }, nullptr, [event](Call& c) {
                     QStringList all;
                     do
                         all << event(c, true);
                     while (!c.D.Events.empty());
                     return all.join(',');
                 } });
    t.push_back({ { "BUSY" }, nullptr, [](Call& c) { return Flag(c.D.Now() < c.D.BusyUntil); } });
    t.push_back({ { "FACtory" },
        [](Call& c) {
            if (!c.Args.isEmpty())
                throw CommandError { 108, "Parameter not allowed; " + c.U.Text };
            c.D.Reset(true);
        },
        nullptr });

    // Service functions behind the service password.
    t.push_back({ { "PASSWord" },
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
        nullptr });
    auto locked = [](Call& c) {
        if (!c.D.Unlocked)
            throw CommandError { 113, "Undefined header; " + c.U.Text };
    };
    t.push_back({ { "ACQBRDID" }, nullptr, [locked](Call& c) {
                     locked(c);
                     return Nr1(c.D.AcqBoardId);
                 } });
    auto quote = [](const QString& entry) { return "\"" + entry + "\""; };
    t.push_back({ { "ERRLOG" },
        [locked](Call& c) {
            locked(c);
            Keyword(c, { "CLEAR" });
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
        } });
    t.push_back({ { "ERRLOG", "NEXT" }, nullptr, [locked, quote](Call& c) {
                     locked(c);
                     const QStringList& log = c.D.Faults.ErrorLog;
                     return c.D.ErrorLogNext < log.size() ? quote(log[c.D.ErrorLogNext++]) : QString("\"\"");
                 } });

    t.push_back(
        { { "SET" }, nullptr, nullptr, [](Call& c) {
             std::vector<Item> all;
             auto add = [&all](std::vector<Item> part) { all.insert(all.end(), part.begin(), part.end()); };
             add({ MakeItem({ "HEADer" }, {}, Flag(c.D.Headers)),
                 MakeItem({ "VERBose" }, {}, Flag(c.D.Verbose)) });
             add(AcquireItems(c.D));
             for (int n = 1; n <= 4; ++n)
                 add(ChannelItems(c.D, n));
             add(HorizontalItems(c.D));
             add(SelectItems(c.D));
             add({ MakeItem(
                 { "MEASUrement", "METHod" }, {}, Word(c.D, c.D.Set.Histogram ? "HIStogram" : "MINMax")) });
             for (int n = 1; n <= 4; ++n)
                 add(MeasItems(c.D, n));
             add(MeasItems(c.D, 0));
             // Units cannot be set: a settings string leaves them out.
             std::erase_if(all, [](const Item& i) { return i.Patterns.last() == "UNIts"; });
             return all;
         } });
}

} // namespace ScopeCommands
