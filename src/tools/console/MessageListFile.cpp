#include "tools/console/MessageListFile.h"

#include "core/BoundedFile.h"
#include "gpib/GpibDevice.h"

#include <QSaveFile>

QStringList DefaultMessageList()
{
    return { QStringLiteral("ID?"), QStringLiteral("*IDN?"), QStringLiteral("INIT"), QStringLiteral("FAC"),
        QStringLiteral("SET?") };
}

bool ReadMessageListFile(const QString& path, QStringList* entries, QString* refused)
{
    QByteArray content;
    QString why;
    const BoundedRead read = ReadBoundedFile(path, MessageListLimit, &content, &why);
    if (read != BoundedRead::Ok) {
        if (refused && (read == BoundedRead::TooLarge || read == BoundedRead::NotAFile))
            *refused = why;
        return false;
    }
    const QString text = FromBus(content);
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            lines << line.trimmed();
            line.clear();
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        lines << line.trimmed();
    *entries = lines;
    return true;
}

bool WriteMessageListFile(const QString& path, const QStringList& entries)
{
    QByteArray bytes;
    for (const QString& entry : entries) {
        if (entry == QLatin1String(HelpEntry))
            continue;
        bytes += ToBus(entry.trimmed()) + "\r\n";
    }
    // Written whole or not at all, so a failed save leaves the old list.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}
