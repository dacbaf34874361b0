#pragma once

#include "history/HistoryLocation.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A PostgreSQL server of the test's own: a cluster made by initdb in a
// temporary folder, reached only through a Unix socket in that folder on a
// free port number. The server refuses to run as root, so under root (CI)
// the cluster belongs to the unprivileged user "nobody".
class PrivatePostgres {
public:
    PrivatePostgres();
    ~PrivatePostgres();

    // The server's programs are installed; without them the tests skip.
    static bool Installed();

    // Makes the cluster and starts the server; false with Problem() set.
    bool Start();
    // Stops the server (fast shutdown: connections are cut) or starts it
    // again on the same cluster.
    bool Stop();
    bool Restart();
    // A new empty database and its location.
    bool CreateDatabase(const QString& name, HistoryLocation* location);
    // Runs one SQL statement as the cluster's owner in `database`.
    bool Execute(const QString& database, const QString& sql);

    QString Problem() const { return Why; }
    QString Url(const QString& database) const;

private:
    bool RunServerTool(const QString& tool, const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> Dir;
    QString BinFolder;
    int Port = 0;
    bool AsNobody = false;
    bool Running = false;
    QString Why;
};
