#include "app/HeadlessRunner.h"
#include "core/AppSettings.h"
#include "gpib/DriverChoice.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

// No display to connect to and a GPIB library that does not exist: any
// attempt to open a window or the bus fails the run.
QProcessEnvironment NoDisplayNoBus()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("VERISCOPE_GPIB"), QStringLiteral("/nonexistent/libgpib.so.0"));
    return environment;
}

struct Case {
    const char* Program;
    const char* Argument;
    // What the first line printed must start with.
    const char* FirstLine;
};

// --help and --version are answered by each program at once: with no display
// to connect to and a GPIB library that does not exist, any attempt to open a
// window or the bus would fail the run.
TEST(CommandLineInfo, EachProgramAnswersHelpAndVersionWithoutDisplayOrBus)
{
    const Case cases[] = {
        { VERISCOPE_WINDOW, "--help", "Usage: veriscope [/?]" },
        { VERISCOPE_WINDOW, "--version", "veriscope (Veriscope) " },
        { VERISCOPE_RUNNER, "--help", "Usage: veriscope-run" },
        { VERISCOPE_RUNNER, "--version", "veriscope-run (Veriscope) " },
        { VERISCOPE_TALKER, "--help", "Usage: veriscope-talk" },
        { VERISCOPE_TALKER, "-h", "Usage: veriscope-talk" },
        { VERISCOPE_TALKER, "--version", "veriscope-talk (Veriscope) " },
    };
    const QProcessEnvironment environment = NoDisplayNoBus();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Program) + " " + c.Argument);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QString::fromLocal8Bit(c.Program), { QString::fromLatin1(c.Argument) });
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QString printed = QString::fromLocal8Bit(process.readAllStandardOutput());
        EXPECT_TRUE(printed.startsWith(QLatin1String(c.FirstLine))) << printed.toStdString();
        if (QLatin1String(c.Argument) == QLatin1String("--version")) {
            EXPECT_TRUE(printed.trimmed().contains(QLatin1String(") 1."))) << printed.toStdString();
            EXPECT_EQ(printed.count(QLatin1Char('\n')), 1);
        }
    }
}

// Without such an argument the window program still needs its display: the
// check above would pass for a program that never starts at all otherwise.
TEST(CommandLineInfo, TheWindowProgramWithoutDisplayFailsToStart)
{
    const QProcessEnvironment environment = NoDisplayNoBus();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VERISCOPE_WINDOW), {});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_FALSE(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0);
}

QString UsageOf(const char* program)
{
    QProcess process;
    process.setProcessEnvironment(NoDisplayNoBus());
    process.start(QString::fromLocal8Bit(program), { QStringLiteral("--help") });
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The options a text names: "--word" and "-h" wherever they stand (not the
// hyphen inside "linux-gpib"), and "/?".
std::set<QString> OptionsIn(const QString& text)
{
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*[a-z]|-[a-z]|/\\?)"));
    std::set<QString> found;
    for (auto match = option.globalMatch(text); match.hasNext();)
        found.insert(match.next().captured(1));
    return found;
}

// Sets compared as one readable line, for the failure message.
std::string Listed(const std::set<QString>& options)
{
    return QStringList(options.begin(), options.end()).join(QLatin1Char(' ')).toStdString();
}

// One section of a manual page, with roff's escaped hyphens as hyphens.
QString ManualSection(const QString& page, const QString& name)
{
    const QString heading = QStringLiteral(".SH ") + name + QLatin1Char('\n');
    const qsizetype start = page.indexOf(heading);
    if (start < 0)
        return {};
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + heading.size());
    return page.mid(start + heading.size(), end < 0 ? -1 : end - start - heading.size())
        .replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// Each program's usage text and its manual page name the same options, and
// both name every environment variable the programs read: an option added to
// one and not the other fails here.
TEST(CommandLineInfo, EachManualPageDocumentsExactlyTheProgramsOptionsAndEnvironment)
{
    const struct {
        const char* Program;
        const char* Page;
    } programs[] = {
        { VERISCOPE_WINDOW, "veriscope.1" },
        { VERISCOPE_RUNNER, "veriscope-run.1" },
        { VERISCOPE_TALKER, "veriscope-talk.1" },
    };
    const QString environmentNames[]
        = { QLatin1String(GpibDriverEnvironment), QLatin1String(AppDataEnvironment) };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.Page);
        QFile file(QStringLiteral(VERISCOPE_MANUAL_PAGES "/") + QLatin1String(program.Page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(file.readAll());
        const QString usage = UsageOf(program.Program);
        ASSERT_FALSE(usage.isEmpty());

        const std::set<QString> usageOptions = OptionsIn(usage);
        EXPECT_EQ(Listed(OptionsIn(ManualSection(page, QStringLiteral("OPTIONS")))), Listed(usageOptions));
        const std::set<QString> synopsis = OptionsIn(ManualSection(page, QStringLiteral("SYNOPSIS")));
        EXPECT_TRUE(std::includes(usageOptions.begin(), usageOptions.end(), synopsis.begin(), synopsis.end()))
            << Listed(synopsis);

        const QString environment = ManualSection(page, QStringLiteral("ENVIRONMENT"));
        for (const QString& name : environmentNames) {
            EXPECT_TRUE(usage.contains(name)) << name.toStdString();
            EXPECT_TRUE(environment.contains(QStringLiteral(".B ") + name + QLatin1Char('\n')))
                << name.toStdString();
        }
        // Every form of the bus setting, with the adapter's two.
        for (const char* form : { "linux-gpib", "BOARD", "prologix:" }) {
            EXPECT_TRUE(usage.contains(QLatin1String(form))) << form;
            EXPECT_TRUE(environment.contains(QLatin1String(form))) << form;
        }
    }
}

// The runner's usage names exactly the options its parser takes.
TEST(CommandLineInfo, TheRunnersUsageNamesEveryOptionItsParserTakes)
{
    std::set<QString> parsed
        = { QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("--version") };
    for (const RunnerOption& option : RunnerOptionTable())
        parsed.insert(QLatin1String(option.Name));
    EXPECT_EQ(Listed(OptionsIn(RunnerUsage())), Listed(parsed));
}

} // namespace
