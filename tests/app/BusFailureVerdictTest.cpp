#include "app/HeadlessView.h"
#include "app/TestProtocol.h"
#include "core/Operator.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "support/FaultDriver.h"
#include "support/InstrumentFixture.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What happens on the bus before one result line is printed, and the mark
// the test's own judgement of the reading gives the line.
enum class Bus { Answered, ReadTimesOut, WriteFails, Quiet };

struct Step {
    Bus Before;
    const char* Mark;
};

struct VerdictCase {
    const char* Name;
    std::vector<Step> Steps;
    std::vector<const char*> Printed; // the marks the display shows
    int16_t Result; // TestResult afterwards
};

void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.Name;
}

// A scope that answers "MEASU:MEAS1:VAL?" and nothing else, behind a driver
// that can fail a write; a protocol on a headless view; a test that, like
// the verification tests, queries, judges and prints its own lines.
class BusFailureVerdict : public ::testing::TestWithParam<VerdictCase> {
protected:
    BusFailureVerdict()
        : Faults(B.Bus)
    {
        B.Ctx.Driver = &Faults;
        Scope = B.Add(QStringLiteral("scope"), 2);
        B.Instrument(QStringLiteral("scope")).Reply(QStringLiteral("MEASU:MEAS1:VAL?"), "1.0E-3\n");
        B.Ctx.State.ScopeDevice = Scope;
        TestProtocol::NameTests(B.Ctx.State);
    }

    // With records, each line goes with PrintResult and a record named by
    // its step.
    void RunSteps(TestHost& host, const std::vector<Step>& steps, bool withRecords = false)
    {
        Context& ctx = B.Ctx;
        ctx.State.CurrentTest = 1;
        host.BeginTest(QString());
        int failed = 0;
        bool first = true;
        for (const Step& step : steps) {
            switch (step.Before) {
            case Bus::Answered:
                GpibQuery(ctx, Scope, QStringLiteral("MEASU:MEAS1:VAL?"));
                break;
            case Bus::ReadTimesOut:
                GpibQuery(ctx, Scope, QStringLiteral("NOANSWER?"));
                break;
            case Bus::WriteFails:
                Faults.FailCall(QStringLiteral("ibwrt"), Gpib::ENOL);
                GpibQuery(ctx, Scope, QStringLiteral("MEASU:MEAS1:VAL?"));
                break;
            case Bus::Quiet:
                break;
            }
            if (first) {
                host.PrintFirst(
                    QStringLiteral("Test ACQ / 1 of 4"), QStringLiteral("CHANNEL  MEASURED  PASS/FAIL"));
                first = false;
            }
            const QString mark = QString::fromLatin1(step.Mark);
            const QString line = QStringLiteral(" CH 1      0.00 V          ") + mark;
            if (withRecords) {
                ResultRecord record;
                record.Channel = QStringLiteral("CH1");
                record.Setting = QStringLiteral("step ") + QString::number(&step - steps.data());
                host.PrintResult(line, record);
            } else {
                host.PrintScreen(line);
            }
            if (mark == QLatin1String(" FAIL"))
                failed = -1;
        }
        host.EndOfTest(1, static_cast<TestOutcome>(failed), EndReminder::None);
    }

    InstrumentFixture B;
    FaultDriver Faults;
    int16_t Scope = 0;
};

TEST_P(BusFailureVerdict, AResultLineWhoseReadingFailedNeverPasses)
{
    const VerdictCase& c = GetParam();
    HeadlessView view;
    QStringList shown;
    view.LineSink = [&shown](const QString& line) { shown << line; };
    ProtocolRoutines routines;
    QStringList logged;
    routines.WriteLogLine = [&logged](Context&, const QString& line) { logged << line; };
    TestProtocol protocol(B.Ctx, view, {}, routines);
    B.Ctx.State.LogOpen = true;

    RunSteps(protocol, c.Steps);

    QStringList expected;
    for (const char* mark : c.Printed)
        expected << QStringLiteral(" CH 1      0.00 V          ") + QString::fromLatin1(mark);
    const QStringList results = shown.filter(QStringLiteral(" CH 1 "));
    EXPECT_EQ(results, expected);
    // The log holds what the display shows.
    EXPECT_EQ(logged.filter(QStringLiteral(" CH 1 ")), expected);
    // The header is no result line: it keeps its text.
    EXPECT_TRUE(shown.contains(QStringLiteral("CHANNEL  MEASURED  PASS/FAIL")));
    EXPECT_EQ(B.Ctx.State.TestResult[1], c.Result);
    const auto messages = B.T.Op.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().Text.trimmed(),
        c.Result == 1 ? QStringLiteral("Test Passed.") : QStringLiteral("Test Failed."));
}

