// The scope's command vocabulary: how a message unit finds its header in the
// command table, the argument readers and answer forms the table's entries
// share, and the IEEE 488.2 common commands.

#include "sim/scope/ScopeCommandTable.h"

#include <algorithm>
#include <cmath>

namespace ScopeCommands {

// --- argument readers ------------------------------------------------------

const QString& OneArgument(Call& c)
{
    // The two failures carry different codes, 109 for none and 108 for more than one. The returned
    // reference points into c.Args, so it is valid only while the call and its argument list stay
    // unchanged.
    if (c.Args.isEmpty())
        throw CommandError { 109, QStringLiteral("Missing parameter; ") + c.U.Text };
    if (c.Args.size() > 1)
        throw CommandError { 108, QStringLiteral("Parameter not allowed; ") + c.U.Text };
    return c.Args.front();
}

double Number(Call& c)
{
    double v = 0;
    if (!Tek::ParseNumber(OneArgument(c), &v))
        throw CommandError { 104, QStringLiteral("Data type error; ") + c.U.Text };
    return v;
}

// Returns the position of the first pattern that matches, so the order of the caller's list gives
// the result its meaning, and an earlier pattern wins if two accept the same word.
int Keyword(Call& c, const QStringList& patterns)
{
    const QString& arg = OneArgument(c);
    for (int i = 0; i < patterns.size(); ++i)
        if (Tek::MatchMnemonic(patterns[i], arg))
            return i;
    throw CommandError { 104, QStringLiteral("Illegal parameter value; ") + c.U.Text };
}

bool OnOff(Call& c)
{
    const QString& arg = OneArgument(c);
    if (Tek::MatchMnemonic(QStringLiteral("ON"), arg))
        return true;
    if (Tek::MatchMnemonic(QStringLiteral("OFF"), arg))
        return false;
    // Any other number is rounded first and counts as on unless it becomes zero: 0.4 is off, 0.5
    // and -1 are on.
    double v = 0;
    if (Tek::ParseNumber(arg, &v))
        return std::lround(v) != 0;
    throw CommandError { 104, QStringLiteral("Illegal parameter value; ") + c.U.Text };
}

// A waveform source: CH1 .. CH4.
int Channel(Call& c)
{
    // n starts at 0, outside the accepted range, so a match that stored no number would be refused
    // too.
    int n = 0;
    if (!Tek::MatchMnemonic(QStringLiteral("CH<x>"), OneArgument(c), &n) || n < 1 || n > 4)
        throw CommandError { 104, QStringLiteral("Illegal parameter value; ") + c.U.Text };
    return n;
}

// Numeric suffix of header token `index`, checked against its range.
int Suffix(Call& c, int index, int low, int high)
{
    // A suffix out of range is reported as an undefined header (113), not as a bad argument,
    // because the number belongs to the header. The index counts tokens from 0 and must lie within
    // the matched path.
    const int n = c.Suffix[index];
    if (n < low || n > high)
        throw CommandError { 113, QStringLiteral("Undefined header; ") + c.U.Text };
    return n;
}

// --- answer forms ----------------------------------------------------------

QString Word(const Impl& d, const QString& pattern)
{
    return Tek::HeaderForm(pattern, 1, d.Verbose);
}

QString Nr1(long long v)
{
    return QString::number(v);
}
QString Nr3(double v)
{
    return Tek::FormatNr3(v);
}
QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

Item MakeItem(const QStringList& patterns, std::vector<int> suffix, const QString& value)
{
    // FormatItems reads one suffix for each pattern, so the lengths must agree. Missing suffixes
    // become 1: { 3 } with three patterns turns into { 3, 1, 1 }.
    suffix.resize(patterns.size(), 1);
    return { patterns, suffix, value, true };
}

QString SourceName(int source)
{
    // The two special sources must be tested first, since every other value is written as a
    // channel number without a range check.
    if (source == SourceAux)
        return QStringLiteral("AUXILIARY");
    if (source == SourceLine)
        return QStringLiteral("LINE");
    return QString(QStringLiteral("CH%1")).arg(source);
}

} // namespace ScopeCommands

using namespace ScopeCommands;

