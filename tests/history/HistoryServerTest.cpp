/*
 * Runs measuring stations against a PostgreSQL server and checks that results reach it once, or
 * wait in a local SQLite file while it cannot take them. A station gets the server's settings, a
 * local file and a serial; its runs go through the recorder to one of the two stores. The tests
 * disturb the server midway by stopping it, restarting it or raising its schema version. They then
 * open the stores through separate handles and count runs, readings and pending results, so they
 * judge what was stored and not what the station believes.
 */
#include "history/HistoryFixture.h"
#include "history/PostgresFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Counts messages, not occurrences: a message that holds the fragment twice still adds one. An
// expected 1 therefore means the operator was told once.
int Told(const MeasuringStation& station, const QString& fragment)
{
    int count = 0;
    for (const auto& call : station.Bench.Messages())
        count += call.Text.contains(fragment) ? 1 : 0;
    return count;
}

class ServerHistory : public PostgresFixture {
protected:
    QTemporaryDir Local;
    // The same name gives the same file within a test, which lets a second station find what an
    // earlier one left waiting.
    QString LocalFile(const QString& station) const
    {
        return Local.filePath(station + QStringLiteral(".sqlite"));
    }
};

TEST_F(ServerHistory, TwoStationsWritingAtOnceLoseNothing)
{
    constexpr int RunsEach = 8;
    const QStringList serials = { QStringLiteral("B100001"), QStringLiteral("B100002") };
    // Both stations also open the fresh database at once: only one may
    // create the tables.
    auto station = [&](const QString& serial) {
        for (int run = 0; run < RunsEach; ++run) {
            // A new station for each pass makes each pass a run of its own, so a serial ends with
            // eight runs and not one run repeated.
            MeasuringStation bench(Where, LocalFile(serial), serial);
            bench.SetDrift(0.0001 * run);
            bench.RunAll();
        }
    };
    std::thread first(station, serials[0]);
    std::thread second(station, serials[1]);
    // The threads use the fixture and this frame by reference, so both must end before the test
    // does. Joining here also means all writing is over before anything is counted.
    first.join();
    second.join();

    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    // The whole list is compared, so the order counts too: B100001 before B100002.
    EXPECT_EQ(store->Serials(), serials);
    for (const QString& serial : serials) {
        const auto runs = store->Runs(serial);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(RunsEach)) << store->LastError().toStdString();
        for (const HistoryRun& run : runs)
            EXPECT_EQ(run.TestStatus.size(), 3u);
        // Each run adds one reading to a quantity, so a lost write would show as 7 and a doubled
        // one as 9.
        for (const HistoryQuantity& quantity : store->Quantities(serial))
            EXPECT_EQ(store->Readings(serial, quantity).size(), static_cast<std::size_t>(RunsEach))
                << quantity.Text().toStdString();
        // Nothing had to wait locally.
        auto local = OpenStore(SqliteAt(LocalFile(serial)));
        ASSERT_TRUE(local);
        EXPECT_EQ(local->PendingCount(), 0);
    }
}

struct OutageCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores, and must differ between cases.
    const char* Name;
    // Sent by the same session (the menu) or by the program's next start.
    bool NextStart;
};

