#pragma once

#include <QString>
#include <QStringList>

// The outgoing message list file (*.gmg): one entry per line, CR LF when
// written, the "<Help>" pseudo entry never stored.

inline constexpr const char* HelpEntry = "<Help>";

// The five entries of the default list.
QStringList DefaultMessageList();

// The entries of a list file, each trimmed, empty lines kept; a line ends at
// CR or CR LF, or at LF in a file that holds no CR at all. False when the
// file can't be read; *refused says why when it is there but is no list (far
// too large, or not a file).
bool ReadMessageListFile(const QString& path, QStringList* entries, QString* refused = nullptr);
// The entries of a list file's bytes (8-bit Latin-1), as read above.
QStringList ParseMessageList(const QByteArray& bytes);
// The bytes of a list file: the entries trimmed, "<Help>" left out.
QByteArray MessageListText(const QStringList& entries);
// Writes the entries whole or not at all (only over a regular file). Empty
// when written, else the reason.
QString WriteMessageListFile(const QString& path, const QStringList& entries);
