/*
 * Runs simulated calibration sessions, or writes hand-built runs, into a SQLite history inside a
 * temporary directory, then reads the file back and compares. Sessions go through a
 * MeasuringStation, whose recorder writes a result as each test finishes, while hand-built runs go
 * straight to WriteTest. Checks then go through a store opened on the same location, or through a
 * raw connection where the file itself is in question. The later tests turn to trouble: refused
 * rows, a held lock, unknown schema versions, foreign or damaged files, and a server that already
 * holds part of a run. Those that use a station also count the messages shown to the operator, who
 * is to be told once per session.
 */
#include "history/HistoryFixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A raw connection to a SQLite file, for changing what the program would
// never change itself.
bool ExecuteSqlite(const QString& file, const QString& sql)
{
    // Qt keeps connections in one registry by name, and adding a name twice replaces the earlier
    // connection. A fresh UUID keeps this helper clear of whatever the test has open.
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        // The handle lives in its own block because removeDatabase expects no QSqlDatabase copy to
        // remain; otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // The statement is tried only if the file opened. The query is a temporary, so it is
        // finished before close() is called.
        ok = db.open() && QSqlQuery(db).exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

class SqliteHistory : public ::testing::Test {
protected:
    // These members initialize in declaration order and each uses the one above it, so they must
    // not be reordered. GoogleTest builds a new fixture object for each test, which gives each a
    // directory and a file of its own.
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("history.sqlite"));
    HistoryLocation Where = SqliteAt(File);
};

TEST_F(SqliteHistory, EveryFinishedTestIsStoredWithItsRecordsAndStation)
{
    QString key;
    {
        // The key is copied out because the recorder goes away with the station at the end of this
        // block; the checks below work only from what reached the file.
        MeasuringStation station(Where, File, Serial);
        station.SetDrift(0.001);
        station.RunAll();
        key = station.Recorder.RunKey();
    }
    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Serials(), QStringList { Serial });
    const auto runs = store->Runs(Serial);
    ASSERT_EQ(runs.size(), 1u) << store->LastError().toStdString();
    EXPECT_EQ(runs[0].Model, QStringLiteral("TDS 754D"));
    EXPECT_EQ(runs[0].Firmware, QStringLiteral("4.2e"));
    EXPECT_EQ(runs[0].Station, QStringLiteral("fake station"));
    // The map goes from test number to status: 1 for a pass, -1 for a failure and 0 for a stopped
    // test, as the other tests here show.
    EXPECT_EQ(runs[0].TestStatus, (std::map<int, int> { { 1, 1 }, { 2, 1 }, { 3, 1 } }));

    const auto quantities = store->Quantities(Serial);
    // Three tests of three lines each, so indexes 0 to 2 belong to test 1 and index 3 is the first
    // line of test 2.
    ASSERT_EQ(quantities.size(), 9u);
    // In test and line order, as the display showed them.
    EXPECT_EQ(quantities[0].TestNumber, 1);
    EXPECT_EQ(quantities[0].Channel, QStringLiteral("CH1"));
    EXPECT_EQ(quantities[1].Channel, QStringLiteral("CH2"));
    EXPECT_EQ(quantities[3].TestNumber, 2);

    // A quantity handed back by the store serves as the query for its own readings; index 1 is CH2
    // of test 1.
    const auto readings = store->Readings(Serial, quantities[1]);
    ASSERT_EQ(readings.size(), 1u);
    const ResultRecord& record = readings[0].Record;
    // CH2 reads twice the drift, so a drift of 0.001 moves it 0.002 above nominal.
    EXPECT_DOUBLE_EQ(record.Reading, FakeNominal + 0.002);
    EXPECT_DOUBLE_EQ(record.LowerLimit, FakeNominal - FakeTolerance);
    EXPECT_DOUBLE_EQ(record.UpperLimit, FakeNominal + FakeTolerance);
    EXPECT_EQ(record.Unit, QStringLiteral("V"));
    EXPECT_EQ(record.Setting, FakeSetting);
    EXPECT_EQ(record.Result, ResultRecord::Verdict::Pass);
    EXPECT_FALSE(record.BusError);

    HistoryRunInfo run;
    ASSERT_TRUE(store->ReadRun(key, &run)) << store->LastError().toStdString();
    EXPECT_TRUE(run.Station.Simulated);
    EXPECT_EQ(run.Station.Driver, QStringLiteral("sim"));
    // Each instrument by its bus address and whole identification, not by
    // the handle the driver gave it.
    const std::vector<HistoryInstrument> instruments
        = { { QStringLiteral("Scope"), 1, ScopeIdentity, QString(), 1 },
              { QStringLiteral("SG"), 7, GeneratorIdentity, QString(), 4 } };
    EXPECT_EQ(run.Station.Instruments, instruments);
}