namespace {

// Joins the items into one answer with semicolons; with headers off only the values remain.
QString FormatItems(const Impl& d, const std::vector<Item>& items)
{
    QStringList parts;
    if (!d.Headers) {
        for (const Item& item : items)
            parts << item.Value;
        return parts.join(QLatin1Char(';'));
    }
    QStringList previousParent;
    for (const Item& item : items) {
        QStringList path;
        for (int i = 0; i < item.Patterns.size(); ++i)
            path << Tek::HeaderForm(item.Patterns[i], item.Suffix[i], d.Verbose);
        const QStringList parent = path.mid(0, path.size() - 1);
        // An item under the same parent as the one before it drops the shared path, as in
        // ":CH1:SCALE 1;OFFSET 0". The parents are compared with their suffixes written in, so
        // items of CH1 and CH2 are not merged.
        if (!parts.isEmpty() && parent == previousParent && item.Colon)
            parts << path.last() + QStringLiteral(" ") + item.Value;
        else
            parts << (item.Colon ? QStringLiteral(":") : QString()) + path.join(QLatin1Char(':'))
                    + QStringLiteral(" ") + item.Value;
        previousParent = parent;
    }
    return parts.join(QLatin1Char(';'));
}

// The order of these calls matters when two patterns accept the same header, because Find takes
// the first match.
std::vector<Command> BuildTable()
{
    std::vector<Command> t;
    AddVerticalCommands(t);
    AddHorizontalCommands(t);
    AddTriggerCommands(t);
    AddAcquisitionCommands(t);
    AddMeasurementCommands(t);
    AddCursorCommands(t);
    AddDisplayCommands(t);
    AddStatusCommands(t);
    return t;
}

const std::vector<Command>& Table()
{
    // Built once, on first use, and constant from then on, so the pointers Find returns into it
    // stay valid.
    static const std::vector<Command> table = BuildTable();
    return table;
}

const Command* Find(const QStringList& path, std::vector<int>* suffix)
{
    for (const Command& cmd : Table()) {
        if (cmd.Pattern.size() != path.size())
            continue;
        // A fresh list for each entry keeps numbers from a partly matched pattern out of the
        // result; the caller's list is written only on a full match.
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

// Common commands are handled by name here, all others through the table. Errors leave as
// CommandError, and the argument checks come before the state changes they guard.
void SimScope::Impl::Dispatch(const Tek::Unit& unit, QStringList* answers, bool* clearOutput)
{
    Q_UNUSED(clearOutput);
    const QStringList args = Tek::SplitArguments(unit.Arguments);
    auto noArguments = [&] {
        if (!args.isEmpty())
            throw CommandError { 108, QStringLiteral("Parameter not allowed; ") + unit.Text };
    };
    if (unit.Common) {
        const QString name = unit.Path.front();
        // Common commands have no header suffixes, so Suffix() must not be used on this call.
        Call call { *this, unit, {}, args };
        // Clamps before rounding, so 300 gives 255 and 12.6 gives 13 without overflowing the byte.
        auto byte = [&] { return static_cast<uint8_t>(std::lround(std::clamp(Number(call), 0.0, 255.0))); };
        if (name == QStringLiteral("*IDN") && unit.Query) {
            noArguments();
            *answers
                << QString(QStringLiteral("TEKTRONIX,TDS %1,0,CF:91.1CT FV:%2")).arg(Info->Model, Firmware);
        } else if (name == QStringLiteral("*RST") && !unit.Query) {
            noArguments();
            Reset(false);
        } else if (name == QStringLiteral("*CLS") && !unit.Query) {
            noArguments();
            Esr = 0;
            Events.clear();
        } else if (name == QStringLiteral("*OPC")) {
            noArguments();
            // The query answers at once, while the command only notes when completion is due: now,
            // or the end of the current busy period if that is later.
            if (unit.Query)
                *answers << QStringLiteral("1");
            else
                OpcPendingAt = std::max(Now(), BusyUntil);
        } else if (name == QStringLiteral("*WAI") && !unit.Query) {
            noArguments();
        } else if (name == QStringLiteral("*ESE")) {
            if (unit.Query)
                *answers << Nr1(Ese);
            else
                Ese = byte();
        } else if (name == QStringLiteral("*SRE")) {
            // Bit 6 is the summary bit itself and cannot be enabled, so a request for 255 is
            // stored as 191.
            if (unit.Query)
                *answers << Nr1(Sre);
            else
                Sre = static_cast<uint8_t>(byte() & ~0x40);
        } else if (name == QStringLiteral("*ESR") && unit.Query) {
            noArguments();
            *answers << Nr1(Esr);
            // Reading the register clears it, so this must follow the answer.
            Esr = 0;
        } else if (name == QStringLiteral("*STB") && unit.Query) {
            // Bit 6 of the status byte is replaced by the current summary state; the other bits
            // pass unchanged.
            noArguments();
            *answers << Nr1((StatusByte() & ~0x40) | (SummaryRequest() ? 0x40 : 0));
        } else if (name == QStringLiteral("*TST") && unit.Query) {
            noArguments();
            *answers << QStringLiteral("0");
        } else if (name == QStringLiteral("*CAL") && unit.Query) {
            // The time is added to any busy period still running: with 60 s left, the unit is busy
            // for 300 s.
            noArguments();
            // The signal path compensation takes minutes; the answer comes when it is done.
            BusyUntil = std::max(Now(), BusyUntil) + 240.0;
            *answers << (Faults.SelfCalFails ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (name == QStringLiteral("*LRN") && unit.Query) {
            noArguments();
            // Answered as a SET? query through the table. Common must be cleared on the copy, or
            // the call would come back to this branch.
            Tek::Unit set = unit;
            set.Common = false;
            set.Path = { QStringLiteral("SET") };
            Dispatch(set, answers, clearOutput);
        } else {
            // Also reached by a known name in the wrong form, such as *CLS? or *IDN without the
            // question mark.
            throw CommandError { 113, QStringLiteral("Undefined header; ") + unit.Text };
        }
        return;
    }

    std::vector<int> suffix;
    const Command* cmd = Find(unit.Path, &suffix);
    if (!cmd)
        throw CommandError { 113, QStringLiteral("Undefined header; ") + unit.Text };
    Call call { *this, unit, suffix, args };
    if (unit.Query) {
        if (!cmd->Get && !cmd->Items)
            throw CommandError { 113, QStringLiteral("Undefined header; ") + unit.Text };
        noArguments();
        std::vector<Item> items;
        // The aggregate form wins when an entry has both; a plain getter's value is wrapped as a
        // single item so both share one formatter.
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
        throw CommandError { 113, QStringLiteral("Undefined header; ") + unit.Text };
    // Setters check their own arguments. One that throws also skips the restart below, so a
    // refused setting leaves the running acquisition alone.
    cmd->Set(call);
    if (cmd->Restarts)
        RestartAcquisition();
}