INSTANTIATE_TEST_SUITE_P(Protocol, BusFailureVerdict,
    ::testing::Values(
        VerdictCase { "EveryReadingArrived", { { Bus::Answered, " PASS" }, { Bus::Answered, ">PASS" } },
            { " PASS", ">PASS" }, 1 },
        // The reading read as 0 and the test judged it a pass.
        VerdictCase { "ReadTimeOutFailsOnlyItsLine",
            { { Bus::Answered, " PASS" }, { Bus::ReadTimesOut, " PASS" }, { Bus::Answered, " PASS" } },
            { " PASS", " FAIL", " PASS" }, -1 },
        VerdictCase { "WriteErrorFailsTheLine", { { Bus::WriteFails, " PASS" } }, { " FAIL" }, -1 },
        VerdictCase { "MarginalPassFailsToo", { { Bus::ReadTimesOut, ">PASS" } }, { " FAIL" }, -1 },
        VerdictCase { "AFailStaysAFail", { { Bus::ReadTimesOut, " FAIL" } }, { " FAIL" }, -1 },
        // The header printed in between does not use the failure up.
        VerdictCase { "FailureBeforeTheHeaderCountsForTheFirstLine",
            { { Bus::ReadTimesOut, " PASS" }, { Bus::Quiet, " PASS" } }, { " FAIL", " PASS" }, -1 },
        VerdictCase { "EveryLineOfAMuteScopeFails",
            { { Bus::ReadTimesOut, " PASS" }, { Bus::ReadTimesOut, " PASS" },
                { Bus::ReadTimesOut, ">PASS" } },
            { " FAIL", " FAIL", " FAIL" }, -1 }),
    [](const auto& info) { return std::string(info.param.Name); });

// The record of each line keeps the verdict the display shows, a bus
// failure's " FAIL" included, and says the bus failed for it; the test's
// end hands the records over with the status the failure forced.
TEST_P(BusFailureVerdict, RecordsKeepTheVerdictAsPrinted)
{
    const VerdictCase& c = GetParam();
    HeadlessView view;
    ProtocolRoutines routines;
    int finishedStatus = 0;
    ResultRecords finishedRecords;
    routines.TestFinished = [&](Context&, int, bool, int status, const ResultRecords& records) {
        finishedStatus = status;
        finishedRecords = records;
    };
    TestProtocol protocol(B.Ctx, view, {}, routines);

    RunSteps(protocol, c.Steps, true);

    const ResultRecords records = protocol.Results();
    ASSERT_EQ(records.size(), c.Printed.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const Bus before = c.Steps[i].Before;
        EXPECT_EQ(records[i].Setting, QStringLiteral("step ") + QString::number(i));
        EXPECT_EQ(records[i].Result, VerdictOfLine(QString::fromLatin1(c.Printed[i]))) << i;
        EXPECT_EQ(records[i].BusError, before == Bus::ReadTimesOut || before == Bus::WriteFails) << i;
        EXPECT_EQ(records[i].TestNumber, 1);
    }
    EXPECT_EQ(finishedStatus, c.Result);
    EXPECT_EQ(finishedRecords.size(), records.size());
}

TEST_F(BusFailureVerdict, AFailureBeforeTheTestBeganIsNotItsReading)
{
    HeadlessView view;
    TestProtocol protocol(B.Ctx, view);
    // A tool, or the end of the previous test, lost an answer.
    GpibQuery(B.Ctx, Scope, QStringLiteral("NOANSWER?"));
    ASSERT_TRUE(B.Ctx.State.BusFailedSinceResult);

    RunSteps(protocol, { { Bus::Answered, " PASS" } });

    EXPECT_TRUE(protocol.DisplayText().endsWith(QStringLiteral(" PASS")));
    EXPECT_EQ(B.Ctx.State.TestResult[1], 1);
}

