#pragma once

#include <QString>
#include <QStringList>
#include <array>

struct Context;
class PrintTarget;

// The test parameter viewer's logic: for each verification test a table of
// the settings and limits it applies, per model, computed by the test's own
// per-model rules.

enum class ParameterTable {
    Offset,
    Gain,
    Bandwidth,
    Delay,
    SampleRate,
    DeltaTime,
    TriggerTime,
    TriggerLevel,
    TriggerSensitivity,
    OutputSignals,
    ProbeCompensator,
};

// In the order "Show All" lists them.
inline constexpr std::array<ParameterTable, 11> AllParameterTables { ParameterTable::Offset,
    ParameterTable::Gain, ParameterTable::Bandwidth, ParameterTable::Delay, ParameterTable::SampleRate,
    ParameterTable::DeltaTime, ParameterTable::TriggerTime, ParameterTable::TriggerLevel,
    ParameterTable::TriggerSensitivity, ParameterTable::OutputSignals, ParameterTable::ProbeCompensator };

QString ParameterTableTitle(ParameterTable table);
QString ParameterTableHeader(ParameterTable table);

// The lines of one model (for Offset at Zero and Gain: the model, the
// column header and the rows).
QStringList ParameterModelLines(ParameterTable table, const QString& model);

// A whole table for the models given, in order: a blank line, the title,
// the column header (Offset at Zero and Gain: with every model) and each
// model's lines.
QStringList ParameterTableLines(ParameterTable table, const QStringList& models);

// The catalogue's models in order, 510A first and 784D last.
QStringList ParameterModels();

// The model of question sequence 1 to 40: sequence 1 asks whether to list
// the scope under test only ("" on Yes), all models ("510A", the first, on
// No) or nothing ("X" on Cancel); 2 to 40 are the other models in order.
QString DutScopeName(Context& ctx, int sequence);

// The viewer's list and its commands' states.
class ParameterViewer {
public:
    explicit ParameterViewer(Context& ctx)
        : Ctx(ctx)
    {
    }

    // Asks for the scope under test or all models and appends the table.
    void Show(ParameterTable table);
    // One table of every test for the scope under test, without asking.
    void ShowAll();
    void Clear();

    const QStringList& Lines() const { return List; }
    // Print and both Clear commands.
    bool CommandsEnabled() const { return Enabled; }

    // The caption of "Show All": "All for " + the scope under test's name.
    QString ShowAllCaption() const;

private:
    void Append(ParameterTable table, bool allTestsMode);

    Context& Ctx;
    QStringList List;
    bool Enabled = false;
};

// The viewer's printout of the list: Courier New 10, 48 lines a page from
// 20 mm down in 5 mm steps, no footer.
void PrintParameterLines(PrintTarget& target, const QStringList& lines);
