/*
 * Checks the frame around a measurement: BeginTest sets caption, menus and flags, PrintFirst and
 * PrintScreen fill the display and the log, and EndOfTest records the result, informs the operator
 * and resets the instruments. These steps share the program state, above all CurrentTest,
 * AutoMode, FullSeqRunning, AbortTest and HeaderPrinted, so the tests set those fields and then
 * look at what is left in them. The fixture records instrument calls, messages and log lines
 * instead of touching hardware. Further tests cover the status list, clearing, leaving auto mode,
 * captions and version texts.
 */
#include "ProtocolFixture.h"

#include "app/ProgramInfo.h"
#include "core/Operator.h"

#include <gtest/gtest.h>

namespace {

const QString Reminder = QStringLiteral("Disconnect all input signals.");
// The trailing blanks belong to the text; the cases below compare it whole.
const QString Passed = QStringLiteral("Test Passed.              ");
const QString Failed = QStringLiteral("Test Failed.              ");

// One row holds the state before EndOfTest, the arguments of the call and what must be true
// afterwards. Rows are filled by position, so moving a field changes the meaning of all of them.
struct EndCase {
    const char* Name;
    int AutoMode;
    bool FullSeq;
    bool Abort;
    bool HeaderPrinted;
    // A negative number is a notation of this table alone: -4 means test 4, ended with
    // EndReminder::None. The protocol gets the absolute value.
    int Number;
    // Not the scale of Result below: outcome 0 is a pass and is stored as 1, a fail is -1 in both,
    // and a stored 0 means no result.
    int Outcome;
    QString Message; // empty: no message at all
    int16_t Result; // TestResult[|Number|] afterwards (starts at 0)
    bool TerminationLines;
    bool FullSeqAfter;
    bool AnyFailedAfter;
};

class EndOfTestPaths : public ::testing::TestWithParam<EndCase> { };

TEST_P(EndOfTestPaths, MessageResultAndDisplay)
{
    const EndCase& c = GetParam();
    ProtocolFixture bench;
    ProgramState& state = bench.Test.Ctx.State;
    state.AutoMode = static_cast<int16_t>(c.AutoMode);
    state.FullSeqRunning = c.FullSeq;
    const int n = std::abs(c.Number);
    state.CurrentTest = static_cast<int16_t>(n);

    // BeginTest clears AbortTest and HeaderPrinted, so the header is printed and the abort flag
    // set only after it.
    bench.Protocol->BeginTest(QString());
    if (c.HeaderPrinted)
        bench.Protocol->PrintFirst(QString(), QStringLiteral("head"));
    // Marks where the output of EndOfTest starts, so that the search below does not cover earlier
    // text.
    const QString displayBefore = bench.Protocol->DisplayText();
    state.AbortTest = c.Abort;
    bench.Calls.clear();

    bench.Protocol->EndOfTest(n, static_cast<TestOutcome>(c.Outcome),
        c.Number < 0 ? EndReminder::None : EndReminder::DisconnectInputs);

    const auto messages = bench.Messages();
    if (c.Message.isEmpty()) {
        // The streamed part is evaluated only when the check fails, that is with a message
        // present, so front() is not called on an empty list.
        EXPECT_TRUE(messages.empty()) << messages.front().Text.toStdString();
    } else {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, c.Message);
        EXPECT_EQ(messages[0].Style, 64);
        EXPECT_EQ(messages[0].Title, state.TestName[n] + QStringLiteral(" / End of Test"));
    }
    EXPECT_EQ(state.TestResult[n], c.Result);
    const QString added = bench.Protocol->DisplayText().mid(displayBefore.size());
    EXPECT_EQ(added.contains(QStringLiteral("TEST SEQUENCE TERMINATED BY OPERATOR.")), c.TerminationLines);
    EXPECT_EQ(state.FullSeqRunning, c.FullSeqAfter);
    EXPECT_EQ(state.AnyFailed, c.AnyFailedAfter);
    EXPECT_FALSE(state.AbortTest);
    // Scope and switch are reset for every numbered test.
    EXPECT_EQ(bench.Calls, (QStringList { QStringLiteral("ResetScope"), QStringLiteral("ResetSwitch") }));
    // The window is back to idle.
    EXPECT_EQ(bench.View.Caption(), QStringLiteral("Base caption"));
    EXPECT_TRUE(bench.View.Enabled(QStringLiteral("P")));
    EXPECT_FALSE(bench.View.Enabled(QStringLiteral("ExitTestButton")));
}

