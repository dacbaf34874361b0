/*
 * Shows parameter tables as text lines in a modal dialog and offers printing, PDF export and
 * clearing. Menu and button handlers pass the request to the ParameterViewer model and then call
 * Sync, which brings the list widget and the commands in line with it. The model's lines are the
 * master copy: printing and export read them directly, never the widget. The constructor must
 * create the list, the button and the menus before its first Sync.
 */
#include "tools/parameters/ParametersForm.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "report/PrintJob.h"
#include "ui/CommonDialogMapping.h"
#include "ui/Twips.h"

#include <QAction>
#include <QFont>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

ParametersForm::ParametersForm(Context& ctx, QWidget* mainWindow)
    : QDialog(mainWindow)
    , Ctx(ctx)
    , Model(ctx)
{
    setWindowTitle(QStringLiteral("Test Parameters"));
    setModal(true);
    auto* client = new QWidget(this);
    client->setFixedSize(TwipsToPixelsX(10215), TwipsToPixelsY(8265));

    List1 = new QListWidget(client);
    List1->setObjectName(QStringLiteral("List1"));
    QFont courier(QStringLiteral("Courier New"));
    // The columns are lined up with blanks, so if Courier New is absent the hint asks Qt for
    // another typewriter face.
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSizeF(9.75);
    List1->setFont(courier);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    PlaceTwips(List1, 120, 0, 9975, 7665);

    ClearList1 = new QPushButton(QStringLiteral("&Clear"), client);
    ClearList1->setObjectName(QStringLiteral("ClearList1"));
    PlaceTwips(ClearList1, 9000, 7800, 1095, 315);
    connect(ClearList1, &QPushButton::clicked, this, [this] { Clear(); });

    AddMenuBarAbove(this, client);
    BuildMenus();
    Sync();
    setFixedSize(sizeHint());

    // Over the main window's top left corner; the fixed list keeps the
    // window's own height.
    if (mainWindow)
        move(mainWindow->geometry().topLeft());
}

QAction* ParametersForm::AddItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    // Sync and MenuAction find the action by this key, so a renamed item must be renamed there
    // too.
    Actions.insert(QLatin1String(name), action);
    return action;
}

void ParametersForm::BuildMenus()
{
    auto* bar = findChild<QMenuBar*>(QStringLiteral("MenuBar"));
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("F"));
    connect(AddItem(file, "PrintParameters", QStringLiteral("&Print")), &QAction::triggered, this,
        [this] { Print(); });
    connect(AddItem(file, "ExportPdf", QStringLiteral("&Export as PDF\u2026")), &QAction::triggered, this,
        [this] { ExportPdf(); });
    connect(AddItem(file, "ClearList0", QStringLiteral("C&lear")), &QAction::triggered, this,
        [this] { Clear(); });
    file->addSeparator();
    connect(AddItem(file, "CloseParameters", QStringLiteral("&Close")), &QAction::triggered, this,
        [this] { close(); });

    QMenu* select = bar->addMenu(QStringLiteral("&Select"));
    select->setObjectName(QStringLiteral("S"));
    // The caption is read once, while the menu is built, and does not follow a later change of the
    // scope's name.
    connect(
        AddItem(select, "ShowAll", Model.ShowAllCaption()), &QAction::triggered, this, [this] { ShowAll(); });
    struct Item {
        const char* Name;
        const char* Caption;
        ParameterTable Table;
        bool SeparatorAfter;
    };
    // The flag closes a menu group: Offset to Delay form the first, Sample Rate and Delta Time the
    // second.
    static const Item items[] = {
        { "ShowOffset", "Offset at Zero", ParameterTable::Offset, false },
        { "ShowGain", "Gain", ParameterTable::Gain, false },
        { "ShowBandwidth", "Bandwidth", ParameterTable::Bandwidth, false },
        { "ShowDelay", "Delay Between Channels", ParameterTable::Delay, true },
        { "ShowSampleRate", "Long Term Sample Rate", ParameterTable::SampleRate, false },
        { "ShowDeltaTime", "Delta Time", ParameterTable::DeltaTime, true },
        { "ShowTriggerTime", "Trigger Time", ParameterTable::TriggerTime, false },
        { "ShowTriggerLevel", "Trigger Level", ParameterTable::TriggerLevel, false },
        { "ShowTriggerSensitivity", "Trigger Sensitivity", ParameterTable::TriggerSensitivity, true },
        { "ShowOutputSignals", "Output Signals", ParameterTable::OutputSignals, false },
        { "ShowProbeCompensator", "Probe Compensator", ParameterTable::ProbeCompensator, false },
    };
    select->addSeparator();
    for (const Item& item : items) {
        // The handler runs long after this loop, so it captures its own copy of the table value.
        const ParameterTable table = item.Table;
        connect(AddItem(select, item.Name, QLatin1String(item.Caption)), &QAction::triggered, this,
            [this, table] { Show(table); });
        if (item.SeparatorAfter)
            select->addSeparator();
    }
}

void ParametersForm::Show(ParameterTable table)
{
    // The model may ask a question that the user cancels; Sync then finds no new lines and the
    // list stays as it was.
    Model.Show(table);
    Sync();
}

void ParametersForm::ShowAll()
{
    Model.ShowAll();
    Sync();
}

void ParametersForm::Clear()
{
    Model.Clear();
    Sync();
}

void ParametersForm::Sync()
{
    const QStringList& lines = Model.Lines();
    if (List1->count() > lines.size())
        List1->clear();
    for (qsizetype i = List1->count(); i < lines.size(); ++i)
        List1->addItem(lines[i]);
    // Brings the end of the table just added into view.
    List1->scrollToBottom();
    List1->setCurrentRow(-1);
    const bool enabled = Model.CommandsEnabled();
    Actions.value(QStringLiteral("PrintParameters"))->setEnabled(enabled);
    Actions.value(QStringLiteral("ExportPdf"))->setEnabled(enabled);
    Actions.value(QStringLiteral("ClearList0"))->setEnabled(enabled);
    ClearList1->setEnabled(enabled);
    // A disabled button cannot take the focus, so it is set only while there is something to
    // clear.
    if (enabled)
        ClearList1->setFocus();
}

void ParametersForm::Print()
{
    // The lambda refers to this local copy, so it is valid only until Print returns.
    const QStringList lines = Model.Lines();
    RunPrintJob(Ctx, QStringLiteral("Test Parameters"),
        [&lines](PrintTarget& target) { PrintParameterLines(target, lines); });
}

void ParametersForm::ExportPdf()
{
    const QString file = AskSaveFile(Ctx.Op, QStringLiteral("Export as PDF"),
        QStringLiteral("Test Parameters.pdf"), QStringLiteral("PDF Files (*.pdf)|*.pdf"));
    // An empty name ends the export without a message or a file.
    if (file.isEmpty())
        return;
    const QStringList lines = Model.Lines();
    QString why;
    // Uses the same line printer as Print, so both break pages after the same lines.
    if (!WritePdf(
            file, QStringLiteral("Test Parameters"),
            [&lines](PrintTarget& target) { PrintParameterLines(target, lines); }, &why))
        ShowFileError(*Ctx.Op, file, why);
}
