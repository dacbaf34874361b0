#include "fuzz/FuzzTarget.h"

#include "tools/console/MessageListFile.h"

#include <QStringList>
#include <cstdlib>

// A message list (.gmg) from any editor, loaded into the console: read from
// the file, then saved and loaded again, it must come back the same (less
// the "<Help>" entries, which are never stored).
FUZZ_TARGET(msglist)
{
    QStringList entries;
    if (!ReadMessageListFile(FuzzInputFile(input, QStringLiteral("list.gmg")), &entries))
        abort(); // a file that exists is always read
    if (entries != ParseMessageList(input))
        abort();
    QStringList kept;
    for (const QString& entry : entries) {
        if (entry != QLatin1String(HelpEntry))
            kept << entry;
    }
    if (ParseMessageList(MessageListText(entries)) != kept)
        abort();
}