TEST_F(SqliteHistory, DriftAcrossRunsIsReadBackInOrderAndTheFailingRunFails)
{
    // Status is what test 2 must be stored with at that drift.
    struct Step {
        double Drift;
        int Status;
    };
    // CH2 reads twice the drift: inside, inside, then beyond the upper limit.
    const Step steps[] = { { 0.0005, 1 }, { 0.0015, 1 }, { 0.0025, -1 } };
    for (const Step& step : steps) {
        // A new station for each step makes each step a run of its own in the same file; reusing
        // one station would not show how separate sessions line up.
        MeasuringStation station(Where, File, Serial);
        station.SetDrift(step.Drift);
        station.Run(2);
    }
    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    const auto runs = store->Runs(Serial);
    // This must stop the test on a mismatch, since the loop below indexes steps by run number.
    ASSERT_EQ(runs.size(), std::size(steps));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].TestStatus.at(2), steps[i].Status) << "run " << i;
        if (i > 0) {
            // Equal start times are accepted, because two short simulated runs can begin within
            // the same clock tick.
            EXPECT_LE(runs[i - 1].Started, runs[i].Started);
        }
    }
    const std::vector<double> ch2 = ReadingsOf(*store, Serial, 2, QStringLiteral("CH2"));
    ASSERT_EQ(ch2.size(), std::size(steps));
    for (std::size_t i = 0; i < ch2.size(); ++i)
        EXPECT_DOUBLE_EQ(ch2[i], FakeNominal + 2 * steps[i].Drift);
}

TEST_F(SqliteHistory, AMissingLimitAndAReadingLostOnTheBusSurviveTheRoundTrip)
{
    // Writes through the store directly, since the record needs a mix of missing limit, missing
    // nominal and bus error chosen by hand.
    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    HistoryRunInfo run;
    run.Key = QStringLiteral("k1");
    run.Serial = Serial;
    run.Started = QDateTime::currentDateTimeUtc();
    run.Station.Instruments = { { QStringLiteral("Scope"), 1, QStringLiteral("TDS 754D 4.2e"), QString(), 1 },
        { QStringLiteral("Switch"), 7, QStringLiteral("SI 5020"), QStringLiteral("B012345"), 3 } };
    HistoryTestResult test;
    test.Sequence = 1;
    test.TestNumber = 3;
    test.TestName = QStringLiteral("Analog Bandwidth");
    test.Status = -1;
    test.Finished = run.Started;
    ResultRecord record;
    record.Channel = QStringLiteral("CH1");
    record.Setting = QStringLiteral("500 MHz");
    record.LowerLimit = 0.707; // no upper limit, no nominal
    // Zero is a valid reading as far as the number goes; only BusError tells that this one was
    // lost, so the flag has to be stored beside the value.
    record.Reading = 0.0;
    record.Unit = QStringLiteral("V");
    record.Result = ResultRecord::Verdict::Fail;
    record.BusError = true;
    test.Records = { record };
    ASSERT_TRUE(store->WriteTest(run, test, false)) << store->LastError().toStdString();

    HistoryRunInfo back;
    ASSERT_TRUE(store->ReadRun(QStringLiteral("k1"), &back));
    // Compares the whole list including its order, with one instrument that has a serial number
    // and one that has none.
    EXPECT_EQ(back.Station.Instruments, run.Station.Instruments);
    const auto readings = store->Readings(Serial, store->Quantities(Serial).at(0));
    ASSERT_EQ(readings.size(), 1u);
    // A missing value comes back as NaN, which is unequal even to itself, so an equality check
    // could not be used here.
    EXPECT_TRUE(std::isnan(readings[0].Record.UpperLimit));
    EXPECT_TRUE(std::isnan(readings[0].Record.Nominal));
    EXPECT_DOUBLE_EQ(readings[0].Record.LowerLimit, 0.707);
    EXPECT_TRUE(readings[0].Record.BusError);
    EXPECT_EQ(readings[0].Record.Result, ResultRecord::Verdict::Fail);
}

