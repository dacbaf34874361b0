/*
 * Opens a history database on SQLite or PostgreSQL, brings its schema up to date and supplies the
 * transactions and error records for work on it. Open makes a Qt connection under a name of its
 * own, checks a SQLite file and sets a damaged one aside, then runs Migrate. The store holds the
 * connection's name, and its methods fetch a handle through Db(). Failed leaves the message in
 * Error and notes in Damaged whether the file itself is at fault.
 */
#include "history/HistoryStore.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Qt keeps connections by name for the whole process, so the names must differ; the atomic counter
// sees to that even when two threads open stores at once.
QAtomicInteger<quint64> ConnectionCount;

// SQLite's result codes for a file that is not a database or is damaged.
const QLatin1String SqliteNotADatabase("26");
const QLatin1String SqliteCorrupt("11");

// One list of statements per schema version, applied in order. The id column
// and the floating-point type are the only words the two engines spell apart.
const std::vector<std::vector<const char*>>& Migrations()
{
    // The list at index 0 leads from version 0 to 1, the next from 1 to 2 and so on. A schema
    // change goes into a new list at the end, because a database past a version does not run its
    // list again. In the second list, old tests 5, 7 and 5 with sequences 1, 2 and 3 get attempts
    // 1, 1 and 2. test_attempts and run_verdicts join test_statuses, so a test whose status has no
    // row there does not appear in them.
    static const std::vector<std::vector<const char*>> migrations = {
        {
            "CREATE TABLE runs (id {id}, run_key TEXT NOT NULL UNIQUE, serial TEXT NOT NULL, "
            "model TEXT NOT NULL, firmware TEXT NOT NULL, operator TEXT NOT NULL, comment TEXT NOT NULL, "
            "started TEXT NOT NULL, simulated INTEGER NOT NULL, driver TEXT NOT NULL, station TEXT NOT NULL)",
            "CREATE INDEX runs_by_serial ON runs (serial, started)",
            "CREATE TABLE run_instruments (run_id BIGINT NOT NULL REFERENCES runs (id), "
            "position INTEGER NOT NULL, role TEXT NOT NULL, address INTEGER NOT NULL, "
            "identification TEXT NOT NULL)",
            "CREATE TABLE tests (id {id}, run_id BIGINT NOT NULL REFERENCES runs (id), "
            "sequence INTEGER NOT NULL, test_number INTEGER NOT NULL, test_name TEXT NOT NULL, "
            "stopped INTEGER NOT NULL, status INTEGER NOT NULL, finished TEXT NOT NULL, "
            "pending INTEGER NOT NULL DEFAULT 0, UNIQUE (run_id, sequence))",
            "CREATE INDEX tests_pending ON tests (pending)",
            "CREATE TABLE results (id {id}, test_id BIGINT NOT NULL REFERENCES tests (id), "
            "line INTEGER NOT NULL, channel TEXT NOT NULL, setting TEXT NOT NULL, nominal {real}, "
            "lower_limit {real}, upper_limit {real}, reading {real}, unit TEXT NOT NULL, "
            "verdict TEXT NOT NULL, bus_error INTEGER NOT NULL)",
            "CREATE INDEX results_by_test ON results (test_id)",
        },
        {
            // Every start of a test is an attempt of its own; the run's
            // verdict is its last completed one.
            "ALTER TABLE tests ADD COLUMN attempt INTEGER NOT NULL DEFAULT 1",
            "UPDATE tests SET attempt = (SELECT COUNT(*) FROM tests e WHERE e.run_id = tests.run_id "
            "AND e.test_number = tests.test_number AND e.sequence <= tests.sequence)",
            "CREATE INDEX tests_by_run ON tests (run_id, test_number, sequence)",
            // The bus address and the register's serial number; address keeps
            // the driver's handle it always held.
            "ALTER TABLE run_instruments ADD COLUMN gpib_address INTEGER",
            "ALTER TABLE run_instruments ADD COLUMN serial TEXT NOT NULL DEFAULT ''",
            "CREATE INDEX run_instruments_by_run ON run_instruments (run_id, position)",
            "CREATE TABLE test_statuses (status INTEGER PRIMARY KEY, name TEXT NOT NULL, "
            "meaning TEXT NOT NULL)",
            "INSERT INTO test_statuses (status, name, meaning) VALUES "
            "(1, 'PASS', 'every result line within its limits'), "
            "(-1, 'FAIL', 'a result line outside its limits, or the test could not be carried out'), "
            "(0, 'stopped', 'ended before it gave a verdict')",
            "CREATE VIEW test_attempts AS SELECT t.id AS test_id, r.id AS run_id, r.run_key, r.serial, "
            "r.model, r.started, t.test_number, t.test_name, t.attempt, "
            "CASE WHEN t.stopped = 0 THEN 'completed' ELSE 'stopped' END AS outcome, "
            "s.name AS status, t.finished FROM tests t JOIN runs r ON r.id = t.run_id "
            "JOIN test_statuses s ON s.status = t.status",
            "CREATE VIEW run_verdicts AS SELECT r.id AS run_id, r.run_key, r.serial, r.model, r.started, "
            "t.test_number, t.test_name, t.attempt, s.name AS verdict, t.finished "
            "FROM tests t JOIN runs r ON r.id = t.run_id JOIN test_statuses s ON s.status = t.status "
            "WHERE t.stopped = 0 AND NOT EXISTS (SELECT 1 FROM tests l WHERE l.run_id = t.run_id "
            "AND l.test_number = t.test_number AND l.stopped = 0 AND l.sequence > t.sequence)",
            "CREATE VIEW completed_results AS SELECT r.id AS run_id, r.run_key, r.serial, r.model, "
            "r.started, t.test_number, t.test_name, t.attempt, s.line, s.channel, s.setting, s.nominal, "
            "s.lower_limit, s.upper_limit, s.reading, s.unit, s.verdict, s.bus_error "
            "FROM results s JOIN tests t ON t.id = s.test_id JOIN runs r ON r.id = t.run_id "
            "WHERE t.stopped = 0",
        },
        {
            // The station's standards, and the ones each run used as they
            // were that day (a later certificate must not rewrite the past).
            "CREATE TABLE standards (id {id}, model TEXT NOT NULL, address INTEGER NOT NULL, "
            "serial TEXT NOT NULL, due TEXT NOT NULL, certificate TEXT NOT NULL, UNIQUE (model, address))",
            "CREATE TABLE run_standards (run_id BIGINT NOT NULL REFERENCES runs (id), "
            "position INTEGER NOT NULL, role TEXT NOT NULL, model TEXT NOT NULL, address INTEGER NOT NULL, "
            "serial TEXT NOT NULL, due TEXT NOT NULL, certificate TEXT NOT NULL, overdue INTEGER NOT NULL)",
            "CREATE INDEX run_standards_by_run ON run_standards (run_id)",
        },
    };
    return migrations;
}

