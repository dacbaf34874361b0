// The rows of the history: writing a finished test, the copy of pending
// tests to the server, and the reader's queries.
#include "history/HistorySql.h"
#include "history/HistoryStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// NaN becomes a NULL of type double, which NumberOf() turns back into ResultRecord::NoValue; other
// values go through HistoryStoredValue() first. Write and read measured values through this pair,
// or "no value" is lost.
QVariant Number(double value)
{
    return std::isnan(value) ? QVariant(QMetaType::fromType<double>()) : QVariant(HistoryStoredValue(value));
}

double NumberOf(const QVariant& value)
{
    return value.isNull() ? ResultRecord::NoValue : value.toDouble();
}

// Compares with the same VerdictText() that wrote the column, so changing those words changes the
// meaning of rows already stored. Text that is neither Pass nor Marginal, empty text included,
// reads as Fail and so cannot pass unnoticed.
ResultRecord::Verdict VerdictFromText(const QString& text)
{
    for (const auto verdict : { ResultRecord::Verdict::Pass, ResultRecord::Verdict::Marginal }) {
        if (text == VerdictText(verdict))
            return verdict;
    }
    return ResultRecord::Verdict::Fail;
}

QDateTime TimeOf(const QVariant& value)
{
    // Text that does not parse gives an invalid QDateTime, not an error.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toUTC();
}

// A result line's stored values: the nominal value, the limits, the reading
// and its unit, the verdict and the bus error.
void ReadStoredValues(const HistorySql& query, ResultRecord& record)
{
    // Columns are looked up by bare name, so a query that selects "s.nominal" serves as well as
    // one that selects "nominal". Both ReadTest() and ReadReadings() depend on this, and each must
    // select all seven columns.
    record.Nominal = NumberOf(query.Value("nominal"));
    record.LowerLimit = NumberOf(query.Value("lower_limit"));
    record.UpperLimit = NumberOf(query.Value("upper_limit"));
    record.Reading = NumberOf(query.Value("reading"));
    record.Unit = query.Text("unit");
    record.Result = VerdictFromText(query.Text("verdict"));
    record.BusError = query.Flag("bus_error");
}

} // namespace

double HistoryStoredValue(double value)
{
    // NaN, infinities and values beyond the float range go back unchanged, because converting a
    // finite double outside that range to float is undefined in C++.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return value;
    const float wanted = static_cast<float>(value);
    // Tries one significant digit more each time until the text reads back as the wanted float.
    // For 11.6000003814697 one digit gives 10 and two give 12, both other floats; three give 11.6,
    // which matches and is returned.
    for (int digits = 1; digits < std::numeric_limits<float>::max_digits10; ++digits) {
        const double shortest = QString::number(value, 'g', digits).toDouble();
        if (static_cast<float>(shortest) == wanted)
            return shortest;
    }
    // Reached when no shorter form matched; max_digits10 is the number of digits that tells any
    // two floats apart.
    return QString::number(value, 'g', std::numeric_limits<float>::max_digits10).toDouble();
}