// The lines the history window offers under "only FAIL and marginal": every
// line that did not plainly pass, by run and in the order it was measured.
TEST_F(SqliteHistory, TheFlaggedLinesAreEveryLineThatDidNotPlainlyPassInRunOrder)
{
    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    struct Line {
        const char* Setting;
        ResultRecord::Verdict Verdict;
        bool BusError;
    };
    // Writes one run holding a single test, with the lines in the order given. It returns the
    // result of WriteTest so that the caller can assert on it: the ASSERT macros return without a
    // value and would not compile inside a lambda that returns one.
    const auto write = [&](const char* key, int minutes, std::vector<Line> lines) {
        HistoryRunInfo run;
        run.Key = QLatin1String(key);
        run.Serial = Serial;
        // The start is fixed at the given minute past 10:00 UTC, so the order of the runs comes
        // from the data and not from the clock.
        run.Started = QDateTime(QDate(2026, 5, 4), QTime(10, minutes), Qt::UTC);
        HistoryTestResult test;
        test.Sequence = 1;
        test.TestNumber = 2;
        test.TestName = QStringLiteral("DC Gain and Voltage Measurement");
        // Failed for all three runs, even the one whose only line passes. That run must still add
        // nothing to the list, which shows that lines are picked by their own verdict and bus
        // error.
        test.Status = -1;
        test.Finished = run.Started;
        for (const Line& line : lines) {
            ResultRecord record;
            record.Channel = QStringLiteral("CH1");
            record.Setting = QLatin1String(line.Setting);
            record.Reading = 1;
            record.Result = line.Verdict;
            record.BusError = line.BusError;
            test.Records.push_back(record);
        }
        return store->WriteTest(run, test, false);
    };
    using V = ResultRecord::Verdict;
    // Written out of time order: the list follows the runs' start.
    ASSERT_TRUE(write("later", 30, { { "1 V", V::Pass, false }, { "2 V", V::Fail, false } }));
    // The 5 V line has a passing verdict but was lost on the bus, so it must be listed; the 2 V
    // line passed plainly and must not be.
    ASSERT_TRUE(write("earlier", 5,
        { { "1 V", V::Marginal, false }, { "2 V", V::Pass, false }, { "5 V", V::Pass, true } }));
    ASSERT_TRUE(write("clean", 50, { { "1 V", V::Pass, false } }));

    const auto flagged = store->FlaggedLines(Serial);
    ASSERT_EQ(flagged.size(), 3u) << store->LastError().toStdString();
    const auto runs = store->Runs(Serial);
    ASSERT_EQ(runs.size(), 3u);
    struct Expected {
        // Index into Runs(), which is ordered by start: 0 is "earlier", 1 is "later" and 2 is
        // "clean".
        size_t Run;
        const char* Setting;
        bool Failed;
    };
    // A marginal line is flagged without counting as failed, while a pass with a bus error counts
    // as failed. Within run 0 the 1 V line comes before the 5 V line, as measured.
    const Expected expected[] = { { 0, "1 V", false }, { 0, "5 V", true }, { 1, "2 V", true } };
    for (size_t i = 0; i < flagged.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(flagged[i].RunId, runs[expected[i].Run].Id);
        EXPECT_EQ(flagged[i].Quantity.Setting, QLatin1String(expected[i].Setting));
        EXPECT_EQ(flagged[i].Quantity.TestNumber, 2);
        EXPECT_EQ(flagged[i].Failed(), expected[i].Failed);
    }
    // A serial number without runs gives an empty list, not the lines of other instruments.
    EXPECT_TRUE(store->FlaggedLines(QStringLiteral("nobody")).empty());
}

