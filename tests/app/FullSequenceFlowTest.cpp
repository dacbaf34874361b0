/*
 * Runs full sequences, single tests and the shutdown against fake tests, and checks what the
 * operator is told, what the view shows and what remains in the program state. SequenceFixture
 * registers a fake for each of the eleven tests and the self calibration, and each notes its name
 * in a shared list, so the order of a run can be compared with the expected one. The registry has
 * to be complete before it is moved into ProtocolFixture, and the scope model is set before the
 * menus are disabled for it. Operator answers are scripted before the call that asks for them.
 */
#include "ProtocolFixture.h"

#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "scope/ScopeIdentity.h"
#include "verification/StepDurations.h"

#include <gtest/gtest.h>

namespace {

// Every test registered, each passing (or failing where asked), with the
// order of the runs recorded; SPC is recorded as "SPC".
struct SequenceFixture {
    // The arguments failing and aborting are test numbers from 1 to 11, and 0 means none. The
    // fakes keep pointers to this object and to Ran, so a fixture has to stay where it was
    // constructed.
    explicit SequenceFixture(const QString& model, int failing = 0, int aborting = 0)
    {
        TestRegistry tests;
        for (int n = 1; n <= 11; ++n) {
            if (n == aborting) {
                // Stands in for a test stopped halfway: it begins normally, raises AbortTest and
                // then ends with nothing measured. The flag is set before EndOfTest, so it is
                // already up when the host handles the end.
                tests.Register(n, [this, n](Context& ctx) {
                    Ran << ctx.State.TestName[n];
                    ctx.State.CurrentTest = static_cast<int16_t>(n);
                    ctx.Host->BeginTest(QString());
                    ctx.State.AbortTest = true;
                    ctx.Host->EndOfTest(n, TestOutcome::NothingMeasured);
                });
            } else {
                // A result of -1 makes the fake fail, and 0 lets it pass, which the state then
                // holds as -1 and 1.
                tests.Register(n, ProtocolFixture::FakeTest(n, n == failing ? -1 : 0, &Ran));
            }
        }
        tests.RegisterSelfCal([this](Context&) { Ran << QStringLiteral("SPC"); });
        // The registry is moved away here, so a test registered after this line would not reach
        // the bench.
        Bench = std::make_unique<ProtocolFixture>(std::move(tests));
        ProgramState& state = Bench->Test.Ctx.State;
        state.ScopeModel = model;
        state.ScopeName = QStringLiteral("TDS ") + model;
        // With AutoMode at -1 the single tests show no messages, and the message counts in the
        // tests below rely on that.
        state.AutoMode = -1;
        // Follows the model set above, since the tests to leave out depend on it: a 754D loses
        // Delta Time and Trigger Level, a 520A the Rear Panel Output Signals.
        DisableModelMenus(Bench->Test.Ctx);
    }

    std::unique_ptr<ProtocolFixture> Bench;
    QStringList Ran;
};

// Turns a recorded name back into its test number. Numbers begin at 1, so the loop leaves out
// element 0, and an unknown name such as "SPC" gives -1.
int FindTestNumber(const ProgramState& state, const QString& name)
{
    for (int n = 1; n <= RunState::TestCount; ++n) {
        if (state.TestName[n] == name)
            return n;
    }
    return -1;
}

QStringList Names(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* name : names)
        out << QString::fromLatin1(name);
    return out;
}

