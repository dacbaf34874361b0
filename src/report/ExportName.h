#pragma once

#include <QDate>
#include <QString>

// The file name an export dialog suggests: "<model> <serial> <date><suffix>"
// ("TDS 754D B0RPT1 2026-12-17.csv"), in the folder the last export went
// to, else the user's documents folder. Characters a file name cannot hold
// become "-"; a missing model or serial is left out.
QString SuggestedExportFile(
    const QString& model, const QString& serial, const QDate& date, const QString& suffix);

// Remembers the folder of a chosen export file for the next suggestion, in
// this session and the next (setting "ExportFolder").
void RememberExportFolder(const QString& chosenFile);
