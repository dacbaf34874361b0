#pragma once

#include "core/ResultRecord.h"
#include "report/ResultCsv.h"

#include <QByteArray>
#include <QString>

// The result records as an Excel workbook: the CSV file's columns in the
// same order on one sheet, numbers as number cells (so no locale's decimal
// mark can misread them), the run date as a date cell, the header row
// frozen, and the run's identity also in the document properties.

// The whole workbook; empty with the reason in `error` when it could not be
// assembled (its pieces go through a temporary folder).
QByteArray ResultXlsx(const ResultRecords& records, const ResultIdentity& identity, QString* error);

// Writes the file whole or not at all, like WriteResultCsv.
bool WriteResultXlsx(
    const QString& fileName, const ResultRecords& records, const ResultIdentity& identity, QString* error);