// The two models lack different tests, so the skipping is checked in the middle of the sequence
// and at its end. The 520A runs the self calibration and 10 tests, the 754D the self calibration
// and 9.
TEST(FullSequence, OrderAndModelSkipping)
{
    struct Case {
        const char* Model;
        QStringList Expected;
    };
    const Case cases[] = {
        { "520A",
            Names({ "SPC", "Offset at Zero", "DC Gain and Voltage Measurement", "Analog Bandwidth",
                "Delay Between Channels", "Long Term Sample Rate & Delay Time", "Delta Time", "Trigger Time",
                "Trigger Level", "Trigger Sensitivity", "Probe Compensator" }) },
        { "754D",
            Names({ "SPC", "Offset at Zero", "DC Gain and Voltage Measurement", "Analog Bandwidth",
                "Delay Between Channels", "Long Term Sample Rate & Delay Time", "Trigger Time",
                "Trigger Sensitivity", "Probe Compensator", "Rear Panel Output Signals" }) },
    };
    for (const Case& c : cases) {
        // A new bench for each model, so the recorded names and messages start empty.
        SequenceFixture seq(QString::fromLatin1(c.Model));
        seq.Bench->Protocol->FullSequence();
        EXPECT_EQ(seq.Ran, c.Expected) << c.Model;

        const auto messages = seq.Bench->Messages();
        // Exactly three messages: the question at the start, the one about the log file and the
        // result. A fake test that spoke up in auto mode would raise the count.
        ASSERT_EQ(messages.size(), 3u) << c.Model;
        EXPECT_EQ(messages[0].Text,
            QStringLiteral("You have selected to do a Full Sequence PV of the TDS ")
                + QString::fromLatin1(c.Model) + QStringLiteral(".\nAre you sure you want to continue ?"));
        EXPECT_EQ(messages[0].Style, 36);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Adjust"));
        EXPECT_EQ(messages[1].Text,
            QStringLiteral("Logging has not been selected.\nDo you want "
                           "to create a Log File ?"));
        EXPECT_EQ(messages[1].Title, QStringLiteral("Log File"));
        // Auto mode: the tests say nothing, the sequence reports at its end.
        EXPECT_EQ(messages[2].Text, QStringLiteral("Full Sequence Passed."));
        // A passed sequence is shown with style 64, a failed one with 48, as the failure test
        // below checks.
        EXPECT_EQ(messages[2].Style, 64);
        EXPECT_EQ(messages[2].Title, QStringLiteral("End of Full Sequence"));
        EXPECT_FALSE(seq.Bench->Test.Ctx.State.FullSeqRunning);
        // No answer was scripted, and the operator's default one leads to the log file being
        // created. Tests that do not want it answer ButtonNo to the message titled "Log File".
        EXPECT_TRUE(seq.Bench->Calls.contains(QStringLiteral("CreateLogFile")));
    }
}

TEST(FullSequence, NoAtTheStartRunsNothing)
{
    SequenceFixture seq(QStringLiteral("544A"));
    // Answers the first question asked. Only one message may follow from that: the log file
    // question must not come up once the operator has declined.
    seq.Bench->Test.Op.Answer(ButtonNo);
    seq.Bench->Protocol->FullSequence();
    EXPECT_TRUE(seq.Ran.isEmpty());
    EXPECT_EQ(seq.Bench->Messages().size(), 1u);
    EXPECT_FALSE(seq.Bench->Test.Ctx.State.FullSeqRunning);
}

TEST(FullSequence, AFailureIsReportedAtTheEnd)
{
    // Test 4 fails but the chain goes on, so all 11 tests of this model and the self calibration
    // run, which makes 12 entries.
    SequenceFixture seq(QStringLiteral("544A"), 4);
    ProgramState& state = seq.Bench->Test.Ctx.State;
    state.TestResult[9] = -1; // a stale result is cleared first
    seq.Bench->Test.Op.AnswerWhen(QStringLiteral("Log File"), ButtonNo);
    seq.Bench->Protocol->FullSequence();
    EXPECT_EQ(seq.Ran.size(), 12);
    EXPECT_FALSE(seq.Bench->Calls.contains(QStringLiteral("CreateLogFile")));
    const auto messages = seq.Bench->Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().Text, QStringLiteral("Full Sequence Failed."));
    EXPECT_EQ(messages.back().Style, 48);
    EXPECT_EQ(state.TestResult[4], -1);
    EXPECT_EQ(state.TestResult[9], 1);
    // One failure and not two: the stale mark on test 9 has given way to its new result, and test
    // 4 is the only one left.
    EXPECT_EQ(seq.Bench->View.FailCount(), 1);
    // The flag is down again once the sequence has reported, although a test failed. What lasts is
    // the result kept for each test.
    EXPECT_FALSE(state.AnyFailed);
}

// Test 3 raises the abort, so the run holds the self calibration and tests 1 to 3, and tests 4 to
// 11 never start. Unlike a failure, an abort ends the chain and gives its own closing message.
TEST(FullSequence, AnAbortStopsTheChain)
{
    SequenceFixture seq(QStringLiteral("544A"), 0, 3);
    seq.Bench->Protocol->FullSequence();
    EXPECT_EQ(
        seq.Ran, Names({ "SPC", "Offset at Zero", "DC Gain and Voltage Measurement", "Analog Bandwidth" }));
    const auto messages = seq.Bench->Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().Text, QStringLiteral("Full Sequence Terminated."));
    EXPECT_FALSE(seq.Bench->Test.Ctx.State.FullSeqRunning);
}

