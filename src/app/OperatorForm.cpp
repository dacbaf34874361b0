/*
 * Builds the dialog that asks for a name and a comment, and keeps the name in the application
 * settings between starts. The dialog itself saves nothing: its caller passes the offered name in,
 * reads both texts back after acceptance and stores the name through RememberOperator.
 */
#include "app/OperatorForm.h"

#include "app/SessionReport.h"
#include "core/AppSettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QLatin1String OperatorSetting("OperatorName");

} // namespace

OperatorForm::OperatorForm(const QString& name, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Operator"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Who runs the tests, and why? Both are kept with every run of "
                                  "this session and printed in the calibration report."),
            this));
    // The layout item gives back a plain QWidget, so word wrap is set by property name instead of
    // through a QLabel pointer.
    layout->itemAt(0)->widget()->setProperty("wordWrap", true);
    auto* form = new QFormLayout;
    Name = new QLineEdit(name, this);
    Name->setObjectName(QStringLiteral("OperatorName"));
    Name->setMaxLength(80);
    Comment = new QLineEdit(this);
    Comment->setObjectName(QStringLiteral("OperatorComment"));
    Comment->setMaxLength(500);
    Comment->setPlaceholderText(QStringLiteral("e.g. yearly verification, after repair"));
    form->addRow(QStringLiteral("&Operator:"), Name);
    form->addRow(QStringLiteral("&Comment:"), Comment);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A run needs somebody's name.
    const auto check
        = [this, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(!OperatorName().isEmpty()); };
    connect(Name, &QLineEdit::textChanged, this, check);
    // textChanged reports later edits only, so the first state of OK is set here; an empty offered
    // name starts with OK disabled.
    check();
    resize(460, sizeHint().height());
}

QString OperatorForm::OperatorName() const
{
    // Trims the ends and collapses inner white space: "  Bench   two " becomes "Bench two", and a
    // name of blanks counts as empty.
    return Name->text().simplified();
}

QString OperatorForm::CommentText() const
{
    return Comment->text().simplified();
}

QString RememberedOperator()
{
    const QString remembered = SettingText(OperatorSetting, QString()).simplified();
    return remembered.isEmpty() ? LoginName() : remembered;
}

void RememberOperator(const QString& name)
{
    SetSettingText(OperatorSetting, name.simplified());
}
