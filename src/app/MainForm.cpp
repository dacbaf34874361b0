/*
 * Builds the main window and shows in it what a run reports. Menu items and buttons are registered
 * by control name; a click goes through Trigger to the handler set for that name, except for the
 * two status controls, which the form serves itself. The Show methods pass their work through
 * OnGui, so a run may call them from its own thread while widgets are touched on the window's
 * thread. LayOut places the resizable parts in twips and runs again when the client area is
 * resized, the status rows change or the status frame is shown or hidden.
 */
#include "app/MainForm.h"

#include "core/Clock.h"
#include "core/ControlNames.h"
#include "core/ProgramState.h"

#include "ui/Twips.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// The style hint lets Qt choose another typewriter face where no Courier is installed, so that
// columns of text still line up.
QFont MakeFont(const char* family, double points)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points);
    if (QString::fromLatin1(family).startsWith(QLatin1String("Courier")))
        font.setStyleHint(QFont::TypeWriter);
    return font;
}

// The layout's client area in twips: the window's default and least size.
constexpr int DesignWidth = 10215;
constexpr int DesignHeight = 8265;
// The status frame as laid out; it grows down to show every status row.
constexpr int FrameWidth = 9975;
constexpr int FrameHeight = 1575;
constexpr int ListTop = 240;
// The least height of the list; StatusListTwips raises it when the rows need more.
constexpr int ListHeight = 1185;
constexpr int LegendHeight = 195;

const char* const LegendText
    = ">PASS: a marginal pass, inside the limits but outside 70 % of the tolerance band";

// The mark decides first; only a row with no mark is judged by the end of its text. A row marked
// as running therefore reads "Running now" even if it still ends in " - PASS".
QString StatusTip(StatusMark mark, const QString& line)
{
    switch (mark) {
    case StatusMark::Running:
        return QStringLiteral("Running now");
    case StatusMark::NotApplicable:
        return QStringLiteral("Not applicable to this model");
    case StatusMark::NotInBuild:
        return QStringLiteral("Not available in this build");
    case StatusMark::None:
        break;
    }
    if (line.endsWith(QLatin1String(" - PASS")))
        return QStringLiteral("Passed");
    if (line.endsWith(QLatin1String(" - FAIL")))
        return QStringLiteral("Failed");
    return QStringLiteral("Not run since the status was last cleared");
}

} // namespace

MainForm::MainForm(QWidget* parent)
    : QMainWindow(parent)
{
    // The order matters: BuildControls makes ClientArea, and LayOut dereferences the status box,
    // the exit button and the Show Test Status action without checking them. The controls and
    // menus must therefore exist before the event filter can bring on a first LayOut.
    setObjectName(QStringLiteral("MainForm"));
    BuildControls();
    BuildMenus();
    BuildProgress();
    // The layout's client area is the default and the least size; a larger
    // window gives the display the room.
    ClientArea->setMinimumSize(TwipsToPixelsX(DesignWidth), TwipsToPixelsY(DesignHeight));
    ClientArea->installEventFilter(this);
    setCentralWidget(ClientArea);
    // The window's hint adds the menu bar and status bar to the client area's minimum, so the
    // client area itself gets the design size.
    resize(minimumSizeHint());
    // Called directly because Qt holds back the resize event of a hidden widget until it is shown.
    LayOut();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Centre minus centre gives the top left corner: on a 1920 by 1040 area at the origin, a
        // 700 by 600 window goes to (959 - 349, 519 - 299) = (610, 220).
        move(available.center() - rect().center());
    }
}

MainForm::~MainForm() = default;