// Fills in the placeholders for the engine: "id {id}" becomes "id BIGSERIAL PRIMARY KEY" on
// PostgreSQL and "id INTEGER PRIMARY KEY AUTOINCREMENT" on SQLite.
QString Dialect(const char* statement, bool server)
{
    QString text = QString::fromLatin1(statement);
    text.replace(QStringLiteral("{id}"),
        server ? QStringLiteral("BIGSERIAL PRIMARY KEY")
               : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
    text.replace(
        QStringLiteral("{real}"), server ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"));
    return text;
}

// The damaged file and its journal files get a new name beside them; an
// existing file of that name is never replaced.
QString SetAside(const QString& file)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = file + QStringLiteral(".corrupt-") + stamp;
    // A second file set aside within the same second gets the ending -2, then -3, up to -999. If
    // those are taken as well, the rename below fails, since QFile::rename does not overwrite, and
    // the caller gets an empty string.
    for (int n = 2; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = file + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(file, aside))
        return QString();
    // SQLite finds these files by the database's name. The -wal file can hold committed pages that
    // the main file lacks, so it belongs with the renamed file and should not be met by the new
    // database.
    for (const char* suffix : { "-wal", "-shm" }) {
        const QString journal = file + QLatin1String(suffix);
        if (QFileInfo::exists(journal))
            QFile::rename(journal, aside + QLatin1String(suffix));
    }
    return aside;
}

// Why the file at `path` cannot be taken as a SQLite database at all, empty
// when it can: it is missing or empty (it becomes a new one), or begins with
// SQLite's header (sound or damaged, it is a database). Anything else is
// someone's other file, never to be renamed or written over.
QString NotSqlite(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    if (!info.isFile())
        return QStringLiteral("The history database %1 is not a file.").arg(path);
    if (info.size() == 0)
        return QString();
    // The header is 15 characters and a zero byte; the explicit 16 takes in that byte, which a
    // QByteArray made from the literal alone would leave out.
    static const QByteArray Header("SQLite format 3", 16);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open the history database %1: %2").arg(path, file.errorString());
    if (file.read(Header.size()) == Header)
        return QString();
    return QStringLiteral("The file %1 is not a SQLite database, so it cannot keep the calibration history. "
                          "It was left unchanged; name another file for the history.")
        .arg(path);
}

bool DamageCode(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    return code == SqliteNotADatabase || code == SqliteCorrupt;
}

// Whether the file opened as `db` is a sound SQLite database. A missing or
// empty file is sound: it becomes a new one. Without `everyPage` only the
// header and the schema are read, which costs the same for any size of
// file; a damaged page elsewhere shows when a write fails, and is looked for
// then.
bool SoundSqlite(QSqlDatabase& db, bool everyPage, QString* why)
{
    QSqlQuery check(db);
    const QString sql = everyPage ? QStringLiteral("PRAGMA quick_check")
                                  : QStringLiteral("SELECT COUNT(*) FROM sqlite_master");
    // For the short form it is enough that the query runs; the count is not looked at. A failure
    // with a code other than the two for damage, such as a locked file, counts as sound, so the
    // file is not set aside for it.
    if (!check.exec(sql)) {
        *why = check.lastError().text();
        return !DamageCode(check.lastError());
    }
    if (!everyPage || (check.next() && check.value(0).toString() == QLatin1String("ok")))
        return true;
    *why = check.value(0).toString();
    return false;
}

} // namespace

