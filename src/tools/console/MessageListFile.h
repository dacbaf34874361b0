#pragma once

#include <QString>
#include <QStringList>

// The outgoing message list file (*.gmg): one entry per line, CR LF when
// written, the "<Help>" pseudo entry never stored.

inline constexpr const char* HelpEntry = "<Help>";

// The five entries of the default list.
QStringList DefaultMessageList();

// The entries of a list file, each trimmed, empty lines kept; a line ends at
// CR or CR LF. False when the file can't be read; *refused says why when
// it is there but is no list (far too large, or not a file).
bool ReadMessageListFile(const QString& path, QStringList* entries, QString* refused = nullptr);
// Writes the entries (trimmed, "<Help>" left out). False on failure.
bool WriteMessageListFile(const QString& path, const QStringList& entries);
