/*
 * Checks what a history file holds after tests were repeated, stopped, migrated from an older
 * schema, stored from single precision or hit by a damaged page. Most tests let a MeasuringStation
 * record runs into a SQLite file in a temporary folder, then read it back through a HistoryStore
 * and, in several, through plain SQL, so that both views must agree. Repeats made on one station
 * belong to one run and are numbered as attempts. The rule behind most expectations is that the
 * last completed attempt decides, while stopped ones are kept but never counted.
 */
#include "history/HistoryFixture.h"
#include "history/HistoryListing.h"
#include "report/ResultCsv.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Runs the statements in order on a connection of its own. The first one that fails is reported
// and the rest are skipped; a file that cannot be opened only gives false, so the caller has to
// check the result.
bool ExecuteAll(const QString& file, const QStringList& statements)
{
    // Qt keeps connections in a process-wide table by name, and adding a name already in use
    // replaces that connection; a fresh UUID avoids this.
    const QString name = QUuid::createUuid().toString();
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ok = db.open();
        for (const QString& sql : statements) {
            QSqlQuery query(db);
            if (ok && !query.exec(sql)) {
                ADD_FAILURE() << sql.toStdString();
                ok = false;
            }
        }
        db.close();
    }
    // Must come after the block above: Qt requires that no QSqlDatabase or QSqlQuery still uses a
    // connection when it is removed.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The members build on each other, folder, then file, then location, so their order matters.
// GoogleTest makes a new fixture for each test, which gives each its own folder, deleted at the
// end.
class Attempts : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("history.sqlite"));
    HistoryLocation Where = SqliteAt(File);
};

