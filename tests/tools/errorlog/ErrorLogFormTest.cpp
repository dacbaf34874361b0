/*
 * Tests the error log window on a simulated scope whose log is filled through the station's fault
 * options. Showing the window triggers the first read; its buttons then clear or refresh the log,
 * and each test compares the rows, the status line and which commands are enabled. Those commands
 * are usable only while the list has entries. A form works on the context of the fixture's
 * station, so SetUp must have started that station first.
 */
#include "tools/errorlog/ErrorLogForm.h"

#include "core/AppSettings.h"
#include "core/Operator.h"
#include "sim/SimBus.h"
#include "support/GuiApp.h"
#include "support/ModelStation.h"
#include "support/QStringPrinter.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Copies the visible texts in order, so one comparison covers content, order and number of rows.
QStringList Rows(const QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// The viewer over the simulated station's 544A with three logged errors.
class ErrorLogFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before the first widget is created, and each test builds
        // a form.
        EnsureGuiApplication();
        ModelStation::Options options;
        options.Model = QStringLiteral("544A");
        options.ScopeFaults = QJsonObject { { QStringLiteral("errorLog"),
            QJsonArray {
                QStringLiteral("E100 fan"), QStringLiteral("E200 acq"), QStringLiteral("E300 cal") } } };
        // Held by pointer because the options have to be complete before the station is
        // constructed.
        Station = std::make_unique<ModelStation>(options);
        ASSERT_TRUE(Station->StartUp()) << Station->Error.toStdString();
    }

    std::unique_ptr<ModelStation> Station;
};

TEST_F(ErrorLogFormTest, FirstShowReadsTheLogOnceAndEnablesTheCommands)
{
    ErrorLogForm form(Station->Ctx);
    EXPECT_EQ(form.windowTitle(), "Embedded Error Log Viewer");
    // Nothing has been read yet, so there is nothing to clear or print.
    EXPECT_FALSE(form.ClearButton()->isEnabled());
    EXPECT_FALSE(form.MenuAction(QStringLiteral("PrintErrorLog"))->isEnabled());
    form.show();
    EXPECT_EQ(Rows(form.List()), (QStringList { "E100 fan", "E200 acq", "E300 cal" }));
    EXPECT_EQ(form.StatusLabel()->text(), " 3 logged errors found.");
    EXPECT_EQ(form.windowTitle(), "Embedded Error Log Viewer   -   Connected to TDS 544A @ GPIB Addr: 1");
    for (const char* name : { "PrintErrorLog", "SendErrorLogToFile", "ClearErrorLog0" })
        EXPECT_TRUE(form.MenuAction(QLatin1String(name))->isEnabled()) << name;
    EXPECT_TRUE(form.ClearButton()->isEnabled());

    // A second show of the same opening neither reads again nor adds to the caption.
    form.hide();
    form.show();
    // Adding the log a second time would give six rows.
    EXPECT_EQ(form.List()->count(), 3);
    EXPECT_EQ(form.windowTitle().count(QStringLiteral("Connected to")), 1);
}

TEST_F(ErrorLogFormTest, ClearWithTwoYesAnswersEmptiesTheLogAndDisablesTheCommands)
{
    ErrorLogForm form(Station->Ctx);
    form.show();
    // Both answers are queued beforehand, because click() runs the whole clearing, questions
    // included, before it returns.
    Station->Op.Answer(ButtonYes);
    Station->Op.Answer(ButtonYes);
    form.ClearButton()->click();
    EXPECT_EQ(form.List()->count(), 0);
    EXPECT_EQ(form.StatusLabel()->text(), " No logged errors found.");
    EXPECT_FALSE(form.ClearButton()->isEnabled());
    EXPECT_FALSE(form.MenuAction(QStringLiteral("SendErrorLogToFile"))->isEnabled());
    // The scope's log is empty now: a refresh finds nothing.
    form.RefreshButton()->click();
    EXPECT_EQ(form.List()->count(), 0);
}

// A refused log must not look like an empty one. The three old rows go and the commands are
// disabled, as for an empty log, but the status line has its own text and an "I/O Error" message
// is raised.
TEST_F(ErrorLogFormTest, ARefreshTheScopeRefusesSaysTheLogCouldNotBeRead)
{
    ErrorLogForm form(Station->Ctx);
    form.show();
    ASSERT_EQ(form.List()->count(), 3);
    // The station's settings live in its own folder (StartUp put them there).
    SetSettingText(QStringLiteral("ScopeServicePassword"), QStringLiteral("BASALT"));
    form.RefreshButton()->click();
    EXPECT_EQ(form.List()->count(), 0);
    EXPECT_EQ(form.StatusLabel()->text(), " The error log could not be read.");
    EXPECT_FALSE(form.ClearButton()->isEnabled());
    EXPECT_FALSE(form.MenuAction(QStringLiteral("PrintErrorLog"))->isEnabled());
    const auto messages = Station->Op.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().Title, QStringLiteral("I/O Error"));

    // With the right password again the log is there as before.
    SetSettingText(QStringLiteral("ScopeServicePassword"), QStringLiteral("GRANITE"));
    // The same form recovers: the failed read leaves nothing behind that would block a later one.
    form.RefreshButton()->click();
    EXPECT_EQ(form.List()->count(), 3);
    EXPECT_EQ(form.StatusLabel()->text(), " 3 logged errors found.");
}

} // namespace
