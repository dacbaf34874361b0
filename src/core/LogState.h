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
};