void MainForm::BuildControls()
{
    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("Client"));

    Frame = new QFrame(ClientArea);
    Frame->setObjectName(QStringLiteral("TestFrame"));
    Frame->setFrameShape(QFrame::Box);
    PlaceTwips(Frame, 120, 0, FrameWidth, FrameHeight);
    // The frame's controls keep their places to each other; LayOut centres
    // them in a wider frame.
    FrameContent = new QWidget(Frame);
    FrameContent->setObjectName(QStringLiteral("TestFrameContent"));
    PlaceTwips(FrameContent, 0, 0, FrameWidth, FrameHeight);
    QWidget* const frame = FrameContent;

    auto* label3 = new QLabel(QStringLiteral("Test Status: "), frame);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setFont(MakeFont("MS Sans Serif", 12));
    label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
    PlaceTwips(label3, 1200, 240, 1350, 300);

    StatusBox = new QListWidget(frame);
    StatusBox->setObjectName(QStringLiteral("StatusList"));
    StatusBox->setFont(MakeFont("Courier New", 9));
    PlaceTwips(StatusBox, 2610, ListTop, 4755, ListHeight);
    StatusBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The three arrays run in parallel, and their order is the one ShowStatus writes to: 0 pass, 1
    // fail, 2 N/A. For i = 1 the caption "Fail:" is Label5 and its number is Label2_1, both 540
    // twips down.
    const char* counterCaptions[] = { "Pass:", "Fail:", "N/A:" };
    const char* counterNames[] = { "Label4", "Label5", "Label6" };
    const int counterTops[] = { 240, 540, 840 };
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(QString::fromLatin1(counterCaptions[i]), frame);
        caption->setObjectName(QString::fromLatin1(counterNames[i]));
        PlaceTwips(caption, 7440, counterTops[i], 480, 255);
        Counters[i] = new QLabel(QStringLiteral("0"), frame);
        Counters[i]->setObjectName(QStringLiteral("Label2_%1").arg(i));
        PlaceTwips(Counters[i], 7920, counterTops[i], 495, 255);
    }

    auto* label7 = new QLabel(QStringLiteral("Log File:"), frame);
    label7->setObjectName(QStringLiteral("Label7"));
    label7->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // 60 twips wider to the left (the text keeps its right edge), up to the
    // status list: 600 twips held the caption only in MS Sans Serif.
    PlaceTwips(label7, 7380, 1200, 660, 195);

    LogLabelBox = new QLabel(QStringLiteral("N/A"), frame);
    LogLabelBox->setObjectName(QStringLiteral("Label8"));
    PlaceTwips(LogLabelBox, 8160, 1200, 1620, 195);

    LegendBox = new QLabel(QString::fromLatin1(LegendText), frame);
    LegendBox->setObjectName(QStringLiteral("Legend"));
    LegendBox->setToolTip(QStringLiteral("The marks at the end of the result lines: PASS inside the limits, "
                                         "FAIL outside them, >PASS inside them but near a limit."));

    // Makes a button of the common size and registers it for ShowEnabled and Button(). The click
    // handler keeps its own QString key, as a QLatin1String does not own its characters. The
    // button is returned so that the caller can disable it at the start.
    auto addButton = [this](QWidget* parent, QLatin1String name, const char* caption, int left, int top) {
        auto* button = new QPushButton(QString::fromLatin1(caption), parent);
        button->setObjectName(QString(name));
        PlaceTwips(button, left, top, 1095, 315);
        Buttons.insert(button->objectName(), button);
        const QString key = button->objectName();
        connect(button, &QPushButton::clicked, this, [this, key] { Trigger(key); });
        return button;
    };
    // The first two buttons belong to the frame, so the display covers them along with it; Exit
    // Test sits in the client area below the display and stays in view.
    addButton(frame, Control::HideStatus, "&Hide Status", 8760, 240);
    addButton(frame, Control::ClearTests2, "&Clear Display", 8760, 660)->setEnabled(false);
    addButton(ClientArea, Control::ExitTestButton, "&Exit Test", 9000, 7800)->setEnabled(false);

    ScopeLabelBox = new QLabel(ClientArea);
    ScopeLabelBox->setObjectName(QStringLiteral("Label1"));
    ScopeLabelBox->setAlignment(Qt::AlignCenter);
    ScopeLabelBox->setFont(MakeFont("MS Sans Serif", 13.5));
    QPalette labelPalette = ScopeLabelBox->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    ScopeLabelBox->setPalette(labelPalette);
    PlaceTwips(ScopeLabelBox, 1440, 7800, 7380, 360);

    // The display lies in front of the frame and hides it while it covers it.
    DisplayBox = new QPlainTextEdit(ClientArea);
    DisplayBox->setObjectName(QStringLiteral("Display"));
    DisplayBox->setReadOnly(true);
    DisplayBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    DisplayBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DisplayBox->setFont(MakeFont("Courier", 9.75));
    QPalette displayPalette = DisplayBox->palette();
    displayPalette.setColor(QPalette::Base, displayPalette.color(QPalette::Button));
    DisplayBox->setPalette(displayPalette);
    DisplayBox->setToolTip(QString::fromLatin1(LegendText));
    PlaceTwips(DisplayBox, 120, 0, 9975, 7665);
    DisplayBox->raise();
}

