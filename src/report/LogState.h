#pragma once

#include <QString>

// The open log and PASS/FAIL data file.
struct LogState {
    bool LogOpen = false;
    QString LogFileName;
    QString ScopeSerial;
    QString OperatorName;
    QString LogComments;
};
