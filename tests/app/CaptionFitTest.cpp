/*
 * Builds each window of a fixed layout in a state with long captions and asks ClippedCaptions
 * which captions do not fit. The table of factories drives one parameterized test: the fixture
 * supplies the application, a Context and a folder of log files, the row's factory builds the
 * window from them, and an empty result passes. The error log rows also put a simulated bus with a
 * scripted scope into the Context. A separate test gives ClippedCaptions captions that cannot fit,
 * so that an empty result above means something.
 */
#include "support/CaptionFit.h"
#include "support/GuiApp.h"
#include "support/TestContext.h"
#include "support/TestDevices.h"

#include "about/btAboutForm.h"
#include "about/errAboutForm.h"
#include "about/frmAbout.h"
#include "app/MainForm.h"
#include "app/TestProtocol.h"
#include "core/Operator.h"
#include "gpib/GpibDriver.h"
#include "report/CreateLogFileForm.h"
#include "report/OpenLogFileForm.h"
#include "sim/SimBus.h"
#include "tools/console/SyntaxCheckForm.h"
#include "tools/errorlog/ErrorLogForm.h"
#include "tools/parameters/ParametersForm.h"
#include "ui/InfoForm.h"
#include "ui/IntroForm.h"
#include "ui/MessBox.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Every caption of every fixed-layout window fits the box the layout gives
// it, in the fonts the program installs. A window joins with one row below.

