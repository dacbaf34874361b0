/*
 * Checks the limits tables as lists of text lines: the table functions are called directly first,
 * then through a ParameterViewer that works on a scripted TestContext. A full table opens with a
 * blank line, a title and a header, so the checks read its first model row at index 3.
 * ParameterModelLines gives the rows of one model without those three lines. In the viewer tests
 * the operator's answer has to be scripted before Show, because the question is asked during that
 * call.
 */
#include "tools/parameters/TestParameters.h"
#include "core/Operator.h"
#include "support/QStringPrinter.h"
#include "support/TestContext.h"
#include "verification/DelayChannels.h"

#include <gtest/gtest.h>

namespace {

// Name becomes part of the generated test name, so it must be unique and hold only letters, digits
// and underscores. Why is printed when the count is off.
struct CountCase {
    const char* Name;
    ParameterTable Table;
    int ModelLines; // lines after blank, title and header for all 40 models
    const char* Why;
};

class AllModels : public ::testing::TestWithParam<CountCase> { };

TEST_P(AllModels, TableHasItsLinesPerModel)
{
    const CountCase& c = GetParam();
    const QStringList lines = ParameterTableLines(c.Table, ParameterModels());
    // Stops here on a short list, since the lines below index into it and subtract 3 from its
    // size.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], ParameterTableTitle(c.Table));
    EXPECT_EQ(lines.size() - 3, c.ModelLines) << c.Why;
}

// Counts follow from the 40 models: two passes give 2 * 40 = 80 lines, and two additional fixed
// lines give 40 + 2 = 42. With the three opening lines, SampleRate returns 45 in all.
INSTANTIATE_TEST_SUITE_P(Tables, AllModels,
    ::testing::Values(CountCase { "Bandwidth", ParameterTable::Bandwidth, 40, "one line per model" },
        CountCase { "TriggerTime", ParameterTable::TriggerTime, 80, "the 100 MHz and the 250 kHz pass" },
        CountCase { "SampleRate", ParameterTable::SampleRate, 42, "the early 744's two fixed lines" },
        CountCase { "Delay", ParameterTable::Delay, 40, "one line per model" }),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.Name); });

TEST(ParameterTables, BandwidthForAllModelsRunsFrom510ATo784D)
{
    const QStringList lines = ParameterTableLines(ParameterTable::Bandwidth, ParameterModels());
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral(" TDS 510A")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral(" TDS 784D")));
    EXPECT_EQ(lines[2], " SCOPE     1 mV/div  2 mV/div  5 mV/div  10 mV/div & up");
}

TEST(ParameterTables, Model684AHasADeltaTimeLimitAlthoughItsTestIsNotOffered)
{
    // The mid(10) calls below cut off the name column: " TDS 684A " is ten characters. Without
    // that cut the two rows would differ by model name alone and the comparison would prove
    // nothing.
    const QStringList lines = ParameterModelLines(ParameterTable::DeltaTime, QStringLiteral("684A"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(" TDS 684A ")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("N/A")));
    // 100 ppm: wider than the 25 ppm of a 540.
    EXPECT_NE(
        lines[0].mid(10), ParameterModelLines(ParameterTable::DeltaTime, QStringLiteral("540"))[0].mid(10));
    EXPECT_TRUE(ParameterModelLines(ParameterTable::DeltaTime, QStringLiteral("754D"))[0].contains(
        QStringLiteral("TEST N/A")));
}

TEST(ParameterTables, DelayColumnsFollowTheTestsLimits)
{
    // The whole row is compared, so the column padding is part of what is fixed here, not just the
    // values.
    EXPECT_EQ(ParameterModelLines(ParameterTable::Delay, QStringLiteral("540"))[0],
        " TDS 540     250 ps            250 ps");
    EXPECT_EQ(ParameterModelLines(ParameterTable::Delay, QStringLiteral("520A"))[0],
        " TDS 520A    250 ps         NOT SPECIFIED");
    // The viewer reads the test's own limit, not a copy.
    for (const QString& model : ParameterModels()) {
        const QString line = ParameterModelLines(ParameterTable::Delay, model)[0];
        // The limit is scaled from seconds to picoseconds, so 250e-12 becomes 250. qRound is
        // needed because the float product may land just beside the whole number.
        EXPECT_TRUE(line.contains(QString::number(qRound(DelayLimit(model) * 1e12f)) + QStringLiteral(" ps")))
            << line.toStdString();
    }
}