// UTC written from year down to millisecond makes text order the same as time order, which an
// index on a text column such as started relies on. A time of 14:05:00.250 in a zone two hours
// ahead of UTC ends in 12:05:00.250Z.
QString HistoryTimeText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

HistoryStore::HistoryStore(const HistoryLocation& location, const QString& connection)
    : Where(location)
    , Connection(connection)
{
}

// The inner block ends the life of db before removeDatabase, since Qt wants no handle left on a
// connection that is removed. The false keeps the lookup from opening the connection, and db is
// invalid when Open gave up before adding one.
HistoryStore::~HistoryStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(Connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(Connection);
}

// Gives a handle to the store's connection without opening it. Qt allows a connection to be used
// just on the thread that made it, so a store belongs to the thread that called Open.
QSqlDatabase HistoryStore::Db() const
{
    return QSqlDatabase::database(Connection, false);
}

std::unique_ptr<HistoryStore> HistoryStore::Open(
    const HistoryLocation& location, QString* error, QString* notice, bool checkIntegrity)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const QString connection
        = QStringLiteral("veriscope-history-") + QString::number(ConnectionCount.fetchAndAddOrdered(1));
    // Made before the connection is added and outside the block below: on an early return db goes
    // first, then the store's destructor removes the connection.
    std::unique_ptr<HistoryStore> store(new HistoryStore(location, connection));
    const bool server = location.IsServer();
    const QString driver = server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error = QStringLiteral("The Qt SQL driver %1 is not installed (package %2).")
                     .arg(driver,
                         server ? QStringLiteral("libqt6sql6-psql") : QStringLiteral("libqt6sql6-sqlite"));
        return nullptr;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
        if (server) {
            db.setHostName(location.Host);
            if (location.Port > 0)
                db.setPort(location.Port);
            db.setUserName(location.User);
            db.setDatabaseName(location.Database);
            // Qt expects the options separated by semicolons, for instance
            // connect_timeout=5;sslmode=require.
            QString options = QStringLiteral("connect_timeout=") + QString::number(location.ConnectTimeout);
            if (!location.SslMode.isEmpty())
                options += QStringLiteral(";sslmode=") + location.SslMode;
            db.setConnectOptions(options);
        } else {
            // Has to come before the soundness check: some other kind of file would fail there
            // with the not-a-database code, count as damaged and be renamed.
            if (const QString refused = NotSqlite(location.File); !refused.isEmpty()) {
                *error = refused;
                return nullptr;
            }
            // SQLite creates a missing file but not the folders above it.
            QDir().mkpath(QFileInfo(location.File).absolutePath());
            db.setDatabaseName(location.File);
            // Another program or thread writing waits its turn instead of failing.
            db.setConnectOptions(
                QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(location.BusyTimeoutMs));
        }
        // For SQLite this can succeed on a damaged file as well, because the content is not read
        // until a statement needs it; SoundSqlite runs the first one.
        if (!db.open()) {
            *error = QStringLiteral("Cannot open the history database %1: %2")
                         .arg(location.Text(), db.lastError().text());
            return nullptr;
        }
        if (server) {
            // The tables exist on every start after the first: not worth a notice each time.
            QSqlQuery(db).exec(QStringLiteral("SET client_min_messages TO WARNING"));
        } else {
            QString why;
            if (!SoundSqlite(db, checkIntegrity, &why)) {
                // The connection lets go of the file before it is renamed. The open that follows
                // creates an empty database at the same path, which Migrate then fills from
                // version 0.
                db.close();
                const QString aside = SetAside(location.File);
                if (aside.isEmpty()) {
                    *error
                        = QStringLiteral("The history database %1 is damaged (%2) and cannot be set aside.")
                              .arg(location.File, why);
                    return nullptr;
                }
                if (notice)
                    *notice = QStringLiteral("The history database %1 was damaged (%2). It was kept as %3 "
                                             "and a new one was started.")
                                  .arg(location.File, why, aside);
                if (!db.open()) {
                    *error = QStringLiteral("Cannot open the history database %1: %2")
                                 .arg(location.File, db.lastError().text());
                    return nullptr;
                }
            }
            QSqlQuery wal(db);
            if (!wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
                *error = QStringLiteral("Cannot open the history database %1: %2")
                             .arg(location.File, wal.lastError().text());
                return nullptr;
            }
            // SQLite by default leaves REFERENCES unchecked on each new connection and ignores
            // this request inside a transaction, so it is made here, before Migrate begins one.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        }
    }
    if (!store->Migrate(error))
        return nullptr;
    return store;
}