// The reminder needs manual mode, AutoMode 0, and is dropped by EndReminder::None. A fail inside a
// full sequence is recorded without the Failed text, and the sequence goes on. An abort outranks
// the outcome: AbortAfterLines passes 0, yet the result stays 0 and not 1. Before the first line
// an abort adds nothing to the display; after it, the termination lines and the operator message
// appear. In both cases a running full sequence ends.
INSTANTIATE_TEST_SUITE_P(Protocol, EndOfTestPaths,
    ::testing::Values(EndCase { "ManualPassGetsReminder", 0, false, false, true, 2, 0,
                          Passed + QStringLiteral("\n\n") + Reminder, 1, false, false, false },
        EndCase { "AutoPassHasNoReminder", -1, false, false, true, 2, 0, Passed, 1, false, false, false },
        EndCase {
            "PartialAutoFailHasNoReminder", 2, false, false, true, 3, -1, Failed, -1, false, false, true },
        EndCase {
            "NegatedNumberDropsReminder", 0, false, false, true, -4, 0, Passed, 1, false, false, false },
        EndCase { "FailInFullSequenceShowsOnlyReminder", 0, true, false, true, 5, -1, Reminder, -1, false,
            true, true },
        EndCase { "AutoFailInFullSequenceIsSilent", -1, true, false, true, 5, -1, QString(), -1, false, true,
            true },
        EndCase { "AbortBeforeFirstLineAutoIsSilent", -1, false, true, false, 1, 1, QString(), 0, false,
            false, false },
        EndCase { "AbortBeforeFirstLineManualOnlyReminds", 0, false, true, false, 1, 1, Reminder, 0, false,
            false, false },
        EndCase { "AbortBeforeFirstLineInFullSequence", -1, true, true, false, 1, 1,
            QStringLiteral("Full Sequence Terminated."), 0, false, false, false },
        EndCase { "AbortAfterLines", -1, false, true, true, 6, 0,
            QStringLiteral("Test Sequence Terminated by Operator."), 0, true, false, false },
        EndCase { "AbortAfterLinesInFullSequence", 0, true, true, true, 7, -1,
            QStringLiteral("Test Sequence Terminated by Operator.\nFull Sequence "
                           "Terminated.\n\n")
                + Reminder,
            0, true, false, false }),
    [](const auto& info) { return std::string(info.param.Name); });

// Zero means that no test has begun, so nothing is reset. 40 lies outside the result list but is
// still a numbered test, so scope and switch are reset and nothing is stored. The single pair of
// calls after both shows this.
TEST(EndOfTest, TestZeroResetsNothingAndRecordsNothingOutOfRange)
{
    ProtocolFixture bench;
    ProgramState& state = bench.Test.Ctx.State;
    state.AutoMode = -1;
    const auto before = state.TestResult;
    bench.Protocol->EndOfTest(NoTestBegun, TestOutcome::Passed);
    bench.Protocol->EndOfTest(40, TestOutcome::Failed);
    EXPECT_EQ(bench.Calls, (QStringList { QStringLiteral("ResetScope"), QStringLiteral("ResetSwitch") }));
    EXPECT_EQ(state.TestResult, before);
}

TEST(EndOfTest, DataFileRewrittenOnlyForAMeasuredResultWithALogOpen)
{
    struct Case {
        bool LogOpen;
        bool Abort;
        int Outcome;
        bool Rewritten;
    };
    // A rewrite needs an open log, no abort, and an outcome of pass or fail. Each of the last
    // three rows breaks one of these conditions.
    const Case cases[] = { { true, false, 0, true }, { true, false, -1, true }, { true, false, 1, false },
        { true, true, 0, false }, { false, false, 0, false } };
    for (const Case& c : cases) {
        ProtocolFixture bench;
        bench.Test.Ctx.State.LogOpen = c.LogOpen;
        bench.Test.Ctx.State.AbortTest = c.Abort;
        // Called without BeginTest, which would clear the abort flag set above.
        bench.Protocol->EndOfTest(1, static_cast<TestOutcome>(c.Outcome));
        EXPECT_EQ(bench.Calls.contains(QStringLiteral("WriteResultFile")), c.Rewritten)
            << c.LogOpen << c.Abort << c.Outcome;
    }
}