// The parent must be the menu bar or a QMenu: whatever is not a bar is cast to QMenu without a
// check. The menu is entered in Menus and its title action in Actions, so ShowEnabled can switch a
// whole menu by name.
QMenu* MainForm::AddMenu(QWidget* parent, QLatin1String name, const char* caption)
{
    QMenu* menu = nullptr;
    if (auto* bar = qobject_cast<QMenuBar*>(parent))
        menu = bar->addMenu(QString::fromLatin1(caption));
    else
        menu = static_cast<QMenu*>(parent)->addMenu(QString::fromLatin1(caption));
    menu->setObjectName(QString(name));
    menu->menuAction()->setObjectName(QString(name));
    Menus.insert(menu->objectName(), menu);
    Actions.insert(menu->objectName(), menu->menuAction());
    return menu;
}

QAction* MainForm::AddItem(QMenu* menu, QLatin1String name, const char* caption)
{
    QAction* action = nullptr;
    // A caption of "-" makes a separator. It is registered under its name like the others but not
    // connected, so it never reaches Trigger.
    if (qstrcmp(caption, "-") == 0) {
        action = menu->addSeparator();
    } else {
        // Captions are UTF-8 source text ("Export as PDF\u2026").
        action = menu->addAction(QString::fromUtf8(caption));
        const QString key = QString(name);
        connect(action, &QAction::triggered, this, [this, key] { Trigger(key); });
    }
    action->setObjectName(QString(name));
    Actions.insert(action->objectName(), action);
    return action;
}

