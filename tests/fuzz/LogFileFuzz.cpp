#include "fuzz/FuzzTarget.h"

#include "report/LogCodec.h"
#include "report/LogFiles.h"

// A .log picked for Append, and every stored line the decoder may meet.
FUZZ_TARGET(logfile)
{
    (void)ParseLogFile(input);
    const QString text = QString::fromLatin1(input);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QString display;
        (void)LogToDisplayChecked(line, &display);
        (void)LogToDisplay(line);
        (void)DisplayToLog(line);
    }
}
