#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <initializer_list>
#include <utility>
#include <vector>

// A text column's value: Qt binds a null string as NULL, and the text
// columns hold "" for nothing.
QVariant StoredText(const QString& text);

// One statement of the history at a time on a connection, so that no value
// is bound or read by its position: an insert names each value's column, a
// select's rows are read by the names of the columns it lists ("t.run_id"
// is read as "run_id", "MIN(x) AS first" as "first"), and other statements
// take their values in the order of their placeholders.
class HistorySql {
public:
    using Named = std::pair<const char*, QVariant>;

    explicit HistorySql(const QSqlDatabase& db, bool forwardOnly = false);

    // SELECT `columns` `rest`, with `values` for the placeholders of `rest`.
    bool Select(
        const std::vector<const char*>& columns, const QString& rest, const QVariantList& values = {});
    // INSERT INTO `table` the named values, then `rest` (a conflict rule);
    // with `returning`, that column of the new row is read as a select's.
    // Rows inserted one after another share one prepared statement.
    bool Insert(const char* table, std::initializer_list<Named> values, const QString& rest = QString(),
        const char* returning = nullptr);
    // Any other statement, with `values` for its placeholders.
    bool Exec(const QString& sql, const QVariantList& values = {});

    bool Next() { return Query.next(); }
    void Finish() { Query.finish(); }
    QSqlError Error() const { return Query.lastError(); }

    // The current row's value of a column the select listed.
    QVariant Value(const char* column) const;
    QString Text(const char* column) const { return Value(column).toString(); }
    int Int(const char* column) const { return Value(column).toInt(); }
    qint64 Id(const char* column) const { return Value(column).toLongLong(); }
    bool Flag(const char* column) const { return Value(column).toInt() != 0; }

private:
    bool Run(const QString& sql, const QVariantList& values);
    void NameColumns(const std::vector<const char*>& columns);

    QSqlQuery Query;
    QString Prepared;
    std::vector<QByteArray> Columns;
};
