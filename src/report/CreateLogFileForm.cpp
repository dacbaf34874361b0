/*
 * Shows the log file dialogs and lets them be asked for from another thread. In the create form,
 * edits go straight into the model, ShowModel brings back what the model made of them, and the
 * model also decides whether OK or Enter may finish and where the focus goes next. GuiLogDialogs
 * builds and runs each dialog on the thread it lives in and holds the caller until the dialog
 * closes, so a result can be read as soon as the call returns.
 */
#include "report/CreateLogFileForm.h"

#include "core/Context.h"
#include "report/OpenLogFileForm.h"
#include "ui/Twips.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

CreateLogFileForm::CreateLogFileForm(Context& ctx, QWidget* parent)
    : QDialog(parent)
    , Ctx(ctx)
{
    setWindowTitle(QStringLiteral("Create a Logfile"));
    setObjectName(QStringLiteral("CreateLogFileForm"));

    LabelSn = new QLabel(Form.SerialLabel(), this);
    TextSn = new QLineEdit(this);
    TextSn->setObjectName(QStringLiteral("Text_SN"));
    TextLogFileName = new QLineEdit(this);
    TextLogFileName->setObjectName(QStringLiteral("Text_LogFileName"));
    TextLogFileName->setMaxLength(CreateLogFileModel::MaxFileNameLength);
    TextOperatorName = new QLineEdit(this);
    TextOperatorName->setObjectName(QStringLiteral("Text_OperatorName"));
    TextComments = new QLineEdit(this);
    TextComments->setObjectName(QStringLiteral("Text_Comments"));
    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setObjectName(QStringLiteral("Button_OK"));
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("Button_Cancel"));
    CheckId = new QCheckBox(QStringLiteral("ID instead of S/N"), this);
    CheckId->setObjectName(QStringLiteral("Check_ID"));
    // Enter belongs to the fields, never to a default button.
    for (QPushButton* button : { ButtonOk, ButtonCancel }) {
        // A push button in a dialog is auto-default unless told otherwise, so Enter in a field
        // would click one besides raising returnPressed.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(LabelSn, 0, 0, Qt::AlignRight);
    auto* serialRow = new QHBoxLayout;
    serialRow->addWidget(TextSn);
    serialRow->addStretch(1);
    serialRow->addWidget(CheckId);
    grid->addLayout(serialRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Logfile Name: "), this), 1, 0, Qt::AlignRight);
    grid->addWidget(TextLogFileName, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Operator: "), this), 2, 0, Qt::AlignRight);
    grid->addWidget(TextOperatorName, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Comments: "), this), 3, 0, Qt::AlignRight);
    grid->addWidget(TextComments, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setTabOrder(TextSn, TextLogFileName);
    setTabOrder(TextLogFileName, TextOperatorName);
    setTabOrder(TextOperatorName, TextComments);
    setTabOrder(TextComments, ButtonOk);
    setTabOrder(ButtonOk, ButtonCancel);
    setTabOrder(ButtonCancel, CheckId);
    // Widths are in twips, 1/1440 inch: 1935 is about 1.34 inches, or 129 pixels at 96 dpi.
    TextLogFileName->setMinimumWidth(TwipsToPixelsX(1935));
    TextComments->setMinimumWidth(TwipsToPixelsX(4000));

    using Field = CreateLogFileModel::Field;
    // textEdited is raised by typing but not by setText, so the write-back in ShowModel does not
    // come round here again.
    connect(TextSn, &QLineEdit::textEdited, this, [this](const QString& text) {
        Form.EditSerial(text);
        ShowModel();
    });
    connect(TextLogFileName, &QLineEdit::textEdited, this, [this](const QString& text) {
        Form.EditFileName(text);
        ShowModel();
    });
    connect(TextOperatorName, &QLineEdit::textEdited, this,
        [this](const QString& text) { Form.EditOperator(text); });
    connect(
        TextComments, &QLineEdit::textEdited, this, [this](const QString& text) { Form.EditComments(text); });
    connect(CheckId, &QCheckBox::toggled, this, [this](bool checked) {
        Form.SetUseId(checked);
        ShowModel();
        TextSn->setFocus();
    });
    connect(TextSn, &QLineEdit::returnPressed, this, [this] { EnterIn(Field::Serial); });
    connect(TextLogFileName, &QLineEdit::returnPressed, this, [this] { EnterIn(Field::FileName); });
    connect(TextOperatorName, &QLineEdit::returnPressed, this, [this] { EnterIn(Field::Operator); });
    connect(TextComments, &QLineEdit::returnPressed, this, [this] { EnterIn(Field::Comments); });
    connect(ButtonOk, &QPushButton::clicked, this, [this] {
        if (Form.PressOk(Ctx))
            accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &CreateLogFileForm::reject);

    ShowModel();
    TextSn->setFocus();
}

// Brings the widgets in line with the model. A field is rewritten only when its text differs,
// because setText moves the cursor to the end and would disturb typing in the middle of a word.
void CreateLogFileForm::ShowModel()
{
    LabelSn->setText(Form.SerialLabel());
    TextSn->setFixedWidth(TwipsToPixelsX(Form.SerialWidth()));
    if (TextSn->text() != Form.Serial()) {
        TextSn->setText(Form.Serial());
        TextSn->setCursorPosition(static_cast<int>(Form.Serial().size()));
    }
    if (TextLogFileName->text() != Form.FileName())
        TextLogFileName->setText(Form.FileName());
    ButtonOk->setEnabled(Form.OkEnabled());
}

QWidget* CreateLogFileForm::WidgetFor(CreateLogFileModel::Field field) const
{
    using Field = CreateLogFileModel::Field;
    switch (field) {
    case Field::Serial:
        return TextSn;
    case Field::FileName:
        return TextLogFileName;
    case Field::Operator:
        return TextOperatorName;
    case Field::Comments:
        return TextComments;
    case Field::Ok:
        return ButtonOk;
    case Field::Cancel:
        return ButtonCancel;
    }
    return TextSn;
}

// The focus may have been moved by mouse or Tab without the model hearing of it, so the model is
// told first where Enter was pressed. If Enter does not finish the form, the focus follows the
// model's choice.
void CreateLogFileForm::EnterIn(CreateLogFileModel::Field field)
{
    Form.SetFocus(field);
    if (Form.Enter(Ctx)) {
        accept();
        return;
    }
    WidgetFor(Form.Focus())->setFocus();
}

// Cancel, Escape and the close box all end here. The state is cleared before the base class closes
// the dialog, so it is settled when exec() returns.
void CreateLogFileForm::reject()
{
    CreateLogFileModel::PressCancel(Ctx.State);
    QDialog::reject();
}

GuiLogDialogs::GuiLogDialogs(QWidget* mainWindow)
    : QObject(mainWindow)
    , Main(mainWindow)
{
}

// Runs the work at once when already on this object's thread, since a blocking queued call to
// one's own thread would deadlock. From another thread the caller waits until the work is done, so
// the work may capture locals by reference; the GUI thread must keep handling events and not wait
// for that caller meanwhile.
template <typename Work> void GuiLogDialogs::OnGuiThread(Work&& work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

void GuiLogDialogs::ShowCreateLogFileForm(Context& ctx)
{
    OnGuiThread([&] {
        // Built inside the work, because widgets may be created and used only on the GUI thread.
        CreateLogFileForm form(ctx, Main.data());
        form.exec();
    });
}

bool GuiLogDialogs::ShowOpenLogFileForm(Context& ctx, const QString& folder)
{
    bool chosen = false;
    OnGuiThread([&] {
        OpenLogFileForm form(ctx, folder, Main.data());
        // Written on the GUI thread and read after the blocking call has returned, so no lock is
        // needed.
        chosen = form.exec() == QDialog::Accepted;
    });
    return chosen;
}
