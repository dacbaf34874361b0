#include "ProtocolFixture.h"

#include "core/Operator.h"
#include "support/QStringPrinter.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// One result line a fake test prints; its record is named by the setting.
struct Line {
    const char* Setting;
    const char* Mark;
};

// What the fake test does after its lines: end normally or be stopped
// with Exit Test first (the test sees the flag and ends).
enum class Ending { Normal, NoReminder, ExitTest };

struct FakeResultTest {
    int Number;
    std::vector<Line> Lines;
    int Outcome;
    Ending End = Ending::Normal;
};

// A verification test that prints its lines with their records, as the
// real ones do: the first after the header.
TestFunction ResultTest(const FakeResultTest& t, TestProtocol** protocol)
{
    return [t, protocol](Context& ctx) {
        ctx.State.CurrentTest = static_cast<int16_t>(t.Number);
        ctx.Host->BeginTest(QStringLiteral("sub"));
        ctx.Host->PrintFirst(QStringLiteral("sub"), QStringLiteral("SETTING  MEASURED  PASS/FAIL"));
        for (const Line& line : t.Lines) {
            ResultRecord record;
            record.Channel = QStringLiteral("CH1");
            record.Setting = QString::fromLatin1(line.Setting);
            record.Reading = 1.0;
            ctx.Host->PrintResult(QString::fromLatin1(line.Setting) + QStringLiteral("   1.00 V  ")
                    + QString::fromLatin1(line.Mark),
                record);
        }
        if (t.End == Ending::ExitTest)
            (*protocol)->ExitTest();
        ctx.Host->EndOfTest(t.Number, static_cast<TestOutcome>(t.Outcome),
            t.End == Ending::NoReminder ? EndReminder::None : EndReminder::DisconnectInputs);
    };
}

struct Bench {
    explicit Bench(const std::vector<FakeResultTest>& tests)
        : Protocols(MakeRegistry(tests))
    {
        Self = Protocols.Protocol.get();
    }

    TestRegistry MakeRegistry(const std::vector<FakeResultTest>& tests)
    {
        TestRegistry registry;
        for (const FakeResultTest& t : tests)
            registry.Register(t.Number, ResultTest(t, &Self));
        return registry;
    }

    QStringList Settings(const ResultRecords& records) const
    {
        QStringList settings;
        for (const ResultRecord& record : records)
            settings << record.Setting;
        return settings;
    }

    TestProtocol* Self = nullptr;
    ProtocolFixture Protocols;
};

// Each test's end hands over exactly the records that test printed, with
// its status and whether the operator stopped it; the display keeps them
// all.
TEST(ProtocolRecords, EachFinishedTestGetsItsOwnRecordsAndStatus)
{
    const std::vector<FakeResultTest> tests = {
        { 3, { { "a", " PASS" }, { "b", ">PASS" } }, 0 },
        { 4, { { "c", " PASS" }, { "d", " FAIL" } }, -1 },
        // Stopped after one line: the line's record still goes with it.
        { 5, { { "e", " PASS" } }, 0, Ending::ExitTest },
        // A negated number only drops the reminder.
        { 6, { { "f", " PASS" } }, 0, Ending::NoReminder },
        { 7, {}, 0 },
    };
    Bench bench(tests);
    for (const FakeResultTest& t : tests)
        ASSERT_TRUE(bench.Protocols.Protocol->RunTest(t.Number));

    struct Expected {
        int Number;
        bool Stopped;
        int Status;
        QStringList Settings;
    };
    const Expected expected[] = {
        { 3, false, 1, { QStringLiteral("a"), QStringLiteral("b") } },
        { 4, false, -1, { QStringLiteral("c"), QStringLiteral("d") } },
        { 5, true, 0, { QStringLiteral("e") } },
        { 6, false, 1, { QStringLiteral("f") } },
        { 7, false, 1, {} },
    };
    const auto& finished = bench.Protocols.Finished;
    ASSERT_EQ(finished.size(), std::size(expected));
    for (size_t i = 0; i < finished.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(finished[i].Number, e.Number);
        EXPECT_EQ(finished[i].Stopped, e.Stopped) << e.Number;
        EXPECT_EQ(finished[i].Status, e.Status) << e.Number;
        EXPECT_EQ(bench.Settings(finished[i].Records), e.Settings) << e.Number;
        for (const ResultRecord& record : finished[i].Records)
            EXPECT_EQ(record.TestNumber, e.Number);
    }
    const ResultRecords all = bench.Protocols.Protocol->Results();
    EXPECT_EQ(bench.Settings(all), (QStringList { "a", "b", "c", "d", "e", "f" }));
}

