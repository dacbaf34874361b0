/*
 * Builds the program's modal about box and connects its mail link and update button. Texts,
 * addresses and hooks come from a copy of the caller's AboutInfo, while the context is only
 * referenced and must outlive the dialog. The mail link floats over an empty line of the
 * disclaimer, and an event filter keeps it in place. The update button gathers a request and
 * hooks, with real network and desktop functions standing in for hooks left empty, and passes them
 * to CheckForUpdate.
 */
#include "about/frmAbout.h"

#include "about/AboutControlHost.h"
#include "about/AboutLink.h"
#include "about/UpdateCheckDownload.h"
#include "core/AppSettings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A twip is 1/1440 inch, so the result follows the screen's resolution: at 96 dpi, 5415 twips
// become 361 pixels and 150 become 10.
int TwipsToPixels(const QWidget* w, double twips)
{
    return int(std::lround(twips * w->logicalDpiX() / 1440.0));
}

// Credit lines; "Email me at" and the closing line frame the address link.
const char* const CreditLine1 = "Veriscope PV - Performance Verification for TDS oscilloscopes";
const char* const CreditLine2 = "by the Veriscope developers, 2025";

} // namespace

frmAbout::frmAbout(Context& ctx, const AboutInfo& info, QWidget* parent)
    : QDialog(parent)
    , Ctx(ctx)
    , Info(info)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + Info.ProgramTitle);
    setModal(true);

    auto* picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    // Takes the icon of the window that opened the box, or the application's when there is no
    // parent; a standard icon fills in when that one is null.
    QIcon icon = parent ? parent->window()->windowIcon() : QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    picIcon->setPixmap(icon.pixmap(32, 32));

    auto* versionDate = new QLabel(AboutVersionDateText(Info.VersionText, Info.ReleaseText), this);
    versionDate->setObjectName(QStringLiteral("Label_VersionDate"));
    versionDate->setTextFormat(Qt::PlainText);

    auto* description = new QLabel(AboutDescriptionText(), this);
    description->setObjectName(QStringLiteral("Label_Description"));
    description->setTextFormat(Qt::PlainText);

    const QStringList folders = Info.ControlFolders.isEmpty() ? DefaultControlFolders() : Info.ControlFolders;
    Separator = CreateHostedControl(
        QStringLiteral("EtchlineProject.Etchline"), this, { { QStringLiteral("Direction"), 0 } }, folders);
    // The control is optional, so each use of Separator needs this test, including the one that
    // adds it to the layout.
    if (Separator) {
        Separator->setObjectName(QStringLiteral("Etchline1"));
        // 5415 x 150 twips, stretched across the box.
        Separator->setMinimumWidth(TwipsToPixels(this, 5415));
        Separator->setFixedHeight(TwipsToPixels(this, 150));
    }

    Disclaimer = new QLabel(this);
    Disclaimer->setObjectName(QStringLiteral("Label_Disclaimer"));
    Disclaimer->setTextFormat(Qt::PlainText);
    Disclaimer->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Disclaimer->setMargin(0);
    // The empty line is where lblEmail stands.
    Disclaimer->setText(QString::fromLatin1(CreditLine1) + QLatin1Char('\n')
        + QString::fromLatin1(CreditLine2) + QStringLiteral("\nEmail me at\n\nfor comments or bug report."));
    // The filter leads to PlaceEmailLink, which uses Email unchecked. Email must therefore be
    // created before the disclaimer is first resized or shown.
    Disclaimer->installEventFilter(this);

    // As a child of the disclaimer, and in no layout, the link is positioned in the disclaimer's
    // own coordinates and moves with it.
    Email = new AboutLink(Info.Settings.ContactAddress, Disclaimer);
    Email->setObjectName(QStringLiteral("lblEmail"));
    Email->OnClick = [this] { MailContact(); };

    CheckButton = new QPushButton(QStringLiteral("Check for &Update"), this);
    CheckButton->setObjectName(QStringLiteral("Command_CheckUpdate_en"));
    // Without this the button would become the default while it has the focus, and Return would
    // start a check instead of closing the box.
    CheckButton->setAutoDefault(false);
    connect(CheckButton, &QPushButton::clicked, this, [this] { CheckUpdate(); });

    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("Command_Close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(picIcon);
    top->addWidget(versionDate, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckButton);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(description);
    if (Separator)
        layout->addWidget(Separator);
    layout->addWidget(Disclaimer);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    close->setFocus();
}

// Only reacts to the event and passes it on to the base class, so the disclaimer still handles its
// own resize or show.
bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Disclaimer && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        PlaceEmailLink();
    return QDialog::eventFilter(watched, event);
}

void frmAbout::PlaceEmailLink()
{
    // Over the fourth line of the disclaimer, centred.
    const QFontMetrics metrics(Disclaimer->font());
    // The link must have its final width before the centring below uses it.
    Email->adjustSize();
    const QRect area = Disclaimer->contentsRect();
    // Three line heights down is the top of the fourth line, the empty one in the disclaimer text.
    // With an area 300 wide, a link 120 wide and a spacing of 16, the link sits 90 right of and 48
    // below the area's corner. Adding or removing a line before the gap means changing the 3.
    Email->move(area.left() + (area.width() - Email->width()) / 2, area.top() + 3 * metrics.lineSpacing());
}

void frmAbout::MailContact()
{
    // The address can come from a setting; MailtoUrl returns an empty URL for one that isn't
    // plain, and the click then does nothing.
    const QUrl url = MailtoUrl(Info.Settings.ContactAddress, QStringLiteral("Veriscope PV"));
    if (url.isEmpty())
        return;
    if (Info.OpenUrl)
        Info.OpenUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void frmAbout::CheckUpdate()
{
    // The fields are filled by position, so their order must match the declaration of
    // UpdateCheckRequest.
    UpdateCheckRequest request { Info.ProgramTitle, Info.VersionText, Info.Settings,
        Info.AppDataRoot.isEmpty() ? AppDataRoot() : Info.AppDataRoot };
    std::function<bool(const QUrl&, const QString&)> download = Info.Download;
    if (!download) {
        download = [](const QUrl& from, const QString& to) {
            return DownloadToFile(from, to, MaxVersionListBytes);
        };
    }
    UpdateCheckHooks hooks;
    // Wait cursor during the download only, not over the message that follows.
    hooks.Download = [download](const QUrl& from, const QString& to) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = download(from, to);
        // Override cursors form a stack, so each one set needs exactly one restore, whether the
        // download worked or not.
        QApplication::restoreOverrideCursor();
        return ok;
    };
    hooks.OpenUrl = Info.OpenUrl;
    if (!hooks.OpenUrl)
        hooks.OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    // One check at a time: the download keeps the window's events running.
    struct Reenable {
        // The destructor enables the button again however the function is left, even by an
        // exception.
        QPushButton* Button;
        ~Reenable() { Button->setEnabled(true); }
    } reenable { CheckButton };
    // Stays disabled until the message has been answered as well, since CheckForUpdate returns
    // only after that.
    CheckButton->setEnabled(false);
    CheckForUpdate(Ctx, request, hooks);
}