TEST_F(SqliteHistory, ATestThatCannotBeStoredWhollyLeavesNothingBehind)
{
    // This station stays alive through the whole test, so its recorder meets the trigger in the
    // middle of a session.
    MeasuringStation station(Where, File, Serial);
    station.Run(1);
    // The results table refuses every row from now on: the test row of the
    // next test must not stay without its results.
    ASSERT_TRUE(ExecuteSqlite(File,
        QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON results BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // The trigger aborts the insert into results. Test 2 must then be missing altogether, because
    // a test row without results would look like a test that measured nothing.
    station.Run(2);
    // The operator hears of it once, and the run goes on.
    station.Run(3);
    int told = 0;
    for (const auto& call : station.Bench.Messages())
        told += call.Title == QLatin1String("Calibration History") ? 1 : 0;
    EXPECT_EQ(told, 1);
    // The measurement itself is unaffected: test 3 still has its pass in the program state
    // although its rows were refused.
    EXPECT_EQ(station.Bench.Test.Ctx.State.TestResult[3], 1);

    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    const auto runs = store->Runs(Serial);
    ASSERT_EQ(runs.size(), 1u);
    // Only test 1, stored before the trigger existed, is left. Neither 2 nor 3 may appear, not
    // even with a status.
    EXPECT_EQ(runs[0].TestStatus, (std::map<int, int> { { 1, 1 } }));
}

// The recorder tells whether the session's results were kept, so that a
// caller reports a run whose results were lost as what it is.
TEST_F(SqliteHistory, AResultThatCouldNotBeStoredMarksTheSessionNotKept)
{
    struct Case {
        const char* Why;
        const char* Blocker; // SQL on a second connection, held while test 2 runs
        const char* Reason; // in LostReason()
    };
    const Case cases[] = {
        { "another writer holds the lock", "BEGIN EXCLUSIVE", "locked" },
        { "the database refuses the rows",
            "CREATE TRIGGER refuse BEFORE INSERT ON results BEGIN SELECT RAISE(ABORT, 'refused'); END",
            "refused" },
    };
    for (const Case& c : cases) {
        // Each case gets its own directory in place of the fixture's, so the trigger or lock of
        // one case cannot reach the next.
        QTemporaryDir dir;
        HistoryLocation where = SqliteAt(dir.filePath(QStringLiteral("history.sqlite")));
        // A writer that waits for the lock gives up soon: the test need not wait.
        where.BusyTimeoutMs = 100;
        MeasuringStation station(where, where.File, Serial);
        station.Run(1);
        // Checked before anything is blocked, so that a later false can only come from the blocked
        // runs.
        EXPECT_TRUE(station.Recorder.Kept()) << c.Why;
        EXPECT_TRUE(station.Recorder.LostReason().isEmpty()) << c.Why;

        const QString name = QStringLiteral("blocker");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(where.File);
            ASSERT_TRUE(db.open()) << c.Why;
            // A transaction belongs to the connection and not to the query, so the lock taken by
            // BEGIN EXCLUSIVE outlasts this temporary and is held during both runs below. The
            // trigger is committed at once and stays in the file.
            ASSERT_TRUE(QSqlQuery(db).exec(QLatin1String(c.Blocker))) << c.Why;
            station.Run(2);
            station.Run(3);
            // Ends the exclusive transaction. In the trigger case none is open, so the statement
            // fails and its result is ignored; the trigger stays and the rerun of test 1 below is
            // refused too. Only in the lock case can that rerun be stored.
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        EXPECT_FALSE(station.Recorder.Kept()) << c.Why;
        // The reason carries the database's own words, hence the search for one word in either
        // letter case.
        EXPECT_TRUE(station.Recorder.LostReason().contains(QLatin1String(c.Reason), Qt::CaseInsensitive))
            << c.Why << ": " << station.Recorder.LostReason().toStdString();
        int told = 0;
        for (const auto& call : station.Bench.Messages())
            told += call.Title == QLatin1String("Calibration History") ? 1 : 0;
        // Tests 2 and 3 were both lost, yet the operator gets one message for the session.
        EXPECT_EQ(told, 1) << c.Why;
        // A later test that is stored again does not make the lost one kept.
        station.Run(1);
        // Kept() speaks for the session as a whole: once a result is lost it stays false, whatever
        // is stored afterwards.
        EXPECT_FALSE(station.Recorder.Kept()) << c.Why;
    }
}

TEST_F(SqliteHistory, ANewLogBeginsANewRunAndAStoppedTestIsKeptAsStopped)
{
    MeasuringStation station(Where, File, Serial);
    // A reference into the bench's live state, so the assignments below take effect for the next
    // test that finishes.
    ProgramState& state = station.Bench.Test.Ctx.State;
    state.LogOpen = true;
    state.LogFileName = QStringLiteral("first");
    state.ScopeSerial = QStringLiteral("B020000");
    state.OperatorName = QStringLiteral("Kim");
    station.Run(1);
    // The log stays open and only its name and the scope's serial number change between tests. The
    // recorder has to notice this when the next test finishes, since nothing else announces the
    // new run.
    state.LogFileName = QStringLiteral("second");
    state.ScopeSerial = QStringLiteral("B030000");
    // Reports test 2 straight to the protocol as stopped, with status 0 and no records, so nothing
    // is measured.
    station.Bench.Protocol->Routines().TestFinished(station.Bench.Test.Ctx, 2, true, 0, {});

    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Serials(), (QStringList { QStringLiteral("B020000"), QStringLiteral("B030000") }));
    const auto first = store->Runs(QStringLiteral("B020000"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Operator, QStringLiteral("Kim"));
    const auto second = store->Runs(QStringLiteral("B030000"));
    ASSERT_EQ(second.size(), 1u);
    // A stopped test keeps an entry with status 0, which sets it apart from a test that was not
    // run and has no entry. Test 1 must not appear here, as it belongs to the first log.
    EXPECT_EQ(second[0].TestStatus, (std::map<int, int> { { 2, 0 } }));
}

TEST_F(SqliteHistory, AFileInWalModeWithTheCurrentSchema)
{
    ASSERT_TRUE(OpenStore(Where));
    // WAL mode is recorded in the database file itself, so a plain connection that sets no mode of
    // its own can see what the store chose.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wal-check"));
    db.setDatabaseName(File);
    ASSERT_TRUE(db.open());
    {
        // The query ends with this block, before the connection is closed and removed.
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("wal"));
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT version FROM schema_version")) && query.next());
        EXPECT_EQ(query.value(0).toInt(), HistoryStore::SchemaVersion);
    }
    db.close();
    // Assigning an empty handle drops this function's hold on the connection. Without it,
    // removeDatabase would find the connection still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("wal-check"));
}

TEST_F(SqliteHistory, ANewerSchemaIsRefusedAndLeftUnchanged)
{
    {
        // The block ends the first session before its file is given the higher version.
        MeasuringStation station(Where, File, Serial);
        station.Run(1);
    }
    const int newer = HistoryStore::SchemaVersion + 1;
    ASSERT_TRUE(ExecuteSqlite(File, QStringLiteral("UPDATE schema_version SET version = %1").arg(newer)));
    QString error;
    EXPECT_FALSE(HistoryStore::Open(Where, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("newer"))) << error.toStdString();
    // The message must name the version found, so the operator can tell which file needs the newer
    // program.
    EXPECT_TRUE(error.contains(QString::number(newer))) << error.toStdString();

    // A recorder on it stores nothing there and says so once.
    {
        MeasuringStation station(Where, File, Serial);
        station.Run(2);
        station.Run(3);
        int told = 0;
        for (const auto& call : station.Bench.Messages())
            told += call.Text.contains(QStringLiteral("newer")) ? 1 : 0;
        // Two tests go unrecorded but there is one message.
        EXPECT_EQ(told, 1);
    }
    // With the version put back the file opens again. A count of one run shows both that the first
    // session survived and that the refused one wrote nothing.
    ASSERT_TRUE(ExecuteSqlite(
        File, QStringLiteral("UPDATE schema_version SET version = %1").arg(HistoryStore::SchemaVersion)));
    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Runs(Serial).size(), 1u);
}