TEST(BeginTest, CaptionMenusAndScopeResetBySubtitle)
{
    ProtocolFixture bench;
    ProgramState& state = bench.Test.Ctx.State;
    state.CurrentTest = 3;
    state.AbortTest = true;
    state.HeaderPrinted = true;

    // A subtitle of blanks counts as none: the caption gets no dash and the scope is not reset.
    // The real subtitle further down brings both.
    bench.Protocol->BeginTest(QStringLiteral("   "));
    EXPECT_EQ(bench.View.Caption(), QStringLiteral("Analog Bandwidth"));
    EXPECT_TRUE(bench.Calls.isEmpty());
    EXPECT_FALSE(state.AbortTest);
    EXPECT_FALSE(state.HeaderPrinted);
    for (const char* menu : { "F", "P", "U", "V", "A" })
        EXPECT_FALSE(bench.View.Enabled(QString::fromLatin1(menu))) << menu;
    EXPECT_TRUE(bench.View.Enabled(QStringLiteral("ExitTestButton")));

    bench.Protocol->BeginTest(QStringLiteral("Part 2 of 3"));
    EXPECT_EQ(bench.View.Caption(), QStringLiteral("Analog Bandwidth - Part 2 of 3"));
    EXPECT_EQ(bench.Calls, QStringList { QStringLiteral("ResetScope") });
}