// Works from the outside in, since each level needs the id of the one above: the run with its
// instruments and standards, then the test, then its result lines. Every exit after Begin() must
// end the transaction, with Commit() or with Rollback().
bool HistoryStore::WriteTest(const HistoryRunInfo& run, const HistoryTestResult& test, bool pending)
{
    if (!Begin())
        return false;
    // Damaged is saved before Rollback() and put back after it, so FoundDamage() still answers for
    // the failure that caused the rollback, whatever the rollback does to the flag. The query's
    // error is likewise recorded before the rollback.
    auto fail = [this](const QString& what, const HistorySql& query) {
        Failed(what, query.Error());
        const bool damaged = Damaged;
        Rollback();
        Damaged = damaged;
        return false;
    };
    HistorySql query(Db());
    // With DO NOTHING the insert hands back an id only when it really added the row. A run whose
    // key is already there keeps its stored columns, even if this call brings other values for
    // them.
    if (!query.Insert("runs",
            { { "run_key", StoredText(run.Key) }, { "serial", StoredText(run.Serial) },
                { "model", StoredText(run.Model) }, { "firmware", StoredText(run.Firmware) },
                { "operator", StoredText(run.Operator) }, { "comment", StoredText(run.Comment) },
                { "started", StoredText(HistoryTimeText(run.Started)) },
                { "simulated", QVariant(run.Station.Simulated ? 1 : 0) },
                { "driver", StoredText(run.Station.Driver) },
                { "station", StoredText(run.Station.Description) } },
            QStringLiteral(" ON CONFLICT (run_key) DO NOTHING"), "id"))
        return fail(QStringLiteral("store the run"), query);
    qint64 runId = 0;
    // A row here means the run is new. Only then are the instruments and standards written, so a
    // run's second and later tests do not add them again.
    if (query.Next()) {
        runId = query.Id("id");
        query.Finish();
        HistorySql instrument(Db());
        // Counts from 1 in list order; ReadRun() sorts by it to give the instruments back in the
        // same order.
        int position = 0;
        for (const HistoryInstrument& item : run.Station.Instruments) {
            // The "address" column holds the driver's Handle, while the GPIB primary address goes
            // to "gpib_address", as NULL when it is not above 0. ReadRun() makes the same
            // crossing, so change both together.
            if (!instrument.Insert("run_instruments",
                    { { "run_id", runId }, { "position", ++position }, { "role", StoredText(item.Role) },
                        { "address", item.Handle }, { "identification", StoredText(item.Identification) },
                        { "gpib_address",
                            item.Address > 0 ? QVariant(item.Address)
                                             : QVariant(QMetaType::fromType<int>()) },
                        { "serial", StoredText(item.Serial) } }))
                return fail(QStringLiteral("store the station"), instrument);
        }
        instrument.Finish();
        if (!WriteRunStandards(runId, run.Standards)) {
            Rollback();
            return false;
        }
    } else {
        // The run was there before this call, so its id has to be looked up; the insert gave none.
        if (!query.Select({ "id" }, QStringLiteral("FROM runs WHERE run_key = ?"), { run.Key })
            || !query.Next())
            return fail(QStringLiteral("find the run"), query);
        runId = query.Id("id");
        query.Finish();
    }
    // The run and the sequence number alone identify a test. Its contents are not compared, and a
    // stored test keeps its own pending flag.
    if (!query.Select({ "id" }, QStringLiteral("FROM tests WHERE run_id = ? AND sequence = ?"),
            { runId, test.Sequence }))
        return fail(QStringLiteral("look for the test"), query);
    // Reporting success matters to SendPending(), which can then clear the mark of a test that
    // reached the server earlier but was not marked here.
    if (query.Next()) {
        query.Finish();
        return Commit(); // already here: a copy sent again
    }
    // A number above 0 is kept, which lets a copy on the server carry the attempt number counted
    // locally. Otherwise the stored starts of this test in this run are counted, stopped ones
    // included, before the new row goes in: with two rows already there, the new one becomes
    // attempt 3.
    int attempt = test.Attempt;
    if (attempt <= 0) {
        if (!query.Select({ "COUNT(*) AS attempts" },
                QStringLiteral("FROM tests WHERE run_id = ? AND test_number = ?"), { runId, test.TestNumber })
            || !query.Next())
            return fail(QStringLiteral("count the attempts"), query);
        attempt = query.Int("attempts") + 1;
        query.Finish();
    }
    // The id handed back ties the result lines to this test, so an insert that returns no row
    // counts as a failure too.
    if (!query.Insert("tests",
            { { "run_id", runId }, { "sequence", test.Sequence }, { "test_number", test.TestNumber },
                { "test_name", StoredText(test.TestName) }, { "stopped", test.Stopped ? 1 : 0 },
                { "status", test.Status }, { "finished", HistoryTimeText(test.Finished) },
                { "pending", pending ? 1 : 0 }, { "attempt", attempt } },
            QString(), "id")
        || !query.Next())
        return fail(QStringLiteral("store the test"), query);
    const qint64 testId = query.Id("id");
    query.Finish();
    HistorySql result(Db());
    // Numbers the lines from 1 in the order of Records. ReadTest() restores that order by it, and
    // Quantities() sorts by it.
    int line = 0;
    for (const ResultRecord& record : test.Records) {
        if (!result.Insert("results",
                { { "test_id", testId }, { "line", ++line }, { "channel", StoredText(record.Channel) },
                    { "setting", StoredText(record.Setting) }, { "nominal", Number(record.Nominal) },
                    { "lower_limit", Number(record.LowerLimit) },
                    { "upper_limit", Number(record.UpperLimit) }, { "reading", Number(record.Reading) },
                    { "unit", StoredText(record.Unit) }, { "verdict", VerdictText(record.Result) },
                    { "bus_error", record.BusError ? 1 : 0 } }))
            return fail(QStringLiteral("store a result"), result);
    }
    result.Finish();
    // Until this point nothing of the test is kept: a failure at the last result line also takes
    // back the test row and a run added by this call.
    return Commit();
}