// The control names given here are the keys that SetHandler, ShowEnabled and MenuAction use later.
// Items disabled here stay so until ShowEnabled is called for them.
void MainForm::BuildMenus()
{
    QMenuBar* bar = menuBar();

    QMenu* f = AddMenu(bar, Control::F, "&File");
    QMenu* logF = AddMenu(f, Control::LogF, "&Log File");
    AddItem(logF, Control::CreateLogFile, "Create &New File");
    AddItem(logF, Control::AppendLogFile, "&Import/Append to Existing File");
    AddItem(logF, Control::CloseLogFile, "&Close Log File")->setEnabled(false);
    AddItem(f, Control::PrintStart, "&Print")->setEnabled(false);
    AddItem(f, Control::ExportPdf, "&Export as PDF\u2026");
    AddItem(f, Control::ExportResults, "Export &Results\u2026")->setEnabled(false);
    AddItem(f, Control::CalibrationReport, "&Calibration Report\u2026");
    AddItem(f, Control::SendPending, "Send pending res&ults");
    AddItem(f, Control::Fs1, "-");
    AddItem(f, Control::FExit, "E&xit");

    QMenu* p = AddMenu(bar, Control::P, "&P/V");
    AddItem(p, Control::FSeq, "&Full Sequence");
    AddItem(p, Control::Ps1, "-");
    AddItem(p, Control::SPC, "Self &Cal (SPC)");
    QMenu* acq = AddMenu(p, Control::Acq, "&Acqusition");
    AddItem(acq, Control::Offset, "&Offset at Zero");
    AddItem(acq, Control::Gain, "DC &Gain and Voltage Measurement");
    AddItem(acq, Control::BandWidth, "Analog &Bandwidth");
    AddItem(acq, Control::DelayChannels, "&Delay Between Channels");
    QMenu* tb = AddMenu(p, Control::TB, "Time &Base");
    // "&&" draws one ampersand; a single one would mark the next character as the shortcut key.
    AddItem(tb, Control::SampleRate, "&Long Term Sample Rate && Delay Time");
    AddItem(tb, Control::DeltaTime, "&Delta Time");
    QMenu* tr = AddMenu(p, Control::Tr, "&Trigger");
    AddItem(tr, Control::TriggerTime, "Trigger &Time");
    AddItem(tr, Control::TriggerLevel, "Trigger &Level");
    AddItem(tr, Control::TriggerSensitivity, "Trigger &Sensitivity");
    QMenu* os = AddMenu(p, Control::Os, "&Output Signals");
    AddItem(os, Control::OutputSignals, "&Output Signals");
    AddItem(os, Control::ProbeCompensator, "&Probe Compensator");

    QMenu* u = AddMenu(bar, Control::U, "&Utilities");
    AddItem(u, Control::ViewErrorLog, "&Scope Error Log");
    AddItem(u, Control::FManual, "&Bustalk");
    AddItem(u, Control::StationStandards, "Station S&tandards\u2026");
    AddItem(u, Control::Us1, "-");
    AddItem(u, Control::DisableAuto, "&Disable Auto Mode")->setEnabled(false);

    QMenu* settings = AddMenu(bar, Control::S, "&Settings");
    AddItem(settings, Control::GpibInterface, "GPIB &Interface\u2026");

    QMenu* v = AddMenu(bar, Control::V, "&View");
    QAction* showStatus = AddItem(v, Control::ShowTestStatus, "&Show Test Status");
    // Qt flips the check mark of a checkable item before it emits triggered, so LayOut already
    // reads the new state. Starting unchecked means the display first covers the status frame.
    showStatus->setCheckable(true);
    showStatus->setChecked(false);
    AddItem(v, Control::ClearTests, "&Clear Display/Status")->setEnabled(false);
    AddItem(v, Control::Vs1, "-");
    AddItem(v, Control::ViewTestParameters, "Show &Test Parameters");
    AddItem(v, Control::ShowVersions, "Show &Module Versions");
    AddItem(v, Control::ViewHistory, "Calibration &History");

    // "&About" is a menu title that acts when chosen.
    QAction* about = bar->addAction(QStringLiteral("&About"));
    // This action sits on the bar itself, so it is registered and connected by hand instead of
    // through AddMenu or AddItem.
    about->setObjectName(Control::A);
    Actions.insert(about->objectName(), about);
    connect(about, &QAction::triggered, this, [this] { Trigger(Control::A); });
}

// A second handler for the same name replaces the first. One set for Hide Status or Show Test
// Status is not called, as Trigger returns before it looks in the table.
void MainForm::SetHandler(const QString& controlName, std::function<void()> handler)
{
    Handlers.insert(controlName, std::move(handler));
}

void MainForm::Trigger(const QString& name)
{
    if (name == Control::HideStatus) {
        ToggleStatus();
        return;
    }
    if (name == Control::ShowTestStatus) {
        ApplyStatusLayout();
        return;
    }
    // A control without a handler, or with an empty one, does nothing when chosen.
    const auto it = Handlers.constFind(name);
    if (it != Handlers.constEnd() && *it)
        (*it)();
}

// Hide Status takes the long way round: the action flips its check mark, emits triggered and comes
// back through Trigger to ApplyStatusLayout. The check mark thus stays the one record of whether
// the frame is shown.
void MainForm::ToggleStatus()
{
    // The menu item toggles its own check mark, then lays the display out.
    Actions.value(Control::ShowTestStatus)->trigger();
}

void MainForm::ApplyStatusLayout()
{
    LayOut();
}

// Gives the list height that shows its rows without scrolling, never below ListHeight. Counting at
// least TestCount rows gives an empty list its full room too. With 14 rows of 17 pixels and a 1
// pixel border it is 238 + 2 + 2 = 242 pixels; at 15 twips to the pixel that makes 3630, plus 1.
int MainForm::StatusListTwips() const
{
    // Every row of the list, however many the font makes of the design
    // height (it held five).
    const int rows = std::max<int>(StatusBox->count(), RunState::TestCount);
    // An empty list has no row to measure, so the height is estimated from the font. Otherwise the
    // first row stands for the others, which assumes they are equally tall.
    const int rowPixels
        = StatusBox->count() > 0 ? StatusBox->sizeHintForRow(0) : StatusBox->fontMetrics().lineSpacing() + 2;
    const int pixels = rows * rowPixels + 2 * StatusBox->frameWidth() + 2;
    return std::max(ListHeight, PixelsToTwipsY(pixels) + 1);
}