// A schema version no Veriscope writes: refused, and the file left as it was.
struct UnknownVersionCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in its list.
    const char* Name;
    // Pasted into the UPDATE as it stands, so a text value needs its own SQL quotes, as in 'one'.
    const char* Written; // SQL for the version column
    const char* Says; // how the refusal names it
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of its type.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const UnknownVersionCase& c, std::ostream* os)
{
    *os << c.Name;
}

class UnknownSchemaVersion : public ::testing::TestWithParam<UnknownVersionCase> { };

TEST_P(UnknownSchemaVersion, IsRefusedAndLeftUnchanged)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    // Creates a valid database first, so that the version is the only thing wrong with it.
    ASSERT_TRUE(OpenStore(SqliteAt(file)));
    ASSERT_TRUE(ExecuteSqlite(file,
        QStringLiteral("UPDATE schema_version SET version = %1").arg(QLatin1String(GetParam().Written))));
    // Changes made in WAL mode may sit in a side file and are folded into the main one when the
    // last connection closes. The bytes are therefore read only after ExecuteSqlite has closed its
    // connection.
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray content = before.readAll();
    before.close();

    QString error;
    EXPECT_FALSE(HistoryStore::Open(SqliteAt(file), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("schema version ") + QLatin1String(GetParam().Says)))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("left unchanged"))) << error.toStdString();
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    EXPECT_EQ(before.readAll(), content);
    // An unknown version is not damage, so the file must not be renamed as a corrupt one either.
    EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral("*.corrupt-*") }, QDir::Files).isEmpty());
}