namespace {

// One row of the test table. Make is a function and not a finished window because a QWidget can
// only be constructed once the application object exists, which is when the test runs, not when
// the table is initialized.
struct Window {
    const char* Name;
    // Builds the window in the state that shows its longest captions.
    std::function<std::unique_ptr<QWidget>(Context& ctx, const QString& folder)> Make;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Window. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const Window& window, std::ostream* os)
{
    *os << window.Name;
}

std::unique_ptr<QWidget> MainWindowWithStatus(Context& ctx)
{
    auto form = std::make_unique<MainForm>();
    // Names go into the state first, because the status lines are made from that state afterwards.
    TestProtocol::NameTests(ctx.State);
    // Every result kind, so the widest status line is there.
    for (int i = 1; i <= RunState::TestCount; ++i)
        ctx.State.TestResult[i] = static_cast<int16_t>(i % 3 - 1);
    // StatusLines fills in these three counts, but the form is given 11 for each of them instead,
    // so every count takes two digits whatever the results above add up to.
    int pass = 0, fail = 0, na = 0;
    form->ShowStatus(TestProtocol::StatusLines(ctx.State, &pass, &fail, &na), 11, 11, 11);
    form->ShowScopeLabel(QStringLiteral("TDS 784D, F/W: v6.4e"));
    form->ShowLogFileLabel(QStringLiteral("B030000_2025"));
    form->MenuAction(QStringLiteral("ShowTestStatus"))->trigger();
    form->Button(QStringLiteral("ClearTests2"))->setEnabled(true);
    return form;
}

// The style is one value from the icon and button flags joined with |, for example StyleQuestion |
// StyleYesNoCancel. Text and title are read as Latin-1, so captions in the table have to stay
// within that character set.
std::unique_ptr<QWidget> Message(const char* text, int style, const char* title)
{
    return std::make_unique<MessBox>(QString::fromLatin1(text), style, QString::fromLatin1(title));
}

// Each row becomes a test of its own. A factory may change the Context it gets, since every test
// has a fresh one, and it hands the window over as a QWidget, whose virtual destructor deletes the
// real form correctly.
const Window Windows[] = {
    { "MainWindow", [](Context& ctx, const QString&) { return MainWindowWithStatus(ctx); } },
    { "MessBoxOk",
        [](Context&, const QString&) { return Message("Test Passed.", StyleOk, "Offset at Zero"); } },
    { "MessBoxYesNoCancel",
        [](Context&, const QString&) {
            return Message("Do you want to continue in Auto mode ?\nSG 5030 will be used for SG.\n\nCancel "
                           "terminates this application.",
                StyleQuestion | StyleYesNoCancel, "Auto mode possible");
        } },
    { "MessBoxAbortRetryIgnore",
        [](Context&, const QString&) {
            return Message("Read cycle failed\nOperation aborted.", StyleExclamation | StyleAbortRetryIgnore,
                "I/O Error");
        } },
    { "MessBoxOkCancel",
        [](Context&, const QString&) {
            return Message("Connect the CH1 cable to the calibrator output.",
                StyleInformation | StyleOkCancel, "DC Gain and Voltage Measurement");
        } },
    { "CreateLogFile",
        [](Context& ctx, const QString&) { return std::make_unique<CreateLogFileForm>(ctx); } },
    { "OpenLogFile",
        [](Context& ctx, const QString& folder) { return std::make_unique<OpenLogFileForm>(ctx, folder); } },
    { "AboutProgram",
        [](Context& ctx, const QString&) { return std::make_unique<frmAbout>(ctx, AboutInfo {}); } },
    { "AboutBustalk",
        [](Context& ctx, const QString&) { return std::make_unique<btAboutForm>(ctx, AboutInfo {}); } },
    { "AboutErrorLog",
        [](Context& ctx, const QString&) { return std::make_unique<errAboutForm>(ctx, AboutInfo {}); } },
    { "InfoWindow",
        [](Context&, const QString&) {
            auto info = std::make_unique<InfoForm>();
            info->SetText(QStringLiteral("Searching for instruments...\nSG 5030 found at address 10"));
            return info;
        } },
    { "TestParameters", [](Context& ctx, const QString&) { return std::make_unique<ParametersForm>(ctx); } },
    { "ErrorLogViewer",
        [](Context& ctx, const QString&) {
            // Showing the viewer reads the log: a scope with an empty one
            // gives the longest status text.
            static VirtualClock clock;
            // The clock, bus and device are static because ctx.Driver keeps pointing at the bus
            // after this lambda has returned, and the window still reads through it. The clock
            // comes before the bus that refers to it, so it is also destroyed after it.
            static SimBus bus(clock);
            // The initializer runs once, on the first call, so the device is attached to the bus a
            // single time. Each of the three error log rows has its own statics, so their scripted
            // answers do not mix.
            static const auto scope = [] {
                auto device = std::make_shared<ScriptDevice>();
                device->Reply("ERRLOG?", "\"\"\n");
                device->Reply("ERRLOG:NEXT?", "\"\"\n");
                bus.Attach(1, device);
                return device;
            }();
            ctx.Driver = &bus;
            // The second argument is the primary address and has to match the 1 used in Attach.
            // The descriptor returned is what the state keeps as the scope's device, so the bus
            // has to be in place by then.
            ctx.State.ScopeDevice = static_cast<int16_t>(bus.ibdev(0, 1, 0, Gpib::T1s, 1, 0));
            ctx.State.ScopeName = QStringLiteral("TDS 784D");
            return std::make_unique<ErrorLogForm>(ctx);
        } },
    { "ErrorLogViewerPartlyRead",
        [](Context& ctx, const QString&) {
            // Entries, then no answer: the status says the rest is missing.
            static VirtualClock clock;
            static SimBus bus(clock);
            static const auto scope = [] {
                auto device = std::make_shared<ScriptDevice>();
                // Only the first query has a reply here. ERRLOG:NEXT? is left without one, which
                // is what cuts the reading short after three entries.
                device->Reply("ERRLOG?", "\"E100 fan\",\"E200 acq\",\"E300 cal\"\n");
                bus.Attach(1, device);
                return device;
            }();
            ctx.Driver = &bus;
            ctx.State.ScopeDevice = static_cast<int16_t>(bus.ibdev(0, 1, 0, Gpib::T1s, 1, 0));
            ctx.State.ScopeName = QStringLiteral("TDS 784D");
            return std::make_unique<ErrorLogForm>(ctx);
        } },
    { "ErrorLogViewerStopped",
        [](Context& ctx, const QString&) {
            // A log that never ends: the status says where the reading stopped.
            static VirtualClock clock;
            static SimBus bus(clock);
            static const auto scope = [] {
                auto device = std::make_shared<ScriptDevice>();
                device->Reply("ERRLOG?", "\"E100 fan\"\n");
                // The follow-up query has an entry for an answer, not the empty string that ends
                // the log in the first of these rows, so the end has to come from the reader.
                device->Reply("ERRLOG:NEXT?", "\"E200 acq\"\n");
                bus.Attach(1, device);
                return device;
            }();
            ctx.Driver = &bus;
            ctx.State.ScopeDevice = static_cast<int16_t>(bus.ibdev(0, 1, 0, Gpib::T1s, 1, 0));
            ctx.State.ScopeName = QStringLiteral("TDS 784D");
            return std::make_unique<ErrorLogForm>(ctx);
        } },
    { "Intro",
        [](Context&, const QString&) {
            return std::make_unique<IntroForm>(
                QStringLiteral("Veriscope Performance Verification, v1.3 - Feb 2025 / QX"));
        } },
    { "SyntaxCheck", [](Context&, const QString&) { return std::make_unique<SyntaxCheckForm>(29, 1); } },
};

// Makes the last part of the test name, as in
// FixedLayouts/CaptionFit.EveryCaptionFitsItsBox/Intro. GoogleTest accepts only letters, digits
// and underscores here, and each name once, which binds the Name of a new row.
std::string WindowName(const ::testing::TestParamInfo<Window>& info)
{
    return info.param.Name;
}

class CaptionFit : public ::testing::TestWithParam<Window> {
protected:
    // Declared first, so it is constructed before the other members and destroyed after them.
    GuiApplicationFirst App;
    TestContext T;
    QTemporaryDir Logs;
};

// The window is a local of the test body, so it is gone before the Context, the log folder and the
// application that it may still use.
TEST_P(CaptionFit, EveryCaptionFitsItsBox)
{
    // Gives the open-log window rows to show, among them a long name and one with a leading plus
    // sign. Each QFile closes at the end of its pass and leaves an empty file behind.
    for (const char* name : { "B030000.log", "B030001_REPAIRED.log", "+ID12345.log" }) {
        QFile file(Logs.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const std::unique_ptr<QWidget> window = GetParam().Make(T.Ctx, Logs.path());
    const QStringList clipped = ClippedCaptions(window.get(), QString::fromLatin1(GetParam().Name));
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(FixedLayouts, CaptionFit, ::testing::ValuesIn(Windows), WindowName);

// The check itself: a caption wider than its box is found.
TEST(CaptionFitCheck, FindsAClippedButtonLabelAndListRow)
{
    // This test has no fixture, so it has to create the application itself before the first
    // widget.
    EnsureGuiApplication();
    QWidget window;
    // The widgets are children of the window on the stack, which deletes them, so none is deleted
    // here.
    auto* button = new QPushButton(QStringLiteral("&Clear Display and everything else"), &window);
    button->setGeometry(0, 0, 60, 22);
    auto* label = new QLabel(QStringLiteral("Test Status: "), &window);
    label->setGeometry(0, 30, 20, 20);
    auto* list = new QListWidget(&window);
    // Eighty wide letters in a list 100 pixels across are reported twice, once for the row and
    // once because the list scrolls sideways. That is why three misfits give four entries.
    list->addItem(QString(80, QLatin1Char('W')));
    list->setGeometry(0, 60, 100, 60);
    // The counterexample: a short text in a box 200 pixels wide. If it were reported too, the
    // count below would be 5.
    auto* fits = new QLabel(QStringLiteral("N/A"), &window);
    fits->setGeometry(0, 130, 200, 30);
    window.resize(300, 200);
    const QStringList clipped = ClippedCaptions(&window, QStringLiteral("check"));
    // An ASSERT, because the lines below index the list. They also fix the order of the reports,
    // which follows the order in which the widgets were created.
    ASSERT_EQ(clipped.size(), 4) << clipped.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(clipped[0].contains(QLatin1String("Clear Display")));
    EXPECT_TRUE(clipped[1].contains(QLatin1String("Test Status")));
    EXPECT_TRUE(clipped[2].contains(QLatin1String("WWW")));
    EXPECT_TRUE(clipped[3].contains(QLatin1String("scrolls sideways")));
}

} // namespace