// Returns -1 on failure, which callers must tell apart from 0, nothing pending.
int HistoryStore::PendingCount()
{
    HistorySql query(Db());
    if (!query.Select({ "COUNT(*) AS pending" }, QStringLiteral("FROM tests WHERE pending = 1"))
        || !query.Next()) {
        // COUNT(*) gives a row even for an empty table, so a missing row is treated as an error
        // and not as zero.
        Failed(QStringLiteral("count the pending results"), query.Error().text());
        return -1;
    }
    return query.Int("pending");
}

// An unknown key is a failure like a database error. On false, *run may already be partly filled,
// so its contents should not be used.
bool HistoryStore::ReadRun(const QString& key, HistoryRunInfo* run)
{
    HistorySql query(Db());
    if (!query.Select({ "id", "serial", "model", "firmware", "operator", "comment", "started", "simulated",
                          "driver", "station" },
            QStringLiteral("FROM runs WHERE run_key = ?"), { key })
        || !query.Next())
        return Failed(QStringLiteral("read run ") + key, query.Error().text());
    // Taken now because the next Select() uses the same query object and replaces this row; the
    // run's other columns are read before it for the same reason.
    const qint64 runId = query.Id("id");
    run->Key = key;
    run->Serial = query.Text("serial");
    run->Model = query.Text("model");
    run->Firmware = query.Text("firmware");
    run->Operator = query.Text("operator");
    run->Comment = query.Text("comment");
    run->Started = TimeOf(query.Value("started"));
    run->Station.Simulated = query.Flag("simulated");
    run->Station.Driver = query.Text("driver");
    run->Station.Description = query.Text("station");
    // The caller may pass a struct used before; without this its old instruments would stay in
    // front of the new ones.
    run->Station.Instruments.clear();
    if (!query.Select({ "role", "address", "identification", "gpib_address", "serial" },
            QStringLiteral("FROM run_instruments WHERE run_id = ? ORDER BY position"), { runId }))
        return Failed(QStringLiteral("read the station of run ") + key, query.Error().text());
    while (query.Next()) {
        // Model is not stored and stays empty here, so RegisterModel() of an instrument read back
        // gives its identification.
        HistoryInstrument instrument;
        instrument.Role = query.Text("role");
        instrument.Handle = query.Int("address");
        instrument.Identification = query.Text("identification");
        instrument.Address = query.Int("gpib_address");
        instrument.Serial = query.Text("serial");
        run->Station.Instruments.push_back(instrument);
    }
    query.Finish();
    return ReadRunStandards(runId, &run->Standards);
}

// Gives the test as WriteTest() takes it, with its stored sequence and attempt, so that a copy
// gets the same numbers.
bool HistoryStore::ReadTest(qint64 testId, HistoryTestResult* test)
{
    HistorySql query(Db());
    if (!query.Select({ "sequence", "test_number", "test_name", "stopped", "status", "finished", "attempt" },
            QStringLiteral("FROM tests WHERE id = ?"), { testId })
        || !query.Next())
        return Failed(QStringLiteral("read a test"), query.Error().text());
    test->Sequence = query.Int("sequence");
    test->TestNumber = query.Int("test_number");
    test->TestName = query.Text("test_name");
    test->Stopped = query.Flag("stopped");
    test->Status = query.Int("status");
    test->Finished = TimeOf(query.Value("finished"));
    test->Attempt = query.Int("attempt");
    test->Records.clear();
    if (!query.Select({ "channel", "setting", "nominal", "lower_limit", "upper_limit", "reading", "unit",
                          "verdict", "bus_error" },
            QStringLiteral("FROM results WHERE test_id = ? ORDER BY line"), { testId }))
        return Failed(QStringLiteral("read a test's results"), query.Error().text());
    while (query.Next()) {
        ResultRecord record;
        // Result rows do not hold the test's number and name; each record gets them from the test
        // row read above.
        record.TestNumber = test->TestNumber;
        record.TestName = test->TestName;
        record.Channel = query.Text("channel");
        record.Setting = query.Text("setting");
        ReadStoredValues(query, record);
        test->Records.push_back(record);
    }
    return true;
}

