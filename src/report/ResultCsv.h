#pragma once

#include "core/ResultRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct Context;

// The result records as a CSV file (RFC 4180): one header row, CR LF line
// ends, UTF-8, dot decimals whatever the locale, SI units without prefixes.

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
QStringList CsvRow(const ResultRecord& record);

// The whole file: the header row and one row per record. The lines of a
// test's stopped attempts are left out: a later completed attempt gives the
// test's result. `everyAttempt` keeps them, and an "Attempt" column at the
// end then names each row's attempt ("1", "2 stopped").
QByteArray ResultCsv(const ResultRecords& records, bool everyAttempt = false);

// The "Attempt" column's text for a record.
QString CsvAttempt(const ResultRecord& record);

// Writes the file whole or not at all: an existing file is replaced only
// once the new one is complete, and only a regular file is replaced (a
// device or a named pipe is refused). False with the reason in `error`.
bool WriteResultCsv(
    const QString& fileName, const ResultRecords& records, QString* error, bool everyAttempt = false);

// File > Export Results…: asks for the file name and writes the records
// (with a stopped attempt among them, asks whether to keep its lines too);
// a failure is shown in a File Error message. False when cancelled or failed.
bool ExportResults(Context& ctx, const ResultRecords& records);
