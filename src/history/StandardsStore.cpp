// The station standards register in the history database, and the
// standards each run used.
#include "history/HistorySql.h"
#include "history/HistoryStore.h"

// Loads the whole register, replacing what *standards held. The list is emptied before the query,
// so a failed select leaves it empty and not with old entries.
bool HistoryStore::ReadStandards(std::vector<StationStandard>* standards)
{
    Error.clear();
    standards->clear();
    HistorySql query(Db());
    if (!query.Select({ "model", "address", "serial", "due", "certificate" },
            QStringLiteral("FROM standards ORDER BY model, address")))
        return Failed(QStringLiteral("read the station standards"), query.Error().text());
    while (query.Next()) {
        StationStandard standard;
        standard.Model = query.Text("model");
        standard.Address = query.Int("address");
        standard.Serial = query.Text("serial");
        // The date is kept as ISO text. A text that is no such date gives an invalid QDate here
        // and does not fail the read.
        standard.Due = QDate::fromString(query.Text("due"), Qt::ISODate);
        standard.Certificate = query.Text("certificate");
        standards->push_back(standard);
    }
    return true;
}

// Stores the entries in one transaction, so a fault at one of them leaves the register as it was.
// With replaceAll the old register goes first; without it, only entries of the same model and
// address are replaced: saving SG 5030 at address 4 keeps the one at address 0.
bool HistoryStore::SaveStandards(const std::vector<StationStandard>& standards, bool replaceAll)
{
    Error.clear();
    if (!Begin())
        return false;
    // Takes the error text of the failed statement before Rollback runs, and gives back false so
    // that callers can return it directly.
    auto fail = [this](const QString& what, const HistorySql& query) {
        Failed(what, query.Error().text());
        Rollback();
        return false;
    };
    HistorySql query(Db());
    if (replaceAll && !query.Exec(QStringLiteral("DELETE FROM standards")))
        return fail(QStringLiteral("replace the station standards"), query);
    HistorySql remove(Db());
    for (const StationStandard& standard : standards) {
        // Deleting just before each insert means that of two entries with the same model and
        // address in the list, the later one stays.
        if (!remove.Exec(QStringLiteral("DELETE FROM standards WHERE model = ? AND address = ?"),
                { StoredText(standard.Model), standard.Address }))
            return fail(QStringLiteral("replace the standard %1").arg(standard.Model), remove);
        if (!query.Insert("standards",
                { { "model", StoredText(standard.Model) }, { "address", standard.Address },
                    { "serial", StoredText(standard.Serial) }, { "due", standard.Due.toString(Qt::ISODate) },
                    { "certificate", StoredText(standard.Certificate) } }))
            return fail(QStringLiteral("store the standard %1").arg(standard.Model), query);
    }
    // Both statements are ended before Commit, since some databases refuse to commit while a
    // statement is still active.
    query.Finish();
    remove.Finish();
    return Commit();
}

// Copies the full entries, not references to the register, so later changes there do not alter
// what a run used. It opens no transaction: after a failure the rows already inserted are for the
// caller to roll back. Positions count from 1 and keep the order of the list.
bool HistoryStore::WriteRunStandards(qint64 runId, const std::vector<RunStandard>& standards)
{
    HistorySql query(Db());
    int position = 0;
    for (const RunStandard& standard : standards) {
        if (!query.Insert("run_standards",
                { { "run_id", runId }, { "position", ++position }, { "role", StoredText(standard.Role) },
                    { "model", StoredText(standard.Model) }, { "address", standard.Address },
                    { "serial", StoredText(standard.Serial) }, { "due", standard.Due.toString(Qt::ISODate) },
                    { "certificate", StoredText(standard.Certificate) },
                    { "overdue", standard.Overdue ? 1 : 0 } }))
            return Failed(QStringLiteral("store the standards of the run"), query.Error().text());
    }
    return true;
}

// A run without stored standards gives an empty list and true, not a failure.
bool HistoryStore::ReadRunStandards(qint64 runId, std::vector<RunStandard>* standards)
{
    standards->clear();
    HistorySql query(Db());
    if (!query.Select({ "role", "model", "address", "serial", "due", "certificate", "overdue" },
            QStringLiteral("FROM run_standards WHERE run_id = ? ORDER BY position"), { runId }))
        return Failed(QStringLiteral("read the standards of a run"), query.Error().text());
    while (query.Next()) {
        RunStandard standard;
        standard.Role = query.Text("role");
        standard.Model = query.Text("model");
        standard.Address = query.Int("address");
        standard.Serial = query.Text("serial");
        standard.Due = QDate::fromString(query.Text("due"), Qt::ISODate);
        standard.Certificate = query.Text("certificate");
        // Read as stored, not worked out again from Due, so it keeps the judgement of the day of
        // the run.
        standard.Overdue = query.Flag("overdue");
        standards->push_back(standard);
    }
    return true;
}

// Turns the run's key into its row id and leaves the rest to the overload above. A key that
// matches no run is a failure, and *standards is then left untouched.
bool HistoryStore::ReadRunStandards(const QString& key, std::vector<RunStandard>* standards)
{
    Error.clear();
    HistorySql query(Db());
    if (!query.Select({ "id" }, QStringLiteral("FROM runs WHERE run_key = ?"), { key }) || !query.Next())
        return Failed(QStringLiteral("find run ") + key, query.Error().text());
    const qint64 runId = query.Id("id");
    query.Finish();
    return ReadRunStandards(runId, standards);
}
