/*
 * Checks the closing summary of a headless run, from the text of a single duration up to the
 * output of whole runs. The formatting functions are tested first with fixed numbers. A real run
 * of one test is then compared with status lines and counters that TestProtocol builds from an
 * expected program state, so the wording of the list is not repeated here. The last test makes
 * sure that runs which execute no test print no summary.
 */
#include "app/HeadlessRunner.h"
#include "app/TestProtocol.h"
#include "core/ProgramState.h"
#include "support/RunnerOutput.h"
#include "support/TestPaths.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

// veriscope-run ends a run with the status list, the counters and how long
// the run would take on a real station.

namespace {

TEST(DurationText, HoursMinutesAndSecondsToTheSecond)
{
    struct Case {
        const char* Why;
        double Seconds;
        const char* Text;
    };
    // Rounding comes before the split into units: 59.6 becomes 60 and so 1 min 0 s, never 60 s.
    // 4325 is 3600 + 12 * 60 + 5, hence 1 h 12 min 5 s.
    const Case cases[] = {
        { "nothing took no time", 0.0, "0 s" },
        { "seconds alone below a minute", 59.4, "59 s" },
        { "rounded to the nearest second, carried into the minutes", 59.6, "1 min 0 s" },
        { "minutes keep their seconds", 262.0, "4 min 22 s" },
        { "an hour shows its empty minutes", 3600.0, "1 h 0 min 0 s" },
        { "a full sequence", 4325.0, "1 h 12 min 5 s" },
        { "hours do not wrap into days", 90061.0, "25 h 1 min 1 s" },
        { "a clock that went nowhere is not negative", -3.0, "0 s" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DurationText(c.Seconds), QLatin1String(c.Text)) << c.Why;
}

TEST(RunSummary, StatusListCountersAndDurationInOrder)
{
    const QStringList status { QStringLiteral("   A - PASS"), QStringLiteral("   B - FAIL") };
    // The counters are passed in and not counted from the list, which is why 9 N/A can stand
    // beside two status lines. The last argument chooses between virtual and real duration.
    const QStringList simulated = RunSummary(status, 1, 1, 9, 75.0, true);
    EXPECT_EQ(simulated,
        (QStringList { QStringLiteral("# Test status:"), status[0], status[1],
            QStringLiteral("# Pass: 1  Fail: 1  N/A: 9"),
            QStringLiteral("# Virtual duration: 1 min 15 s") }));
    // On a real bus the time is the real one.
    EXPECT_EQ(RunSummary(status, 1, 1, 9, 75.0, false).last(), QStringLiteral("# Duration: 1 min 15 s"));
}

// The seconds of a summary's duration line.
double SecondsOf(const QString& line)
{
    // Hours and minutes are optional; a group that is absent captures an empty text, which
    // converts to 0. "4 min 22 s" gives 0 + 240 + 22 = 262. A line of another form gives -1, which
    // fails the caller's check for more than 0.
    static const QRegularExpression form(
        QStringLiteral("^# Virtual duration: (?:(\\d+) h )?(?:(\\d+) min )?(\\d+) s$"));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60
        + match.captured(3).toDouble();
}

TEST(RunnerSummary, AfterTheTestsAsTheStatusFrameShowsIt)
{
    QTemporaryDir settings;
    const RunOutput run = RunRunner(ShippedDefaultStation(), QStringLiteral("offset"), settings.path());
    ASSERT_EQ(run.Exit, RunnerPassed) << run.Lines.join(QLatin1Char('\n')).toStdString();

    ProgramState expected;
    TestProtocol::NameTests(expected);
    // Marks test 1, the one "offset" runs, as passed; the other tests keep their initial result.
    expected.TestResult[1] = 1;
    int pass = 0;
    int fail = 0;
    int na = 0;
    const QStringList status = TestProtocol::StatusLines(expected, &pass, &fail, &na);

    const QStringList& summary = run.Summary;
    // The four extra lines are the heading, the counters, the duration and the empty text after
    // the last line break.
    ASSERT_EQ(summary.size(), status.size() + 4) << summary.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(summary.mid(1, status.size()), status);
    EXPECT_EQ(summary[status.size() + 1],
        QStringLiteral("# Pass: %1  Fail: %2  N/A: %3").arg(pass).arg(fail).arg(na));
    // The station's clock moved through the start-up and the test.
    EXPECT_GT(SecondsOf(summary[status.size() + 2]), 0.0) << summary[status.size() + 2].toStdString();
    EXPECT_TRUE(summary.last().isEmpty()) << "the output ends with the summary";
}

TEST(RunnerSummary, OnlyWhenTestsRan)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    struct Case {
        const char* Why;
        QStringList Arguments;
    };
    const Case cases[] = {
        { "the start-up alone", { QStringLiteral("--test"), QStringLiteral("none") } },
        { "the parameter tables", { QStringLiteral("--parameters"), QStringLiteral("754D") } },
        { "the scope's error log", { QStringLiteral("--errlog") } },
    };
    for (const Case& c : cases) {
        RunnerOptions options;
        ASSERT_TRUE(ParseRunnerArguments(c.Arguments, options, nullptr)) << c.Why;
        options.StationFile = ShippedDefaultStation();
        QString text;
        QTextStream out(&text);
        // The exit code is left aside, since only the printed text matters here.
        RunHeadless(options, out);
        out.flush();
        EXPECT_FALSE(text.contains(QStringLiteral("# Test status:"))) << c.Why;
        EXPECT_FALSE(text.contains(QStringLiteral("duration:"))) << c.Why;
        // Without this, a run that printed nothing at all would satisfy both checks above.
        EXPECT_FALSE(text.isEmpty()) << c.Why;
    }
}

} // namespace
