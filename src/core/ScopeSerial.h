#pragma once

#include <QString>

// A scope's serial number as the calibration history keeps it and looks it
// up: trimmed and in capital letters, however it was typed (the log window
// capitalises a serial number, the command line takes it as typed), so one
// scope's runs stay together.
QString NormalSerial(const QString& typed);

// Why a typed serial number cannot be used, or empty when it can: a control
// character (a line feed, a tab) would end up in a log file's name and title.
QString SerialProblem(const QString& typed);
