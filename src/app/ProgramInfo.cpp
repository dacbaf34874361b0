#include "app/ProgramInfo.h"

QString MakeVersionText(int major, int minor, int revision)
{
    QString text
        = QString::number(major) + QLatin1Char('.') + QString::number(minor) + QString::number(revision);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

QString ProgramVersionText()
{
    return MakeVersionText(VERISCOPE_VERSION_MAJOR, VERISCOPE_VERSION_MINOR, VERISCOPE_VERSION_PATCH);
}

QString MakeCaptionText(const QString& versionText, const QString& releaseText)
{
    return QLatin1String(ProgramTitle) + QStringLiteral(", v") + versionText + QStringLiteral(" - ")
        + releaseText + QStringLiteral(" / QX");
}

QString MakeMainVersionText(const QString& versionText)
{
    return QStringLiteral("2025-02-20 - v") + versionText;
}

QString ModuleVersionsText(
    const QString& mainVersionText, const QString& consoleVersionText, const QString& errorLogVersionText)
{
    const std::pair<const char*, QString> rows[] = {
        { "          Main Program: ", mainVersionText },
        { "Bustalk: ", consoleVersionText },
        { "                  Error Log: ", errorLogVersionText },
        { "           TDSRoutines: ", QStringLiteral("2025-02-20 - v1.1") },
        { "           TestRoutines: ", QStringLiteral("2025-02-14 - v1.15") },
        { "                     Drivers: ", QStringLiteral("2025-02-14 - v1.35") },
        { "               VBIB32QX: ", QStringLiteral("2025-02-14 - v1.6") },
        { "                         Print: ", QStringLiteral("2003-01-31 - v1.1") },
    };
    QString text;
    for (const auto& [label, version] : rows)
        text += QLatin1String(label) + version + QLatin1Char('\n');
    return text;
}