// Sends in the order the tests were stored and stops at the first failure. With five pending and
// the third failing, the result is -1, the first two stay marked as sent and the next call begins
// with the third.
int HistoryStore::SendPending(HistoryStore& server)
{
    HistorySql query(Db());
    if (!query.Select({ "t.id", "r.run_key" },
            QStringLiteral(
                "FROM tests t JOIN runs r ON r.id = t.run_id WHERE t.pending = 1 ORDER BY t.id"))) {
        Failed(QStringLiteral("read the pending results"), query.Error().text());
        return -1;
    }
    // The whole list is fetched before anything is sent: the loop below uses the same query object
    // for its UPDATE, and that UPDATE changes the column this SELECT filters on.
    std::vector<std::pair<qint64, QString>> pending;
    while (query.Next())
        pending.emplace_back(query.Id("id"), query.Text("run_key"));
    int sent = 0;
    for (const auto& [testId, key] : pending) {
        HistoryRunInfo run;
        HistoryTestResult test;
        // The run is read again for each test, even when several belong to one run, because each
        // WriteTest() call must be able to create the run on the server.
        if (!ReadRun(key, &run) || !ReadTest(testId, &test))
            return -1;
        // Passes false because the server's copy has nowhere further to go. The server store keeps
        // its own error text, so it is copied here, where the caller asks for LastError().
        if (!server.WriteTest(run, test, false)) {
            Error = server.LastError();
            return -1;
        }
        // Should this fail after the server took the test, the next sending
        // finds it there and adds nothing.
        if (!query.Exec(QStringLiteral("UPDATE tests SET pending = 0 WHERE id = ?"), { testId })) {
            Failed(QStringLiteral("mark a result sent"), query.Error().text());
            return -1;
        }
        ++sent;
    }
    return sent;
}

QStringList HistoryStore::Serials()
{
    // Cleared so that the caller can tell two empty lists apart: with LastError() empty there are
    // no scopes, otherwise the query failed. The other list queries below keep the same rule.
    Error.clear();
    QStringList serials;
    HistorySql query(Db());
    // Runs stored with an empty serial are left out of the list.
    if (!query.Select(
            { "DISTINCT serial" }, QStringLiteral("FROM runs WHERE serial <> '' ORDER BY serial"))) {
        Failed(QStringLiteral("list the scopes"), query.Error().text());
        return serials;
    }
    while (query.Next())
        serials << query.Text("serial");
    return serials;
}

std::vector<HistoryRun> HistoryStore::Runs(const QString& serial)
{
    // A negative limit means no limit to ReadRuns().
    return ReadRuns(serial, 0, -1);
}

std::vector<HistoryRun> HistoryStore::RunPage(const QString& serial, int offset, int limit)
{
    // The limit is raised to 0 because ReadRuns() would take a negative one as "all runs"; a page
    // asked for with limit -5 is empty instead.
    return ReadRuns(serial, std::max(offset, 0), std::max(limit, 0));
}

