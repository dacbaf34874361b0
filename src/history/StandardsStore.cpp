// The station standards register in the history database, and the
// standards each run used.
#include "history/HistoryStore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QVariant Text(const QString& text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

} // namespace

bool HistoryStore::ReadStandards(std::vector<StationStandard>* standards)
{
    Error.clear();
    standards->clear();
    QSqlQuery query(Db());
    if (!query.exec(QStringLiteral("SELECT model, address, serial, due, certificate FROM standards "
                                   "ORDER BY model, address")))
        return Failed(QStringLiteral("read the station standards"), query.lastError().text());
    while (query.next()) {
        StationStandard standard;
        standard.Model = query.value(0).toString();
        standard.Address = query.value(1).toInt();
        standard.Serial = query.value(2).toString();
        standard.Due = QDate::fromString(query.value(3).toString(), Qt::ISODate);
        standard.Certificate = query.value(4).toString();
        standards->push_back(standard);
    }
    return true;
}

bool HistoryStore::SaveStandards(const std::vector<StationStandard>& standards, bool replaceAll)
{
    Error.clear();
    if (!Begin())
        return false;
    auto fail = [this](const QString& what, const QSqlQuery& query) {
        Failed(what, query.lastError().text());
        Rollback();
        return false;
    };
    QSqlQuery query(Db());
    if (replaceAll && !query.exec(QStringLiteral("DELETE FROM standards")))
        return fail(QStringLiteral("replace the station standards"), query);
    QSqlQuery remove(Db());
    remove.prepare(QStringLiteral("DELETE FROM standards WHERE model = ? AND address = ?"));
    query.prepare(QStringLiteral(
        "INSERT INTO standards (model, address, serial, due, certificate) VALUES (?, ?, ?, ?, ?)"));
    for (const StationStandard& standard : standards) {
        remove.addBindValue(Text(standard.Model));
        remove.addBindValue(standard.Address);
        if (!remove.exec())
            return fail(QStringLiteral("replace the standard %1").arg(standard.Model), remove);
        query.addBindValue(Text(standard.Model));
        query.addBindValue(standard.Address);
        query.addBindValue(Text(standard.Serial));
        query.addBindValue(standard.Due.toString(Qt::ISODate));
        query.addBindValue(Text(standard.Certificate));
        if (!query.exec())
            return fail(QStringLiteral("store the standard %1").arg(standard.Model), query);
    }
    query.finish();
    remove.finish();
    return Commit();
}

bool HistoryStore::WriteRunStandards(qint64 runId, const std::vector<RunStandard>& standards)
{
    QSqlQuery query(Db());
    query.prepare(QStringLiteral("INSERT INTO run_standards (run_id, position, role, model, address, serial, "
                                 "due, certificate, overdue) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    int position = 0;
    for (const RunStandard& standard : standards) {
        query.addBindValue(runId);
        query.addBindValue(++position);
        query.addBindValue(Text(standard.Role));
        query.addBindValue(Text(standard.Model));
        query.addBindValue(standard.Address);
        query.addBindValue(Text(standard.Serial));
        query.addBindValue(standard.Due.toString(Qt::ISODate));
        query.addBindValue(Text(standard.Certificate));
        query.addBindValue(standard.Overdue ? 1 : 0);
        if (!query.exec())
            return Failed(QStringLiteral("store the standards of the run"), query.lastError().text());
    }
    return true;
}

bool HistoryStore::ReadRunStandards(qint64 runId, std::vector<RunStandard>* standards)
{
    standards->clear();
    QSqlQuery query(Db());
    query.prepare(QStringLiteral("SELECT role, model, address, serial, due, certificate, overdue "
                                 "FROM run_standards WHERE run_id = ? ORDER BY position"));
    query.addBindValue(runId);
    if (!query.exec())
        return Failed(QStringLiteral("read the standards of a run"), query.lastError().text());
    while (query.next()) {
        RunStandard standard;
        standard.Role = query.value(0).toString();
        standard.Model = query.value(1).toString();
        standard.Address = query.value(2).toInt();
        standard.Serial = query.value(3).toString();
        standard.Due = QDate::fromString(query.value(4).toString(), Qt::ISODate);
        standard.Certificate = query.value(5).toString();
        standard.Overdue = query.value(6).toInt() != 0;
        standards->push_back(standard);
    }
    return true;
}

bool HistoryStore::ReadRunStandards(const QString& key, std::vector<RunStandard>* standards)
{
    Error.clear();
    QSqlQuery query(Db());
    query.prepare(QStringLiteral("SELECT id FROM runs WHERE run_key = ?"));
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return Failed(QStringLiteral("find run ") + key, query.lastError().text());
    const qint64 runId = query.value(0).toLongLong();
    query.finish();
    return ReadRunStandards(runId, standards);
}
