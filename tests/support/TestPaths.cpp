/*
 * Builds the paths from macros that the build must define as string literals.
 */
#include "support/TestPaths.h"

QString StationsFolder()
{
    return QStringLiteral(VERISCOPE_STATIONS);
}

QString FixturesFolder()
{
    return QStringLiteral(VERISCOPE_FIXTURES);
}

QString ShippedDefaultStation()
{
    return StationsFolder() + QStringLiteral("/default/station.json");
}