// A full sequence that passed, then the second test run again and stopped
// after its first line: the run still passed that test, and the stopped
// attempt is kept beside it, labelled.
TEST_F(Attempts, AStoppedRerunNeverHidesTheCompletedResult)
{
    MeasuringStation station(Where, File, Serial);
    station.RunAll();
    station.SetStopping(true);
    // The same station is used, so this joins the run RunAll began: there is still one run, and
    // this is attempt 2 of test 2.
    station.Run(2);

    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    const auto runs = store->Runs(Serial);
    ASSERT_EQ(runs.size(), 1u) << store->LastError().toStdString();
    // Test number to verdict, where 1 is a pass. The stopped attempt has status 0, which must not
    // replace the 1 of test 2.
    EXPECT_EQ(runs[0].TestStatus, (std::map<int, int> { { 1, 1 }, { 2, 1 }, { 3, 1 } }));
    std::vector<std::tuple<int, int, bool, int>> attempts;
    // Flattened to number, attempt, stopped and status for one comparison. The order is that in
    // which the attempts were made, so the repeat of test 2 comes after test 3.
    for (const HistoryAttempt& attempt : runs[0].Attempts)
        attempts.emplace_back(attempt.TestNumber, attempt.Attempt, attempt.Stopped, attempt.Status);
    EXPECT_EQ(attempts,
        (std::vector<std::tuple<int, int, bool, int>> {
            { 1, 1, false, 1 }, { 2, 1, false, 1 }, { 3, 1, false, 1 }, { 2, 2, true, 0 } }));

    // The trend takes the completed attempt; asked for all, both, each named.
    std::vector<HistoryQuantity> quantities = store->Quantities(Serial);
    // The iterator points into `quantities`, which therefore has to outlive both queries that use
    // it.
    const auto it = std::find_if(quantities.begin(), quantities.end(),
        [](const HistoryQuantity& q) { return q.TestNumber == 2 && q.Channel == QLatin1String("CH1"); });
    ASSERT_NE(it, quantities.end());
    const auto completed = store->Readings(Serial, *it);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].Attempt, 1);
    EXPECT_FALSE(completed[0].Stopped);
    const auto every = store->ReadingsOfEveryAttempt(Serial, *it);
    ASSERT_EQ(every.size(), 2u);
    EXPECT_EQ(every[1].Attempt, 2);
    EXPECT_TRUE(every[1].Stopped);

    // --history says PASS and lists both attempts.
    QString text;
    QTextStream out(&text);
    ASSERT_TRUE(PrintHistoryRuns(
        *store, Serial, [](int n) { return QStringLiteral("Test %1").arg(n); }, out));
    EXPECT_TRUE(text.contains(QStringLiteral("    Test 2: PASS\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("      attempt 1, completed PASS, "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("      attempt 2, stopped, "))) << text.toStdString();
    // A test run once lists no attempts.
    EXPECT_EQ(text.count(QStringLiteral("attempt ")), 2) << text.toStdString();

    // The exported results: the completed lines only, unless every attempt
    // is asked for; then the attempt column tells them apart.
    const ResultRecords records = station.Bench.Protocol->Results();
    // Nine lines from the full sequence and the single line the stopped repeat got to.
    ASSERT_EQ(records.size(), 10u);
    const QStringList plain = QString::fromUtf8(ResultCsv(records)).split(QStringLiteral("\r\n"));
    // The header, nine lines, and the empty piece that split leaves after the final line break.
    EXPECT_EQ(plain.size(), 1 + 9 + 1) << plain.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(plain[0].contains(QStringLiteral("Attempt")));
    const QStringList all = QString::fromUtf8(ResultCsv(records, {}, true)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(all.size(), 1 + 10 + 1);
    EXPECT_TRUE(all[0].endsWith(QStringLiteral(",Attempt")));
    EXPECT_TRUE(all[4].endsWith(QStringLiteral(",1"))) << all[4].toStdString();
    // Row 0 is the header, so row 10 is the tenth record, the line of the stopped repeat.
    EXPECT_TRUE(all[10].startsWith(QStringLiteral("2,")) && all[10].endsWith(QStringLiteral(",2 stopped")))
        << all[10].toStdString();
}

// The verdict of a test run several times in one run: its last completed
// attempt, whatever was stopped after it.
struct VerdictCase {
    const char* Name;
    std::vector<std::pair<bool, double>> Attempts; // stopped, drift
    // 1 for a pass, -1 for a fail, 0 when no attempt was completed.
    int Verdict;
};

// GoogleTest finds this by argument lookup and shows the case's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.Name;
}

class Verdicts : public ::testing::TestWithParam<VerdictCase> { };

TEST_P(Verdicts, AreTheLastCompletedAttempt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    {
        // Lives only in this block, so the checks below read what reached the file, not what the
        // station still holds.
        MeasuringStation station(SqliteAt(file), file, Serial);
        for (const auto& [stopped, drift] : GetParam().Attempts) {
            // Stopping and drift are set anew before each attempt, since the station serves all
            // attempts of the case.
            station.SetStopping(stopped);
            station.SetDrift(drift);
            station.Run(1);
        }
    }
    auto store = OpenStore(SqliteAt(file));
    ASSERT_TRUE(store);
    const auto runs = store->Runs(Serial);
    ASSERT_EQ(runs.size(), 1u);
    // at() throws when the test has no entry, so a run with only stopped attempts must still list
    // the test, with 0.
    EXPECT_EQ(runs[0].TestStatus.at(1), GetParam().Verdict);
    EXPECT_EQ(runs[0].Attempts.size(), GetParam().Attempts.size());
    // The database's own view says the same.
    const QStringList view = QueryRows(file, QStringLiteral("SELECT verdict FROM run_verdicts"));
    // Here the view differs from TestStatus: a test that was never completed has no row at all,
    // rather than a row with 0.
    if (GetParam().Verdict == 0)
        EXPECT_TRUE(view.isEmpty()) << view.join(QLatin1Char(',')).toStdString();
    else
        EXPECT_EQ(
            view, QStringList { GetParam().Verdict == 1 ? QStringLiteral("PASS") : QStringLiteral("FAIL") });
}

constexpr double Passing = 0.0;
// Enough drift to put test 1 outside its limits.
constexpr double Failing = 0.01;

// In the case stopped twice, attempt 1 fails, 2 passes, and 3 and 4 are stopped, so attempt 2
// decides and the verdict is 1. FailedThenStopped gives its stopped attempt a passing drift, so
// counting that attempt would turn the expected -1 into 1.
const VerdictCase VerdictCases[] = {
    { "PassedThenStopped", { { false, Passing }, { true, Passing } }, 1 },
    { "FailedThenStopped", { { false, Failing }, { true, Passing } }, -1 },
    { "StoppedThenPassed", { { true, Passing }, { false, Passing } }, 1 },
    { "PassedThenFailed", { { false, Passing }, { false, Failing } }, -1 },
    { "FailedThenPassedThenStoppedTwice",
        { { false, Failing }, { false, Passing }, { true, Failing }, { true, Passing } }, 1 },
    { "OnlyStopped", { { true, Passing } }, 0 },
};

// The case names become part of the test names, so they must be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Attempts, Verdicts, ::testing::ValuesIn(VerdictCases),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.Name); });

// A history an earlier version wrote (schema version 1) opens, keeps its
// runs and gains the attempts its tests were.
TEST_F(Attempts, AnEarlierVersionsHistoryIsMigratedAndKeepsItsRuns)
{
    // The old tables are written by hand. Both rows in tests are test 3 of run 1: sequence 1
    // completed and passed, sequence 2 was stopped. There is no attempt column, so the numbers 1
    // and 2 expected below have to be worked out by the migration. The serial in the runs row must
    // equal Serial, or the lookups find nothing.
    ASSERT_TRUE(ExecuteAll(File,
        {
            QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
            QStringLiteral("INSERT INTO schema_version VALUES (1)"),
            QStringLiteral("CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, run_key TEXT NOT NULL "
                           "UNIQUE, serial TEXT NOT NULL, model TEXT NOT NULL, firmware TEXT NOT NULL, "
                           "operator TEXT NOT NULL, comment TEXT NOT NULL, started TEXT NOT NULL, simulated "
                           "INTEGER NOT NULL, driver TEXT NOT NULL, station TEXT NOT NULL)"),
            QStringLiteral("CREATE INDEX runs_by_serial ON runs (serial, started)"),
            QStringLiteral("CREATE TABLE run_instruments (run_id BIGINT NOT NULL REFERENCES runs (id), "
                           "position INTEGER NOT NULL, role TEXT NOT NULL, address INTEGER NOT NULL, "
                           "identification TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE tests (id INTEGER PRIMARY KEY AUTOINCREMENT, run_id BIGINT NOT NULL "
                           "REFERENCES runs (id), sequence INTEGER NOT NULL, test_number INTEGER NOT NULL, "
                           "test_name TEXT NOT NULL, stopped INTEGER NOT NULL, status INTEGER NOT NULL, "
                           "finished TEXT NOT NULL, pending INTEGER NOT NULL DEFAULT 0, "
                           "UNIQUE (run_id, sequence))"),
            QStringLiteral("CREATE INDEX tests_pending ON tests (pending)"),
            QStringLiteral(
                "CREATE TABLE results (id INTEGER PRIMARY KEY AUTOINCREMENT, test_id BIGINT NOT NULL "
                "REFERENCES tests (id), line INTEGER NOT NULL, channel TEXT NOT NULL, setting TEXT "
                "NOT NULL, nominal REAL, lower_limit REAL, upper_limit REAL, reading REAL, unit "
                "TEXT NOT NULL, verdict TEXT NOT NULL, bus_error INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX results_by_test ON results (test_id)"),
            QStringLiteral("INSERT INTO runs VALUES (1, 'old-run', 'B010000', 'TDS 754D', '4.2e', 'Ann', '', "
                           "'2024-03-01T10:00:00.000Z', 1, 'sim', 'simulated')"),
            QStringLiteral("INSERT INTO run_instruments VALUES (1, 1, 'AT', 2, 'AT 5010')"),
            QStringLiteral("INSERT INTO tests VALUES (1, 1, 1, 3, 'Analog Bandwidth', 0, 1, "
                           "'2024-03-01T10:05:00.000Z', 0)"),
            QStringLiteral("INSERT INTO tests VALUES (2, 1, 2, 3, 'Analog Bandwidth', 1, 0, "
                           "'2024-03-01T10:09:00.000Z', 0)"),
            QStringLiteral("INSERT INTO results VALUES (1, 1, 1, 'CH1', '1 GHz', NULL, 0.707, NULL, 0.8, "
                           "'V', 'PASS', 0)"),
            QStringLiteral("INSERT INTO results VALUES (2, 2, 1, 'CH1', '1 GHz', NULL, 0.707, NULL, 0.81, "
                           "'V', 'PASS', 0)"),
        }));
    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    const auto runs = store->Runs(Serial);
    ASSERT_EQ(runs.size(), 1u) << store->LastError().toStdString();
    EXPECT_EQ(runs[0].Operator, QStringLiteral("Ann"));
    EXPECT_EQ(runs[0].TestStatus, (std::map<int, int> { { 3, 1 } }));
    ASSERT_EQ(runs[0].Attempts.size(), 2u);
    EXPECT_EQ(runs[0].Attempts[1].Attempt, 2);
    EXPECT_TRUE(runs[0].Attempts[1].Stopped);
    // Only the completed attempt's 0.8; the 0.81 belongs to the stopped one.
    EXPECT_EQ(ReadingsOf(*store, Serial, 3, QStringLiteral("CH1")), std::vector<double> { 0.8 });
    HistoryRunInfo run;
    ASSERT_TRUE(store->ReadRun(QStringLiteral("old-run"), &run));
    ASSERT_EQ(run.Station.Instruments.size(), 1u);
    // What the old row held was the handle; the bus address is not known.
    EXPECT_EQ(run.Station.Instruments[0].Handle, 2);
    EXPECT_EQ(run.Station.Instruments[0].Address, 0);
    // Lets go of the store before the file is queried directly.
    store.reset();
    // Compared with the constant, so the test still holds when the schema moves on to a higher
    // version.
    EXPECT_EQ(QueryRows(File, QStringLiteral("SELECT version FROM schema_version")),
        QStringList { QString::number(HistoryStore::SchemaVersion) });
    // QueryRows joins the columns with a bar. In SQL the stopped attempt's status is a word, where
    // the store's own interface gives 0.
    EXPECT_EQ(QueryRows(File,
                  QStringLiteral("SELECT attempt, outcome, status FROM test_attempts ORDER BY test_id")),
        (QStringList { QStringLiteral("1|completed|PASS"), QStringLiteral("2|stopped|stopped") }));
}

// Values measured in single precision are stored as the decimal they
// print as, so a query with that decimal finds them.
struct StoredValueCase {
    const char* Name;
    // Widened to double, 11.6f is about 11.60000038, so a column holding that would not match the
    // literal 11.6 in a query.
    float Measured;
    // Used both as the SQL literal and as the text expected back, so it must be spelled as SQLite
    // prints a real: 500000000.0, not 5e8.
    const char* Query; // the literal a report query would write
};

void PrintTo(const StoredValueCase& c, std::ostream* os)
{
    *os << c.Name;
}

class StoredValues : public ::testing::TestWithParam<StoredValueCase> { };

// Writes one record straight through the store, without a station, so that the exact float of the
// case is what gets stored.
TEST_P(StoredValues, AreTheShortestDecimalOfTheMeasuredValue)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    {
        auto store = OpenStore(SqliteAt(file));
        ASSERT_TRUE(store);
        HistoryRunInfo run;
        run.Key = QStringLiteral("k");
        run.Serial = Serial;
        run.Started = QDateTime::currentDateTimeUtc();
        HistoryTestResult test;
        test.Sequence = 1;
        test.TestNumber = 2;
        test.Status = 1;
        test.Finished = run.Started;
        ResultRecord record;
        record.Channel = QStringLiteral("CH1");
        // The same value goes into all four numeric fields, so one query can check every column.
        record.Nominal = GetParam().Measured;
        record.Reading = GetParam().Measured;
        record.LowerLimit = GetParam().Measured;
        record.UpperLimit = GetParam().Measured;
        test.Records = { record };
        ASSERT_TRUE(store->WriteTest(run, test, false)) << store->LastError().toStdString();
        // Read back, it is still the value measured.
        const auto readings = store->Readings(Serial, store->Quantities(Serial).at(0));
        ASSERT_EQ(readings.size(), 1u);
        // Compared in single precision: the double nearest to 11.6 is not the widened 11.6f, but
        // it rounds back to the same float.
        EXPECT_EQ(static_cast<float>(readings[0].Record.Reading), GetParam().Measured);
    }
    const QString literal = QLatin1String(GetParam().Query);
    // arg() replaces every %1, so the one literal fills all four conditions. The count is 1 only
    // if each column equals it exactly.
    EXPECT_EQ(QueryRows(file,
                  QStringLiteral("SELECT COUNT(*) FROM results WHERE nominal = %1 AND reading = %1 AND "
                                 "lower_limit = %1 AND upper_limit = %1")
                      .arg(literal)),
        QStringList { QStringLiteral("1") });
    // Shows the shortest decimal was stored, and as a real: an integer zero would print as 0, not
    // 0.0.
    EXPECT_EQ(QueryRows(file, QStringLiteral("SELECT CAST(reading AS TEXT) FROM results")),
        QStringList { literal });
}

// Zero and 5.0e8 are exact in single precision, so they test only the spelling; values such as
// 11.6 and 0.707 would fail if merely widened.
const StoredValueCase StoredValueCases[] = {
    { "ElevenPointSix", 11.6f, "11.6" },
    { "SmallNegative", -0.0016f, "-0.0016" },
    { "Bandwidth", 0.707f, "0.707" },
    { "Megahertz", 5.0e8f, "500000000.0" },
    { "Tiny", 1.25e-9f, "1.25e-09" },
    { "Zero", 0.0f, "0.0" },
};

INSTANTIATE_TEST_SUITE_P(Values, StoredValues, ::testing::ValuesIn(StoredValueCases),
    [](const ::testing::TestParamInfo<StoredValueCase>& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// Opening reads the header and the schema only; a page damaged elsewhere is
// found when a write fails: the next opening reads every page and sets the
// file aside, and the next tests go to a new one.
TEST_F(Attempts, ADamagedPageIsLookedForAfterAFailedWriteNotOnEveryOpening)
{
    {
        MeasuringStation station(Where, File, Serial);
        // Puts rows into the results table, so that there is a page of it to damage.
        station.Run(1);
    }
    ASSERT_TRUE(DamageTable(File, QStringLiteral("results")));
    {
        // The opening finds nothing wrong; asked, the check does.
        QString error;
        QString notice;
        // Opened directly, to see the notice as well: it must stay empty, since nothing has been
        // set aside yet.
        auto store = HistoryStore::Open(Where, &error, &notice);
        ASSERT_TRUE(store) << error.toStdString();
        EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
        EXPECT_FALSE(store->IntegrityProblem().isEmpty());
        // The damage is confined to the results table, so the runs can still be listed.
        EXPECT_EQ(store->Serials(), QStringList { Serial });
    }
    EXPECT_TRUE(QDir(Dir.path()).entryList({ QStringLiteral("*.corrupt-*") }, QDir::Files).isEmpty());

    MeasuringStation station(Where, File, Serial);
    station.Run(2); // its write fails on the damaged page
    EXPECT_FALSE(station.Recorder.Kept());
    station.Run(3); // the file is checked, set aside, and a new one takes it
    const QStringList aside = QDir(Dir.path()).entryList({ QStringLiteral("*.corrupt-*") }, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QStringList told;
    // The operator must be told exactly once, in a message that names the file set aside.
    for (const auto& call : station.Bench.Messages())
        if (call.Text.contains(QStringLiteral("was damaged")))
            told << call.Text;
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(aside[0])) << told[0].toStdString();
    auto store = OpenStore(Where);
    ASSERT_TRUE(store);
    const auto runs = store->Runs(Serial);
    ASSERT_EQ(runs.size(), 1u);
    // Only test 3 is in the new file: test 1 stayed in the one set aside, and the write of test 2
    // failed.
    EXPECT_EQ(runs[0].TestStatus, (std::map<int, int> { { 3, 1 } }));
    EXPECT_TRUE(store->IntegrityProblem().isEmpty());
}

} // namespace

namespace {

// The example queries of the schema's description run as written, and
// give what they promise: the run's verdicts, and the completed readings.
TEST_F(Attempts, TheSchemaDescriptionsExampleQueriesRunAsWritten)
{
    QFile description(StationsFolder() + QStringLiteral("/../docs/history-schema.md"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly)) << description.fileName().toStdString();
    const QString text = QString::fromUtf8(description.readAll());
    QStringList queries;
    // Collects the text of each fenced SQL block in document order.
    for (qsizetype at = text.indexOf(QStringLiteral("```sql\n")); at >= 0;
         at = text.indexOf(QStringLiteral("```sql\n"), at + 1)) {
        // 7 is the length of the opening fence with its line break.
        const qsizetype begin = at + 7;
        const qsizetype end = text.indexOf(QStringLiteral("```"), begin);
        // A block that is never closed gives -1 here and ends the test before the text is cut.
        ASSERT_GT(end, begin);
        queries << text.mid(begin, end - begin).trimmed();
    }
    // The queries are used by position below, verdicts first and readings second, so adding or
    // reordering examples in the description means changing this test.
    ASSERT_EQ(queries.size(), 2);
    // The queries are run unaltered, so the data recorded here has to suit whatever values they
    // contain.
    const QString serial = QStringLiteral("B040123");
    {
        MeasuringStation station(Where, File, serial);
        // A small drift that still leaves every test within its limits, unlike the 0.01 of the
        // failing cases above.
        station.SetDrift(0.001);
        station.RunAll();
        station.SetStopping(true);
        // A stopped repeat for the queries to ignore: the first must still give one passing row
        // for each of the three tests, and the second a single reading.
        station.Run(2);
    }
    EXPECT_EQ(QueryRows(File, queries[0]).size(), 3)
        << QueryRows(File, queries[0]).join(QLatin1Char('\n')).toStdString();
    for (const QString& row : QueryRows(File, queries[0]))
        EXPECT_TRUE(row.endsWith(QStringLiteral("|PASS|1"))) << row.toStdString();
    const QStringList readings = QueryRows(File, queries[1]);
    ASSERT_EQ(readings.size(), 1);
    // The reading 0.202 lies between the limits 0.196 and 0.204, hence the PASS.
    EXPECT_TRUE(readings[0].contains(QStringLiteral("|0.202|0.196|0.204|PASS"))) << readings[0].toStdString();
}

} // namespace
