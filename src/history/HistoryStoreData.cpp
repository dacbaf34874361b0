// The rows of the history: writing a finished test, the copy of pending
// tests to the server, and the reader's queries.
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

QVariant Number(double value)
{
    return std::isnan(value) ? QVariant(QMetaType::fromType<double>()) : QVariant(HistoryStoredValue(value));
}

// Qt binds a null string as NULL; the text columns hold "" for nothing.
QVariant Text(const QString& text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

double NumberOf(const QVariant& value)
{
    return value.isNull() ? ResultRecord::NoValue : value.toDouble();
}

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
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toUTC();
}

} // namespace

double HistoryStoredValue(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return value;
    const float wanted = static_cast<float>(value);
    for (int digits = 1; digits < std::numeric_limits<float>::max_digits10; ++digits) {
        const double shortest = QString::number(value, 'g', digits).toDouble();
        if (static_cast<float>(shortest) == wanted)
            return shortest;
    }
    return QString::number(value, 'g', std::numeric_limits<float>::max_digits10).toDouble();
}

bool HistoryStore::WriteTest(const HistoryRunInfo& run, const HistoryTestResult& test, bool pending)
{
    if (!Begin())
        return false;
    auto fail = [this](const QString& what, const QSqlQuery& query) {
        Failed(what, query.lastError());
        const bool damaged = Damaged;
        Rollback();
        Damaged = damaged;
        return false;
    };
    QSqlQuery query(Db());
    query.prepare(
        QStringLiteral("INSERT INTO runs (run_key, serial, model, firmware, operator, comment, started, "
                       "simulated, driver, station) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (run_key) DO NOTHING RETURNING id"));
    for (const QVariant& value :
        { Text(run.Key), Text(run.Serial), Text(run.Model), Text(run.Firmware), Text(run.Operator),
            Text(run.Comment), Text(HistoryTimeText(run.Started)), QVariant(run.Station.Simulated ? 1 : 0),
            Text(run.Station.Driver), Text(run.Station.Description) })
        query.addBindValue(value);
    if (!query.exec())
        return fail(QStringLiteral("store the run"), query);
    qint64 runId = 0;
    if (query.next()) {
        runId = query.value(0).toLongLong();
        query.finish();
        QSqlQuery instrument(Db());
        instrument.prepare(
            QStringLiteral("INSERT INTO run_instruments (run_id, position, role, address, "
                           "identification, gpib_address, serial) VALUES (?, ?, ?, ?, ?, ?, ?)"));
        int position = 0;
        for (const HistoryInstrument& item : run.Station.Instruments) {
            instrument.addBindValue(runId);
            instrument.addBindValue(++position);
            instrument.addBindValue(Text(item.Role));
            instrument.addBindValue(item.Handle);
            instrument.addBindValue(Text(item.Identification));
            instrument.addBindValue(
                item.Address > 0 ? QVariant(item.Address) : QVariant(QMetaType::fromType<int>()));
            instrument.addBindValue(Text(item.Serial));
            if (!instrument.exec())
                return fail(QStringLiteral("store the station"), instrument);
        }
        instrument.finish();
        if (!WriteRunStandards(runId, run.Standards)) {
            Rollback();
            return false;
        }
    } else {
        query.prepare(QStringLiteral("SELECT id FROM runs WHERE run_key = ?"));
        query.addBindValue(run.Key);
        if (!query.exec() || !query.next())
            return fail(QStringLiteral("find the run"), query);
        runId = query.value(0).toLongLong();
        query.finish();
    }
    query.prepare(QStringLiteral("SELECT id FROM tests WHERE run_id = ? AND sequence = ?"));
    query.addBindValue(runId);
    query.addBindValue(test.Sequence);
    if (!query.exec())
        return fail(QStringLiteral("look for the test"), query);
    if (query.next()) {
        query.finish();
        return Commit(); // already here: a copy sent again
    }
    int attempt = test.Attempt;
    if (attempt <= 0) {
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM tests WHERE run_id = ? AND test_number = ?"));
        query.addBindValue(runId);
        query.addBindValue(test.TestNumber);
        if (!query.exec() || !query.next())
            return fail(QStringLiteral("count the attempts"), query);
        attempt = query.value(0).toInt() + 1;
        query.finish();
    }
    query.prepare(
        QStringLiteral("INSERT INTO tests (run_id, sequence, test_number, test_name, stopped, status, "
                       "finished, pending, attempt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    query.addBindValue(runId);
    query.addBindValue(test.Sequence);
    query.addBindValue(test.TestNumber);
    query.addBindValue(Text(test.TestName));
    query.addBindValue(test.Stopped ? 1 : 0);
    query.addBindValue(test.Status);
    query.addBindValue(HistoryTimeText(test.Finished));
    query.addBindValue(pending ? 1 : 0);
    query.addBindValue(attempt);
    if (!query.exec() || !query.next())
        return fail(QStringLiteral("store the test"), query);
    const qint64 testId = query.value(0).toLongLong();
    query.finish();
    QSqlQuery result(Db());
    result.prepare(
        QStringLiteral("INSERT INTO results (test_id, line, channel, setting, nominal, lower_limit, "
                       "upper_limit, reading, unit, verdict, bus_error) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    int line = 0;
    for (const ResultRecord& record : test.Records) {
        result.addBindValue(testId);
        result.addBindValue(++line);
        result.addBindValue(Text(record.Channel));
        result.addBindValue(Text(record.Setting));
        result.addBindValue(Number(record.Nominal));
        result.addBindValue(Number(record.LowerLimit));
        result.addBindValue(Number(record.UpperLimit));
        result.addBindValue(Number(record.Reading));
        result.addBindValue(Text(record.Unit));
        result.addBindValue(VerdictText(record.Result));
        result.addBindValue(record.BusError ? 1 : 0);
        if (!result.exec())
            return fail(QStringLiteral("store a result"), result);
    }
    result.finish();
    return Commit();
}

int HistoryStore::PendingCount()
{
    QSqlQuery query(Db());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM tests WHERE pending = 1")) || !query.next()) {
        Failed(QStringLiteral("count the pending results"), query.lastError().text());
        return -1;
    }
    return query.value(0).toInt();
}

bool HistoryStore::ReadRun(const QString& key, HistoryRunInfo* run)
{
    QSqlQuery query(Db());
    query.prepare(QStringLiteral("SELECT id, serial, model, firmware, operator, comment, started, simulated, "
                                 "driver, station FROM runs WHERE run_key = ?"));
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return Failed(QStringLiteral("read run ") + key, query.lastError().text());
    const qint64 runId = query.value(0).toLongLong();
    run->Key = key;
    run->Serial = query.value(1).toString();
    run->Model = query.value(2).toString();
    run->Firmware = query.value(3).toString();
    run->Operator = query.value(4).toString();
    run->Comment = query.value(5).toString();
    run->Started = TimeOf(query.value(6));
    run->Station.Simulated = query.value(7).toInt() != 0;
    run->Station.Driver = query.value(8).toString();
    run->Station.Description = query.value(9).toString();
    run->Station.Instruments.clear();
    query.prepare(QStringLiteral("SELECT role, address, identification, gpib_address, serial "
                                 "FROM run_instruments WHERE run_id = ? ORDER BY position"));
    query.addBindValue(runId);
    if (!query.exec())
        return Failed(QStringLiteral("read the station of run ") + key, query.lastError().text());
    while (query.next()) {
        HistoryInstrument instrument;
        instrument.Role = query.value(0).toString();
        instrument.Handle = query.value(1).toInt();
        instrument.Identification = query.value(2).toString();
        instrument.Address = query.value(3).toInt();
        instrument.Serial = query.value(4).toString();
        run->Station.Instruments.push_back(instrument);
    }
    query.finish();
    return ReadRunStandards(runId, &run->Standards);
}

bool HistoryStore::ReadTest(qint64 testId, HistoryTestResult* test)
{
    QSqlQuery query(Db());
    query.prepare(
        QStringLiteral("SELECT sequence, test_number, test_name, stopped, status, finished, attempt "
                       "FROM tests WHERE id = ?"));
    query.addBindValue(testId);
    if (!query.exec() || !query.next())
        return Failed(QStringLiteral("read a test"), query.lastError().text());
    test->Sequence = query.value(0).toInt();
    test->TestNumber = query.value(1).toInt();
    test->TestName = query.value(2).toString();
    test->Stopped = query.value(3).toInt() != 0;
    test->Status = query.value(4).toInt();
    test->Finished = TimeOf(query.value(5));
    test->Attempt = query.value(6).toInt();
    test->Records.clear();
    query.prepare(QStringLiteral("SELECT channel, setting, nominal, lower_limit, upper_limit, reading, unit, "
                                 "verdict, bus_error FROM results WHERE test_id = ? ORDER BY line"));
    query.addBindValue(testId);
    if (!query.exec())
        return Failed(QStringLiteral("read a test's results"), query.lastError().text());
    while (query.next()) {
        ResultRecord record;
        record.TestNumber = test->TestNumber;
        record.TestName = test->TestName;
        record.Channel = query.value(0).toString();
        record.Setting = query.value(1).toString();
        record.Nominal = NumberOf(query.value(2));
        record.LowerLimit = NumberOf(query.value(3));
        record.UpperLimit = NumberOf(query.value(4));
        record.Reading = NumberOf(query.value(5));
        record.Unit = query.value(6).toString();
        record.Result = VerdictFromText(query.value(7).toString());
        record.BusError = query.value(8).toInt() != 0;
        test->Records.push_back(record);
    }
    return true;
}

int HistoryStore::SendPending(HistoryStore& server)
{
    QSqlQuery query(Db());
    if (!query.exec(QStringLiteral("SELECT t.id, r.run_key FROM tests t JOIN runs r ON r.id = t.run_id "
                                   "WHERE t.pending = 1 ORDER BY t.id"))) {
        Failed(QStringLiteral("read the pending results"), query.lastError().text());
        return -1;
    }
    std::vector<std::pair<qint64, QString>> pending;
    while (query.next())
        pending.emplace_back(query.value(0).toLongLong(), query.value(1).toString());
    int sent = 0;
    for (const auto& [testId, key] : pending) {
        HistoryRunInfo run;
        HistoryTestResult test;
        if (!ReadRun(key, &run) || !ReadTest(testId, &test))
            return -1;
        if (!server.WriteTest(run, test, false)) {
            Error = server.LastError();
            return -1;
        }
        // Should this fail after the server took the test, the next sending
        // finds it there and adds nothing.
        query.prepare(QStringLiteral("UPDATE tests SET pending = 0 WHERE id = ?"));
        query.addBindValue(testId);
        if (!query.exec()) {
            Failed(QStringLiteral("mark a result sent"), query.lastError().text());
            return -1;
        }
        ++sent;
    }
    return sent;
}

QStringList HistoryStore::Serials()
{
    Error.clear();
    QStringList serials;
    QSqlQuery query(Db());
    if (!query.exec(QStringLiteral("SELECT DISTINCT serial FROM runs WHERE serial <> '' ORDER BY serial"))) {
        Failed(QStringLiteral("list the scopes"), query.lastError().text());
        return serials;
    }
    while (query.next())
        serials << query.value(0).toString();
    return serials;
}

std::vector<HistoryRun> HistoryStore::Runs(const QString& serial)
{
    return ReadRuns(serial, 0, -1);
}

std::vector<HistoryRun> HistoryStore::RunPage(const QString& serial, int offset, int limit)
{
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
    QSqlQuery query(Db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, serial, model, firmware, operator, comment, started, station "
                                 "FROM runs WHERE serial = ? ORDER BY started, id")
        + page);
    query.addBindValue(serial);
    if (!query.exec()) {
        Failed(QStringLiteral("list the runs"), query.lastError().text());
        return runs;
    }
    std::map<qint64, std::size_t> index;
    while (query.next()) {
        HistoryRun run;
        run.Id = query.value(0).toLongLong();
        run.Serial = query.value(1).toString();
        run.Model = query.value(2).toString();
        run.Firmware = query.value(3).toString();
        run.Operator = query.value(4).toString();
        run.Comment = query.value(5).toString();
        run.Started = TimeOf(query.value(6));
        run.Station = query.value(7).toString();
        index[run.Id] = runs.size();
        runs.push_back(run);
    }
    query.finish();
    if (runs.empty())
        return runs;
    QSqlQuery tests(Db());
    tests.setForwardOnly(true);
    if (limit < 0) {
        tests.prepare(
            QStringLiteral("SELECT t.run_id, t.test_number, t.attempt, t.stopped, t.status, t.finished "
                           "FROM tests t JOIN runs r ON r.id = t.run_id WHERE r.serial = ? "
                           "ORDER BY t.run_id, t.sequence"));
        tests.addBindValue(serial);
    } else {
        // A page's runs by their numbers: both engines then fetch the tests
        // through the run index, whatever the size of the history.
        QStringList ids;
        for (const HistoryRun& run : runs)
            ids << QString::number(run.Id);
        tests.prepare(
            QStringLiteral("SELECT run_id, test_number, attempt, stopped, status, finished FROM tests "
                           "WHERE run_id IN (%1) ORDER BY run_id, sequence")
                .arg(ids.join(QLatin1Char(','))));
    }
    if (!tests.exec()) {
        Failed(QStringLiteral("list the tests of the runs"), tests.lastError().text());
        return {};
    }
    while (tests.next()) {
        const auto found = index.find(tests.value(0).toLongLong());
        if (found == index.end())
            continue;
        HistoryRun& run = runs[found->second];
        HistoryAttempt attempt;
        attempt.TestNumber = tests.value(1).toInt();
        attempt.Attempt = tests.value(2).toInt();
        attempt.Stopped = tests.value(3).toInt() != 0;
        attempt.Status = attempt.Stopped ? VerdictNone : tests.value(4).toInt();
        attempt.Finished = TimeOf(tests.value(5));
        run.Attempts.push_back(attempt);
    }
    // The verdict is the last completed attempt's; a test never completed
    // shows as stopped.
    for (HistoryRun& run : runs) {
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
    QSqlQuery query(Db());
    query.prepare(
        QStringLiteral("SELECT t.test_number, t.test_name, s.channel, s.setting, MIN(s.line) AS first_line "
                       "FROM results s JOIN tests t ON t.id = s.test_id JOIN runs r ON r.id = t.run_id "
                       "WHERE r.serial = ? GROUP BY t.test_number, t.test_name, s.channel, s.setting "
                       "ORDER BY t.test_number, first_line, s.channel, s.setting"));
    query.addBindValue(serial);
    if (!query.exec()) {
        Failed(QStringLiteral("list the quantities"), query.lastError().text());
        return quantities;
    }
    while (query.next()) {
        HistoryQuantity quantity;
        quantity.TestNumber = query.value(0).toInt();
        quantity.TestName = query.value(1).toString();
        quantity.Channel = query.value(2).toString();
        quantity.Setting = query.value(3).toString();
        quantities.push_back(quantity);
    }
    return quantities;
}

std::vector<HistoryReading> HistoryStore::Readings(const QString& serial, const HistoryQuantity& quantity)
{
    return ReadReadings(serial, quantity, false);
}

std::vector<HistoryReading> HistoryStore::ReadingsOfEveryAttempt(
    const QString& serial, const HistoryQuantity& quantity)
{
    return ReadReadings(serial, quantity, true);
}

std::vector<HistoryReading> HistoryStore::ReadReadings(
    const QString& serial, const HistoryQuantity& quantity, bool everyAttempt)
{
    Error.clear();
    std::vector<HistoryReading> readings;
    QSqlQuery query(Db());
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT r.id, r.started, s.nominal, s.lower_limit, s.upper_limit, s.reading, "
                       "s.unit, s.verdict, s.bus_error, t.attempt, t.stopped FROM results s "
                       "JOIN tests t ON t.id = s.test_id "
                       "JOIN runs r ON r.id = t.run_id WHERE r.serial = ? AND t.test_number = ? "
                       "AND s.channel = ? AND s.setting = ?")
        + (everyAttempt ? QString() : QStringLiteral(" AND t.stopped = 0"))
        + QStringLiteral(" ORDER BY r.started, r.id, t.sequence, s.line"));
    query.addBindValue(serial);
    query.addBindValue(quantity.TestNumber);
    query.addBindValue(quantity.Channel);
    query.addBindValue(quantity.Setting);
    if (!query.exec()) {
        Failed(QStringLiteral("read the readings"), query.lastError().text());
        return readings;
    }
    while (query.next()) {
        HistoryReading reading;
        reading.RunId = query.value(0).toLongLong();
        reading.When = TimeOf(query.value(1));
        ResultRecord& record = reading.Record;
        record.TestNumber = quantity.TestNumber;
        record.TestName = quantity.TestName;
        record.Channel = quantity.Channel;
        record.Setting = quantity.Setting;
        record.Nominal = NumberOf(query.value(2));
        record.LowerLimit = NumberOf(query.value(3));
        record.UpperLimit = NumberOf(query.value(4));
        record.Reading = NumberOf(query.value(5));
        record.Unit = query.value(6).toString();
        record.Result = VerdictFromText(query.value(7).toString());
        record.BusError = query.value(8).toInt() != 0;
        reading.Attempt = query.value(9).toInt();
        reading.Stopped = query.value(10).toInt() != 0;
        readings.push_back(reading);
    }
    return readings;
}

std::vector<HistoryFlaggedLine> HistoryStore::FlaggedLines(const QString& serial)
{
    Error.clear();
    std::vector<HistoryFlaggedLine> lines;
    QSqlQuery query(Db());
    query.prepare(QStringLiteral(
        "SELECT r.id, t.test_number, t.test_name, s.channel, s.setting, s.verdict, s.bus_error "
        "FROM results s JOIN tests t ON t.id = s.test_id JOIN runs r ON r.id = t.run_id "
        "WHERE r.serial = ? AND (s.verdict <> ? OR s.bus_error <> 0) ORDER BY r.started, r.id, t.sequence, "
        "s.line"));
    query.addBindValue(serial);
    query.addBindValue(VerdictText(ResultRecord::Verdict::Pass));
    if (!query.exec()) {
        Failed(QStringLiteral("list the failed lines"), query.lastError().text());
        return lines;
    }
    while (query.next()) {
        HistoryFlaggedLine line;
        line.RunId = query.value(0).toLongLong();
        line.Quantity.TestNumber = query.value(1).toInt();
        line.Quantity.TestName = query.value(2).toString();
        line.Quantity.Channel = query.value(3).toString();
        line.Quantity.Setting = query.value(4).toString();
        line.Verdict = VerdictFromText(query.value(5).toString());
        line.BusError = query.value(6).toInt() != 0;
        lines.push_back(line);
    }
    return lines;
}
