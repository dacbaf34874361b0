#include "ProtocolBench.h"
#include "support/GuiApp.h"

#include "app/MainForm.h"
#include "app/WorkerThread.h"
#include "core/ProgramEnd.h"
#include "ui/Twips.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

// Geometry in twips, within one pixel of rounding.
void ExpectTwips(const QWidget* widget, int left, int top, int width, int height)
{
    const QRect g = widget->geometry();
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
    ExpectTwips(form.Display(), 120, 0, 9975, 7665);
    ExpectTwips(form.TestFrame(), 120, 0, 9975, 1575);
    ExpectTwips(form.StatusList(), 2610, 240, 4755, 1185);
    ExpectTwips(form.Button(QStringLiteral("HideStatus")), 8760, 240, 1095, 315);
    ExpectTwips(form.Button(QStringLiteral("ClearTests2")), 8760, 660, 1095, 315);
    ExpectTwips(form.Button(QStringLiteral("ExitTestButton")), 9000, 7800, 1095, 315);
    ExpectTwips(form.findChild<QLabel*>(QStringLiteral("Label1")), 1440, 7800, 7380, 360);
    ExpectTwips(form.findChild<QLabel*>(QStringLiteral("Label8")), 8160, 1200, 1620, 195);
    for (int i = 0; i < 3; ++i)
        ExpectTwips(form.Counter(i), 7920, 240 + 300 * i, 495, 255);
    EXPECT_EQ(form.Counter(1)->text(), QStringLiteral("0"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("Test Status: "));
    EXPECT_TRUE(form.Display()->isReadOnly());
    // The display is in front of the frame.
    const QObjectList& children = form.Client()->children();
    EXPECT_GT(children.indexOf(form.Display()), children.indexOf(form.TestFrame()));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
}

TEST_F(MainFormTest, ShowAndHideStatusMoveTheDisplay)
{
    MainForm form;
    QAction* item = form.MenuAction(QStringLiteral("ShowTestStatus"));
    ASSERT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    form.Button(QStringLiteral("HideStatus"))->click();
    EXPECT_TRUE(item->isChecked());
    ExpectTwips(form.Display(), 120, 1680, 9975, 6000);
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    ExpectTwips(form.Display(), 120, 0, 9975, 7680);
}

TEST_F(MainFormTest, MenuTreeNamesCaptionsAndDesignStates)
{
    MainForm form;
    struct Item {
        const char* Name;
        const char* Parent;
        const char* Caption;
        bool Enabled;
    };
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
        ASSERT_NE(action, nullptr) << item.Name;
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
    // Separators in their places.
    for (const char* name : { "Fs1", "Ps1", "Us1", "Vs1" })
        EXPECT_TRUE(form.MenuAction(QString::fromLatin1(name))->isSeparator()) << name;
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
    test.Ctx.State.TestResult[2] = -1;
    test.Ctx.State.TestResult[4] = 1;

    std::thread worker([&] {
        test.Ctx.State.CurrentTest = 2;
        protocol.BeginTest(QStringLiteral("CH 1"));
        protocol.PrintScreen(QStringLiteral("first line"));
        protocol.PrintScreen(QStringLiteral("second line"));
        protocol.TestStatusUpdate();
        protocol.SetScopeLabel(QStringLiteral("TDS 754D, F/W: v4.2e"));
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return form.Counter(1)->text() == QLatin1String("1"); }));

    EXPECT_EQ(form.windowTitle(), QStringLiteral("DC Gain and Voltage Measurement - CH 1"));
    EXPECT_FALSE(form.MenuAction(QStringLiteral("P"))->isEnabled());
    EXPECT_TRUE(form.Button(QStringLiteral("ExitTestButton"))->isEnabled());
    EXPECT_EQ(form.Display()->toPlainText(), QStringLiteral("first line\nsecond line"));
    EXPECT_TRUE(form.MenuAction(QStringLiteral("PrintStart"))->isEnabled());
    EXPECT_TRUE(form.Button(QStringLiteral("ClearTests2"))->isEnabled());
    ASSERT_EQ(form.StatusList()->count(), 11);
    EXPECT_EQ(
        form.StatusList()->item(1)->text(), QStringLiteral("   DC Gain and Voltage Measurement - FAIL"));
    EXPECT_EQ(form.Counter(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(form.Counter(1)->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(
        form.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("TDS 754D, F/W: v4.2e"));

    test.Ctx.State.TestResult[2] = 0;
    protocol.TestStatusUpdate();
    EXPECT_NE(form.Counter(1)->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(MainFormTest, ExitTestIsHonouredWhileTheWorkerIsBlocked)
{
    MainForm form;
    TestContext test;
    test.Ctx.State.CaptionText = QStringLiteral("Base");
    test.Ctx.State.AutoMode = -1;
    TestProtocol::NameTests(test.Ctx.State);

    // A test stuck in a blocking call (like a bus read) that only returns
    // when this test releases it; it looks at AbortTest afterwards.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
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
            released.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        }
        sawAbort = ctx.State.AbortTest.load();
        ctx.Host->EndOfTest(3, ctx.State.AbortTest ? 0 : -1);
    });
    TestProtocol protocol(test.Ctx, form, std::move(tests));
    form.SetHandler(QStringLiteral("ExitTestButton"), [&] { protocol.ExitTest(); });
    WorkerThread worker;
    worker.Post([&] { protocol.RunTest(3); });

    QPushButton* exitButton = form.Button(QStringLiteral("ExitTestButton"));
    ASSERT_TRUE(PumpUntil([&] { return blocked && exitButton->isEnabled(); }));
    exitButton->click();
    // Handled on the window thread while the worker is still blocked.
    EXPECT_TRUE(test.Ctx.State.AbortTest);
    EXPECT_FALSE(exitButton->isEnabled());
    EXPECT_TRUE(blocked);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    worker.WaitIdle();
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

TEST(WorkerThreadTest, ProgramEndStopsFurtherJobs)
{
    WorkerThread worker;
    std::atomic<int> ended { 0 };
    std::atomic<int> ran { 0 };
    worker.OnProgramEnded = [&] { ++ended; };
    TestContext test;
    worker.Post([&] { EndProgram(test.Ctx); });
    worker.WaitIdle();
    worker.Post([&] { ++ran; });
    worker.WaitIdle();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ran, 0);
}

} // namespace