// Each value defeats a different shortcut. BeyondInt fits 64 bits but not 32, so reading it as an
// int would lose the number; BeyondInt64 is too large for SQLite's integers and becomes a
// floating-point value, so its printed form is not checked. Fraction would turn into 0 if cut to
// an integer, and Text is no number at all.
const UnknownVersionCase UnknownVersionCases[] = {
    { "MinusOne", "-1", "-1" },
    { "Negative", "-7", "-7" },
    { "BeyondInt", "99999999999999", "99999999999999" },
    { "BeyondInt64", "99999999999999999999", "" },
    { "Fraction", "0.5", "0.5" },
    { "Text", "'one'", "one" },
};

INSTANTIATE_TEST_SUITE_P(Versions, UnknownSchemaVersion, ::testing::ValuesIn(UnknownVersionCases),
    [](const ::testing::TestParamInfo<UnknownVersionCase>& info) { return std::string(info.param.Name); });

// Only a SQLite file is ever set aside; any other file the history is
// pointed at is someone's own and is refused untouched.
struct OtherFileCase {
    // Used as the test name suffix, like the names of the version cases.
    const char* Name;
    QByteArray Content;
};

void PrintTo(const OtherFileCase& c, std::ostream* os)
{
    *os << c.Name;
}

class OtherFile : public ::testing::TestWithParam<OtherFileCase> { };

TEST_P(OtherFile, IsRefusedAndLeftUntouched)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile notes(file);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write(GetParam().Content);
    }
    QString error;
    QString notice;
    // The notice stays empty because nothing was set aside; the refusal is told through the error
    // alone.
    EXPECT_FALSE(HistoryStore::Open(SqliteAt(file), &error, &notice));
    EXPECT_TRUE(error.contains(QStringLiteral("not a SQLite database"))) << error.toStdString();
    EXPECT_TRUE(error.contains(file)) << error.toStdString();
    EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
    // Hidden files are listed too, so a journal, a side file or a renamed copy left by the attempt
    // would show up.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("notes.txt") });
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), GetParam().Content);

    // A recorder pointed at it tells why and keeps nothing there.
    MeasuringStation station(SqliteAt(file), file, Serial);
    station.Run(1);
    int told = 0;
    for (const auto& call : station.Bench.Messages())
        told += call.Text.contains(QStringLiteral("not a SQLite database")) ? 1 : 0;
    EXPECT_EQ(told, 1);
    // The earlier readAll left the position at the end; without going back, the second comparison
    // would see no bytes.
    ASSERT_TRUE(kept.seek(0));
    EXPECT_EQ(kept.readAll(), GetParam().Content);
}

// A SQLite database starts with a fixed 16-byte header. The lengths here run from 1 byte, through
// 13 for the short header, to 9200 for the repeated text (46 bytes, 200 times), so neither a short
// nor a long file may slip through on size.
const OtherFileCase OtherFileCases[] = {
    { "TextFile", QByteArray("these are not the results you are looking for\n").repeated(200) },
    { "OneLine", QByteArray("x") },
    { "PngPicture", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(4000, '\0') },
    // The header cut short is not a database's.
    { "HeaderCutShort", QByteArray("SQLite format") },
};

// ValuesIn copies the array during static initialization, which follows the order of definition in
// a source file, so the array has to stand above this line.
INSTANTIATE_TEST_SUITE_P(Files, OtherFile, ::testing::ValuesIn(OtherFileCases),
    [](const ::testing::TestParamInfo<OtherFileCase>& info) { return std::string(info.param.Name); });

struct CorruptCase {
    const char* Name;
    QByteArray Content;
};

