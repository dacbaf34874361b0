#include "tools/console/MessageListFile.h"

#include "core/BoundedFile.h"
#include "core/DurableWrite.h"
#include "gpib/GpibDevice.h"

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
    *entries = ParseMessageList(content);
    return true;
}

QStringList ParseMessageList(const QByteArray& bytes)
{
    const QString text = FromBus(bytes);
    // Lines end at CR (and a LF after it belongs to it); a file with no CR
    // at all was written where lines end in LF, and is read that way.
    const QChar end = text.contains(QLatin1Char('\r')) ? QLatin1Char('\r') : QLatin1Char('\n');
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == end) {
            lines << line.trimmed();
            line.clear();
            if (end == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        lines << line.trimmed();
    return lines;
}

QByteArray MessageListText(const QStringList& entries)
{
    QByteArray bytes;
    for (const QString& entry : entries) {
        if (entry == QLatin1String(HelpEntry))
            continue;
        bytes += ToBus(entry.trimmed()) + "\r\n";
    }
    return bytes;
}

QString WriteMessageListFile(const QString& path, const QStringList& entries)
{
    // Written whole or not at all, so a failed save leaves the old list.
    return ReplaceFileDurably(path, MessageListText(entries));
}
