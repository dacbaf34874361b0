#pragma once

#include <QByteArray>
#include <QString>

// Every file the program reads from a station or a user is read through
// ReadBoundedFile: a device such as /dev/zero, a pipe, or a file of
// gigabytes would otherwise be read without end or freeze a window. The
// limits lie far above any real file of each kind, so only a wrong file
// meets them.

// A station file: a few kilobytes of JSON, a few hundred for a station
// with every instrument and fault written out.
inline constexpr qint64 StationFileLimit = 4 * 1024 * 1024;
// The switch wiring: one short line per signal point, a few dozen lines.
inline constexpr qint64 SwitchConfigLimit = 1024 * 1024;
// A compensation table: at most 44 numbers.
inline constexpr qint64 CompFileLimit = 1024 * 1024;
// An outgoing message list: one GPIB message a line; even a list of ten
// thousand long messages stays far below this.
inline constexpr qint64 MessageListLimit = 4 * 1024 * 1024;
// A log: a full sequence writes some tens of kilobytes, and a log is
// appended to for one scope's calibrations over years.
inline constexpr qint64 LogFileLimit = 256 * 1024 * 1024;
// The PASS/FAIL file: eleven numbers.
inline constexpr qint64 ResultFileLimit = 1024 * 1024;

enum class BoundedRead {
    Ok,
    Missing,
    NotAFile, // a folder, a device, a pipe
    TooLarge,
    Unreadable,
};

// Reads the regular file `path` whole when it holds at most `limit` bytes,
// without ever reading more than that. Anything else leaves *data empty and,
// with `error`, says why in a few words to follow the file's name ("no such
// file", "larger than 4 MB, more than such a file ever holds").
BoundedRead ReadBoundedFile(const QString& path, qint64 limit, QByteArray* data, QString* error = nullptr);
