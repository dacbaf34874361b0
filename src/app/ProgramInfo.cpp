/*
 * Builds the texts the program shows about itself: version, window caption, module list and usage.
 * The version numbers come from the VERISCOPE_VERSION macros and take two forms, the short one for
 * the window and the full dotted one for the command line. The functions share no state and
 * FindInfoRequest works on the raw argv, so a main function can answer an information request
 * before it builds an application object.
 */
#include "app/ProgramInfo.h"

#include "core/AppSettings.h"
#include "gpib/DriverChoice.h"

QString MakeVersionText(int major, int minor, int revision)
{
    QString text
        = QString::number(major) + QLatin1Char('.') + QString::number(minor) + QString::number(revision);
    // Only one zero goes: 1.0.0 is built as "1.00" and ends as "1.0", and 1.10.0 goes from "1.100"
    // to "1.10".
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
    // The padding in front of the labels is part of the text, and the rows come out in this order.
    // The first three versions are passed in; the others are fixed here and have to be edited by
    // hand.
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

InfoRequest FindInfoRequest(int argc, const char* const* argv)
{
    // Index 0 holds the program's name. The first match wins, so "--version --help" asks for the
    // version; arguments that match nothing are passed over.
    for (int i = 1; i < argc; ++i) {
        const QLatin1String argument(argv[i]);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return InfoRequest::Help;
        if (argument == QLatin1String("--version"))
            return InfoRequest::Version;
    }
    return InfoRequest::None;
}

QString VersionLine(const QString& program)
{
    // All three numbers keep their dots here and no zero is dropped, so 1.3.0 stays "1.3.0",
    // unlike in MakeVersionText.
    return program + QStringLiteral(" (Veriscope) ") + QString::number(VERISCOPE_VERSION_MAJOR)
        + QLatin1Char('.') + QString::number(VERISCOPE_VERSION_MINOR) + QLatin1Char('.')
        + QString::number(VERISCOPE_VERSION_PATCH) + QLatin1Char('\n');
}

QString WindowUsage()
{
    return QStringLiteral("Usage: veriscope [/?]\n"
                          "Runs the performance verification in its window, on the bus that the\n"
                          "\"GpibDriver\" setting or VERISCOPE_GPIB names (the simulated station when\n"
                          "no GPIB library loads).\n"
                          "  /?          show the about box and end (any argument with a \"?\")\n"
                          "  -h, --help  print this text and end\n"
                          "  --version   print the version and end\n")
        + EnvironmentUsage()
        + QStringLiteral("Unattended runs: veriscope-run --help. A console: veriscope-talk --help.\n");
}

QString EnvironmentUsage()
{
    // The two-argument arg() fills both places in one pass, so a percent sign inside a value isn't
    // taken for a place marker.
    return QStringLiteral("Environment:\n"
                          "  %1  the bus, over the \"GpibDriver\" setting: auto, sim,\n"
                          "                  linux-gpib[:BOARD], ni[:BOARD] (board gpib0 unless\n"
                          "                  given), a GPIB library's path, prologix:HOST[:PORT] or\n"
                          "                  prologix:DEVICE\n"
                          "  %2         the folder that holds the data folder Veriscope\n")
        .arg(QLatin1String(GpibDriverEnvironment), QLatin1String(AppDataEnvironment));
}