// A reading the scope could not make, or one lost on the bus, never passes
// its line, whatever mark the test's judgement of its number gave; the
// record keeps why.
TEST_F(BusFailureVerdict, AReadingThatCannotBeJudgedNeverPasses)
{
    struct Case {
        ScopeReading::State State;
        const char* Mark;
        const char* Printed;
        bool BusError;
    };
    const Case cases[] = {
        { ScopeReading::State::Valid, " PASS", " PASS", false },
        { ScopeReading::State::NotValid, " PASS", " FAIL", false },
        { ScopeReading::State::NotValid, ">PASS", " FAIL", false },
        { ScopeReading::State::Lost, " PASS", " FAIL", true },
        { ScopeReading::State::NotValid, " FAIL", " FAIL", false },
    };
    for (const Case& c : cases) {
        HeadlessView view;
        TestProtocol protocol(B.Ctx, view);
        B.Ctx.State.CurrentTest = 10;
        B.Ctx.State.TestResult[10] = 0;
        protocol.BeginTest(QString());
        protocol.PrintFirst(
            QStringLiteral("Test Output Signals / 2 of 2"), QStringLiteral("OUTPUT  PASS/FAIL"));
        ResultRecord record = ResultRecord::Judged(QStringLiteral("System"), QStringLiteral("high"), 2.5f, 0,
            1, ScopeReading(9.9e37f, c.State), QStringLiteral("V"));
        protocol.PrintResult(
            QStringLiteral("  MAIN TRIG   NOT VALID ") + QString::fromLatin1(c.Mark), record);
        protocol.EndOfTest(10,
            QString::fromLatin1(c.Mark) == QLatin1String(" FAIL") ? TestOutcome::Failed : TestOutcome::Passed,
            EndReminder::None);

        const bool passes = QString::fromLatin1(c.Printed) == QLatin1String(" PASS");
        EXPECT_TRUE(protocol.DisplayText().endsWith(QString::fromLatin1(c.Printed))) << c.Mark;
        EXPECT_EQ(B.Ctx.State.TestResult[10], passes ? 1 : -1) << c.Mark;
        const ResultRecords records = protocol.Results();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].Result, passes ? ResultRecord::Verdict::Pass : ResultRecord::Verdict::Fail);
        EXPECT_EQ(records[0].ReadingState, c.State);
        EXPECT_EQ(records[0].BusError, c.BusError);
    }
}

// A side answer whose loss the test handles itself (it assumes something
// instead and says so) fails nothing; a plain query's loss still fails the
// next line, and one lost before the side query is not forgotten.
TEST_F(BusFailureVerdict, AHandledLostAnswerIsNotTheNextLinesReading)
{
    struct Case {
        const char* Name;
        bool LoseBefore; // a plain query loses its answer first
        const char* SideQuery;
        bool SideLost;
        const char* Printed;
    };
    const Case cases[] = {
        { "side answer lost", false, "NOANSWER?", true, " PASS" },
        { "side answer arrives", false, "MEASU:MEAS1:VAL?", false, " PASS" },
        { "plain loss before it", true, "NOANSWER?", true, " FAIL" },
        { "plain loss, side answer arrives", true, "MEASU:MEAS1:VAL?", false, " FAIL" },
    };
    for (const Case& c : cases) {
        HeadlessView view;
        TestProtocol protocol(B.Ctx, view);
        B.Ctx.State.CurrentTest = 3;
        protocol.BeginTest(QString());
        if (c.LoseBefore)
            GpibQuery(B.Ctx, Scope, QStringLiteral("NOANSWER?"));
        bool lost = !c.SideLost;
        GpibQueryAnswer(B.Ctx, Scope, QString::fromLatin1(c.SideQuery), &lost);
        EXPECT_EQ(lost, c.SideLost) << c.Name;
        protocol.PrintScreen(QStringLiteral(" CH 1      4.72 mV          PASS"));
        EXPECT_TRUE(protocol.DisplayText().endsWith(QString::fromLatin1(c.Printed))) << c.Name;
        protocol.EndOfTest(3, TestOutcome::Passed, EndReminder::None);
    }
}

} // namespace
