#pragma once

#include "core/ResultRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct Context;

// The result records as a CSV file (RFC 4180): one header row, CR LF line
// ends, UTF-8 after a byte-order mark (without it spreadsheets read "µ" in
// their own code page), dot decimals whatever the locale, SI units without
// prefixes. Columns only ever go on at the end: files kept and the scripts
// reading them count on the older columns' places.

// The run the records belong to, on every row so that rows copied into
// another sheet still say where they come from.
struct ResultIdentity {
    QString Model; // "TDS 754D"
    QString Serial;
    QDateTime RunDate; // the run's start; invalid when unknown
    QString RunId; // the calibration history's key of the run
};

// The run date as written: "2026-12-17 09:05:03" in UTC, which spreadsheets
// read as a date and time; empty when unknown.
QString RunDateText(const QDateTime& when);

// The column titles, in order.
const QStringList& ResultCsvColumns();

// One field as written: quoted when it holds a comma, a quote, CR or LF,
// with its quotes doubled.
QString CsvField(const QString& text);

// A value as written: the shortest text that reads back as the same
// single-precision value (the tests measure in single precision), with a dot
// as the decimal mark; empty for NoValue.
QString CsvNumber(double value);

// The fields of one record, in column order.
QStringList CsvRow(const ResultRecord& record, const ResultIdentity& identity = {});

// The whole file: the byte-order mark, the header row and one row per record.
// The lines of a test's stopped attempts are left out: a later completed
// attempt gives the test's result. `everyAttempt` keeps them, and an
// "Attempt" column at the end then names each row's attempt ("1", "2 stopped").
QByteArray ResultCsv(
    const ResultRecords& records, const ResultIdentity& identity = {}, bool everyAttempt = false);

// The "Attempt" column's text for a record.
QString CsvAttempt(const ResultRecord& record);

// The records of completed attempts only: what an export keeps by default.
ResultRecords CompletedAttempts(const ResultRecords& records);

// Writes the file whole or not at all: an existing file is replaced only
// once the new one is complete, and only a regular file is replaced (a
// device or a named pipe is refused). False with the reason in `error`.
bool WriteResultCsv(const QString& fileName, const ResultRecords& records, QString* error,
    const ResultIdentity& identity = {}, bool everyAttempt = false);

// File > Export Results…: asks for the file name (a CSV file, or a workbook
// when it ends in ".xlsx") and writes the records (with a stopped attempt
// among them, asks whether to keep its lines too); a failure is shown in a
// File Error message. False when cancelled or failed.
bool ExportResults(Context& ctx, const ResultRecords& records, const ResultIdentity& identity = {});
