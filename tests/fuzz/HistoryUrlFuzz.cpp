#include "fuzz/FuzzTarget.h"

#include "fuzz/HistoryLocationCheck.h"

// A history database URL as typed after --db.
FUZZ_TARGET(historyurl)
{
    const QString url = QString::fromUtf8(input);
    HistoryLocation where;
    QString error;
    if (ParseHistoryLocation(url, &where, &error, QStringLiteral("/data/history.sqlite")))
        CheckAccepted(where, QString());
    else if (error.isEmpty())
        abort(); // a refusal always says why
}
