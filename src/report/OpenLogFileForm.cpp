/*
 * Shows the logs of one folder and passes the chosen one on as a base name in the program state.
 * The folder is read once, while the window is built, so files added later don't appear. Button
 * and double-click both end in OpenChosen, which works from the selection; cancelling leaves
 * LogFileName untouched.
 */
#include "report/OpenLogFileForm.h"

#include "core/Context.h"
#include "report/LogDialogs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

OpenLogFileForm::OpenLogFileForm(Context& ctx, const QString& folder, QWidget* parent)
    : QDialog(parent)
    , Ctx(ctx)
{
    setWindowTitle(QStringLiteral("Open Log File"));
    setObjectName(QStringLiteral("OpenLogFileForm"));
    LogFileList = new QListWidget(this);
    LogFileList->setObjectName(QStringLiteral("LogFileList"));
    LogFileList->addItems(LogFilesIn(folder));
    OpenFileButton = new QPushButton(QStringLiteral("&Open File"), this);
    OpenFileButton->setObjectName(QStringLiteral("OpenFileButton"));
    // Nothing is selected at first; the selection handler below enables the button.
    OpenFileButton->setEnabled(false);
    Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    Cancel->setObjectName(QStringLiteral("CancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OpenFileButton);
    buttons->addWidget(Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LogFileList);
    layout->addLayout(buttons);

    // A file counts as chosen once it is selected: the list gives itself a
    // current row when it takes the focus, and that row was never chosen.
    LogFileList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(LogFileList, &QListWidget::itemSelectionChanged, this,
        [this] { OpenFileButton->setEnabled(!LogFileList->selectedItems().isEmpty()); });
    connect(LogFileList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The item is selected first because OpenChosen reads the selection and not the clicked
        // item.
        LogFileList->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
        OpenChosen();
    });
    connect(OpenFileButton, &QPushButton::clicked, this, &OpenLogFileForm::OpenChosen);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void OpenLogFileForm::OpenChosen()
{
    const QList<QListWidgetItem*> chosen = LogFileList->selectedItems();
    if (chosen.isEmpty())
        return;
    // The name is stored before accept, so it is in place when the caller sees the window close.
    Ctx.State.LogFileName = LogBaseName(chosen.first()->text());
    accept();
}