TEST(PrintScreen, DisplayLinesMenusAndLog)
{
    ProtocolFixture bench;
    ProgramState& state = bench.Test.Ctx.State;
    state.CurrentTest = 1;
    bench.Protocol->PrintFirst(QStringLiteral("CH 1"), QStringLiteral("HEADER"));
    bench.Protocol->PrintScreen(QStringLiteral("line"));
    // The leading empty line of an empty display leaves it empty.
    EXPECT_EQ(bench.Protocol->DisplayText(), QStringLiteral("Offset at Zero - CH 1\r\nHEADER\r\n\r\nline"));
    EXPECT_EQ(bench.View.Display(), bench.Protocol->DisplayText());
    EXPECT_TRUE(state.HeaderPrinted);
    EXPECT_TRUE(bench.View.Enabled(QStringLiteral("PrintStart")));
    EXPECT_TRUE(bench.View.Enabled(QStringLiteral("ClearTests")));
    EXPECT_TRUE(bench.View.Enabled(QStringLiteral("ClearTests2")));
    EXPECT_TRUE(bench.LogLines.isEmpty());

    // With a log open, each line also goes there, without a line break. Printing is offered as
    // before, but the two clear entries stay off.
    ProtocolFixture logging;
    logging.Test.Ctx.State.LogOpen = true;
    logging.Protocol->PrintScreen(QStringLiteral("first"));
    logging.Protocol->PrintScreen(QStringLiteral("second"));
    EXPECT_EQ(logging.LogLines, (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
    EXPECT_TRUE(logging.View.Enabled(QStringLiteral("PrintStart")));
    EXPECT_FALSE(logging.View.Enabled(QStringLiteral("ClearTests")));
    EXPECT_FALSE(logging.View.Enabled(QStringLiteral("ClearTests2")));
}

TEST(TestStatusUpdate, NamesRightAlignedIn34ColumnsAndCounters)
{
    ProtocolFixture bench;
    ProgramState& state = bench.Test.Ctx.State;
    state.TestResult[1] = 1;
    state.TestResult[3] = -1;
    state.TestResult[5] = 1;
    state.TestResult[7] = 5; // unknown value read back from a data file
    bench.Protocol->TestStatusUpdate();

    const QStringList lines = bench.View.StatusList();
    ASSERT_EQ(lines.size(), 11);
    // The list counts from 0 and TestResult from 1, so entry 0 shows test 1. "Offset at Zero" has
    // 14 characters, and 20 blanks fill it up to 34.
    EXPECT_EQ(lines[0], QString(20, QLatin1Char(' ')) + QStringLiteral("Offset at Zero - PASS"));
    EXPECT_EQ(lines[2], QString(18, QLatin1Char(' ')) + QStringLiteral("Analog Bandwidth - FAIL"));
    EXPECT_EQ(lines[4], QStringLiteral("Long Term Sample Rate & Delay Time - PASS"));
    EXPECT_EQ(lines[6], QString(22, QLatin1Char(' ')) + QStringLiteral("Trigger Time - N/A"));
    EXPECT_EQ(lines[10], QString(17, QLatin1Char(' ')) + QStringLiteral("Probe Compensator - N/A"));
    for (const QString& line : lines)
        EXPECT_EQ(line.indexOf(QStringLiteral(" - ")), 34) << line.toStdString();
    // 2 passes, 1 fail and 8 others make up the 11 entries; the unknown value 5 of test 7 is
    // counted as N/A.
    EXPECT_EQ(bench.View.PassCount(), 2);
    EXPECT_EQ(bench.View.FailCount(), 1);
    EXPECT_EQ(bench.View.NaCount(), 8);
}

TEST(ClearDisplayAndStatus, AsksOnlyWhenTheDisplayHasText)
{
    const QString question
        = QStringLiteral("This will clear screen and (re)set all test status.\r\nDo you want to continue ?");
    {
        // Nothing is on the display, so no question comes, yet the stored results are reset.
        ProtocolFixture bench;
        bench.Test.Ctx.State.TestResult[2] = -1;
        bench.Protocol->ClearDisplayAndStatus();
        EXPECT_TRUE(bench.Messages().empty());
        EXPECT_EQ(bench.Test.Ctx.State.TestResult[2], 0);
        EXPECT_EQ(bench.View.FailCount(), 0);
    }
    for (const int answer : { ButtonNo, ButtonYes }) {
        ProtocolFixture bench;
        bench.Test.Ctx.State.TestResult[2] = -1;
        // Text on the display brings up the question and turns the clear and print entries on.
        // After a No, these have to be as they were.
        bench.Protocol->PrintScreen(QStringLiteral("a result"));
        bench.Test.Op.Answer(answer);
        bench.Protocol->ClearDisplayAndStatus();
        const auto messages = bench.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, question);
        EXPECT_EQ(messages[0].Style, 36);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Create Log File"));
        const bool cleared = answer != ButtonNo;
        EXPECT_EQ(bench.Protocol->DisplayText().isEmpty(), cleared);
        EXPECT_EQ(bench.View.Display().isEmpty(), cleared);
        EXPECT_EQ(bench.Test.Ctx.State.TestResult[2], cleared ? 0 : -1);
        EXPECT_EQ(bench.View.Enabled(QStringLiteral("ClearTests")), !cleared);
        EXPECT_EQ(bench.View.Enabled(QStringLiteral("ClearTests2")), !cleared);
        EXPECT_EQ(bench.View.Enabled(QStringLiteral("PrintStart")), !cleared);
    }
}

TEST(DisableAutoMode, CutsEitherSuffix)
{
    const QString base = QStringLiteral("Veriscope Performance Verification, v1.3 - Feb 2025 / QX");
    // The longer suffix does not end in the shorter one, as "Partial" stands between the bracket
    // and "Auto", so a cut for one would not find the other.
    for (const QString& suffix : { QStringLiteral("  (Auto)"), QStringLiteral("  (Partial Auto)") }) {
        ProtocolFixture bench;
        ProgramState& state = bench.Test.Ctx.State;
        state.CaptionText = base + suffix;
        // -1 is full auto mode; a positive value, here 3, stands for partial auto mode.
        state.AutoMode = suffix.contains(QStringLiteral("Partial")) ? 3 : -1;
        bench.Protocol->SetMenuEnabled(Control::DisableAuto, true);

        bench.Protocol->DisableAutoMode();
        const auto messages = bench.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, QStringLiteral("Are you sure ?"));
        EXPECT_EQ(messages[0].Style, 36);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Disable Auto Mode"));
        EXPECT_EQ(state.CaptionText, base);
        EXPECT_EQ(bench.View.Caption(), base);
        EXPECT_EQ(state.AutoMode, 0);
        EXPECT_FALSE(bench.View.Enabled(QStringLiteral("DisableAuto")));
    }
}

TEST(DisableAutoMode, NoKeepsAutoMode)
{
    ProtocolFixture bench;
    ProgramState& state = bench.Test.Ctx.State;
    state.CaptionText = QStringLiteral("Caption  (Auto)");
    state.AutoMode = -1;
    bench.Protocol->SetMenuEnabled(Control::DisableAuto, true);
    // The question otherwise comes back as Yes, as in the test above, so the refusal has to be set
    // before the call.
    bench.Test.Op.Answer(ButtonNo);
    bench.Protocol->DisableAutoMode();
    EXPECT_EQ(state.CaptionText, QStringLiteral("Caption  (Auto)"));
    EXPECT_EQ(state.AutoMode, -1);
    EXPECT_TRUE(bench.View.Enabled(QStringLiteral("DisableAuto")));
}