TEST(ProtocolRecords, KeepTheTestAndTheVerdictAsPrinted)
{
    Bench bench({ { 2, { { "a", " PASS" }, { "b", ">PASS" }, { "c", " FAIL" } }, -1 } });
    ProgramState& state = bench.Protocols.Test.Ctx.State;
    bench.Protocols.Protocol->RunTest(2);

    const ResultRecords records = bench.Protocols.Protocol->Results();
    ASSERT_EQ(records.size(), 3u);
    const ResultRecord::Verdict verdicts[]
        = { ResultRecord::Verdict::Pass, ResultRecord::Verdict::Marginal, ResultRecord::Verdict::Fail };
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].TestNumber, 2);
        EXPECT_EQ(records[i].TestName, state.TestName[2]);
        EXPECT_EQ(records[i].Channel, QStringLiteral("CH1"));
        EXPECT_EQ(records[i].Reading, 1.0);
        EXPECT_EQ(records[i].Result, verdicts[i]) << records[i].Setting.toStdString();
        EXPECT_FALSE(records[i].BusError);
    }
}

struct ClearCase {
    const char* Name;
    std::function<void(ProtocolFixture&)> Action;
    bool Kept;
};

void PrintTo(const ClearCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RecordsFollowTheDisplay : public ::testing::TestWithParam<ClearCase> { };

// The records describe the lines on the display: whatever empties or
// replaces the display drops them, and the next test's end hands over only
// its own.
TEST_P(RecordsFollowTheDisplay, ClearedWithTheLinesTheyDescribe)
{
    const ClearCase& c = GetParam();
    Bench bench({ { 3, { { "a", " PASS" }, { "b", " PASS" } }, 0 }, { 4, { { "c", " PASS" } }, 0 } });
    ProtocolFixture& protocols = bench.Protocols;
    protocols.Protocol->RunTest(3);

    c.Action(protocols);
    EXPECT_EQ(protocols.Protocol->Results().empty(), !c.Kept);

    protocols.Protocol->RunTest(4);
    ASSERT_EQ(protocols.Finished.size(), 2u);
    EXPECT_EQ(bench.Settings(protocols.Finished[1].Records), QStringList { QStringLiteral("c") });
    EXPECT_EQ(bench.Settings(protocols.Protocol->Results()),
        c.Kept ? (QStringList { "a", "b", "c" }) : QStringList { QStringLiteral("c") });
}

INSTANTIATE_TEST_SUITE_P(Protocol, RecordsFollowTheDisplay,
    ::testing::Values(
        ClearCase { "ClearDisplay", [](ProtocolFixture& b) { b.Protocol->ClearDisplay(); }, false },
        ClearCase { "ClearTestsAnsweredYes",
            [](ProtocolFixture& b) {
                b.Test.Op.Answer(ButtonYes);
                b.Protocol->ClearDisplayAndStatus();
            },
            false },
        // The operator kept the display: its records stay.
        ClearCase { "ClearTestsAnsweredNo",
            [](ProtocolFixture& b) {
                b.Test.Op.Answer(ButtonNo);
                b.Protocol->ClearDisplayAndStatus();
            },
            true },
        // A log read back shows other lines, whose records were never kept.
        ClearCase { "LogReadBack",
            [](ProtocolFixture& b) {
                b.Protocol->SetDisplayText(QStringLiteral("Offset at Zero\r\n CH 1   0.00 V   PASS"));
            },
            false }),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
