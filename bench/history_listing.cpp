// Opening a calibration history of 10,000 full runs of one scope and listing
// its runs as the history window does (a page of 250 runs at a time, two
// queries a page), on SQLite and on a private PostgreSQL server. A full run
// is 11 tests of 24 result lines each, about what a TDS 754D's sequence
// stores. The opening is measured as the program does it (header and schema
// only) and with the whole file read (the check after a failed write), which
// every opening used to cost.
// Goals: opening under 10 ms whatever the size of the file; a page of runs
// under 50 ms on either database.
// The PostgreSQL cases need the server's programs (package postgresql);
// without them they are left out and a line says so.

#include "history/HistoryLoader.h"
#include "history/HistoryStore.h"
#include "history/PrivatePostgres.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int Runs = 10000;
constexpr int TestsPerRun = 11;
constexpr int LinesPerTest = 24;
const QString Serial = QStringLiteral("B010000");

// Fills a new history with the runs in a few set-based statements.
bool Fill(const HistoryLocation& where, QString* why)
{
    {
        // The program makes the tables.
        QString error;
        if (!HistoryStore::Open(where, &error)) {
            *why = error;
            return false;
        }
    }
    const QString name = QStringLiteral("bench-fill");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            where.IsServer() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
        if (where.IsServer()) {
            db.setHostName(where.Host);
            db.setPort(where.Port);
            db.setUserName(where.User);
            db.setDatabaseName(where.Database);
        } else {
            db.setDatabaseName(where.File);
        }
        ok = db.open();
        const QString statements[] = {
            QStringLiteral("BEGIN"),
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO runs (run_key, serial, model, firmware, operator, comment, started, "
                "simulated, driver, station) SELECT 'run-' || i, '%2', 'TDS 754D', '4.2e', 'Bench', "
                "'', '2016-01-01T00:00:00.000Z', 1, 'sim', 'simulated station' FROM n")
                .arg(Runs)
                .arg(Serial),
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO tests (run_id, sequence, test_number, test_name, stopped, status, "
                "finished, pending, attempt) SELECT r.id, n.i, n.i, 'Test ' || n.i, 0, 1, r.started, "
                "0, 1 FROM runs r, n")
                .arg(TestsPerRun),
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO results (test_id, line, channel, setting, nominal, lower_limit, "
                           "upper_limit, reading, unit, verdict, bus_error) SELECT t.id, n.i, "
                           "'CH' || (1 + n.i % 4), 'setting ' || n.i, 0.2, 0.196, 0.204, 0.2001, 'V', "
                           "'PASS', 0 FROM tests t, n")
                .arg(LinesPerTest),
            QStringLiteral("COMMIT"),
            // As the server's automatic analysis (or a lab's maintenance) would.
            QStringLiteral("ANALYZE"),
        };
        for (const QString& sql : statements) {
            QSqlQuery query(db);
            if (ok && !query.exec(sql)) {
                *why = query.lastError().text();
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

struct SqliteHistory {
    SqliteHistory()
    {
        Where.File = Dir.filePath(QStringLiteral("history.sqlite"));
        Ready = Fill(Where, &Why);
    }
    QTemporaryDir Dir;
    HistoryLocation Where;
    bool Ready = false;
    QString Why;
};

struct ServerHistory {
    ServerHistory()
    {
        Ready = Server.Start() && Server.CreateDatabase(QStringLiteral("bench"), &Where) && Fill(Where, &Why);
        if (Why.isEmpty())
            Why = Server.Problem();
    }
    PrivatePostgres Server;
    HistoryLocation Where;
    bool Ready = false;
    QString Why;
};

SqliteHistory& Sqlite()
{
    static SqliteHistory history;
    return history;
}

ServerHistory& Server()
{
    static ServerHistory history;
    return history;
}

void Open(benchmark::State& state, const HistoryLocation& where, bool ready, const QString& why, bool check)
{
    if (!ready) {
        state.SkipWithError(why.toLocal8Bit().constData());
        return;
    }
    for (auto _ : state) {
        QString error;
        auto store = HistoryStore::Open(where, &error, nullptr, check);
        if (!store) {
            state.SkipWithError(error.toLocal8Bit().constData());
            break;
        }
    }
}

// The runs of the scope, page by page as the window's loader reads them.
void List(benchmark::State& state, const HistoryLocation& where, bool ready, const QString& why)
{
    if (!ready) {
        state.SkipWithError(why.toLocal8Bit().constData());
        return;
    }
    QString error;
    auto store = HistoryStore::Open(where, &error);
    if (!store) {
        state.SkipWithError(error.toLocal8Bit().constData());
        return;
    }
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = 0;
        for (int offset = 0;; offset += HistoryLoader::DefaultPageSize) {
            const auto page = store->RunPage(Serial, offset, HistoryLoader::DefaultPageSize);
            listed += page.size();
            if (static_cast<int>(page.size()) < HistoryLoader::DefaultPageSize)
                break;
        }
    }
    if (listed != static_cast<std::size_t>(Runs))
        state.SkipWithError("not every run was listed");
    state.counters["runs"] = static_cast<double>(listed);
    state.counters["pages"]
        = static_cast<double>((Runs + HistoryLoader::DefaultPageSize - 1) / HistoryLoader::DefaultPageSize);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("SqliteOpen", [](benchmark::State& state) {
        Open(state, Sqlite().Where, Sqlite().Ready, Sqlite().Why, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SqliteOpenReadingEveryPage", [](benchmark::State& state) {
        Open(state, Sqlite().Where, Sqlite().Ready, Sqlite().Why, true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SqliteListTenThousandRuns", [](benchmark::State& state) {
        List(state, Sqlite().Where, Sqlite().Ready, Sqlite().Why);
    })->Unit(benchmark::kMillisecond);
    if (PrivatePostgres::Installed()) {
        benchmark::RegisterBenchmark("PostgresOpen", [](benchmark::State& state) {
            Open(state, Server().Where, Server().Ready, Server().Why, false);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PostgresListTenThousandRuns", [](benchmark::State& state) {
            List(state, Server().Where, Server().Ready, Server().Why);
        })->Unit(benchmark::kMillisecond);
    } else {
        std::printf("PostgreSQL cases left out: the server's programs (package postgresql) or Qt's "
                    "driver for them (libqt6sql6-psql) are not installed.\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
