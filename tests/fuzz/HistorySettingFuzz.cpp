#include "fuzz/FuzzTarget.h"

#include "fuzz/HistoryLocationCheck.h"

// The "HistoryDatabase" setting as a settings file holds it.
FUZZ_TARGET(historysetting)
{
    const QString setting = QString::fromUtf8(input);
    const QString appData = QStringLiteral("/data/Veriscope");
    HistoryLocation where;
    QString error;
    if (ParseHistorySetting(setting, &where, &error, appData))
        CheckAccepted(where, appData);
    else if (error.isEmpty())
        abort();
}
