/*
 * Builds and runs SQL statements for the history on one QSqlQuery. Select and Insert assemble the
 * text and record the column names, then Run prepares the text if it differs from the last one,
 * binds the values in order and executes it. Value finds a column through the recorded names, so
 * they must stand in the order in which the statement returns its columns.
 */
#include "history/HistorySql.h"

#include <algorithm>
#include <cstring>

QVariant StoredText(const QString& text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

HistorySql::HistorySql(const QSqlDatabase& db, bool forwardOnly)
    : Query(db)
{
    Query.setForwardOnly(forwardOnly);
}

bool HistorySql::Select(
    const std::vector<const char*>& columns, const QString& rest, const QVariantList& values)
{
    QStringList listed;
    for (const char* column : columns)
        listed << QLatin1String(column);
    NameColumns(columns);
    return Run(
        QStringLiteral("SELECT ") + listed.join(QStringLiteral(", ")) + QLatin1Char(' ') + rest, values);
}

bool HistorySql::Insert(
    const char* table, std::initializer_list<Named> values, const QString& rest, const char* returning)
{
    QStringList names;
    QStringList marks;
    QVariantList bound;
    for (const auto& [name, value] : values) {
        names << QLatin1String(name);
        marks << QStringLiteral("?");
        bound << value;
    }
    QString sql
        = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(QLatin1String(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
        + rest;
    if (returning) {
        sql += QStringLiteral(" RETURNING ") + QLatin1String(returning);
        NameColumns({ returning });
    } else {
        // Names left from an earlier select must not be matched against this statement.
        Columns.clear();
    }
    return Run(sql, bound);
}

bool HistorySql::Exec(const QString& sql, const QVariantList& values)
{
    Columns.clear();
    return Run(sql, values);
}

bool HistorySql::Run(const QString& sql, const QVariantList& values)
{
    if (sql != Prepared) {
        // Emptied first: after a failed prepare the query no longer holds the old statement, so
        // running that one again must prepare it anew.
        Prepared.clear();
        if (!Query.prepare(sql))
            return false;
        Prepared = sql;
    }
    for (int i = 0; i < values.size(); ++i)
        Query.bindValue(i, values[i]);
    return Query.exec();
}

void HistorySql::NameColumns(const std::vector<const char*>& columns)
{
    Columns.clear();
    // "DISTINCT t.name" has its last space at 8 and its last dot at 10, so the cut is at 10 and
    // "name" remains.
    for (const char* column : columns) {
        // "x AS name", "t.name" and "DISTINCT name" are read as name.
        QByteArray name(column);
        if (const qsizetype as = name.lastIndexOf(" AS "); as >= 0)
            name = name.mid(as + 4);
        else if (const qsizetype cut = std::max(name.lastIndexOf('.'), name.lastIndexOf(' ')); cut >= 0)
            name = name.mid(cut + 1);
        Columns.push_back(name);
    }
}

QVariant HistorySql::Value(const char* column) const
{
    // Of two columns read under one name, such as t.id and r.id, the first one listed is returned.
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        if (std::strcmp(Columns[i].constData(), column) == 0)
            return Query.value(static_cast<int>(i));
    }
    Q_ASSERT_X(false, "HistorySql::Value", column);
    return QVariant();
}
