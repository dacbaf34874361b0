/*
 * Holds the table of tests against the parts that read it: the lookups by name, the status list,
 * the window's menu, the runner's arguments, the standard registry, the full sequence and the
 * per-model menus. Each test walks TestTable() itself and compares a row with what the other part
 * makes of it, so a failure names the part that has drifted from the table. The tests share no
 * state, and those that need a running protocol build their own ProtocolFixture.
 */
#include "ProtocolFixture.h"
#include "support/GuiApp.h"

#include "app/BuiltIns.h"
#include "app/HeadlessRunner.h"
#include "app/MainForm.h"
#include "app/TestRegistry.h"
#include "scope/ScopeIdentity.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

// The one table of verification tests holds together: every other part of
// the program reads it, so a row that breaks a rule breaks them all.

namespace {

TEST(TestTable, NumbersRunFromOneInOrderAndEveryNameIsUnique)
{
    // A set drops duplicates, so two rows with the same name leave it smaller than TestCount and
    // the size checks at the end fail.
    QSet<QString> names;
    QSet<QString> menus;
    QSet<QString> runnerNames;
    int expected = 1;
    for (const TestEntry& entry : TestTable()) {
        EXPECT_EQ(entry.Number, expected);
        ++expected;
        EXPECT_NE(entry.Procedure, nullptr) << entry.Number;
        names.insert(QString::fromLatin1(entry.Name));
        menus.insert(QString(entry.MenuName));
        runnerNames.insert(QString::fromLatin1(entry.RunnerName));
    }
    // The counter stands one past the last row here: with three rows it ends at 4, and 4 - 1 is
    // the row count.
    EXPECT_EQ(expected - 1, RunState::TestCount);
    EXPECT_EQ(names.size(), RunState::TestCount);
    EXPECT_EQ(menus.size(), RunState::TestCount);
    EXPECT_EQ(runnerNames.size(), RunState::TestCount);
}

TEST(TestTable, EveryRowFindsItselfByMenuAndRunnerName)
{
    for (const TestEntry& entry : TestTable()) {
        // Addresses are compared, not contents: the lookup has to give back the table's own row,
        // never a copy or a similar one.
        EXPECT_EQ(FindTestByMenuName(QString(entry.MenuName)), &entry) << entry.Number;
        EXPECT_EQ(FindTestByRunnerName(QString::fromLatin1(entry.RunnerName)), &entry) << entry.Number;
    }
    EXPECT_EQ(FindTestByMenuName(QStringLiteral("SPC")), nullptr);
    EXPECT_EQ(FindTestByRunnerName(QStringLiteral("all")), nullptr);
}

TEST(TestTable, TheStatusListAndTheCaptionsNameTheRows)
{
    ProgramState state;
    TestProtocol::NameTests(state);
    for (const TestEntry& entry : TestTable())
        EXPECT_EQ(state.TestName[entry.Number], QString::fromLatin1(entry.Name));
    // Test numbers start at 1, so slot 0 belongs to no row and stays empty.
    EXPECT_TRUE(state.TestName[0].isEmpty());
}

TEST(TestTable, EveryRowIsAMenuItemOfTheWindow)
{
    // Qt needs the application object before the first widget is built, so this comes ahead of
    // MainForm.
    EnsureGuiApplication();
    MainForm form;
    for (const TestEntry& entry : TestTable()) {
        QAction* action = form.MenuAction(QString(entry.MenuName));
        // Stops the test here, because the checks below go through the pointer.
        ASSERT_NE(action, nullptr) << entry.Name;
        EXPECT_FALSE(action->isSeparator()) << entry.Name;
        EXPECT_EQ(action->menu(), nullptr) << entry.Name << " is a menu, not an item";
        EXPECT_FALSE(form.menuBar()->actions().contains(action)) << entry.Name << " is a top-level menu";
    }
}

TEST(TestTable, TheRunnerAcceptsEveryRunnerName)
{
    for (const TestEntry& entry : TestTable()) {
        RunnerOptions options;
        QString error;
        EXPECT_TRUE(ParseRunnerArguments(
            { QStringLiteral("--test"), QString::fromLatin1(entry.RunnerName) }, options, &error))
            << entry.RunnerName << ": " << error.toStdString();
        EXPECT_EQ(options.Test, QString::fromLatin1(entry.RunnerName));
    }
    // One letter too many: a near miss has to be refused and not taken for the test it resembles.
    RunnerOptions options;
    QString error;
    EXPECT_FALSE(
        ParseRunnerArguments({ QStringLiteral("--test"), QStringLiteral("offsett") }, options, &error));
}

TEST(TestTable, TheBuildRegistersEveryRow)
{
    const TestRegistry tests = StandardTests();
    EXPECT_TRUE(tests.HasSelfCal());
    for (const TestEntry& entry : TestTable())
        EXPECT_TRUE(tests.Has(entry.Number)) << entry.Name;
    // The two numbers just outside the range 1 to TestCount.
    EXPECT_FALSE(tests.Has(0));
    EXPECT_FALSE(tests.Has(RunState::TestCount + 1));
}

TEST(TestTable, AFullSequenceRunsTheRowsByTheirPlaces)
{
    // The places are 1..N, each once.
    std::vector<int> places;
    for (const TestEntry& entry : TestTable())
        places.push_back(entry.SequencePlace);
    // Once sorted, each place must equal its index plus one. Places 1, 2, 2, 4 fail at index 2,
    // where 2 stands instead of 3, so gaps and duplicates both show.
    std::sort(places.begin(), places.end());
    for (std::size_t i = 0; i < places.size(); ++i)
        EXPECT_EQ(places[i], static_cast<int>(i) + 1);

    // The fakes are given this list's address and note their names in it as they run. It is
    // declared before the bench, so it outlives them.
    QStringList ran;
    TestRegistry tests;
    for (const TestEntry& entry : TestTable())
        tests.Register(entry.Number, ProtocolFixture::FakeTest(entry.Number, 0, &ran));
    ProtocolFixture bench(std::move(tests));
    bench.Test.Ctx.State.ScopeName = QStringLiteral("TDS 754D");
    ASSERT_EQ(bench.Protocol->FullSequence(), TestProtocol::SequenceOutcome::Passed);

    // Has to hold before the loop, which indexes the list by place.
    ASSERT_EQ(ran.size(), RunState::TestCount);
    for (const TestEntry& entry : TestTable()) {
        // Places count from 1 and the lists from 0: the row with place 3 must be the third to run,
        // at ran[2], and its number must stand at index 2 of the order.
        EXPECT_EQ(ran[entry.SequencePlace - 1], QString::fromLatin1(entry.Name));
        EXPECT_EQ(TestProtocol::FullSequenceOrder()[static_cast<std::size_t>(entry.SequencePlace - 1)],
            entry.Number);
    }
}

TEST(TestTable, EveryModelOffersTheTestsItsRowsAllow)
{
    for (const ScopeModelInfo& model : ScopeCatalogue()) {
        // A new bench for each model, so that menus disabled for one model are not still disabled
        // for the next.
        ProtocolFixture bench(StandardTests());
        bench.Test.Ctx.State.ScopeModel = QString::fromLatin1(model.Model);
        // The model is set first, because the menus are disabled according to it.
        DisableModelMenus(bench.Test.Ctx);
        int offered = 0;
        for (const TestEntry& entry : TestTable()) {
            const bool enabled = bench.Protocol->MenuEnabled(entry.MenuName);
            EXPECT_EQ(enabled, ModelOffersTest(entry, model)) << model.Model << " " << entry.Name;
            offered += enabled ? 1 : 0;
        }
        // Every model has the tests that have no rule.
        EXPECT_GE(offered, RunState::TestCount - 3) << model.Model;
    }
}

} // namespace
