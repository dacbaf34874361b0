/*
 * Writes the bytes, flushes Qt's buffer and then calls fdatasync, which covers only data already
 * handed to the system.
 */
#include "report/DurableWrite.h"

#include <QFileDevice>

#include <cerrno>
#include <unistd.h>

QString WriteDurably(QFileDevice& file, const QByteArray& bytes)
{
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    if (::fdatasync(file.handle()) != 0)
        return qt_error_string(errno);
    return QString();
}
