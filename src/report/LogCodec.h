#pragma once

#include <QString>

// The compact form of the log-file lines: runs of three or more spaces
// become code 1 and a length character (run + 30), then frequent words
// become single control characters (codes 2-8 and 14-16; 9-13 are never
// used, so tab, line feed and carriage return keep their meaning). The
// runs are taken first, so " -" before a run keeps its dash.

QString DisplayToLog(const QString& line);
// The display line of a stored line. A malformed code (a run code without
// its length) is dropped.
QString LogToDisplay(const QString& line);
// The same, but false for a line no DisplayToLog could have written: a
// run code without a valid length character, or a NUL character.
bool LogToDisplayChecked(const QString& line, QString* display);
