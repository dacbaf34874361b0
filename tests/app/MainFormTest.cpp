/*
 * Checks the main window against a protocol object that drives it, from layout and menus to
 * running, stopping and quitting tests. The window lives on the thread that runs the test body.
 * Calls made by a worker thread reach the widgets only when this thread processes events, so such
 * checks first pump until an expected state shows. Calls made on the window thread itself are
 * checked straight away. Stub tests in a registry stand in for measurements, recorded operator
 * messages stand in for dialogs, and a hand-driven clock stands in for time.
 */
#include "ProtocolFixture.h"
#include "support/GuiApp.h"

#include "app/MainForm.h"
#include "app/WorkerThread.h"
#include "core/ProgramEnd.h"
#include "ui/Twips.h"

#include <QProgressBar>
#include <QScrollBar>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

class MainFormTest : public ::testing::Test {
protected:
    // Qt allows no widget to be constructed before a QApplication exists, and each test body
    // starts by building a MainForm.
    void SetUp() override { EnsureGuiApplication(); }
};

// Geometry in twips, within one pixel of rounding.
void ExpectTwips(const QWidget* widget, int left, int top, int width, int height)
{
    // The geometry is relative to the parent widget, so the expected left and top are too. The
    // widget is read at once and must not be null.
    const QRect g = widget->geometry();
    // One pixel in twips plus one more for integer rounding: at 15 twips a pixel the tolerance is
    // 16. It is worked out for each axis because the two resolutions may differ.
    const int tolX = PixelsToTwipsX(1) + 1;
    const int tolY = PixelsToTwipsY(1) + 1;
    EXPECT_NEAR(PixelsToTwipsX(g.x()), left, tolX) << widget->objectName().toStdString();
    EXPECT_NEAR(PixelsToTwipsY(g.y()), top, tolY) << widget->objectName().toStdString();
    EXPECT_NEAR(PixelsToTwipsX(g.width()), width, tolX) << widget->objectName().toStdString();
    EXPECT_NEAR(PixelsToTwipsY(g.height()), height, tolY) << widget->objectName().toStdString();
}