void MainForm::LayOut()
{
    // Only the room beyond the design size is shared out. A smaller client area counts as zero
    // extra, so nothing is squeezed below its design place.
    const int extraWidth = std::max(0, PixelsToTwipsX(ClientArea->width()) - DesignWidth);
    const int extraHeight = std::max(0, PixelsToTwipsY(ClientArea->height()) - DesignHeight);
    // The heights build on each other: a list of 3631 puts the legend at 240 + 3631 + 60 = 3931
    // and makes the frame 3931 + 195 + 120 = 4246 high. The display then starts at 4351 and,
    // without extra height, is 7680 - 4351 = 3329 high.
    const int listHeight = StatusListTwips();
    const int legendTop = ListTop + listHeight + 60;
    const int frameHeight = std::max(FrameHeight, legendTop + LegendHeight + 120);
    PlaceTwips(Frame, 120, 0, FrameWidth + extraWidth, frameHeight);
    // Half the extra width goes to the left of the frame's controls: with 1000 twips more they
    // move 500 to the right.
    PlaceTwips(FrameContent, extraWidth / 2, 0, FrameWidth, frameHeight);
    PlaceTwips(StatusBox, 2610, ListTop, 4755, listHeight);
    PlaceTwips(LegendBox, 2610, legendTop, FrameWidth - 2610 - 120, LegendHeight);

    // Checked: the frame shows above a shorter display; unchecked: the
    // display covers it. The display takes whatever room the window adds.
    const int displayBottom = 7680 + extraHeight;
    if (Actions.value(Control::ShowTestStatus)->isChecked()) {
        const int top = frameHeight + 105;
        PlaceTwips(DisplayBox, 120, top, FrameWidth + extraWidth, displayBottom - top);
    } else {
        PlaceTwips(DisplayBox, 120, 0, FrameWidth + extraWidth, displayBottom);
    }
    PlaceTwips(ScopeLabelBox, 1440, 7800 + extraHeight, 7380 + extraWidth, 360);
    // The button moves but keeps its size. Its right edge, 9000 + 1095 = 10095, stays in line with
    // that of the display, 120 + 9975.
    PlaceTwips(Buttons.value(Control::ExitTestButton), 9000 + extraWidth, 7800 + extraHeight, 1095, 315);
}

// Watches the client area rather than the window, since that is the size LayOut reads. LayOut only
// places widgets inside it, so it does not set off another resize here. The event is passed on,
// not swallowed.
bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ClientArea && event->type() == QEvent::Resize)
        LayOut();
    return QMainWindow::eventFilter(watched, event);
}

void MainForm::BuildProgress()
{
    ProgressBox = new QLabel(this);
    ProgressBox->setObjectName(QStringLiteral("ProgressText"));
    ProgressMeter = new QProgressBar(this);
    ProgressMeter->setObjectName(QStringLiteral("ProgressBar"));
    // The bar counts in thousandths of the run, whatever its length in seconds.
    ProgressMeter->setRange(0, 1000);
    ProgressMeter->setTextVisible(false);
    ProgressMeter->setMaximumWidth(TwipsToPixelsX(2400));
    ProgressMeter->hide();
    statusBar()->addWidget(ProgressBox, 1);
    statusBar()->addPermanentWidget(ProgressMeter);
    ProgressTimer = new QTimer(this);
    ProgressTimer->setInterval(1000);
    // Between steps no call arrives from the run, so this tick, once a second, is what moves the
    // time and the bar on.
    connect(ProgressTimer, &QTimer::timeout, this, [this] { RefreshProgress(); });
}

// Takes over the new step on the window's thread, where the timer lives: a QTimer may not be
// started or stopped from another thread.
void MainForm::ShowProgress(const SequenceProgress& progress)
{
    OnGui([this, progress] {
        Progress = progress;
        if (Progress.Active)
            ProgressTimer->start();
        else
            ProgressTimer->stop();
        // Refreshing at once shows the new step without waiting for the first tick, and clears the
        // status bar when the run has ended.
        RefreshProgress();
    });
}

