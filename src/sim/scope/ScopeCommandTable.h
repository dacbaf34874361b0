#pragma once

// Internals of the scope's command table shared by its source files: the call
// a header receives, the lines of an answer, the entries of the table, the
// argument readers and answer forms, and the parts that fill the table.

#include "sim/scope/SimScopeImpl.h"

#include <functional>
#include <vector>

namespace ScopeCommands {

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
    Setter Set; // null: query only
    Getter Get; // null: no query
    Lister Items; // aggregate query of a whole node
    bool Restarts; // a new setting restarts the acquisition
};

// --- argument readers (ScopeCommands.cpp) ----------------------------------

const QString& OneArgument(Call& c);
double Number(Call& c);
int Keyword(Call& c, const QStringList& patterns);
bool OnOff(Call& c);
// A waveform source: CH1 .. CH4.
int Channel(Call& c);
// Numeric suffix of header token `index`, checked against its range.
int Suffix(Call& c, int index, int low, int high);

// --- answer forms (ScopeCommands.cpp) --------------------------------------

QString Word(const Impl& d, const QString& pattern);
QString Nr1(long long v);
QString Nr3(double v);
QString Flag(bool on);
Item MakeItem(const QStringList& patterns, std::vector<int> suffix, const QString& value);
QString SourceName(int source);

// --- node aggregates, for the node queries and SET? ------------------------

// ScopeAcquisitionCommands.cpp
std::vector<Item> AcquireItems(Impl& d);
std::vector<Item> ChannelItems(Impl& d, int n);
std::vector<Item> SelectItems(Impl& d);
std::vector<Item> HorizontalItems(Impl& d);
// ScopeMeasurementCommands.cpp
std::vector<Item> MeasItems(Impl& d, int slot);

// --- parts of the table, added in this order -------------------------------

// ScopeAcquisitionCommands.cpp
void AddVerticalCommands(std::vector<Command>& t); // channels and waveform selection
void AddHorizontalCommands(std::vector<Command>& t);
// ScopeTriggerCommands.cpp
void AddTriggerCommands(std::vector<Command>& t);
// ScopeAcquisitionCommands.cpp
void AddAcquisitionCommands(std::vector<Command>& t);
// ScopeMeasurementCommands.cpp
void AddMeasurementCommands(std::vector<Command>& t);
void AddCursorCommands(std::vector<Command>& t);
void AddDisplayCommands(std::vector<Command>& t); // display and on-screen messages
// ScopeStatusCommands.cpp
void AddStatusCommands(std::vector<Command>& t); // communication, status, service functions, SET?

} // namespace ScopeCommands