// IMMEDIATE takes SQLite's write lock at the start, so waiting for another writer happens here
// under the busy timeout instead of a write failing halfway through the transaction.
bool HistoryStore::Begin()
{
    QSqlQuery query(Db());
    if (!query.exec(Where.IsServer() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return Failed(QStringLiteral("begin a transaction"), query.lastError());
    return true;
}

// A failed COMMIT can leave the transaction open, and the next Begin would then fail, so it is
// rolled back before false is returned; the caller need not do that.
bool HistoryStore::Commit()
{
    QSqlQuery query(Db());
    if (!query.exec(QStringLiteral("COMMIT"))) {
        Failed(QStringLiteral("commit"), query.lastError());
        const bool damaged = Damaged;
        Rollback();
        Damaged = damaged;
        return false;
    }
    return true;
}

// The result is not looked at, so Error still tells of the failure that led here.
void HistoryStore::Rollback()
{
    QSqlQuery(Db()).exec(QStringLiteral("ROLLBACK"));
}

bool HistoryStore::Failed(const QString& what, const QString& why)
{
    Error = QStringLiteral("History database %1: cannot %2: %3").arg(Where.Text(), what, why);
    Damaged = false;
    return false;
}

bool HistoryStore::Failed(const QString& what, const QSqlError& why)
{
    // The QString overload sets Damaged to false, so the flag has to be set after this call.
    Failed(what, why.text());
    Damaged = !Where.IsServer() && DamageCode(why);
    return false;
}

QString HistoryStore::IntegrityProblem()
{
    if (Where.IsServer())
        return QString();
    QSqlDatabase db = Db();
    QString why;
    return SoundSqlite(db, true, &why) ? QString() : why;
}

// Runs in one transaction, schema changes included, which both engines can roll back: a failing
// statement leaves the database at its old version. On PostgreSQL the advisory lock lasts until
// the transaction ends, so a second station waits, then reads the version the first one wrote and
// has nothing left to migrate. On SQLite, BEGIN IMMEDIATE has the same effect.
bool HistoryStore::Migrate(QString* error)
{
    const bool server = Where.IsServer();
    auto fail = [&](const QString& what, const QSqlQuery& query) {
        *error = QStringLiteral("History database %1: cannot %2: %3")
                     .arg(Where.Text(), what, query.lastError().text());
        Rollback();
        return false;
    };
    if (!Begin()) {
        *error = Error;
        return false;
    }
    QSqlQuery query(Db());
    // Stations starting together must not both create the tables.
    if (server && !query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(2400024)")))
        return fail(QStringLiteral("lock the schema"), query);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")))
        return fail(QStringLiteral("create the schema version table"), query);
    if (!query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !query.next())
        return fail(QStringLiteral("read the schema version"), query);
    // Read whole and as written: a number beyond int (or below 0, or not a
    // whole number at all) must not pass for some version it is not.
    bool whole = true;
    const QString written = query.value(0).toString();
    // MAX over an empty table gives NULL, which counts as version 0, a new database. "2.5" is not
    // a whole number and clears the flag; "3000000000" fits in 64 bits and is refused below as too
    // new, where a cast to int would have changed it.
    const qint64 version = query.value(0).isNull() ? 0 : written.toLongLong(&whole);
    query.finish();
    if (!whole || version < 0) {
        Rollback();
        *error = QStringLiteral("The history database %1 has schema version %2, which no Veriscope writes. "
                                "It was left unchanged; use another database.")
                     .arg(Where.Text(), written);
        return false;
    }
    if (version > SchemaVersion) {
        Rollback();
        *error
            = QStringLiteral("The history database %1 has schema version %2, newer than this Veriscope "
                             "knows (%3). It was left unchanged; use a newer Veriscope or another database.")
                  .arg(Where.Text())
                  .arg(version)
                  .arg(SchemaVersion);
        return false;
    }
    const auto& migrations = Migrations();
    // From version 1 to a SchemaVersion of 3, the lists at index 1 and 2 run; at the current
    // version none does. The cast to int loses nothing, as version lies between 0 and
    // SchemaVersion here.
    for (int next = static_cast<int>(version) + 1; next <= SchemaVersion; ++next) {
        for (const char* statement : migrations[static_cast<std::size_t>(next - 1)]) {
            if (!query.exec(Dialect(statement, server)))
                return fail(QStringLiteral("migrate to schema version %1").arg(next), query);
        }
    }
    if (version < SchemaVersion) {
        // The old row goes so that the table holds one version number. The new one is written
        // after the last list and in the same transaction, so the number cannot get ahead of the
        // tables.
        if (!query.exec(QStringLiteral("DELETE FROM schema_version")))
            return fail(QStringLiteral("write the schema version"), query);
        query.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        query.addBindValue(SchemaVersion);
        if (!query.exec())
            return fail(QStringLiteral("write the schema version"), query);
    }
    query.finish();
    if (!Commit()) {
        *error = Error;
        return false;
    }
    return true;
}