void MainForm::RefreshProgress()
{
    if (!Progress.Active) {
        ProgressBox->clear();
        ProgressMeter->hide();
        return;
    }
    // Without a clock the step's start stands in for the present, so the text and bar change only
    // when a new step arrives.
    const double now = RunClock ? RunClock->Now() : Progress.StepStarted;
    ProgressBox->setText(ProgressText(Progress, now));
    const double elapsed = Progress.Elapsed(now);
    const double total = elapsed + Progress.SecondsLeft(now);
    // The total is re-estimated at each refresh: 30 s gone and 90 s left give 1000 * 30 / 120 =
    // 250, a quarter of the bar. The bar can move back if the time left grows. A total of zero
    // would divide by zero, so it shows 0.
    ProgressMeter->setValue(total > 0 ? static_cast<int>(1000.0 * elapsed / total) : 0);
    ProgressMeter->show();
}

// The marks are kept as well as applied, because ShowStatus throws the rows away and needs them
// again for the new ones.
void MainForm::ShowStatusMarks(const std::vector<StatusMark>& marks)
{
    OnGui([this, marks] {
        Marks = marks;
        ApplyMarks();
    });
}

// Sets font, colours and tip on each row, marked or not, so that nothing of an earlier mark
// remains when the running test moves on.
void MainForm::ApplyMarks()
{
    const QPalette palette = StatusBox->palette();
    for (int row = 0; row < StatusBox->count(); ++row) {
        QListWidgetItem* item = StatusBox->item(row);
        // Marks are matched to rows by position. Rows beyond the end of Marks count as unmarked,
        // so the list and the marks may arrive in either order.
        const StatusMark mark
            = static_cast<size_t>(row) < Marks.size() ? Marks[static_cast<size_t>(row)] : StatusMark::None;
        QFont font = StatusBox->font();
        font.setBold(mark == StatusMark::Running);
        item->setFont(font);
        const bool muted = mark == StatusMark::NotApplicable || mark == StatusMark::NotInBuild;
        item->setForeground(muted ? palette.color(QPalette::Disabled, QPalette::Text)
                                  : palette.color(QPalette::Active, QPalette::Text));
        // An empty brush takes the highlight off again and gives the row back its normal
        // background.
        item->setBackground(mark == StatusMark::Running ? QBrush(QColor(255, 236, 179)) : QBrush());
        item->setToolTip(StatusTip(mark, item->text()));
    }
}

// Runs the work at once on the window's thread, or else queues it there and returns without
// waiting. Queued work runs in the order it was posted from a thread, which keeps display lines in
// sequence. It can run after the caller's arguments are gone, so the lambdas must capture copies,
// not references.
void MainForm::OnGui(std::function<void()> work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void MainForm::ShowCaption(const QString& caption)
{
    OnGui([this, caption] { setWindowTitle(caption); });
}

// Menu actions are looked up before buttons, and a name in neither table is ignored.
void MainForm::ShowEnabled(const QString& controlName, bool enabled)
{
    OnGui([this, controlName, enabled] {
        if (QAction* action = Actions.value(controlName))
            action->setEnabled(enabled);
        else if (QPushButton* button = Buttons.value(controlName))
            button->setEnabled(enabled);
    });
}

void MainForm::ShowDisplayLine(const QString& line, bool first)
{
    OnGui([this, line, first] {
        if (first)
            DisplayBox->setPlainText(line);
        else
            DisplayBox->appendPlainText(line);
        // The newest line stays in view: caret at the start of the last line.
        QTextCursor cursor = DisplayBox->textCursor();
        cursor.movePosition(QTextCursor::End);
        // Lines are not wrapped, so a caret at the end of a long line would scroll the display
        // sideways; at the start of the line the left edge stays in view.
        cursor.movePosition(QTextCursor::StartOfBlock);
        DisplayBox->setTextCursor(cursor);
        DisplayBox->ensureCursorVisible();
    });
}

void MainForm::ShowDisplayText(const QString& text)
{
    OnGui([this, text] {
        QString plain = text;
        // The text may join its lines with "\r\n", while the text box works with "\n": "A\r\nB"
        // goes in as "A\nB", two lines.
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        DisplayBox->setPlainText(plain);
        QTextCursor cursor = DisplayBox->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::StartOfBlock);
        DisplayBox->setTextCursor(cursor);
        DisplayBox->ensureCursorVisible();
    });
}

