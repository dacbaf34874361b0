#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("VERISCOPE_GPIB"), QStringLiteral("/nonexistent/libgpib.so.0"));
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("VERISCOPE_GPIB"), QStringLiteral("/nonexistent/libgpib.so.0"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VERISCOPE_WINDOW), {});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_FALSE(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0);
}

} // namespace
