/*
 * Shows a caption on a frameless dialog until a timer runs out or the user clicks. The constructor
 * sizes the window to the text, SetSeconds only stores the interval, and showing the dialog starts
 * the timer. Timeout and clicks all end in Finish, which lets the modal exec() in Intro return.
 */
#include "ui/IntroForm.h"

#include "ui/Twips.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

IntroForm::IntroForm(const QString& captionLine, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("IntroForm"));
    Label = new QLabel(this);
    Label->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(14.25);
    Label->setFont(font);
    QPalette blue = Label->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label->setPalette(blue);
    // A plain label shows "&" as it is (it has no mnemonic without a buddy),
    // so a title such as "A&B" needs no doubling to stay visible.
    Label->setTextFormat(Qt::PlainText);
    Label->setText(captionLine);
    // The label covers much of the window and gets its own mouse events, so its clicks are caught
    // through the filter.
    Label->installEventFilter(this);

    const QSize text = Label->sizeHint();
    Label->setGeometry(TwipsToPixelsX(240), TwipsToPixelsY(240), text.width(), text.height());
    // The label starts at 240, so 600 extra leaves 360 twips to its right.
    Width = PixelsToTwipsX(text.width()) + 600;
    setFixedSize(TwipsToPixelsX(Width), TwipsToPixelsY(HeightTwips()));

    Timer.setSingleShot(true);
    connect(&Timer, &QTimer::timeout, this, &IntroForm::Finish);
}

void IntroForm::SetSeconds(int seconds)
{
    Timer.setInterval(seconds * 1000);
}

void IntroForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Paint the splash before its time starts running.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Timer.start();
}

void IntroForm::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    Finish();
}

bool IntroForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label && event->type() == QEvent::MouseButtonPress) {
        Finish();
        // Consumes the click, so it does not go on to mousePressEvent and call Finish twice.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void IntroForm::Finish()
{
    // Stops the timer first, so no tick follows a close by click.
    Timer.stop();
    accept();
}

void Intro(QWidget* mainWindow, const QString& captionLine, int seconds)
{
    if (seconds < 1)
        return;
    IntroForm splash(captionLine, mainWindow);
    splash.SetSeconds(seconds);
    splash.exec();
}
