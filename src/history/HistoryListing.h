#pragma once

#include "history/HistoryReader.h"

#include <QString>
#include <functional>
#include <vector>

class QTextStream;

// What `veriscope-run --history` prints.

// The quantities `text` chooses: the one whose Text() equals it (case
// ignored); else every one whose Text() contains it.
std::vector<HistoryQuantity> MatchQuantities(
    const std::vector<HistoryQuantity>& quantities, const QString& text);

// A scope's runs, oldest first: date, model, station, then each test's
// verdict (its last completed attempt) and, for a test started more than
// once in the run, every attempt with HistoryAttemptLabel. `testName` names a test number. False when the
// scope has no run or the database failed (a line says which).
bool PrintHistoryRuns(HistoryReader& reader, const QString& serial,
    const std::function<QString(int)>& testName, QTextStream& out);

// One quantity's readings across the scope's runs, with their limits and
// verdicts. False when `text` matches no quantity or several (they are listed).
bool PrintHistoryQuantity(
    HistoryReader& reader, const QString& serial, const QString& text, QTextStream& out);

// "PASS", "FAIL" or "stopped" for a status of the status list.
QString HistoryStatusText(int status);