// Two queries whatever the number of runs: the runs, then the attempts of
// all of them (one round trip each on a server).
std::vector<HistoryRun> HistoryStore::ReadRuns(const QString& serial, int offset, int limit)
{
    Error.clear();
    std::vector<HistoryRun> runs;
    // LIMIT -1 is "no limit" to SQLite only; ALL is PostgreSQL's word.
    const QString page = limit < 0 ? QString() : QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset);
    HistorySql query(Db(), true);
    // The id settles the order of runs started in the same millisecond. Without it the order of
    // such runs could differ between two queries, and paging could show one twice and miss
    // another.
    if (!query.Select({ "id", "serial", "model", "firmware", "operator", "comment", "started", "station" },
            QStringLiteral("FROM runs WHERE serial = ? ORDER BY started, id") + page, { serial })) {
        Failed(QStringLiteral("list the runs"), query.Error().text());
        return runs;
    }
    // Maps a run's id to its position in `runs`. Positions stay right while the vector grows,
    // whereas pointers to its elements would not.
    std::map<qint64, std::size_t> index;
    while (query.Next()) {
        HistoryRun run;
        run.Id = query.Id("id");
        run.Serial = query.Text("serial");
        run.Model = query.Text("model");
        run.Firmware = query.Text("firmware");
        run.Operator = query.Text("operator");
        run.Comment = query.Text("comment");
        run.Started = TimeOf(query.Value("started"));
        run.Station = query.Text("station");
        index[run.Id] = runs.size();
        runs.push_back(run);
    }
    query.Finish();
    // Besides saving the second query, this keeps an empty page from producing "IN ()", which
    // PostgreSQL rejects.
    if (runs.empty())
        return runs;
    HistorySql tests(Db(), true);
    bool read = false;
    // For the whole history the tests are chosen by the scope's serial, so the statement does not
    // grow with the number of runs.
    if (limit < 0) {
        read = tests.Select(
            { "t.run_id", "t.test_number", "t.attempt", "t.stopped", "t.status", "t.finished" },
            QStringLiteral("FROM tests t JOIN runs r ON r.id = t.run_id WHERE r.serial = ? "
                           "ORDER BY t.run_id, t.sequence"),
            { serial });
    } else {
        // A page's runs by their numbers: both engines then fetch the tests
        // through the run index, whatever the size of the history.
        QStringList ids;
        // Builds a list such as "4,7,9" from the integer ids just read; these go into the
        // statement as text, not as bound values.
        for (const HistoryRun& run : runs)
            ids << QString::number(run.Id);
        read = tests.Select({ "run_id", "test_number", "attempt", "stopped", "status", "finished" },
            QStringLiteral("FROM tests WHERE run_id IN (%1) ORDER BY run_id, sequence")
                .arg(ids.join(QLatin1Char(','))));
    }
    if (!read) {
        Failed(QStringLiteral("list the tests of the runs"), tests.Error().text());
        // Drops the runs already read, since returning them without attempts would look like runs
        // in which nothing was tested.
        return {};
    }
    while (tests.Next()) {
        const auto found = index.find(tests.Id("run_id"));
        // The two queries are separate statements, so a run stored between them can have tests
        // here without being in `runs`; its tests are skipped.
        if (found == index.end())
            continue;
        HistoryRun& run = runs[found->second];
        HistoryAttempt attempt;
        attempt.TestNumber = tests.Int("test_number");
        attempt.Attempt = tests.Int("attempt");
        attempt.Stopped = tests.Flag("stopped");
        // A stopped attempt counts as having no verdict, whatever its status column holds.
        attempt.Status = attempt.Stopped ? VerdictNone : tests.Int("status");
        attempt.Finished = TimeOf(tests.Value("finished"));
        run.Attempts.push_back(attempt);
    }
    // The verdict is the last completed attempt's; a test never completed
    // shows as stopped.
    for (HistoryRun& run : runs) {
        // Depends on the attempts being in sequence order. A completed attempt overwrites, while a
        // stopped one only fills an empty place: for stopped, pass, stopped the entry goes from
        // VerdictNone to pass and stays there.
        for (const HistoryAttempt& attempt : run.Attempts) {
            if (!attempt.Stopped)
                run.TestStatus[attempt.TestNumber] = attempt.Status;
            else
                run.TestStatus.try_emplace(attempt.TestNumber, VerdictNone);
        }
    }
    return runs;
}

std::vector<HistoryQuantity> HistoryStore::Quantities(const QString& serial)
{
    Error.clear();
    std::vector<HistoryQuantity> quantities;
    HistorySql query(Db());
    // One row for each combination of test and line, over all runs of the scope, stopped tests
    // included. first_line is the lowest line number the combination ever had, which keeps the
    // list close to the order within the test. The name is part of the grouping, so a test stored
    // under two names appears twice.
    if (!query.Select(
            { "t.test_number", "t.test_name", "s.channel", "s.setting", "MIN(s.line) AS first_line" },
            QStringLiteral("FROM results s JOIN tests t ON t.id = s.test_id JOIN runs r ON r.id = t.run_id "
                           "WHERE r.serial = ? GROUP BY t.test_number, t.test_name, s.channel, s.setting "
                           "ORDER BY t.test_number, first_line, s.channel, s.setting"),
            { serial })) {
        Failed(QStringLiteral("list the quantities"), query.Error().text());
        return quantities;
    }
    while (query.Next()) {
        HistoryQuantity quantity;
        quantity.TestNumber = query.Int("test_number");
        quantity.TestName = query.Text("test_name");
        quantity.Channel = query.Text("channel");
        quantity.Setting = query.Text("setting");
        quantities.push_back(quantity);
    }
    return quantities;
}