void PrintTo(const CorruptCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CorruptSqlite : public ::testing::TestWithParam<CorruptCase> { };

TEST_P(CorruptSqlite, IsReportedToTheOperatorAndSetAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(GetParam().Content);
    }
    // The station meets the damaged file through its recorder, as the program would, so both the
    // renaming and the message to the operator are covered.
    MeasuringStation station(SqliteAt(file), file, Serial);
    station.Run(1);
    station.Run(2);

    const QStringList aside
        = QDir(dir.path()).entryList({ QStringLiteral("history.sqlite.corrupt-*") }, QDir::Files);
    // One file only, although two tests ran: the second must go into the new database and not set
    // that aside in turn.
    ASSERT_EQ(aside.size(), 1) << aside.join(QLatin1Char(' ')).toStdString();
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), GetParam().Content);
    QStringList told;
    for (const auto& call : station.Bench.Messages()) {
        if (call.Text.contains(QStringLiteral("damaged")))
            told << call.Text;
    }
    ASSERT_EQ(told.size(), 1);
    // The message has to give the new name of the damaged file, or the operator could not find it.
    EXPECT_TRUE(told[0].contains(aside[0])) << told[0].toStdString();

    // The new file took the results.
    auto store = OpenStore(SqliteAt(file));
    ASSERT_TRUE(store);
    // Both tests belong to one run, so replacing the file did not split the session.
    ASSERT_EQ(store->Runs(Serial).size(), 1u);
    EXPECT_EQ(store->Runs(Serial)[0].TestStatus.size(), 2u);
}

QByteArray DamagedDatabase()
{
    // A real database's header followed by pages of nonsense.
    QByteArray content("SQLite format 3", 16);
    content += QByteArray::fromHex("1000010100402020000000010000000200000000000000000000000100000004");
    // Fills up to 8192 bytes: 16 and 32 are already there, so 8144 are added. The file thus passes
    // for SQLite by its header and fails only when its contents are read.
    content += QByteArray(8192 - content.size(), '\xA5');
    return content;
}

const CorruptCase CorruptCases[] = {
    { "DamagedPages", DamagedDatabase() },
};

INSTANTIATE_TEST_SUITE_P(Files, CorruptSqlite, ::testing::ValuesIn(CorruptCases),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.Name); });

TEST_F(SqliteHistory, SendingPendingResultsTwiceMakesNoDuplicate)
{
    // The server is played by a second SQLite file in a directory of its own, so no database
    // server is needed.
    QTemporaryDir serverDir;
    const HistoryLocation server = SqliteAt(serverDir.filePath(QStringLiteral("server.sqlite")));
    auto local = OpenStore(Where);
    auto target = OpenStore(server);
    ASSERT_TRUE(local && target);

    HistoryRunInfo run;
    // Both stores receive this same key, which is what lets the target recognize the run it
    // already has.
    run.Key = QStringLiteral("run-a");
    run.Serial = Serial;
    run.Started = QDateTime::currentDateTimeUtc();
    for (int sequence = 1; sequence <= 3; ++sequence) {
        HistoryTestResult test;
        test.Sequence = sequence;
        test.TestNumber = sequence;
        test.Status = 1;
        test.Finished = run.Started;
        ResultRecord record;
        record.Channel = QStringLiteral("CH1");
        record.Setting = FakeSetting;
        record.Reading = sequence;
        test.Records = { record };
        // The first test reached the server before it went away.
        if (sequence == 1) {
            ASSERT_TRUE(target->WriteTest(run, test, false));
        }
        // Written with true, the local copies are counted as pending until SendPending delivers
        // them.
        ASSERT_TRUE(local->WriteTest(run, test, true));
    }
    EXPECT_EQ(local->PendingCount(), 3);
    // All three count as sent, including test 1, which the target already had. A copy that is
    // already there must settle the entry and not block it.
    EXPECT_EQ(local->SendPending(*target), 3) << local->LastError().toStdString();
    EXPECT_EQ(local->PendingCount(), 0);
    EXPECT_EQ(local->SendPending(*target), 0);
    const auto runs = target->Runs(Serial);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].TestStatus.size(), 3u);
    // Counts readings for each quantity, because a second copy of test 1 would leave the number of
    // runs and tests unchanged and show only here, as 2.
    for (const auto& quantity : target->Quantities(Serial))
        EXPECT_EQ(target->Readings(Serial, quantity).size(), 1u) << quantity.Text().toStdString();
}

} // namespace
