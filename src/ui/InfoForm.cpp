/*
 * Shows a status window with a caption and an optional line of elapsed time. InfoWindow creates,
 * updates and deletes the InfoForm; the form keeps caption and timer line apart and joins them in
 * Layout, which also resizes and recentres the window. Either part can therefore change without
 * losing the other.
 */
#include "ui/InfoForm.h"

#include "core/Clock.h"
#include "core/ShowMessage.h"
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {

// Often enough that the seconds never seem to stick.
constexpr int TimerTickMs = 250;

} // namespace

InfoForm::InfoForm(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint)
    , Main(mainWindow)
{
    setObjectName(QStringLiteral("InfoForm"));
    Label = new QLabel(this);
    Label->setObjectName(QStringLiteral("InfoText"));
    Label->setTextFormat(Qt::PlainText);
    Label->setAlignment(Qt::AlignCenter);
}

QString InfoForm::Text() const
{
    return Caption;
}

void InfoForm::SetText(const QString& text)
{
    Caption = text;
    Layout();
}

void InfoForm::StartTimer(const Clock& clock, double start, double expectedSeconds)
{
    // Only the address is kept, so the clock must outlive the form or the next StartTimer call.
    TimerClock = &clock;
    TimerStart = start;
    TimerExpected = expectedSeconds;
    // The ticker is made once and connected once; a second call just restarts it with the new
    // values.
    if (!Ticker) {
        Ticker = new QTimer(this);
        connect(Ticker, &QTimer::timeout, this, &InfoForm::UpdateTimer);
    }
    Ticker->start(TimerTickMs);
    UpdateTimer();
}

void InfoForm::UpdateTimer()
{
    if (!TimerClock)
        return;
    const QString line = ElapsedText(TimerClock->Now() - TimerStart, TimerExpected);
    // Ticks come faster than the text changes, so an unchanged line skips the relayout.
    if (line == TimerLine)
        return;
    TimerLine = line;
    Layout();
}

// Positions come from the label's size hint. A text 3000 twips wide gives a window of 3675: 300 to
// its left and 375 to its right.
void InfoForm::Layout()
{
    Label->setText(TimerLine.isEmpty() ? Caption : Caption + QLatin1Char('\n') + TimerLine);
    const QSize textSize = Label->sizeHint();
    Label->setGeometry(TwipsToPixelsX(300), TwipsToPixelsY(120), textSize.width(), textSize.height());
    Width = PixelsToTwipsX(textSize.width()) + 675;
    Height = PixelsToTwipsY(textSize.height()) + 315;
    const QSize size(TwipsToPixelsX(Width), TwipsToPixelsY(Height));
    setFixedSize(size);

    QRect over;
    if (Main)
        over = Main->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    move(over.left() + (over.width() - size.width()) / 2, over.top() + (over.height() - size.height()) / 2);
}

InfoWindow::InfoWindow(QWidget* mainWindow)
    : Main(mainWindow)
{
}

InfoWindow::~InfoWindow()
{
    // The main window is the form's parent and may have deleted it already; the QPointer is then
    // null and the delete does nothing.
    delete Window.data();
}

void InfoWindow::SetMainWindow(QWidget* mainWindow)
{
    // Takes effect for the next form created; one already up keeps its parent and stays centred
    // over it.
    Main = mainWindow;
}

void InfoWindow::ShowInfo(const QString& text)
{
    if (text.isEmpty()) {
        // Deleting the form clears the QPointer, so the next text starts with a new window, an
        // empty caption and no timer.
        delete Window.data();
        return;
    }
    if (!Window)
        Window = new InfoForm(Main);
    // After "Start", the text "+Done" gives "Start" and "Done" on two lines.
    const QString caption
        = text.startsWith(QLatin1Char('+')) ? Window->Text() + QLatin1Char('\n') + text.mid(1) : text;
    Window->SetText(caption);
    // Shown whenever it is not up yet, also when the first text is a "+" line.
    if (!Window->isVisible())
        Window->show();
}

void InfoWindow::ShowTimer(const Clock& clock, double start, double expectedSeconds)
{
    if (Window)
        Window->StartTimer(clock, start, expectedSeconds);
}