TEST_F(MainFormTest, LayoutInTwips)
{
    MainForm form;
    EXPECT_NEAR(PixelsToTwipsX(form.Client()->width()), 10215, PixelsToTwipsX(1) + 1);
    EXPECT_NEAR(PixelsToTwipsY(form.Client()->height()), 8265, PixelsToTwipsY(1) + 1);
    // Leaves 120 twips free on both sides: 10215 - 9975 = 240. This height and the 7680 expected
    // after a hide differ by 15 twips, which the tolerance absorbs at 15 twips a pixel.
    ExpectTwips(form.Display(), 120, 0, 9975, 7665);
    // The frame and its list are as tall as every status row needs (the
    // design's 1185 twips held five of eleven).
    const QRect frame = form.TestFrame()->geometry();
    EXPECT_NEAR(PixelsToTwipsX(frame.x()), 120, PixelsToTwipsX(1) + 1);
    EXPECT_EQ(frame.y(), 0);
    EXPECT_NEAR(PixelsToTwipsX(frame.width()), 9975, PixelsToTwipsX(1) + 1);
    EXPECT_GE(PixelsToTwipsY(frame.height()), 1575);
    const QRect list = form.StatusList()->geometry();
    EXPECT_NEAR(PixelsToTwipsX(list.x()), 2610, PixelsToTwipsX(1) + 1);
    EXPECT_NEAR(PixelsToTwipsY(list.y()), 240, PixelsToTwipsY(1) + 1);
    EXPECT_NEAR(PixelsToTwipsX(list.width()), 4755, PixelsToTwipsX(1) + 1);
    // Measured in the list's own font, so the check holds whatever font the machine supplies,
    // where a height fixed in twips would not.
    EXPECT_GE(list.height(), 11 * form.StatusList()->fontMetrics().lineSpacing());
    ExpectTwips(form.Button(QStringLiteral("HideStatus")), 8760, 240, 1095, 315);
    ExpectTwips(form.Button(QStringLiteral("ClearTests2")), 8760, 660, 1095, 315);
    ExpectTwips(form.Button(QStringLiteral("ExitTestButton")), 9000, 7800, 1095, 315);
    ExpectTwips(form.findChild<QLabel*>(QStringLiteral("Label1")), 1440, 7800, 7380, 360);
    ExpectTwips(form.findChild<QLabel*>(QStringLiteral("Label8")), 8160, 1200, 1620, 195);
    // The three counters stand one above the other at 240, 540 and 840 twips, inside the frame.
    for (int i = 0; i < 3; ++i)
        ExpectTwips(form.Counter(i), 7920, 240 + 300 * i, 495, 255);
    EXPECT_EQ(form.Counter(1)->text(), QStringLiteral("0"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("Test Status: "));
    EXPECT_TRUE(form.Display()->isReadOnly());
    // The display is in front of the frame.
    const QObjectList& children = form.Client()->children();
    // Qt paints siblings in child order, so a higher index lies on top. That is how the display
    // covers the frame without the frame being hidden.
    EXPECT_GT(children.indexOf(form.Display()), children.indexOf(form.TestFrame()));
    // The layout is the least size, and the window may grow.
    EXPECT_EQ(form.Client()->minimumSize(), form.Client()->size());
    // Equal minimum and maximum sizes would make the window fixed. The two checks below also rule
    // out a maximum too small for large screens.
    EXPECT_NE(form.minimumSize(), form.maximumSize());
    EXPECT_GT(form.maximumWidth(), 4000);
    EXPECT_GT(form.maximumHeight(), 4000);
}

TEST_F(MainFormTest, ShowAndHideStatusMoveTheDisplay)
{
    MainForm form;
    QAction* item = form.MenuAction(QStringLiteral("ShowTestStatus"));
    ASSERT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    // click() works on a window that was never shown but does nothing on a disabled button, so
    // this also proves the button is enabled. The button and the menu item share one state: here
    // the click turns the status on.
    form.Button(QStringLiteral("HideStatus"))->click();
    EXPECT_TRUE(item->isChecked());
    // Just below the frame, down to where the covering display ends.
    const int top = PixelsToTwipsY(form.TestFrame()->geometry().bottom() + 1) + 105;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 above. With a frame of
    // 1575 twips, top is 1575 + 105 = 1680 and the height 7680 - 1680 = 6000, so the lower edge
    // stays at 7680 whether the status is shown or not.
    ExpectTwips(form.Display(), 120, top, 9975, 7680 - top);
    // Triggering a checkable action flips its check mark, so this second change puts the display
    // back over the frame.
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    ExpectTwips(form.Display(), 120, 0, 9975, 7680);
}

TEST_F(MainFormTest, MenuTreeNamesCaptionsAndDesignStates)
{
    MainForm form;
    // A null Parent means the entry sits on the menu bar itself. Enabled is the state in a newly
    // built window, before any protocol is attached.
    struct Item {
        const char* Name;
        const char* Parent;
        const char* Caption;
        bool Enabled;
    };
    // In a caption a single & marks the shortcut letter and && shows one ampersand.
    const Item items[] = {
        { "F", nullptr, "&File", true },
        { "LogF", "F", "&Log File", true },
        { "CreateLogFile", "LogF", "Create &New File", true },
        { "AppendLogFile", "LogF", "&Import/Append to Existing File", true },
        { "CloseLogFile", "LogF", "&Close Log File", false },
        { "PrintStart", "F", "&Print", false },
        { "ExportPdf", "F", "&Export as PDF\u2026", true },
        { "ExportResults", "F", "Export &Results\u2026", false },
        { "CalibrationReport", "F", "&Calibration Report\u2026", true },
        { "SendPending", "F", "Send pending res&ults", true },
        { "FExit", "F", "E&xit", true },
        { "P", nullptr, "&P/V", true },
        { "FSeq", "P", "&Full Sequence", true },
        { "SPC", "P", "Self &Cal (SPC)", true },
        { "Acq", "P", "&Acqusition", true },
        { "Offset", "Acq", "&Offset at Zero", true },
        { "Gain", "Acq", "DC &Gain and Voltage Measurement", true },
        { "BandWidth", "Acq", "Analog &Bandwidth", true },
        { "DelayChannels", "Acq", "&Delay Between Channels", true },
        { "TB", "P", "Time &Base", true },
        { "SampleRate", "TB", "&Long Term Sample Rate && Delay Time", true },
        { "DeltaTime", "TB", "&Delta Time", true },
        { "Tr", "P", "&Trigger", true },
        { "TriggerTime", "Tr", "Trigger &Time", true },
        { "TriggerLevel", "Tr", "Trigger &Level", true },
        { "TriggerSensitivity", "Tr", "Trigger &Sensitivity", true },
        { "Os", "P", "&Output Signals", true },
        { "OutputSignals", "Os", "&Output Signals", true },
        { "ProbeCompensator", "Os", "&Probe Compensator", true },
        { "U", nullptr, "&Utilities", true },
        { "ViewErrorLog", "U", "&Scope Error Log", true },
        { "FManual", "U", "&Bustalk", true },
        { "StationStandards", "U", "Station S&tandards\u2026", true },
        { "DisableAuto", "U", "&Disable Auto Mode", false },
        { "S", nullptr, "&Settings", true },
        { "GpibInterface", "S", "GPIB &Interface\u2026", true },
        { "V", nullptr, "&View", true },
        { "ShowTestStatus", "V", "&Show Test Status", true },
        { "ClearTests", "V", "&Clear Display/Status", false },
        { "ViewTestParameters", "V", "Show &Test Parameters", true },
        { "ShowVersions", "V", "Show &Module Versions", true },
        { "ViewHistory", "V", "Calibration &History", true },
        { "A", nullptr, "&About", true },
    };
    for (const Item& item : items) {
        QAction* action = form.MenuAction(QString::fromLatin1(item.Name));
        // Stops the test here, since the lines below dereference the action.
        ASSERT_NE(action, nullptr) << item.Name;
        // Captions hold an ellipsis, which takes several bytes in UTF-8, so they are decoded as
        // UTF-8; the names are plain ASCII, for which Latin-1 is enough.
        EXPECT_EQ(action->text(), QString::fromUtf8(item.Caption)) << item.Name;
        EXPECT_EQ(action->isEnabled(), item.Enabled) << item.Name;
        if (item.Parent) {
            QMenu* parent = form.Menu(QString::fromLatin1(item.Parent));
            ASSERT_NE(parent, nullptr) << item.Parent;
            EXPECT_TRUE(parent->actions().contains(action)) << item.Name;
        } else {
            EXPECT_TRUE(form.menuBar()->actions().contains(action)) << item.Name;
        }
    }
    // Settings stands between Utilities and View.
    const QList<QAction*> bar = form.menuBar()->actions();
    // Compares positions relative to the neighbour, so another menu added elsewhere on the bar
    // does not disturb the check.
    EXPECT_EQ(bar.indexOf(form.MenuAction(QStringLiteral("S"))),
        bar.indexOf(form.MenuAction(QStringLiteral("U"))) + 1);
    EXPECT_EQ(bar.indexOf(form.MenuAction(QStringLiteral("V"))),
        bar.indexOf(form.MenuAction(QStringLiteral("S"))) + 1);
    // Separators in their places.
    for (const char* name : { "Fs1", "Ps1", "Us1", "Vs1" })
        EXPECT_TRUE(form.MenuAction(QString::fromLatin1(name))->isSeparator()) << name;
    // With no test running there is nothing to exit, and with an empty display nothing to clear.
    EXPECT_FALSE(form.Button(QStringLiteral("ExitTestButton"))->isEnabled());
    EXPECT_FALSE(form.Button(QStringLiteral("ClearTests2"))->isEnabled());
}

TEST_F(MainFormTest, ProtocolDrivesTheWindowFromAWorkerThread)
{
    MainForm form;
    TestContext test;
    test.Ctx.State.CaptionText = QStringLiteral("Base");
    TestProtocol::NameTests(test.Ctx.State);
    TestProtocol protocol(test.Ctx, form);
    // A result of 1 is a pass, -1 a failure and 0 no result. One of each of the first two should
    // make both counters read 1.
    test.Ctx.State.TestResult[2] = -1;
    test.Ctx.State.TestResult[4] = 1;

    std::thread worker([&] {
        // Set before BeginTest, which takes the test's name for the window title from the current
        // test number.
        test.Ctx.State.CurrentTest = 2;
        protocol.BeginTest(QStringLiteral("CH 1"));
        protocol.PrintScreen(QStringLiteral("first line"));
        protocol.PrintScreen(QStringLiteral("second line"));
        protocol.TestStatusUpdate();
        protocol.SetScopeLabel(QStringLiteral("TDS 754D, F/W: v4.2e"));
    });
    // This blocks the window thread, so none of the protocol calls above may wait for that thread,
    // or both would stand still. Their effects lie in the event queue until the pump below.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return form.Counter(1)->text() == QLatin1String("1"); }));

    // The title is the test's name, then the text given to BeginTest; the base caption is not part
    // of it while a test runs.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("DC Gain and Voltage Measurement - CH 1"));
    EXPECT_FALSE(form.MenuAction(QStringLiteral("P"))->isEnabled());
    EXPECT_TRUE(form.Button(QStringLiteral("ExitTestButton"))->isEnabled());
    // The line break stands between the printed lines and not after the last one.
    EXPECT_EQ(form.Display()->toPlainText(), QStringLiteral("first line\nsecond line"));
    EXPECT_TRUE(form.MenuAction(QStringLiteral("PrintStart"))->isEnabled());
    EXPECT_TRUE(form.Button(QStringLiteral("ClearTests2"))->isEnabled());
    ASSERT_EQ(form.StatusList()->count(), 11);
    // Test n is in row n - 1, so row 1 shows test 2. Names are padded on the left to 34
    // characters, here 3 spaces and 31 letters, which lines up the results.
    EXPECT_EQ(
        form.StatusList()->item(1)->text(), QStringLiteral("   DC Gain and Voltage Measurement - FAIL"));
    EXPECT_EQ(form.Counter(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(form.Counter(1)->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(
        form.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("TDS 754D, F/W: v4.2e"));

    test.Ctx.State.TestResult[2] = 0;
    // Called on the window thread, the update is done when the call returns, so no pumping is
    // needed. With no failure left the counter loses its red.
    protocol.TestStatusUpdate();
    EXPECT_NE(form.Counter(1)->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(MainFormTest, ExitTestIsHonouredWhileTheWorkerIsBlocked)
{
    MainForm form;
    TestContext test;
    test.Ctx.State.CaptionText = QStringLiteral("Base");
    // Automatic mode, in which the end of a test brings no reminder. The check for exactly one
    // operator message below depends on it.
    test.Ctx.State.AutoMode = -1;
    TestProtocol::NameTests(test.Ctx.State);

    // A test stuck in a blocking call (like a bus read) that only returns
    // when this test releases it; it looks at AbortTest afterwards.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Written by the worker and read by the window thread without the mutex, so it has to be
    // atomic, as does sawAbort's hand-over the other way round.
    std::atomic<bool> blocked { false };
    std::atomic<bool> sawAbort { false };
    TestRegistry tests;
    tests.Register(3, [&](Context& ctx) {
        ctx.State.CurrentTest = 3;
        ctx.Host->BeginTest(QString());
        ctx.Host->PrintFirst(QString(), QStringLiteral("header"));
        blocked = true;
        {
            std::unique_lock lock(mutex);
            // The predicate covers both a release that came before the wait and a spurious
            // wake-up. The ten-second limit lets the job end even if the release never comes.
            released.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        }
        sawAbort = ctx.State.AbortTest.load();
        // The stub reports a pass exactly when it was aborted. The result checked at the end is
        // still 0, which shows that an operator stop overrides the outcome a test claims.
        ctx.Host->EndOfTest(3, ctx.State.AbortTest ? TestOutcome::Passed : TestOutcome::Failed);
    });
    TestProtocol protocol(test.Ctx, form, std::move(tests));
    // The click runs this handler directly on the window thread, so ExitTest does not depend on
    // the blocked worker.
    form.SetHandler(QStringLiteral("ExitTestButton"), [&] { protocol.ExitTest(); });
    // Declared after everything its job refers to, so it is destroyed before them.
    WorkerThread worker;
    worker.Post([&] { protocol.RunTest(3); });

    QPushButton* exitButton = form.Button(QStringLiteral("ExitTestButton"));
    // Two separate signals: the flag comes straight from the worker, while the button is enabled
    // only once queued events are processed. A click on a button that is still disabled would do
    // nothing.
    ASSERT_TRUE(PumpUntil([&] { return blocked && exitButton->isEnabled(); }));
    exitButton->click();
    // Handled on the window thread while the worker is still blocked.
    EXPECT_TRUE(test.Ctx.State.AbortTest);
    EXPECT_FALSE(exitButton->isEnabled());
    EXPECT_TRUE(blocked);
    {
        // Setting the flag under the mutex keeps the change from falling between the worker's look
        // at the predicate and its going to sleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    worker.WaitIdle();
    // The job has ended, but its last window updates may still be queued. The base caption coming
    // back shows they have been handled, so the display can be read.
    ASSERT_TRUE(PumpUntil([&] { return form.windowTitle() == QLatin1String("Base"); }));

    EXPECT_TRUE(sawAbort);
    EXPECT_TRUE(
        form.Display()->toPlainText().endsWith(QStringLiteral("\n\nTEST SEQUENCE TERMINATED BY OPERATOR.")));
    const auto messages = test.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, QStringLiteral("Test Sequence Terminated by Operator."));
    EXPECT_EQ(test.Ctx.State.TestResult[3], 0);
    EXPECT_TRUE(form.MenuAction(QStringLiteral("P"))->isEnabled());
    EXPECT_FALSE(exitButton->isEnabled());
}

// Every status row lies inside the list's visible viewport, and the list,
// the legend and the frame are not covered by the display.
void ExpectAllStatusRowsVisible(MainForm& form, const std::string& where)
{
    // The window has to be shown before this is called: in a hidden window isVisible() is false
    // for the scroll bar too, and that check would prove nothing.
    QListWidget* list = form.StatusList();
    ASSERT_EQ(list->count(), 11) << where;
    const QRect viewport = list->viewport()->rect();
    for (int row = 0; row < list->count(); ++row) {
        // The item rectangle is in viewport coordinates, so it compares directly with the
        // viewport's own rectangle. contains() wants the whole row, so one cut off at the bottom
        // fails.
        const QRect rect = list->visualItemRect(list->item(row));
        EXPECT_TRUE(viewport.contains(rect)) << where << ": row " << row << " at " << rect.y() << "+"
                                             << rect.height() << " in " << viewport.height();
    }
    EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << where;
    const QRect frame = form.TestFrame()->geometry();
    // The list's own geometry is relative to its parent, so its corner is mapped to the client
    // area, the coordinates in which the frame's geometry is given.
    const QRect listInClient(list->mapTo(form.Client(), QPoint(0, 0)), list->size());
    EXPECT_TRUE(frame.contains(listInClient)) << where;
    const QRect legendInClient(form.Legend()->mapTo(form.Client(), QPoint(0, 0)), form.Legend()->size());
    EXPECT_TRUE(frame.contains(legendInClient)) << where;
    // bottom() is the frame's last pixel row, so the display may start on the very next one: a
    // frame 105 pixels high has bottom 104, and top 105 passes.
    EXPECT_GT(form.Display()->geometry().top(), frame.bottom()) << where;
}

TEST_F(MainFormTest, WindowGrowsTheDisplayTakesTheRoomAndEveryStatusRowShows)
{
    MainForm form;
    TestContext test;
    TestProtocol::NameTests(test.Ctx.State);
    TestProtocol protocol(test.Ctx, form);
    protocol.TestStatusUpdate();
    form.show();
    ASSERT_TRUE(PumpUntil([&] { return form.isVisible(); }));
    // The client size at the layout's minimum, the base to which each case adds its extra pixels.
    const QSize layoutSize = form.Client()->size();
    // From here on the status is shown at the start of each case; the two triggers inside the loop
    // keep it so.
    form.MenuAction(QStringLiteral("ShowTestStatus"))->trigger();
    ExpectAllStatusRowsVisible(form, "default size");

    struct Case {
        int ExtraWidth; // pixels beyond the layout
        int ExtraHeight;
    };
    // Each size counts from the minimum, not from the case before, so going from 400 x 0 to 0 x
    // 300 also makes the window narrower again.
    const Case cases[] = { { 0, 0 }, { 400, 0 }, { 0, 300 }, { 600, 450 }, { 1200, 900 } };
    for (const Case& c : cases) {
        const std::string where
            = "grown by " + std::to_string(c.ExtraWidth) + "x" + std::to_string(c.ExtraHeight);
        form.resize(form.minimumSize() + QSize(c.ExtraWidth, c.ExtraHeight));
        // A shown window may get its new size only through events, so the geometry is read after
        // the client has reached it.
        ASSERT_TRUE(PumpUntil([&] {
            return form.Client()->size() == layoutSize + QSize(c.ExtraWidth, c.ExtraHeight);
        })) << where;
        const int clientWidth = form.Client()->width();
        const int clientHeight = form.Client()->height();
        // The display keeps its margins and takes the room added.
        const QRect display = form.Display()->geometry();
        // 240 twips are the two side margins of 120. The 585 below is the layout's 8265 less the
        // 7680 where the display ends. Two pixels allow for rounding.
        EXPECT_NEAR(display.width(), clientWidth - TwipsToPixelsX(240), 2) << where;
        EXPECT_NEAR(display.bottom() + 1, clientHeight - TwipsToPixelsY(585), 2) << where;
        // The bottom row stays at the bottom, Exit Test at the right.
        const QRect exitButton = form.Button(QStringLiteral("ExitTestButton"))->geometry();
        EXPECT_NEAR(exitButton.right() + 1, clientWidth - TwipsToPixelsX(120), 2) << where;
        // From the layout: height 8265 less the button's top at 7800 leaves 465 twips, kept at any
        // height.
        EXPECT_NEAR(exitButton.top(), clientHeight - TwipsToPixelsY(465), 2) << where;
        ExpectAllStatusRowsVisible(form, where);
        // Hidden again, the display covers the frame at any size.
        form.MenuAction(QStringLiteral("ShowTestStatus"))->trigger();
        EXPECT_EQ(form.Display()->geometry().top(), 0) << where;
        EXPECT_NEAR(form.Display()->geometry().bottom() + 1, clientHeight - TwipsToPixelsY(585), 2) << where;
        form.MenuAction(QStringLiteral("ShowTestStatus"))->trigger();
    }
}

TEST_F(MainFormTest, StatusRowsMarkTheRunningTestAndTheTestsTheModelLacks)
{
    MainForm form;
    TestContext test;
    test.Ctx.State.CaptionText = QStringLiteral("Base");
    test.Ctx.State.AutoMode = -1;
    TestProtocol::NameTests(test.Ctx.State);
    TestRegistry tests;
    // The empty bodies are never run here; what counts is which numbers are registered. Number 11
    // is missing, and its row 10 must say so.
    for (int n = 1; n <= 10; ++n) // Probe Compensator is not in this build
        tests.Register(n, [](Context&) {});
    TestProtocol protocol(test.Ctx, form, std::move(tests));
    test.Ctx.State.TestResult[1] = 1;
    test.Ctx.State.TestResult[2] = -1;
    protocol.TestStatusUpdate();
    // The identification switches off what the model lacks.
    protocol.SetMenuEnabled(Control::DeltaTime, false);
    // Only the number and BeginTest mark a row as running; no test body is started.
    test.Ctx.State.CurrentTest = 3;
    protocol.BeginTest(QString());

    QListWidget* list = form.StatusList();
    // The expected colour comes from the list's own palette, so the check follows the platform's
    // theme.
    const QColor muted = list->palette().color(QPalette::Disabled, QPalette::Text);
    struct Case {
        int Row;
        const char* Text; // the status text stays as it was
        const char* Tip;
        bool Muted;
        bool Bold;
    };
    // Covers each state a row can show here. The result text stays N/A for three different
    // reasons, and only the tip and the look tell them apart. "Offset at Zero" has 14 characters
    // and gets 20 spaces, 34 in all.
    const Case running[] = {
        { 0, "                    Offset at Zero - PASS", "Passed", false, false },
        { 1, "   DC Gain and Voltage Measurement - FAIL", "Failed", false, false },
        { 2, "                  Analog Bandwidth - N/A", "Running now", false, true },
        { 4, "Long Term Sample Rate & Delay Time - N/A", "Not run since the status was last cleared", false,
            false },
        { 5, "                        Delta Time - N/A", "Not applicable to this model", true, false },
        { 10, "                 Probe Compensator - N/A", "Not available in this build", true, false },
    };
    for (const Case& c : running) {
        QListWidgetItem* item = list->item(c.Row);
        EXPECT_EQ(item->text(), QString::fromLatin1(c.Text)) << c.Row;
        EXPECT_EQ(item->toolTip(), QString::fromLatin1(c.Tip)) << c.Row;
        EXPECT_EQ(item->foreground().color() == muted, c.Muted) << c.Row;
        EXPECT_EQ(item->font().bold(), c.Bold) << c.Row;
        // The running row alone has a background brush, so it is expected exactly where the text
        // is bold.
        EXPECT_EQ(item->background().style() != Qt::NoBrush, c.Bold) << c.Row;
    }
    // Its end takes the running mark away, passed or stopped.
    protocol.EndOfTest(3, TestOutcome::Passed);
    EXPECT_FALSE(list->item(2)->font().bold());
    EXPECT_EQ(list->item(2)->toolTip(), QStringLiteral("Passed"));
    // Refreshing the rows at the end of a test must not lose what the identification switched off.
    EXPECT_EQ(list->item(5)->toolTip(), QStringLiteral("Not applicable to this model"));
    test.Ctx.State.CurrentTest = 4;
    protocol.BeginTest(QString());
    EXPECT_TRUE(list->item(3)->font().bold());
    protocol.ExitTest();
    // ExitTest comes first, so the test ends as a stopped one without a result: the row returns to
    // its state before the run.
    protocol.EndOfTest(4, TestOutcome::NothingMeasured);
    EXPECT_FALSE(list->item(3)->font().bold());
    EXPECT_EQ(list->item(3)->toolTip(), QStringLiteral("Not run since the status was last cleared"));
}

TEST_F(MainFormTest, MarginalPassIsExplainedOnScreen)
{
    MainForm form;
    EXPECT_TRUE(form.Legend()->text().startsWith(QStringLiteral(">PASS: ")));
    EXPECT_TRUE(form.Legend()->text().contains(QStringLiteral("70 %")));
    // The display covers the legend while the status is hidden, so the same explanation has to be
    // reachable from the display.
    EXPECT_EQ(form.Display()->toolTip(), form.Legend()->text());
    // One line, whole inside the frame's width.
    EXPECT_EQ(form.Legend()->text().count(QLatin1Char('\n')), 0);
    // Measures the text in the label's own font, since a label cuts off a line that is too long
    // without any sign.
    EXPECT_LE(form.Legend()->fontMetrics().horizontalAdvance(form.Legend()->text()), form.Legend()->width());
}

TEST_F(MainFormTest, ProgressLineFollowsTheRunClock)
{
    MainForm form;
    VirtualClock clock;
    form.SetClock(&clock);
    // Moves the clock off zero, so a form that took the reading itself for the elapsed time would
    // show the wrong figure.
    clock.Advance(100.0);
    SequenceProgress progress;
    progress.Active = true;
    progress.InSequence = true;
    progress.Name = QStringLiteral("Analog Bandwidth");
    progress.Number = 3;
    progress.Count = 9;
    // Started 725 seconds ago, which is 12:05. The time left is the 1149 expected for this step
    // plus 861 for those after it: 2010 seconds or 33.5 minutes, shown as 34.
    progress.Started = 100.0 - 725.0;
    progress.StepStarted = 100.0;
    progress.StepExpected = 1149.0;
    progress.AfterStep = 861.0;
    form.ShowProgress(progress);
    EXPECT_EQ(form.ProgressLabel()->text(),
        QStringLiteral("Test 3 of 9: Analog Bandwidth, elapsed 12:05, about 34 min left"));
    // isHidden() asks about the bar's own flag; isVisible() would be false in any case, because
    // the window is never shown.
    EXPECT_FALSE(form.ProgressBar()->isHidden());
    const int before = form.ProgressBar()->value();
    clock.Advance(600.0);
    // The same progress record is read against the later clock: 1325 seconds make 22:05, and 2010
    // - 600 = 1410 seconds or 23.5 minutes are shown as 24.
    form.RefreshProgress();
    EXPECT_EQ(form.ProgressLabel()->text(),
        QStringLiteral("Test 3 of 9: Analog Bandwidth, elapsed 22:05, about 24 min left"));
    EXPECT_GT(form.ProgressBar()->value(), before);
    // A default record stands for no run, and it clears the text and hides the bar.
    form.ShowProgress(SequenceProgress {});
    EXPECT_TRUE(form.ProgressLabel()->text().isEmpty());
    EXPECT_TRUE(form.ProgressBar()->isHidden());
}

// Closing the window while a test runs: the question, and what each answer
// does to a full sequence whose first test waits for Exit Test.
TEST_F(MainFormTest, ClosingWhileATestRunsAsksFirst)
{
    struct Case {
        int Answer;
        bool Quits;
    };
    for (const Case c : { Case { ButtonNo, false }, Case { ButtonYes, true } }) {
        MainForm form;
        TestContext test;
        test.Ctx.State.CaptionText = QStringLiteral("Base");
        test.Ctx.State.AutoMode = 0; // manual: the end of a test would remind
        TestProtocol::NameTests(test.Ctx.State);
        std::atomic<bool> blocked { false };
        std::atomic<bool> secondRan { false };
        TestRegistry tests;
        tests.Register(1, [&](Context& ctx) {
            ctx.State.CurrentTest = 1;
            ctx.Host->BeginTest(QString());
            ctx.Host->PrintFirst(QString(), QStringLiteral("header"));
            // Set after BeginTest and the header, so the window thread closes only on a test that
            // is fully under way. The loop below gives up after 2000 waits of 5 ms, at least ten
            // seconds.
            blocked = true;
            // Waits, as a test between its checks does, for the flag.
            for (int i = 0; i < 2000 && !ctx.State.AbortTest; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ctx.Host->EndOfTest(1, TestOutcome::Passed);
        });
        tests.Register(2, [&](Context& ctx) {
            ctx.State.CurrentTest = 2;
            ctx.Host->BeginTest(QString());
            // True only if the second test starts with no abort pending, so the later check passes
            // both when the sequence skips this test and when it enters it already stopped.
            secondRan = !ctx.State.AbortTest;
            ctx.Host->EndOfTest(2, ctx.State.AbortTest ? TestOutcome::NothingMeasured : TestOutcome::Passed);
        });
        TestProtocol protocol(test.Ctx, form, std::move(tests));
        // Answers are chosen by the text of the question, so the sequence gets to its first test
        // without an operator, and only the answer to the closing question differs between the
        // cases.
        test.Op.AnswerWhen(QStringLiteral("Full Sequence PV"), ButtonYes);
        test.Op.AnswerWhen(QStringLiteral("Log File"), ButtonNo);
        test.Op.AnswerWhen(QStringLiteral("A test is running."), c.Answer);
        bool unloadPosted = false;
        form.OnCloseRequest = [&] { unloadPosted = protocol.ConfirmQuit(); };
        WorkerThread worker;
        worker.Post([&] { protocol.FullSequence(); });
        // The worker enables Exit Test through the event queue: wait for that
        // too, or a loaded machine closes the window before the button is on.
        QPushButton* exitButton = form.Button(QStringLiteral("ExitTestButton"));
        ASSERT_TRUE(PumpUntil([&] { return blocked.load() && exitButton->isEnabled(); }, 30.0));
        EXPECT_TRUE(protocol.Running());

        // The request and its question are handled inside close(), on this thread, so the results
        // can be checked at once.
        form.close();
        const auto messages = test.Op.Messages();
        ASSERT_FALSE(messages.empty());
        // The sequence has asked its own questions before, so the one about closing is the last
        // message, not the first.
        EXPECT_EQ(messages.back().Text, QStringLiteral("A test is running. Stop it and quit?"));
        EXPECT_EQ(messages.back().Style, StyleQuestion | StyleYesNo);
        EXPECT_EQ(unloadPosted, c.Quits);
        EXPECT_EQ(test.Ctx.State.AbortTest.load(), c.Quits);
        if (!c.Quits) {
            // The test runs on, and Exit Test still ends it.
            EXPECT_TRUE(exitButton->isEnabled());
            // Needed for the job to end: after No the abort flag is still clear and the first test
            // goes on waiting.
            protocol.ExitTest();
        }
        worker.WaitIdle();
        EXPECT_FALSE(protocol.Running());
        // Stopped cleanly: through its end, with the termination line.
        EXPECT_TRUE(protocol.DisplayText().endsWith(QStringLiteral("TEST SEQUENCE TERMINATED BY OPERATOR.")));
        EXPECT_FALSE(secondRan);
        std::vector<QString> after;
        for (const auto& message : test.Op.Messages())
            after.push_back(message.Text);
        // Quitting, nothing more waits for the operator; stopped by Exit
        // Test, the end message and the reminder come as ever.
        const bool endMessage = std::find_if(after.begin(), after.end(), [](const QString& text) {
            // Only the beginning is compared, as more text may follow in manual mode.
            return text.startsWith(QLatin1String("Test Sequence Terminated by Operator."));
        }) != after.end();
        EXPECT_EQ(endMessage, !c.Quits);
        // Once asked and answered Yes, a second close does not ask again.
        if (c.Quits) {
            const size_t count = test.Op.Messages().size();
            // False means no second go-ahead for quitting, so a repeated close request does not
            // start the unloading twice.
            EXPECT_FALSE(protocol.ConfirmQuit());
            EXPECT_EQ(test.Op.Messages().size(), count);
        }
    }
}

TEST_F(MainFormTest, ClosingWhenNothingRunsDoesNotAsk)
{
    MainForm form;
    TestContext test;
    TestProtocol protocol(test.Ctx, form);
    EXPECT_FALSE(protocol.Running());
    // With nothing running, the go-ahead comes at once and no message is recorded.
    EXPECT_TRUE(protocol.ConfirmQuit());
    EXPECT_TRUE(test.Op.Messages().empty());
}

TEST(WorkerThreadTest, ProgramEndStopsFurtherJobs)
{
    WorkerThread worker;
    std::atomic<int> ended { 0 };
    std::atomic<int> ran { 0 };
    // Set before the job is posted, so the worker finds the callback in place when the program
    // ends.
    worker.OnProgramEnded = [&] { ++ended; };
    TestContext test;
    worker.Post([&] { EndProgram(test.Ctx); });
    // Makes sure the program has ended before the next job is posted; otherwise that job could
    // join the queue while the worker still accepts work.
    worker.WaitIdle();
    worker.Post([&] { ++ran; });
    // Has to return although the job was dropped, so a job refused after the end must not count as
    // outstanding.
    worker.WaitIdle();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ran, 0);
}

} // namespace
