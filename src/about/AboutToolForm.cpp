/*
 * Builds the modal about box shared by the embedded tools, which differ only in caption and credit
 * line. The contact address looks like a link, but a click only shows a message pointing to the
 * main program. The context is held by reference and must outlive the dialog.
 */
#include "about/AboutToolForm.h"

#include "about/AboutLink.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutToolForm::AboutToolForm(
    Context& ctx, const AboutInfo& info, const QString& caption, const QString& creditLine, QWidget* parent)
    : QDialog(parent)
    , Ctx(ctx)
{
    setWindowTitle(caption);
    setModal(true);

    auto* about = new QLabel(creditLine + QStringLiteral("\n\n"), this);
    about->setObjectName(QStringLiteral("Label_About"));
    about->setTextFormat(Qt::PlainText);
    about->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // The address comes from the settings; AboutLink shows it as plain text, so markup in it is
    // not interpreted.
    auto* email = new AboutLink(info.Settings.ContactAddress, this);
    email->setObjectName(QStringLiteral("Label_eMail"));
    email->setAlignment(Qt::AlignHCenter);
    email->OnClick = [this] { EmailClicked(); };

    // The tools don't check for updates themselves; the program's box does.
    auto* check = new QPushButton(QStringLiteral("Check for Update"), this);
    check->setObjectName(QStringLiteral("Command_CheckUpdate"));
    // Hidden and connected to nothing, the button takes no room in the row.
    check->setVisible(false);

    auto* ok = new QPushButton(QStringLiteral("Close"), this);
    ok->setObjectName(QStringLiteral("Command_OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(check);
    buttons->addWidget(ok);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(about);
    layout->addWidget(email);
    layout->addLayout(buttons);
    // Ties the dialog to its size hint, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok->setFocus();
}

void AboutToolForm::EmailClicked()
{
    ShowMessage(Ctx, QStringLiteral("Use mail function on the About form of the main program instead."),
        StyleInformation, QStringLiteral("Email"));
}