TEST(FullSequence, TestsNotInThisBuildStayDisabledAndAreSkipped)
{
    QStringList ran;
    TestRegistry tests;
    // Only test 2 is registered, and there is no self calibration either, so the sequence below
    // has a single step.
    tests.Register(2, ProtocolFixture::FakeTest(2, 0, &ran));
    ProtocolFixture bench(std::move(tests));
    bench.Test.Ctx.State.AutoMode = -1;
    EXPECT_TRUE(bench.View.Enabled(QStringLiteral("Gain")));
    for (const char* item : { "Offset", "BandWidth", "ProbeCompensator", "SPC" }) {
        // Asks for the item to be enabled and expects no effect: an item without a registered test
        // stays off in the view and in the protocol's own answer alike.
        bench.Protocol->SetMenuEnabled(QLatin1String(item), true);
        EXPECT_FALSE(bench.View.Enabled(QString::fromLatin1(item))) << item;
        EXPECT_FALSE(bench.Protocol->MenuEnabled(QLatin1String(item))) << item;
    }
    bench.Protocol->FullSequence();
    EXPECT_EQ(ran, Names({ "DC Gain and Voltage Measurement" }));
    // A direct call for a missing test is refused with false and leaves its result at 0, neither
    // passed nor failed.
    EXPECT_FALSE(bench.Protocol->RunTest(1));
    EXPECT_EQ(bench.Test.Ctx.State.TestResult[1], 0);
}

// Each step of a sequence is announced before it runs, with its place among
// the tests the model has and the expected time of the steps still to come;
// the end of the run, passed or stopped, is announced too.
TEST(FullSequence, ProgressBeforeEachStepAndAtTheEnd)
{
    struct Case {
        const char* Model;
        int Aborting; // the test that stops the sequence, 0 none
        int Steps; // steps begun: the self calibration and the tests
        int Count; // the tests the model has
    };
    // Steps counts the self calibration and Count does not. The 754D has 9 tests and so 10 steps.
    // The 544A stops at test 3 after 4 steps, yet its Count stays at 11, as it tells what the
    // model has and not what was run.
    const Case cases[] = {
        { "754D", 0, 10, 9 },
        { "520A", 0, 11, 10 },
        { "544A", 3, 4, 11 },
    };
    for (const Case& c : cases) {
        SequenceFixture seq(QString::fromLatin1(c.Model), 0, c.Aborting);
        seq.Bench->Test.Op.AnswerWhen(QStringLiteral("Log File"), ButtonNo);
        seq.Bench->Protocol->FullSequence();
        const std::vector<SequenceProgress> shown = seq.Bench->View.Progress();
        // One announcement for each step and a last one with Active off that ends the display, so
        // there is one more than there are steps.
        ASSERT_EQ(shown.size(), static_cast<size_t>(c.Steps + 1)) << c.Model;
        EXPECT_FALSE(shown.back().Active) << c.Model;
        ASSERT_EQ(seq.Ran.size(), c.Steps) << c.Model;
        double total = 0.0;
        for (int i = 0; i < c.Steps; ++i) {
            const SequenceProgress& step = shown[static_cast<size_t>(i)];
            EXPECT_TRUE(step.Active && step.InSequence) << c.Model << " " << i;
            EXPECT_EQ(step.Name, i == 0 ? QStringLiteral("Self Cal (SPC)") : seq.Ran[i])
                << c.Model << " " << i;
            EXPECT_EQ(step.Number, i) << c.Model;
            EXPECT_EQ(step.Count, c.Count) << c.Model;
            // The place in the sequence is not the test number once a model lacks a test. On the
            // 754D Trigger Time comes sixth, although number 6 is a test this model does not have,
            // so the number is looked up by name for the expected time.
            const int number = i == 0 ? 0 : FindTestNumber(seq.Bench->Test.Ctx.State, seq.Ran[i]);
            EXPECT_DOUBLE_EQ(
                step.StepExpected, ExpectedStepSeconds(QString::fromLatin1(c.Model), number, true))
                << c.Model << " " << i;
            EXPECT_GT(step.StepExpected, 0.0) << c.Model << " " << i;
            // The first step gives the whole estimate. From then on a step's own time and the time
            // after it must add up to what the step before had left: with steps of 100, 60 and 40
            // seconds AfterStep reads 100, 40 and 0, and the second step gives 60 + 40 = 100. The
            // tolerance allows for rounding in the sums.
            if (i == 0)
                total = step.StepExpected + step.AfterStep;
            else
                // What is left falls by each step's own time.
                EXPECT_NEAR(
                    step.StepExpected + step.AfterStep, shown[static_cast<size_t>(i - 1)].AfterStep, 1e-9)
                    << c.Model << " " << i;
        }
        EXPECT_GT(total, 30 * 60.0) << c.Model;
        // Only a sequence that ran to its end has nothing left after the last step. The aborted
        // one still shows the time of the tests it never reached.
        if (c.Aborting == 0) {
            EXPECT_DOUBLE_EQ(shown[static_cast<size_t>(c.Steps - 1)].AfterStep, 0.0) << c.Model;
        }
    }
}

