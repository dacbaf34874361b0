#include "app/HeadlessRunner.h"
#include "support/FileSizeLimit.h"
#include "support/TestPaths.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

// veriscope-run checks every output it is asked for before the first test,
// never replaces an earlier log unattended, and does not report a run as a
// success when what it was asked to keep was not kept or nothing was tested.

namespace {

struct Output {
    int Exit = -1;
    QString Text;
    bool TestsRan() const { return Text.contains(QStringLiteral("# Test status:")); }
    bool Says(const QString& what) const { return Text.contains(what); }
};

Output RunVeriscope(const RunnerOptions& options)
{
    Output result;
    QTextStream out(&result.Text);
    result.Exit = RunHeadless(options, out);
    out.flush();
    return result;
}

// A run with its settings, application data and history in folders of the
// test's own.
class RunnerOutputs : public ::testing::Test {
protected:
    RunnerOutputs() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path()); }

    RunnerOptions Options(const QString& test = QStringLiteral("offset")) const
    {
        RunnerOptions options;
        options.StationFile = ShippedDefaultStation();
        options.Test = test;
        options.Database = Data.filePath(QStringLiteral("history.sqlite"));
        return options;
    }
    QString Path(const QString& name) const { return Data.filePath(name); }
    bool WriteFile(const QString& name, const QByteArray& contents) const
    {
        return WriteAll(Path(name), contents);
    }

    QTemporaryDir Settings;
    QTemporaryDir Data;
};

TEST(RunnerArguments, SerialsAndTheSwitchesOfWhatIsKept)
{
    struct Case {
        const char* Why;
        QStringList Arguments;
        bool Accepted;
        bool NoHistory;
        bool OverwriteLog;
    };
    const Case cases[] = {
        { "a plain serial number", { "--serial", "B010000" }, true, false, false },
        { "a line feed would end up in the log's name", { "--serial", "B01\n0000" }, false, false, false },
        { "a tab neither", { "--serial", "B01\t0000" }, false, false, false },
        { "nor one in the history look-up", { "--history", "B01\r" }, false, false, false },
        { "blanks alone are no serial", { "--serial", "   " }, false, false, false },
        { "the history switched off", { "--no-history" }, true, true, false },
        { "an earlier log may be replaced", { "--overwrite-log", "--log", "/tmp/x" }, true, false, true },
        { "no history to list and none to keep", { "--no-history", "--history", "B1" }, false, true, false },
    };
    for (const Case& c : cases) {
        RunnerOptions options;
        QString error;
        EXPECT_EQ(ParseRunnerArguments(c.Arguments, options, &error), c.Accepted) << c.Why;
        if (!c.Accepted) {
            EXPECT_FALSE(error.isEmpty()) << c.Why;
            continue;
        }
        EXPECT_EQ(options.NoHistory, c.NoHistory) << c.Why;
        EXPECT_EQ(options.OverwriteLog, c.OverwriteLog) << c.Why;
    }
    EXPECT_TRUE(RunnerUsage().contains(QStringLiteral("[--no-history]")));
    EXPECT_TRUE(RunnerUsage().contains(QStringLiteral("[--overwrite-log]")));
}

// The stopped attempts' lines go to the CSV only when asked for, and the
// asking needs a CSV.
TEST(RunnerArguments, AllAttemptsBelongsToTheCsv)
{
    struct Case {
        const char* Why;
        QStringList Arguments;
        bool Accepted;
        bool AllAttempts;
    };
    const Case cases[] = {
        { "a CSV of the completed attempts", { "--csv", "r.csv" }, true, false },
        { "a CSV of every attempt", { "--csv", "r.csv", "--all-attempts" }, true, true },
        { "every attempt of no CSV", { "--all-attempts" }, false, false },
    };
    for (const Case& c : cases) {
        RunnerOptions options;
        QString error;
        EXPECT_EQ(ParseRunnerArguments(c.Arguments, options, &error), c.Accepted) << c.Why;
        EXPECT_EQ(error.isEmpty(), c.Accepted) << c.Why << ": " << error.toStdString();
        if (c.Accepted) {
            EXPECT_EQ(options.AllAttempts, c.AllAttempts) << c.Why;
        }
    }
    EXPECT_TRUE(RunnerUsage().contains(QStringLiteral("[--csv FILE [--all-attempts]]")));
}