// Rebuilds the list from nothing, so the order counts: the new rows must exist before ApplyMarks
// can style them and before LayOut can measure and count them.
void MainForm::ShowStatus(const QStringList& lines, int passCount, int failCount, int naCount)
{
    OnGui([this, lines, passCount, failCount, naCount] {
        StatusBox->clear();
        StatusBox->addItems(lines);
        ApplyMarks();
        LayOut();
        Counters[0]->setText(QString::number(passCount));
        Counters[1]->setText(QString::number(failCount));
        Counters[2]->setText(QString::number(naCount));
        QPalette palette = Counters[1]->palette();
        // The colour is set either way, so a red number turns back to the normal text colour once
        // the failures are cleared to 0.
        palette.setColor(QPalette::WindowText,
            failCount > 0 ? QColor(Qt::red) : QApplication::palette().color(QPalette::ButtonText));
        Counters[1]->setPalette(palette);
    });
}

void MainForm::ShowScopeLabel(const QString& text)
{
    OnGui([this, text] { ScopeLabelBox->setText(text); });
}

void MainForm::ShowLogFileLabel(const QString& text)
{
    OnGui([this, text] { LogLabelBox->setText(text); });
}

void MainForm::ShowBusyCursor(bool busy)
{
    OnGui([this, busy] {
        // The pointer is either busy or not: repeated calls don't stack.
        if (busy && BusyDepth == 0) {
            // Qt stacks override cursors and needs one restore for each set. BusyDepth is
            // therefore only 0 or 1: two busy calls followed by one call with false bring back the
            // normal pointer.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            BusyDepth = 1;
        } else if (!busy && BusyDepth > 0) {
            QApplication::restoreOverrideCursor();
            BusyDepth = 0;
        }
    });
}

// Unlike the Show methods, this one returns only when the splash handler has returned, also when
// called from a run's thread. The window's thread must not be waiting for that run meanwhile, or
// both would stand still. Without a handler there is no splash and no wait.
void MainForm::Intro(int seconds)
{
    if (!SplashHandler)
        return;
    // A blocking queued call to one's own thread would never return, so the window's thread calls
    // the handler directly.
    if (QThread::currentThread() == thread())
        SplashHandler(seconds);
    else
        QMetaObject::invokeMethod(
            this, [this, seconds] { SplashHandler(seconds); }, Qt::BlockingQueuedConnection);
}

// Finds menu titles and separators as well as items; an unknown name gives null.
QAction* MainForm::MenuAction(const QString& name) const
{
    return Actions.value(name);
}

QMenu* MainForm::Menu(const QString& name) const
{
    return Menus.value(name);
}

// Index 0 is pass, 1 is fail and 2 is N/A; any other gives null.
QLabel* MainForm::Counter(int index) const
{
    return index >= 0 && index < 3 ? Counters[index] : nullptr;
}

QPushButton* MainForm::Button(const QString& name) const
{
    return Buttons.value(name);
}

// Only sets the flag and closes nothing. It has to come before the program's own close, which
// would otherwise be turned into another close request.
void MainForm::AllowClose()
{
    Closing = true;
}

// A close by the user is refused at first and handed to OnCloseRequest. Once AllowClose has been
// called, or when no such handler is set, the window closes directly.
void MainForm::closeEvent(QCloseEvent* event)
{
    if (Closing || !OnCloseRequest) {
        // The override cursor belongs to the application, not to this window, so a busy pointer
        // would outlast the form if it were not restored here.
        if (BusyDepth > 0) {
            QApplication::restoreOverrideCursor();
            BusyDepth = 0;
        }
        event->accept();
        return;
    }
    // The unload steps run like E&xit; the program closes the window.
    event->ignore();
    OnCloseRequest();
}