TEST(RunTest, ATestOnItsOwnShowsItsProgressAndItsRunningMark)
{
    std::vector<StatusMark> marksWhileRunning;
    // The fake test needs the view of a bench that is constructed only after the tests are
    // registered. The pointer is filled in once the bench exists and before RunTest calls the
    // lambda.
    ProtocolFixture* benchPointer = nullptr;
    TestRegistry tests;
    tests.Register(3, ProtocolFixture::FakeTest(3, 0));
    tests.Register(6, ProtocolFixture::FakeTest(6, 0));
    tests.Register(4, [&](Context& ctx) {
        ctx.State.CurrentTest = 4;
        ctx.Host->BeginTest(QString());
        // Taken between BeginTest and EndOfTest, the only span in which the test counts as
        // running.
        marksWhileRunning = benchPointer->View.StatusMarks();
        ctx.Host->EndOfTest(4, TestOutcome::Passed);
    });
    ProtocolFixture bench(std::move(tests));
    benchPointer = &bench;
    bench.Test.Ctx.State.ScopeModel = QStringLiteral("754D");
    bench.Test.Ctx.State.AutoMode = -1;
    DisableModelMenus(bench.Test.Ctx);
    bench.Protocol->RunTest(4);
    ASSERT_EQ(marksWhileRunning.size(), 11u);
    // Registered: 3, 4 (running) and 6, which the 754D lacks.
    std::vector<StatusMark> expected(11, StatusMark::NotInBuild);
    // Rows count from 0 and tests from 1, so test 3 is at index 2. It is registered and has not
    // run, which leaves it without a mark, while the eight unregistered tests keep NotInBuild.
    expected[2] = StatusMark::None;
    expected[3] = StatusMark::Running;
    expected[5] = StatusMark::NotApplicable;
    for (size_t row = 0; row < expected.size(); ++row)
        EXPECT_EQ(marksWhileRunning[row], expected[row]) << row;
    // The running mark must not outlast the test.
    EXPECT_EQ(bench.View.StatusMarks()[3], StatusMark::None);

    const std::vector<SequenceProgress> shown = bench.View.Progress();
    // A single test gives one announcement at its start and one at its end. It is not part of a
    // sequence, so its count is 1 and no time remains after it.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].Active);
    EXPECT_FALSE(shown[0].InSequence);
    EXPECT_EQ(shown[0].Name, QStringLiteral("Delay Between Channels"));
    EXPECT_EQ(shown[0].Count, 1);
    EXPECT_DOUBLE_EQ(shown[0].StepExpected, ExpectedStepSeconds(QStringLiteral("754D"), 4, true));
    EXPECT_DOUBLE_EQ(shown[0].AfterStep, 0.0);
    EXPECT_FALSE(shown[1].Active);
}

TEST(Unload, ClosesFilesResetsAndEndsTheProgram)
{
    ProtocolFixture bench;
    bool closed = false;
    bench.Test.Ctx.State.LogOpen = true;
    // The callback notes its call in the same list as the instrument resets, which lets the test
    // compare their order.
    bench.Test.Ctx.OnProgramEnd.push_back([&] {
        closed = true;
        bench.Calls << QStringLiteral("close");
    });
    // Unload does not return normally: it ends the program by throwing ProgramEnded, and
    // everything checked below has to have happened before the throw.
    EXPECT_THROW(bench.Protocol->Unload(), ProgramEnded);
    EXPECT_TRUE(closed);
    // Files are closed before the first instrument is reset, and the scope is reset last.
    EXPECT_EQ(bench.Calls,
        (QStringList { QStringLiteral("close"), QStringLiteral("ResetCalibrator"),
            QStringLiteral("ResetCalibrationGenerator"), QStringLiteral("ResetSG"),
            QStringLiteral("ResetSwitch"), QStringLiteral("ResetScope") }));
    const auto calls = bench.Test.Op.Calls();
    ASSERT_FALSE(calls.empty());
    // The notice has to be the first thing the operator sees, ahead of anything else the shutdown
    // shows.
    EXPECT_EQ(calls.front().CallKind, ScriptedOperator::Call::Kind::Info);
    EXPECT_EQ(calls.front().Text, QStringLiteral("Please wait while the program shuts down."));
}

} // namespace