TEST(Captions, SimulatedStationIsAlwaysNamed)
{
    ProtocolFixture bench;
    bench.Protocol->SetSimulated(true);
    bench.Test.Ctx.State.CurrentTest = 2;
    bench.Protocol->BeginTest(QString());
    EXPECT_EQ(bench.View.Caption(), QStringLiteral("[Simulated station] DC Gain and Voltage Measurement"));
    bench.Protocol->EndOfTest(2, TestOutcome::Passed, EndReminder::None);
    EXPECT_EQ(bench.View.Caption(), QStringLiteral("[Simulated station] Base caption"));
}

TEST(Captions, TheAdapterInUseIsNamedBeforeTheCaption)
{
    ProtocolFixture bench;
    bench.Protocol->SetCaptionNote(QStringLiteral("Prologix adapter 10.0.0.5:1234"));
    bench.Protocol->SetCaption(QStringLiteral("Base caption"));
    EXPECT_EQ(bench.View.Caption(), QStringLiteral("[Prologix adapter 10.0.0.5:1234] Base caption"));
    bench.Protocol->SetCaptionNote(QString());
    bench.Protocol->SetCaption(QStringLiteral("Base caption"));
    EXPECT_EQ(bench.View.Caption(), QStringLiteral("Base caption"));
}

TEST(ResetAll, InstrumentsInOrderWithOneSecondBeforeTheSwitch)
{
    ProtocolFixture bench;
    // Stays at -1 if the switch is never reset, which the time check then reports.
    double atSwitch = -1;
    const double start = bench.Test.Time.Now();
    // Replaces the fixture's own routine, so it has to record the call itself, or the order check
    // below would miss it.
    bench.Protocol->Routines().ResetSwitch = [&](Context&) {
        atSwitch = bench.Test.Time.Now();
        bench.Calls << QStringLiteral("ResetSwitch");
    };
    bench.Protocol->ResetAll();
    EXPECT_EQ(bench.Calls,
        (QStringList { QStringLiteral("ResetCalibrator"), QStringLiteral("ResetCalibrationGenerator"),
            QStringLiteral("ResetSG"), QStringLiteral("ResetSwitch") }));
    // Both times come from the test's clock, so the difference is what passes inside ResetAll
    // before the switch. The margin only allows for rounding.
    EXPECT_NEAR(atSwitch - start, 1.0, 1e-6);
    EXPECT_FALSE(bench.View.BusyCursor());
}

TEST(ModuleVersions, ExactList)
{
    ProtocolFixture bench;
    bench.Test.Ctx.State.VersionText = QStringLiteral("1.3");
    // The two arguments become the Bustalk and Error Log lines, and the number of the main program
    // is the VersionText set above. The comparison is exact, so the blanks before the names count,
    // as does the final line break.
    bench.Protocol->ShowModuleVersions(
        QStringLiteral("2025-02-17 - v2.1"), QStringLiteral("2025-02-14 - v1.3"));
    const auto messages = bench.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Style, 0);
    EXPECT_EQ(messages[0].Title, QStringLiteral("Current Module versions"));
    EXPECT_EQ(messages[0].Text,
        QStringLiteral("          Main Program: 2025-02-20 - v1.3\n"
                       "Bustalk: 2025-02-17 - v2.1\n"
                       "                  Error Log: 2025-02-14 - v1.3\n"
                       "           TDSRoutines: 2025-02-20 - v1.1\n"
                       "           TestRoutines: 2025-02-14 - v1.15\n"
                       "                     Drivers: 2025-02-14 - v1.35\n"
                       "               VBIB32QX: 2025-02-14 - v1.6\n"
                       "                         Print: 2003-01-31 - v1.1\n"));
}

TEST(ProgramIdentity, VersionAndCaptionTexts)
{
    struct Case {
        int Major, Minor, Revision;
        const char* Expected;
    };
    // The revision follows the minor number without a dot and loses its trailing zero: 5 gives
    // 1.35, 20 gives 1.32, and 0 adds nothing. The minor number keeps its zero, as 1.10 shows.
    for (const Case& c : { Case { 1, 3, 0, "1.3" }, Case { 1, 3, 5, "1.35" }, Case { 2, 0, 0, "2.0" },
             Case { 1, 10, 0, "1.10" }, Case { 1, 3, 20, "1.32" } }) {
        EXPECT_EQ(MakeVersionText(c.Major, c.Minor, c.Revision), QLatin1String(c.Expected));
    }
    EXPECT_EQ(MakeCaptionText(QStringLiteral("1.3"), QStringLiteral("Feb 2025")),
        QStringLiteral("Veriscope Performance Verification, v1.3 - Feb 2025 / QX"));
}

} // namespace
