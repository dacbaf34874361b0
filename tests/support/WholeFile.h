#pragma once

#include <QByteArray>
#include <QString>

// A whole file read or written in one go, for setting up and checking what
// the code under test reads and writes.

// The file's bytes; empty when it cannot be opened.
QByteArray ReadAll(const QString& path);

// Creates or replaces the file with `bytes`; false unless all were written.
bool WriteAll(const QString& path, const QByteArray& bytes);
