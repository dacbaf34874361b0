// Communication, status and service commands, and SET?, the settings of the
// whole scope in one answer.

#include "sim/scope/ScopeCommandTable.h"

#include <algorithm>
#include <cmath>

namespace ScopeCommands {

// Each entry holds the header patterns, the set action, the query action and, for some, a function
// that returns whole items; nullptr marks a form the command lacks. Helper lambdas are captured by
// value because the table outlives this call.
void AddStatusCommands(std::vector<Command>& t)
{
    // Communication and status.
    t.push_back({ { QStringLiteral("HEADer") }, [](Call& c) { c.D.Headers = OnOff(c); },
        [](Call& c) { return Flag(c.D.Headers); } });
    t.push_back({ { QStringLiteral("VERBose") }, [](Call& c) { c.D.Verbose = OnOff(c); },
        [](Call& c) { return Flag(c.D.Verbose); } });
    // Clamping comes before the conversion so that the value fits the byte: 300 is stored as 255
    // and -5 as 0.
    t.push_back({ { QStringLiteral("DESE") },
        [](Call& c) { c.D.Dese = static_cast<uint8_t>(std::lround(std::clamp(Number(c), 0.0, 255.0))); },
        [](Call& c) { return Nr1(c.D.Dese); } });
    // Builds its own item rather than a plain query answer because the leading colon has to be
    // switched off.
    t.push_back(
        { { QStringLiteral("ID") }, nullptr, nullptr, [](Call& c) {
             Item id = MakeItem({ QStringLiteral("ID") }, {},
                 QString(QStringLiteral("TEK/TDS %1,CF:91.1CT,FV:%2")).arg(c.D.Info->Model, c.D.Firmware));
             id.Colon = false;
             return std::vector<Item> { id };
         } });
    // Reading an event removes it, oldest first. The form without text discards the text too, so
    // it cannot be fetched afterwards.
    auto event = [](Call& c, bool withText) {
        if (c.D.Events.empty())
            return withText ? QString(QStringLiteral("0,\"No events to report - queue empty\""))
                            : QString(QStringLiteral("0"));
        // Copies the entry, since pop_front destroys the original before the answer is put
        // together.
        const auto [code, text] = c.D.Events.front();
        c.D.Events.pop_front();
        return withText ? QString(QStringLiteral("%1,\"%2\""))
                              .arg(code)
                              .arg(QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")))
                        : Nr1(code);
    };
    t.push_back({ { QStringLiteral("EVENT") }, nullptr, [event](Call& c) { return event(c, false); } });
    t.push_back({ { QStringLiteral("EVMsg") }, nullptr, [event](Call& c) { return event(c, true); } });
    // The body runs once even on an empty queue, so the answer then is the "No events" entry and
    // not an empty string.
    t.push_back({ { QStringLiteral("ALLEv") }, nullptr, [event](Call& c) {
                     QStringList all;
                     do
                         all << event(c, true);
                     while (!c.D.Events.empty());
                     return all.join(QLatin1Char(','));
                 } });
    t.push_back(
        { { QStringLiteral("BUSY") }, nullptr, [](Call& c) { return Flag(c.D.Now() < c.D.BusyUntil); } });
    t.push_back({ { QStringLiteral("FACtory") },
        [](Call& c) {
            // Checked before the reset, so a command with a stray argument changes nothing.
            if (!c.Args.isEmpty())
                throw CommandError { 108, QStringLiteral("Parameter not allowed; ") + c.U.Text };
            c.D.Reset(true);
        },
        nullptr });

    // Service functions behind the service password.
    t.push_back({ { QStringLiteral("PASSWord") },
        [](Call& c) {
            // Accepts the word with or without quotes; a bare word is used as it came.
            QString word = OneArgument(c);
            QString quoted;
            if (Tek::ParseQuoted(word, &quoted))
                word = quoted;
            // A wrong password locks the service functions again.
            c.D.Unlocked = word.compare(QStringLiteral("GRANITE"), Qt::CaseInsensitive) == 0;
            // Reported through the event queue and not thrown, so it is read back with the event
            // queries.
            if (!c.D.Unlocked)
                c.D.AddEvent(221, QStringLiteral("Settings conflict; password not accepted"), 0x10);
        },
        nullptr });
    // Must be called first in every service command. Until the password is given, it answers as if
    // the header did not exist.
    auto locked = [](Call& c) {
        if (!c.D.Unlocked)
            throw CommandError { 113, QStringLiteral("Undefined header; ") + c.U.Text };
    };
    t.push_back({ { QStringLiteral("ACQBRDID") }, nullptr, [locked](Call& c) {
                     locked(c);
                     return Nr1(c.D.AcqBoardId);
                 } });
    auto quote = [](const QString& entry) { return QStringLiteral("\"") + entry + QStringLiteral("\""); };
    // Clearing also rewinds the read position; otherwise entries logged later would be skipped.
    // The query rewinds as well, so with six entries it returns the first four and leaves the
    // position at 4 for ERRLOG:NEXT?.
    t.push_back({ { QStringLiteral("ERRLOG") },
        [locked](Call& c) {
            locked(c);
            Keyword(c, { QStringLiteral("CLEAR") });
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
            return parts.isEmpty() ? QString(QStringLiteral("\"\"")) : parts.join(QLatin1Char(','));
        } });
    t.push_back({ { QStringLiteral("ERRLOG"), QStringLiteral("NEXT") }, nullptr, [locked, quote](Call& c) {
                     locked(c);
                     const QStringList& log = c.D.Faults.ErrorLog;
                     // Past the end, a normal log answers with an empty quoted string. An endless
                     // one wraps by remainder: with three entries, position 3 gives the first
                     // again and position 4 the second.
                     if (c.D.ErrorLogNext < log.size())
                         return quote(log[c.D.ErrorLogNext++]);
                     // A log that never ends starts over, or repeats one
                     // entry when it is empty.
                     if (c.D.Faults.ErrorLogEndless)
                         return log.isEmpty() ? quote(QStringLiteral("Error log pointer lost"))
                                              : quote(log[c.D.ErrorLogNext++ % log.size()]);
                     return QString(QStringLiteral("\"\""));
                 } });

    // Collects the items of each group in a fixed order and filters them only at the end, so the
    // filter covers every group. It reads the last pattern of each item, so no item may have an
    // empty pattern list.
    t.push_back(
        { { QStringLiteral("SET") }, nullptr, nullptr, [](Call& c) {
             std::vector<Item> all;
             auto add = [&all](std::vector<Item> part) { all.insert(all.end(), part.begin(), part.end()); };
             add({ MakeItem({ QStringLiteral("HEADer") }, {}, Flag(c.D.Headers)),
                 MakeItem({ QStringLiteral("VERBose") }, {}, Flag(c.D.Verbose)) });
             add(AcquireItems(c.D));
             for (int n = 1; n <= 4; ++n)
                 add(ChannelItems(c.D, n));
             add(HorizontalItems(c.D));
             add(SelectItems(c.D));
             // The method is stored as a flag, so it is turned back into its keyword here.
             add({ MakeItem({ QStringLiteral("MEASUrement"), QStringLiteral("METHod") }, {},
                 Word(c.D, c.D.Set.Histogram ? QStringLiteral("HIStogram") : QStringLiteral("MINMax"))) });
             for (int n = 1; n <= 4; ++n)
                 add(MeasItems(c.D, n));
             add(MeasItems(c.D, 0));
             // Units cannot be set: a settings string leaves them out.
             std::erase_if(all, [](const Item& i) { return i.Patterns.last() == QStringLiteral("UNIts"); });
             return all;
         } });
}

} // namespace ScopeCommands