std::vector<HistoryReading> HistoryStore::Readings(const QString& serial, const HistoryQuantity& quantity)
{
    // Leaves out the lines of stopped tests. If a test was completed twice in one run, the
    // readings of both attempts are returned.
    return ReadReadings(serial, quantity, false);
}

std::vector<HistoryReading> HistoryStore::ReadingsOfEveryAttempt(
    const QString& serial, const HistoryQuantity& quantity)
{
    // Includes stopped tests; each reading's Stopped flag tells them apart.
    return ReadReadings(serial, quantity, true);
}

std::vector<HistoryReading> HistoryStore::ReadReadings(
    const QString& serial, const HistoryQuantity& quantity, bool everyAttempt)
{
    Error.clear();
    std::vector<HistoryReading> readings;
    HistorySql query(Db(), true);
    // Matches by test number, channel and setting but not by test name, so readings stored under
    // another name of the same test are found too. Sorting by run start, then sequence, then line
    // gives the readings in time order for a trend.
    if (!query.Select({ "r.id", "r.started", "s.nominal", "s.lower_limit", "s.upper_limit", "s.reading",
                          "s.unit", "s.verdict", "s.bus_error", "t.attempt", "t.stopped" },
            QStringLiteral("FROM results s JOIN tests t ON t.id = s.test_id "
                           "JOIN runs r ON r.id = t.run_id WHERE r.serial = ? AND t.test_number = ? "
                           "AND s.channel = ? AND s.setting = ?")
                + (everyAttempt ? QString() : QStringLiteral(" AND t.stopped = 0"))
                + QStringLiteral(" ORDER BY r.started, r.id, t.sequence, s.line"),
            { serial, quantity.TestNumber, quantity.Channel, quantity.Setting })) {
        Failed(QStringLiteral("read the readings"), query.Error().text());
        return readings;
    }
    while (query.Next()) {
        HistoryReading reading;
        reading.RunId = query.Id("id");
        reading.When = TimeOf(query.Value("started"));
        ResultRecord& record = reading.Record;
        // These four come from the caller's quantity and not from the row, so TestName is the name
        // asked for even where the row was stored under another.
        record.TestNumber = quantity.TestNumber;
        record.TestName = quantity.TestName;
        record.Channel = quantity.Channel;
        record.Setting = quantity.Setting;
        ReadStoredValues(query, record);
        reading.Attempt = query.Int("attempt");
        reading.Stopped = query.Flag("stopped");
        readings.push_back(reading);
    }
    return readings;
}

std::vector<HistoryFlaggedLine> HistoryStore::FlaggedLines(const QString& serial)
{
    Error.clear();
    std::vector<HistoryFlaggedLine> lines;
    HistorySql query(Db());
    // Takes every line whose verdict is not Pass, marginal ones included, and also passed lines
    // that had a bus error. Stopped tests are not filtered out. The Pass text is bound from
    // VerdictText(), the function that wrote the column.
    if (!query.Select(
            { "r.id", "t.test_number", "t.test_name", "s.channel", "s.setting", "s.verdict", "s.bus_error" },
            QStringLiteral("FROM results s JOIN tests t ON t.id = s.test_id JOIN runs r ON r.id = t.run_id "
                           "WHERE r.serial = ? AND (s.verdict <> ? OR s.bus_error <> 0) "
                           "ORDER BY r.started, r.id, t.sequence, s.line"),
            { serial, VerdictText(ResultRecord::Verdict::Pass) })) {
        Failed(QStringLiteral("list the failed lines"), query.Error().text());
        return lines;
    }
    while (query.Next()) {
        HistoryFlaggedLine line;
        line.RunId = query.Id("id");
        line.Quantity.TestNumber = query.Int("test_number");
        line.Quantity.TestName = query.Text("test_name");
        line.Quantity.Channel = query.Text("channel");
        line.Quantity.Setting = query.Text("setting");
        // Verdict and bus error are handed over separately, because a line can be here for the bus
        // error alone, with a Pass verdict.
        line.Verdict = VerdictFromText(query.Text("verdict"));
        line.BusError = query.Flag("bus_error");
        lines.push_back(line);
    }
    return lines;
}