TEST_F(RunnerOutputs, OutputFileProblemNamesWhatStandsInTheWay)
{
    ASSERT_TRUE(WriteFile(QStringLiteral("plain"), "x"));
    ASSERT_TRUE(QDir(Data.path()).mkdir(QStringLiteral("folder")));
    struct Case {
        const char* Why;
        QString File;
        const char* Says; // nullptr: no problem
    };
    const Case cases[] = {
        { "a new file in a folder that takes files", Path(QStringLiteral("run.csv")), nullptr },
        { "a file there already is replaced", Path(QStringLiteral("plain")), nullptr },
        { "a missing folder", Path(QStringLiteral("missing/run.csv")), "does not exist" },
        { "a file where the folder should be", Path(QStringLiteral("plain/run.csv")), "is not a folder" },
        { "a folder where the file should be", Path(QStringLiteral("folder")), "is not a plain file" },
        { "a device node", QStringLiteral("/dev/null"), "is not a plain file" },
    };
    for (const Case& c : cases) {
        const QString problem = OutputFileProblem(c.File);
        if (!c.Says)
            EXPECT_TRUE(problem.isEmpty()) << c.Why << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QLatin1String(c.Says))) << c.Why << ": " << problem.toStdString();
    }
    // The check leaves nothing behind.
    EXPECT_EQ(QDir(Data.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList { QStringLiteral("folder"), QStringLiteral("plain") }));
}

// An output that cannot be written ends the run with exit 2 before the
// first test, not after the whole sequence.
TEST_F(RunnerOutputs, AnOutputThatCannotBeWrittenStopsTheRunBeforeTheFirstTest)
{
    ASSERT_TRUE(WriteFile(QStringLiteral("plain"), "x"));
    struct Case {
        const char* Why;
        const char* Csv;
        const char* Pdf;
        const char* LogFolder;
        const char* Serial;
        const char* Says;
    };
    const Case cases[] = {
        { "a CSV in a missing folder", "missing/dir/r.csv", nullptr, nullptr, nullptr,
            "# Cannot write the CSV file " },
        { "a PDF in a missing folder", nullptr, "missing/r.pdf", nullptr, nullptr,
            "# Cannot write the PDF file " },
        { "a CSV over a folder", ".", nullptr, nullptr, nullptr, "is not a plain file" },
        { "a log folder that cannot be created", nullptr, nullptr, "plain/logs", "B1", "cannot be created" },
        { "a serial that would leave the log folder", nullptr, nullptr, "logs", "../../x",
            "The serial number ../../x cannot name a log file: Logfile Name must be without extension." },
        { "a serial with a slash", nullptr, nullptr, "logs", "a/b",
            "cannot name a log file: Logfile Name contains illegal character: /." },
    };
    for (const Case& c : cases) {
        RunnerOptions options = Options();
        options.NoHistory = true;
        if (c.Csv)
            options.CsvFile = Path(QLatin1String(c.Csv));
        if (c.Pdf)
            options.PdfFile = Path(QLatin1String(c.Pdf));
        if (c.LogFolder)
            options.LogFolder = Path(QLatin1String(c.LogFolder));
        if (c.Serial)
            options.Serial = QLatin1String(c.Serial);
        bool pdfAsked = false;
        options.WritePdf = [&pdfAsked](const QString&, const QString&, QString*) { return pdfAsked = true; };
        const Output run = RunVeriscope(options);
        EXPECT_EQ(run.Exit, RunnerError) << c.Why << "\n" << run.Text.toStdString();
        EXPECT_TRUE(run.Says(QLatin1String(c.Says))) << c.Why << "\nwanted: " << c.Says << "\n"
                                                     << run.Text.toStdString();
        EXPECT_FALSE(run.TestsRan()) << c.Why;
        EXPECT_FALSE(run.Says(QStringLiteral("Offset at Zero - "))) << c.Why << ": a test ran";
        EXPECT_FALSE(pdfAsked) << c.Why;
    }
    // Nothing went outside the test's folder.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("x.log"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(Data.path()).absoluteFilePath(QStringLiteral("../x.log"))));
}

