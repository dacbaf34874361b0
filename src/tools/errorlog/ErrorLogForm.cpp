/*
 * Presents the entries of an ErrorLogViewer model in a modal dialog. The constructor builds the
 * widgets and menus, and Sync copies the model's entries, status text and command state into them.
 * Handlers that change the model call Sync afterwards, so the widgets hold no state of their own.
 * The model is first activated when the dialog is shown, not when it is built. Printing and
 * copying take their content from the model, not from the list widget.
 */
#include "tools/errorlog/ErrorLogForm.h"

#include "core/Context.h"
#include "report/PrintJob.h"
#include "ui/Twips.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

ErrorLogForm::ErrorLogForm(Context& ctx, QWidget* mainWindow)
    : QDialog(mainWindow)
    , Ctx(ctx)
    , Model(ctx)
{
    setObjectName(QStringLiteral("ErrorLogForm"));
    setWindowTitle(QStringLiteral("Embedded Error Log Viewer"));
    setModal(true);
    // Wide and low: the list across the top, one row of controls below.
    auto* client = new QWidget(this);
    client->setFixedSize(TwipsToPixelsX(9660), TwipsToPixelsY(3240));

    List1 = new QListWidget(client);
    List1->setObjectName(QStringLiteral("List1"));
    PlaceTwips(List1, 120, 120, 9420, 2400);

    RefreshList = new QPushButton(QStringLiteral("&Refresh"), client);
    RefreshList->setObjectName(QStringLiteral("RefreshList"));
    PlaceTwips(RefreshList, 120, 2700, 1215, 375);
    connect(RefreshList, &QPushButton::clicked, this, [this] { Refresh(); });

    Label1 = new QLabel(client);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Up to the Clear button: the status may say why the list is not all.
    PlaceTwips(Label1, 1500, 2760, 4140, 285);

    ClearErrorLog = new QPushButton(QStringLiteral("&Clear Error Log"), client);
    ClearErrorLog->setObjectName(QStringLiteral("ClearErrorLog"));
    PlaceTwips(ClearErrorLog, 5760, 2700, 1935, 375);
    connect(ClearErrorLog, &QPushButton::clicked, this, [this] { Clear(); });

    Close = new QPushButton(QStringLiteral("&Exit"), client);
    Close->setObjectName(QStringLiteral("Close"));
    PlaceTwips(Close, 8325, 2700, 1215, 375);
    connect(Close, &QPushButton::clicked, this, [this] { close(); });

    AddMenuBarAbove(this, client);
    // BuildMenus finds the menu bar as a child of this dialog, so the bar must exist by now. Sync
    // in turn needs the actions that BuildMenus stores.
    BuildMenus();
    Sync();
    setFixedSize(sizeHint());
}

QAction* ErrorLogForm::AddItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    Actions.insert(QLatin1String(name), action);
    return action;
}

void ErrorLogForm::BuildMenus()
{
    auto* bar = findChild<QMenuBar*>(QStringLiteral("MenuBar"));
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    connect(AddItem(file, "PrintErrorLog", QStringLiteral("&Print")), &QAction::triggered, this,
        [this] { Print(); });
    connect(AddItem(file, "SendErrorLogToFile", QStringLiteral("Copy to &File")), &QAction::triggered, this,
        [this] { CopyToFile(); });
    connect(AddItem(file, "ClearErrorLog0", QStringLiteral("C&lear")), &QAction::triggered, this,
        [this] { Clear(); });
    file->addSeparator();
    connect(AddItem(file, "E", QStringLiteral("&Exit")), &QAction::triggered, this, [this] { close(); });
    // A menu-bar item without sub-items.
    QAction* about = bar->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("errAbout"));
    Actions.insert(QStringLiteral("errAbout"), about);
    // OnAbout is tested at the click, so it may be set after construction; while it is empty the
    // item does nothing.
    connect(about, &QAction::triggered, this, [this] {
        if (OnAbout)
            OnAbout();
    });
}

void ErrorLogForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog is shown, so the flag limits activation to the
    // first one.
    if (!ViewerActivated)
        Activate();
}

void ErrorLogForm::Activate()
{
    if (ViewerActivated)
        return;
    // Set before the model runs, so a second call arriving meanwhile returns at once.
    ViewerActivated = true;
    Model.Activate();
    // The suffix is added to the current title, so running this twice would repeat it.
    setWindowTitle(windowTitle() + Model.CaptionSuffix());
    Sync();
}

void ErrorLogForm::Refresh()
{
    List1->clear();
    Model.Refresh();
    Sync();
}

void ErrorLogForm::Clear()
{
    // When the model reports false, the widgets stay as they are.
    if (Model.Clear())
        Sync();
}

void ErrorLogForm::Sync()
{
    List1->clear();
    List1->addItems(Model.Entries());
    Label1->setText(Model.StatusText());
    const bool enabled = Model.CommandsEnabled();
    // These names must match those given to AddItem: value() returns a null pointer for an unknown
    // name, and it is dereferenced here.
    for (const char* name : { "ClearErrorLog0", "PrintErrorLog", "SendErrorLogToFile" })
        Actions.value(QLatin1String(name))->setEnabled(enabled);
    ClearErrorLog->setEnabled(enabled);
    if (enabled)
        ClearErrorLog->setFocus();
}

void ErrorLogForm::Print()
{
    const QString header = ErrorLogHeader(Ctx.State.ScopeName, QDate::currentDate());
    const QStringList entries = Model.Entries();
    RunPrintJob(Ctx, QStringLiteral("Error Log"), ErrorLogPrintout(header, entries));
}

void ErrorLogForm::CopyToFile()
{
    Model.CopyToFile(QDate::currentDate());
}
