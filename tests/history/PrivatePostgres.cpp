/*
 * Runs a throwaway PostgreSQL cluster by driving the server's command-line programs as child
 * processes, and sends it SQL through Qt's driver. Start makes the folder, picks the port, settles
 * which user runs the programs and calls initdb; it then hands over to Restart, which needs all of
 * that in place. Stop and Restart work on the same data folder, so databases outlast a stop. A
 * failing step leaves its reason in Why and returns false; a later success does not clear it.
 */
#include "history/PrivatePostgres.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUuid>
#include <pwd.h>
#include <unistd.h>

namespace {

const QLatin1String Owner("veriscope");

// The newest installed server's program folder, or empty.
QString FindBinFolder()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList entries = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Names are compared as numbers, so 16 comes before 9, which a text sort would reverse. A name
    // that is not a number counts as 0.
    std::sort(entries.begin(), entries.end(),
        [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : entries) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable()
            && QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
            return bin;
    }
    return QString();
}

// Listening on port 0 lets the system choose an unused number, and the probe lets go of it on
// return. The server uses the number to name its socket, as it does not listen on TCP. Zero
// reports failure.
int FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

PrivatePostgres::PrivatePostgres()
    : BinFolder(FindBinFolder())
{
}

PrivatePostgres::~PrivatePostgres()
{
    // The members are destroyed after this body, so the data folder still exists while the server
    // shuts down.
    if (Running)
        Stop();
}

bool PrivatePostgres::Installed()
{
    return !FindBinFolder().isEmpty() && QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"));
}

bool PrivatePostgres::RunServerTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    QString program = BinFolder + QLatin1Char('/') + tool;
    QStringList all = arguments;
    if (AsNobody) {
        all.prepend(program);
        // setpriv changes the user and then runs the tool; "--" ends its own options, so those of
        // the tool pass through untouched.
        all = QStringList { QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
            QStringLiteral("--clear-groups"), QStringLiteral("--") }
            + all;
        program = QStringLiteral("setpriv");
    }
    // The user nobody can enter this folder, which need not hold for the folder the tests were
    // started in.
    process.setWorkingDirectory(Dir->path());
    process.start(program, all);
    // Two minutes is longer than the 60 seconds pg_ctl gets below, so pg_ctl can report its own
    // timeout first.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        Why = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError())
            + QString::fromLocal8Bit(process.readAllStandardOutput());
        return false;
    }
    return true;
}

bool PrivatePostgres::Start()
{
    if (BinFolder.isEmpty()) {
        Why = QStringLiteral("the PostgreSQL server programs are not installed");
        return false;
    }
    Dir = std::make_unique<QTemporaryDir>();
    if (!Dir->isValid()) {
        Why = QStringLiteral("no temporary folder");
        return false;
    }
    Port = FreePort();
    if (Port == 0) {
        Why = QStringLiteral("no free port");
        return false;
    }
    AsNobody = geteuid() == 0;
    if (AsNobody) {
        const passwd* nobody = getpwnam("nobody");
        // This has to come before initdb, which runs as nobody and creates the data folder inside
        // this one.
        if (!nobody || chown(Dir->path().toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            Why = QStringLiteral("cannot give the temporary folder to the user nobody");
            return false;
        }
    }
    if (!RunServerTool(QStringLiteral("initdb"),
            { QStringLiteral("-D"), Dir->filePath(QStringLiteral("data")), QStringLiteral("-U"),
                QString(Owner), QStringLiteral("--auth=trust"), QStringLiteral("--encoding=UTF8"),
                QStringLiteral("--locale=C"), QStringLiteral("--no-sync") }))
        return false;
    return Restart();
}

bool PrivatePostgres::Restart()
{
    // No TCP at all: the socket in the private folder is the only way in.
    const QString options
        = QStringLiteral("-k %1 -p %2 -c listen_addresses= -c fsync=off").arg(Dir->path()).arg(Port);
    // With -w, pg_ctl waits until the server is up, so a caller may connect as soon as this
    // returns true.
    if (!RunServerTool(QStringLiteral("pg_ctl"),
            { QStringLiteral("-D"), Dir->filePath(QStringLiteral("data")), QStringLiteral("-l"),
                Dir->filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options,
                QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start") }))
        return false;
    Running = true;
    return true;
}

bool PrivatePostgres::Stop()
{
    // Cleared before the outcome is known, so the destructor does not try again after a failed
    // stop.
    Running = false;
    return RunServerTool(QStringLiteral("pg_ctl"),
        { QStringLiteral("-D"), Dir->filePath(QStringLiteral("data")), QStringLiteral("-m"),
            QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
            QStringLiteral("stop") });
}

QString PrivatePostgres::Url(const QString& database) const
{
    // The host part after @ stays empty because the socket's folder is given as host in the query.
    return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
        .arg(QString(Owner), database, Dir->path())
        .arg(Port);
}

bool PrivatePostgres::Execute(const QString& database, const QString& sql)
{
    const QString name
        = QStringLiteral("private-postgres-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // A host that begins with a slash is taken by the PostgreSQL client library as a socket
        // folder.
        db.setHostName(Dir->path());
        db.setPort(Port);
        db.setUserName(QString(Owner));
        db.setDatabaseName(database);
        if (!db.open()) {
            Why = db.lastError().text();
        } else {
            QSqlQuery query(db);
            ok = query.exec(sql);
            if (!ok)
                Why = query.lastError().text();
            db.close();
        }
    }
    // Qt wants no live object on a connection when it is removed, hence the inner block that ends
    // db and query first.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool PrivatePostgres::CreateDatabase(const QString& name, HistoryLocation* location)
{
    // CREATE DATABASE needs a connection to an existing database, and initdb always makes
    // "postgres". The name goes in unquoted and is folded to lower case, while Url keeps it as
    // given; a name such as history_1 is the same in both.
    if (!Execute(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ") + name))
        return false;
    QString error;
    if (!ParseHistoryLocation(Url(name), location, &error)) {
        Why = error;
        return false;
    }
    return true;
}
