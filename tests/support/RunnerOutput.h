#pragma once

#include <QString>
#include <QStringList>

// What one run of veriscope-run printed, and ways to read it.
struct RunOutput {
    int Exit = -1;
    // Everything printed up to the summary.
    QStringList Lines;
    // The summary after the run: from "# Test status:" to the end.
    QStringList Summary;

    // The lines ending in `mark` (" PASS", " FAIL", ...).
    QStringList EndingWith(const QString& mark) const;
    // The lines between a test's title and the next display title.
    QStringList OfTest(const QString& title) const;
    // The title of each test that has FAIL lines, once each, in order.
    QStringList TestsOfFailedLines() const;
    // The FAIL lines, each given as the title of the table it is in.
    QStringList FailedByTest() const;
};

// Runs veriscope-run's headless run on `station` for `test` ("offset",
// "all", ...) with its settings kept in `settingsDir`.
RunOutput RunRunner(const QString& station, const QString& test, const QString& settingsDir);