// GoogleTest finds this by argument type and prints the name in failures instead of the raw bytes
// of the struct.
void PrintTo(const OutageCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ServerOutage : public ServerHistory, public ::testing::WithParamInterface<OutageCase> { };

TEST_P(ServerOutage, ResultsWaitLocallyAndArriveOnceWhenTheServerIsBack)
{
    const QString serial = QStringLiteral("B010000");
    const QString local = LocalFile(QStringLiteral("station"));
    auto station = std::make_unique<MeasuringStation>(Where, local, serial);
    // Test 1 reaches the server before the outage, so its run already exists there when tests 2
    // and 3 have to wait locally.
    station->Run(1);
    ASSERT_TRUE(Server->Stop()) << Server->Problem().toStdString();
    station->Run(2);
    station->Run(3);
    // The run went on, and the operator heard once.
    EXPECT_EQ(station->Bench.Test.Ctx.State.TestResult[3], 1);
    EXPECT_EQ(Told(*station, QStringLiteral("cannot be used")), 1);
    {
        // The inner block ends this handle's life before the recorder goes back to the same file.
        auto pending = OpenStore(SqliteAt(local));
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->PendingCount(), 2);
    }
    QString message;
    // -1 says that sending failed, as distinct from 0, which says that nothing was waiting.
    EXPECT_EQ(station->Recorder.SendPending(&message), -1) << "sent while the server is down";
    ASSERT_TRUE(Server->Restart()) << Server->Problem().toStdString();

    if (GetParam().NextStart)
        station = std::make_unique<MeasuringStation>(Where, local, serial);
    // Both results are still waiting in either case: building a new station on the same file must
    // not send or drop them.
    EXPECT_EQ(station->Recorder.SendPending(&message), 2) << message.toStdString();
    // A second call finds nothing, since sent results no longer count as pending; otherwise they
    // would arrive twice.
    EXPECT_EQ(station->Recorder.SendPending(&message), 0) << message.toStdString();

    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    const auto runs = store->Runs(serial);
    // The late results join the run that test 1 began: one run holding tests 1, 2 and 3, not a
    // second run for the sent ones.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].TestStatus, (std::map<int, int> { { 1, 1 }, { 2, 1 }, { 3, 1 } }));
    for (const HistoryQuantity& quantity : store->Quantities(serial))
        EXPECT_EQ(store->Readings(serial, quantity).size(), 1u) << quantity.Text().toStdString();

    // Once sent, the session writes to the server again.
    station->Run(1);
    // One reading from before the outage and one from the run just made give 2, while the local
    // file stays at 0.
    EXPECT_EQ(ReadingsOf(*store, serial, 1, QStringLiteral("CH2")).size(), 2u);
    auto pending = OpenStore(SqliteAt(local));
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->PendingCount(), 0);
}

const OutageCase OutageCases[] = {
    { "SentFromTheMenu", false },
    { "SentAtTheNextStart", true },
};

INSTANTIATE_TEST_SUITE_P(Sending, ServerOutage, ::testing::ValuesIn(OutageCases),
    [](const ::testing::TestParamInfo<OutageCase>& info) { return std::string(info.param.Name); });

TEST_F(ServerHistory, ANewerSchemaIsRefusedAndTheResultsWaitLocally)
{
    // Opening the store once creates the tables, so the update below has a version row to change.
    ASSERT_TRUE(OpenStore(Where));
    const int newer = HistoryStore::SchemaVersion + 1;
    ASSERT_TRUE(
        Server->Execute(Where.Database, QStringLiteral("UPDATE schema_version SET version = %1").arg(newer)))
        << Server->Problem().toStdString();
    QString error;
    EXPECT_FALSE(HistoryStore::Open(Where, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("newer"))) << error.toStdString();

    const QString local = LocalFile(QStringLiteral("station"));
    MeasuringStation station(Where, local, QStringLiteral("B010000"));
    station.Run(1);
    EXPECT_EQ(Told(station, QStringLiteral("newer")), 1);
    auto pending = OpenStore(SqliteAt(local));
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->PendingCount(), 1);
    // Nothing was written into the newer schema.
    ASSERT_TRUE(Server->Execute(Where.Database,
        QStringLiteral(
            "DO $$ BEGIN IF (SELECT COUNT(*) FROM runs) > 0 THEN RAISE 'written'; END IF; END $$")))
        << Server->Problem().toStdString();
}

} // namespace

namespace {

TEST_F(ServerHistory, AServerLostBeforeAnyTestIsTakenBackBySending)
{
    const QString serial = QStringLiteral("B010000");
    MeasuringStation station(Where, LocalFile(QStringLiteral("station")), serial);
    ASSERT_TRUE(Server->Stop()) << Server->Problem().toStdString();
    // Starts the recorder with the server down and no test run yet, so the outage is met and
    // reported with no result to store.
    station.Recorder.Start(station.Bench.Test.Ctx);
    EXPECT_EQ(Told(station, QStringLiteral("cannot be used")), 1);
    ASSERT_TRUE(Server->Restart()) << Server->Problem().toStdString();
    QString message;
    // 0 is success with nothing to send; a server still out of reach would give -1, as in the
    // outage test.
    EXPECT_EQ(station.Recorder.SendPending(&message), 0) << message.toStdString();
    // The server is back for the tests that follow.
    station.Run(1);
    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Runs(serial).size(), 1u);
}

} // namespace
