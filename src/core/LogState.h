#pragma once

#include <QString>
#include <memory>

class QFile;

// The open log and PASS/FAIL data file.
struct LogState {
    bool LogOpen = false;
    QString LogFileName;
    QString ScopeSerial;
    QString OperatorName;
    QString LogComments;
    // The .log, held open for writing from Create or Append until Close or
    // the end of the program.
    std::shared_ptr<QFile> LogHandle;
    // Set when a line of the .log or a .tst could not be written (the
    // operator has been shown a File Error): the run's record is not whole.
    // Never cleared, so whoever ends the run can tell.
    bool LogWriteFailed = false;
};
