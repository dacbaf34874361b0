/*
 * Words the driver's errors for the operator and formats numbers so that they can be appended
 * directly to a message or title.
 */
#include "gpib/GpibErrors.h"

QString GpibErrorText(int iberr)
{
    // The numbers repeat the error constants of the Gpib namespace, such as 14 for EBUS and 20 for
    // ETAB, so both places must change together.
    switch (iberr) {
    case 0:
        return QStringLiteral("Operating system error.");
    case 1:
        return QStringLiteral("Function requires GPIB board to be CIC.");
    case 2:
        return QStringLiteral("No listener on write function.");
    case 3:
        return QStringLiteral("GPIB board not addressed correctly.");
    case 4:
        return QStringLiteral("Invalid argument to function call.");
    case 5:
        return QStringLiteral("GPIB board not system controller as required.");
    case 6:
        return QStringLiteral("I/O operation aborted - timeout.");
    case 7:
        return QStringLiteral("Non-existent GPIB board.");
    case 10:
        return QStringLiteral("Asynchronous I/O in progress.");
    case 11:
        return QStringLiteral("No capability for operation.");
    case 12:
        return QStringLiteral("File system error.");
    // The operators know these two texts as they stand, misspellings included.
    case 14:
        return QStringLiteral("GPIB bus eror.");
    case 15:
        return QStringLiteral("Serial poll status queue owerflow.");
    case 16:
        return QStringLiteral("SRQ stuck in on position.");
    case 20:
        return QStringLiteral("Table problem.");
    // Gaps in the numbering, such as 8, 9 and 13, end here too, as do negative codes.
    default:
        return QStringLiteral("Unknown error.");
    }
}

QString GpibNumberText(int value)
{
    // 6 becomes " 6" and -1 stays "-1". Callers therefore put no blank of their own before the
    // number, or it would show twice.
    return value >= 0 ? QLatin1Char(' ') + QString::number(value) : QString::number(value);
}
