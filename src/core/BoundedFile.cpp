#include "core/BoundedFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString SizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

BoundedRead Refuse(BoundedRead result, QString* error, const QString& text)
{
    if (error)
        *error = text;
    return result;
}

} // namespace

BoundedRead ReadBoundedFile(const QString& path, qint64 limit, QByteArray* data, QString* error)
{
    data->clear();
    const QFileInfo info(path);
    if (!info.exists())
        return Refuse(BoundedRead::Missing, error, QStringLiteral("no such file"));
    // A device or a pipe has no end to read to; a link counts as what it names.
    if (!info.isFile())
        return Refuse(BoundedRead::NotAFile, error, QStringLiteral("not a regular file"));
    const QString tooLarge
        = QStringLiteral("larger than %1, more than such a file ever holds").arg(SizeText(limit));
    if (info.size() > limit)
        return Refuse(BoundedRead::TooLarge, error, tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Refuse(BoundedRead::Unreadable, error, file.errorString());
    // Piece by piece up to one byte past the limit: the file may have grown
    // since it was measured, and only what fits is ever held.
    QByteArray content;
    content.reserve(info.size());
    char piece[65536];
    for (;;) {
        const qint64 got = file.read(piece, sizeof piece);
        if (got < 0)
            return Refuse(BoundedRead::Unreadable, error, file.errorString());
        if (got == 0)
            break;
        content.append(piece, got);
        if (content.size() > limit)
            return Refuse(BoundedRead::TooLarge, error, tooLarge);
    }
    *data = std::move(content);
    return BoundedRead::Ok;
}