// Two unattended runs with one serial number: the second neither replaces
// the first run's log nor runs, unless --overwrite-log.
TEST_F(RunnerOutputs, AnEarlierLogIsNotReplacedUnasked)
{
    RunnerOptions options = Options();
    options.NoHistory = true;
    options.LogFolder = Path(QStringLiteral("logs"));
    options.Serial = QStringLiteral("same");
    const Output first = RunVeriscope(options);
    ASSERT_EQ(first.Exit, RunnerPassed) << first.Text.toStdString();
    const QString log = options.LogFolder + QStringLiteral("/LOG754D/SAME.log");
    const QString tst = options.LogFolder + QStringLiteral("/LOG754D/SAME.tst");
    const QByteArray firstLog = ReadAll(log);
    const QByteArray firstTst = ReadAll(tst);
    ASSERT_FALSE(firstLog.isEmpty());
    ASSERT_FALSE(firstTst.isEmpty());
    // The second run's log would differ at least in its lines' order of time;
    // a marker in the first makes any replacement show.
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("first run\r\n");
    }

    const Output second = RunVeriscope(options);
    EXPECT_EQ(second.Exit, RunnerError) << second.Text.toStdString();
    EXPECT_TRUE(second.Says(QStringLiteral("already exists"))) << second.Text.toStdString();
    EXPECT_TRUE(second.Says(QStringLiteral("--overwrite-log"))) << second.Text.toStdString();
    EXPECT_FALSE(second.TestsRan());
    EXPECT_EQ(ReadAll(log), firstLog + "first run\r\n");
    EXPECT_EQ(ReadAll(tst), firstTst);

    options.OverwriteLog = true;
    const Output third = RunVeriscope(options);
    EXPECT_EQ(third.Exit, RunnerPassed) << third.Text.toStdString();
    EXPECT_FALSE(ReadAll(log).contains("first run"));
}

// Without a serial number each run's log gets an ID from the time; two runs
// within one second keep two logs.
TEST_F(RunnerOutputs, RunsWithoutASerialKeepTheirOwnLogs)
{
    RunnerOptions options = Options();
    options.NoHistory = true;
    options.LogFolder = Path(QStringLiteral("logs"));
    for (int i = 0; i < 2; ++i) {
        const Output run = RunVeriscope(options);
        ASSERT_EQ(run.Exit, RunnerPassed) << run.Text.toStdString();
    }
    const QStringList logs = QDir(options.LogFolder + QStringLiteral("/LOG754D"))
                                 .entryList({ QStringLiteral("*.log") }, QDir::Files);
    EXPECT_EQ(logs.size(), 2) << logs.join(QLatin1Char(' ')).toStdString();
}

// A run that tested nothing is not a success: the full sequence declined at
// "Are you sure" leaves every test N/A.
TEST_F(RunnerOutputs, ARunThatTestedNothingSaysSo)
{
    ASSERT_TRUE(WriteFile(QStringLiteral("answers.txt"), "Full Sequence PV => No\n"));
    struct Case {
        const char* Why;
        bool Log;
    };
    const Case cases[] = {
        { "without a log", false },
        { "with a log asked for, which is not made either", true },
    };
    for (const Case& c : cases) {
        RunnerOptions options = Options(QStringLiteral("all"));
        options.AnswersFile = Path(QStringLiteral("answers.txt"));
        if (c.Log)
            options.LogFolder = Path(QStringLiteral("logs"));
        const Output run = RunVeriscope(options);
        EXPECT_EQ(run.Exit, RunnerNothingTested) << c.Why << "\n" << run.Text.toStdString();
        EXPECT_TRUE(run.Says(QStringLiteral("# Pass: 0  Fail: 0  N/A: 11"))) << c.Why;
        EXPECT_TRUE(run.Text.endsWith(QStringLiteral("\n# Nothing was tested.\n"))) << c.Why;
    }
}

// A log that fills the disk part way through the run: the File Error is
// shown, and the run ends with "not kept" rather than success.
TEST_F(RunnerOutputs, ALogThatCouldNotBeWrittenIsNotASuccess)
{
    RunnerOptions options = Options();
    options.NoHistory = true;
    options.LogFolder = Path(QStringLiteral("logs"));
    options.Serial = QStringLiteral("B1");
    // Room for the header, not for the whole test.
    const auto child = InChildWithFileSizeLimit(1200, [&options] {
        const Output run = RunVeriscope(options);
        return QByteArray::number(run.Exit) + '\n' + run.Text.toUtf8();
    });
    ASSERT_TRUE(child);
    const int exit = child->left(child->indexOf('\n')).toInt();
    const QString text = QString::fromUtf8(child->mid(child->indexOf('\n') + 1));
    EXPECT_EQ(exit, RunnerNotKept) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(">> [File Error]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("# The log B1 in "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" was not fully written"))) << text.toStdString();
    // The test itself ran to its result.
    EXPECT_TRUE(text.contains(QStringLiteral("# Pass: 1  Fail: 0  N/A: 10"))) << text.toStdString();
}

} // namespace