TEST(ParameterTables, OffsetAtZeroForOneModelHasSevenLines)
{
    const QStringList lines = ParameterTableLines(ParameterTable::Offset, { QStringLiteral("754D") });
    // Here the model gets its own line before the header: blank, title, model, header, then three
    // more lines from index 4 on.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[2], " TDS 754D");
    EXPECT_EQ(lines[3], ParameterTableHeader(ParameterTable::Offset));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("   1 mV/div - 100 mV/div ")));
    EXPECT_TRUE(ParameterTableLines(ParameterTable::Offset, { QStringLiteral("644A") })[4].contains(
        QStringLiteral("+ 0.6 div")));
}

// T must stay declared before Viewer, which is built from T.Ctx. The constructor body runs after
// both exist, so the scope names are set on a viewer already built, and one that copied them at
// construction would miss them.
class ViewerTest : public ::testing::Test {
protected:
    ViewerTest()
    {
        T.Ctx.State.ScopeModel = QStringLiteral("754D");
        T.Ctx.State.ScopeName = QStringLiteral("TDS 754D");
    }
    TestContext T;
    ParameterViewer Viewer { T.Ctx };
};

TEST_F(ViewerTest, YesListsTheScopeUnderTestAndNoListsAll)
{
    T.Op.AnswerWhen(QStringLiteral("Do you want to view data for TDS 754D only"), ButtonYes);
    EXPECT_FALSE(Viewer.CommandsEnabled());
    Viewer.Show(ParameterTable::Bandwidth);
    // Four lines are the blank, the title, the header and a single row for the scope under test.
    ASSERT_EQ(Viewer.Lines().size(), 4);
    EXPECT_TRUE(Viewer.Lines()[3].startsWith(QStringLiteral(" TDS 754D")));
    EXPECT_TRUE(Viewer.CommandsEnabled());
    const auto messages = T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Style, StyleYesNoCancel | StyleExclamation);
    EXPECT_EQ(messages[0].Title, "Show Gain Parameters");
    // Showing a table must leave the selected scope as it was.
    EXPECT_EQ(T.Ctx.State.ScopeModel, "754D");
}

TEST_F(ViewerTest, CancelAddsNothingAndClearDisablesTheCommands)
{
    T.Op.AnswerWhen(QStringLiteral("Do you want to view data"), ButtonCancel);
    Viewer.Show(ParameterTable::Gain);
    EXPECT_TRUE(Viewer.Lines().isEmpty());
    EXPECT_FALSE(Viewer.CommandsEnabled());
    // Follows the cancelled Show on the same viewer, so the lines and the enabled commands can
    // only come from this call.
    Viewer.ShowAll();
    EXPECT_TRUE(Viewer.CommandsEnabled());
    // Index 1 is the title of the first table added, which fixes Offset as the one that leads.
    EXPECT_EQ(Viewer.Lines()[1], ParameterTableTitle(ParameterTable::Offset));
    EXPECT_EQ(Viewer.ShowAllCaption(), "All for TDS 754D");
    Viewer.Clear();
    EXPECT_TRUE(Viewer.Lines().isEmpty());
    EXPECT_FALSE(Viewer.CommandsEnabled());
}

TEST_F(ViewerTest, ShowAllAsksNothingAndAddsElevenTables)
{
    Viewer.ShowAll();
    EXPECT_TRUE(T.Op.Messages().empty());
    int titles = 0;
    // Counts tables by their title lines, so the result doesn't depend on how many rows each table
    // has.
    for (const QString& line : Viewer.Lines())
        titles += line.endsWith(QStringLiteral("Parameters:")) ? 1 : 0;
    EXPECT_EQ(titles, 11);
    // The trailing space after the name tells a data row from a bare model line, so the list has
    // to end in a row.
    EXPECT_TRUE(Viewer.Lines().last().startsWith(QStringLiteral(" TDS 754D ")));
}

} // namespace
