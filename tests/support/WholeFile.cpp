/*
 * Reads or writes a file in one call; the local QFile closes it on return. A short write counts as
 * a failure.
 */
#include "support/WholeFile.h"

#include <QFile>

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
