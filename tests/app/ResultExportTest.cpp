/*
 * Checks that the records a test leaves behind reach the CSV file and the workbook with the
 * verdicts the display shows. One table of result lines feeds a recording test, which prints each
 * line together with its record; the expected verdicts are read back from the display text or the
 * runner's output instead of being written down twice. The protocol is first driven directly
 * through a fixture, then through the headless runner, where a helper struct does the whole run in
 * its constructor and keeps exit code and output. The last tests cover the command-line switches
 * alone.
 */
#include "ProtocolFixture.h"

#include "app/BuiltIns.h"
#include "app/HeadlessRunner.h"
#include "core/ControlNames.h"
#include "report/ResultCsv.h"
#include "support/CsvReader.h"
#include "support/FileSizeLimit.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

// The records of the result lines, as the window's "Export Results…" and
// veriscope-run --csv write them: one row per result line, each with the
// verdict the display shows.

namespace {

// Printed goes to the display, Setting and Reading go into the record. Between them the settings
// contain a comma, quotes and a line break, so the fields need proper CSV quoting to come back
// unchanged.
struct ExportedLine {
    const char* Printed;
    const char* Setting;
    float Reading;
    bool BusFails; // the bus fails while this reading is taken
};

// Result lines as tests print them, with every mark the display can show.
const ExportedLine Lines[] = {
    { "CH1   200 mV/div    1.40 V    1.3965 V  PASS", "200 mV/div", 1396.5f, false },
    { "CH1   1 V/div, 50 \"ohm\"   7.00 V   7.2 V  FAIL", "1 V/div, 50 \"ohm\"", 7200.0f, false },
    { "CH2   500 mV/div    3.50 V    3.5669 V >PASS", "500 mV/div\n(marginal)", 3566.9f, false },
    // A reading lost on the bus: printed as a pass, shown as a failure.
    { "CH2   2 V/div       14.0 V    0 V       PASS", "2 V/div", 0.0f, true },
};

// A verification test that prints the lines above with their records.
TestFunction RecordingTest(
    int number, bool* exportOfferedBefore = nullptr, bool* exportOfferedDuring = nullptr)
{
    // The lambda copies the two pointers, not the flags behind them, so a caller's bool has to
    // outlive every run of the registered test.
    return [=](Context& ctx) {
        if (exportOfferedBefore)
            *exportOfferedBefore = ctx.Host->MenuEnabled(Control::ExportResults);
        ctx.State.CurrentTest = static_cast<int16_t>(number);
        ctx.Host->BeginTest(QString());
        ctx.Host->PrintFirst(QString(), QStringLiteral("header"));
        for (const ExportedLine& line : Lines) {
            // Set anew for each line and before PrintResult, because a true value is what turns a
            // line printed as PASS into a failure on the display.
            ctx.State.BusFailedSinceResult = line.BusFails;
            // The records differ in setting and reading only, so their figures do not account for
            // the printed verdicts. Times 0.001, the first reading of 1396.5 is the 1.3965 V of
            // its printed line.
            const ResultRecord record = ResultRecord::Judged(QStringLiteral("CH1"),
                QString::fromUtf8(line.Setting), 1400.0f, 0.02f, 0, line.Reading, QStringLiteral("V"), 0.001);
            ctx.Host->PrintResult(QString::fromUtf8(line.Printed), record);
        }
        // Four records exist by now and the test is still open, so a false here is due to the
        // running test and not to a lack of records.
        if (exportOfferedDuring)
            *exportOfferedDuring = ctx.Host->MenuEnabled(Control::ExportResults);
        // The outcome passed in is a pass although some lines fail; the runs below are still
        // expected to end as failed.
        ctx.Host->EndOfTest(number, TestOutcome::Passed);
    };
}

// The verdicts of the display's result lines, in order, as the CSV names them.
QStringList DisplayVerdicts(const QStringList& lines)
{
    QStringList verdicts;
    for (const QString& line : lines) {
        // The character before PASS tells a plain pass (a blank) from a marginal one (the > mark).
        // Lines with none of the three endings, such as the header, are skipped.
        if (line.endsWith(QLatin1String(" PASS")))
            verdicts << QStringLiteral("PASS");
        else if (line.endsWith(QLatin1String(">PASS")))
            verdicts << QStringLiteral("MARGINAL");
        else if (line.endsWith(QLatin1String(" FAIL")))
            verdicts << QStringLiteral("FAIL");
    }
    return verdicts;
}

// Finds the column by its place in ResultCsvColumns and leaves out the header row. An unknown name
// gives index -1, for which value() returns an empty string, so a misspelt column yields blanks
// and not a crash.
QStringList CsvColumn(const std::vector<QStringList>& rows, const QString& column)
{
    const qsizetype index = ResultCsvColumns().indexOf(column);
    QStringList out;
    for (std::size_t i = 1; i < rows.size(); ++i)
        out << rows[i].value(index);
    return out;
}

TEST(ResultExport, RowsFollowTheDisplayLineForLine)
{
    TestRegistry tests;
    tests.Register(2, RecordingTest(2));
    ProtocolFixture bench(std::move(tests));
    ASSERT_TRUE(bench.Protocol->RunTest(2));

    const auto rows = ReadCsv(ResultCsv(bench.Protocol->Results()));
    ASSERT_TRUE(rows);
    // The header and four records make 5 rows. The line break inside the third setting must not
    // start a row of its own.
    ASSERT_EQ(rows->size(), std::size(Lines) + 1);
    // Splitting at the line feed alone would leave a carriage return after each verdict, and
    // DisplayVerdicts would match nothing.
    const QStringList display = bench.Protocol->DisplayText().split(QStringLiteral("\r\n"));
    EXPECT_EQ(CsvColumn(*rows, QStringLiteral("Verdict")), DisplayVerdicts(display));
    EXPECT_EQ(CsvColumn(*rows, QStringLiteral("Bus error")),
        (QStringList {
            QStringLiteral("no"), QStringLiteral("no"), QStringLiteral("no"), QStringLiteral("yes") }));
    QStringList settings;
    for (const ExportedLine& line : Lines)
        settings << QString::fromUtf8(line.Setting);
    EXPECT_EQ(CsvColumn(*rows, QStringLiteral("Setting")), settings);
    // With no rows this loop would check nothing; the row count asserted above rules that out.
    for (const QString& name : CsvColumn(*rows, QStringLiteral("Test")))
        EXPECT_EQ(name, bench.Test.Ctx.State.TestName[2]);
    for (const QString& number : CsvColumn(*rows, QStringLiteral("Test number")))
        EXPECT_EQ(number, QStringLiteral("2"));
}

TEST(ResultExport, OfferedWhenThereAreRecordsAndNoTestRuns)
{
    // Both flags start as true, so the checks for false also fail if the recording test never
    // sampled them.
    bool beforeSecond = true;
    bool during = true;
    TestRegistry tests;
    tests.Register(1, RecordingTest(1, nullptr, &during));
    tests.Register(2, RecordingTest(2, &beforeSecond));
    // A test that prints no result line leaves nothing to export.
    tests.Register(3, ProtocolFixture::FakeTest(3, 0));
    ProtocolFixture bench(std::move(tests));
    TestProtocol& protocol = *bench.Protocol;
    const auto offered = [&] { return protocol.MenuEnabled(Control::ExportResults); };

    EXPECT_FALSE(offered()) << "nothing measured yet";
    protocol.RunTest(3);
    EXPECT_FALSE(offered()) << "a test without result lines";

    protocol.RunTest(1);
    EXPECT_FALSE(during) << "while the test runs";
    EXPECT_TRUE(offered()) << "after a test with result lines";

    protocol.ClearDisplayAndStatus();
    EXPECT_FALSE(offered()) << "the records go with the display";

    // The lost reading fails each test, not the export.
    EXPECT_EQ(protocol.FullSequence(), TestProtocol::SequenceOutcome::Failed);
    // Sampled as test 2 starts, when test 1 has already left records: the sequence itself holds
    // the export back.
    EXPECT_FALSE(beforeSecond) << "between the tests of a full sequence";
    EXPECT_TRUE(offered()) << "after the full sequence";
    // Tests 1 and 2 print four lines each and test 3 none, which makes 8. The records of the
    // earlier single run are not among them.
    EXPECT_EQ(protocol.Results().size(), 2 * std::size(Lines));

    // A stopped test keeps the records it printed.
    ProtocolFixture stopped;
    // Walks through a test by hand, with ExitTest after the printed line and before EndOfTest, so
    // that the stop comes when one record is already there.
    stopped.Test.Ctx.State.CurrentTest = 1;
    stopped.Protocol->BeginTest(QString());
    stopped.Protocol->PrintResult(QString::fromUtf8(Lines[0].Printed), ResultRecord());
    stopped.Protocol->ExitTest();
    stopped.Protocol->EndOfTest(1, TestOutcome::Passed);
    EXPECT_TRUE(stopped.Protocol->MenuEnabled(Control::ExportResults));
}

// veriscope-run on the default station with the recording test in place of
// Offset at Zero.
struct CsvRun {
    explicit CsvRun(const QString& csvFile)
    {
        // This path is global to the process and has to be set before the runner uses its
        // settings. Settings is a member, so its folder exists before the constructor body starts.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());
        RunnerOptions options;
        options.StationFile = ShippedDefaultStation();
        options.Test = QStringLiteral("offset");
        options.CsvFile = csvFile;
        TestRegistry tests = StandardTests();
        // Takes the place of standard test 1, which "offset" selects. The test keeps its name, as
        // the Test column shows later.
        tests.Register(1, RecordingTest(1));
        options.Tests = tests;
        QString text;
        QTextStream out(&text);
        Exit = RunHeadless(options, out);
        out.flush();
        Output = text.split(QLatin1Char('\n'));
    }

    QTemporaryDir Settings;
    int Exit = -1;
    QStringList Output;
};

TEST(RunnerCsv, OneRowPerResultLineWithTheDisplaysVerdict)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    const CsvRun run(path);
    const QString output = run.Output.join(QLatin1Char('\n'));
    // The recording test fails a line, so the run fails; the file is written.
    EXPECT_EQ(run.Exit, RunnerFailed) << output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("# CSV file: ") + path)) << output.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto rows = ReadCsv(file.readAll());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), std::size(Lines) + 1);
    EXPECT_EQ(rows->front(), ResultCsvColumns());
    // The display lines as printed, up to the summary.
    const QStringList display = run.Output.mid(0, run.Output.indexOf(QStringLiteral("# Test status:")));
    // The status list is cut off first because its lines can end in PASS or FAIL too, and
    // DisplayVerdicts would count them as results.
    EXPECT_EQ(CsvColumn(*rows, QStringLiteral("Verdict")), DisplayVerdicts(display));
    EXPECT_EQ(CsvColumn(*rows, QStringLiteral("Test")).front(), QStringLiteral("Offset at Zero"));
}

TEST(RunnerCsv, AFileThatCannotBeWrittenIsAnError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/run.csv"));
    const CsvRun run(path);
    // The recording test would end the run with RunnerFailed, so this code shows that the file
    // problem decides the exit.
    EXPECT_EQ(run.Exit, RunnerError);
    EXPECT_FALSE(QFile::exists(path));
    const QStringList said = run.Output.filter(QStringLiteral("# Cannot write the CSV file ") + path);
    EXPECT_EQ(said.size(), 1) << run.Output.join(QLatin1Char('\n')).toStdString();
}

// The runner's workbook: the same rows as the CSV file, and a full disk
// after the run is told and ends with "results not kept".
struct XlsxRun {
    XlsxRun(const QString& xlsxFile, rlim_t sizeLimit)
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());
        // The limit is meant for the child alone. Variables set there do not reach this process,
        // so exit code and text travel back as one byte array.
        const auto told = InChildWithFileSizeLimit(sizeLimit, [&] {
            RunnerOptions options;
            options.StationFile = ShippedDefaultStation();
            options.Test = QStringLiteral("offset");
            options.Serial = QStringLiteral("b0rpt1");
            options.NoHistory = true;
            options.XlsxFile = xlsxFile;
            TestRegistry tests = StandardTests();
            tests.Register(1, RecordingTest(1));
            options.Tests = tests;
            QString text;
            QTextStream out(&text);
            const int exit = RunHeadless(options, out);
            out.flush();
            return QByteArray::number(exit) + '\n' + text.toUtf8();
        });
        if (!told)
            return;
        // Only the first line feed separates the two parts: "3\na\nb" gives exit 3 and the lines a
        // and b.
        const qsizetype end = told->indexOf('\n');
        Exit = told->left(end).toInt();
        Output = QString::fromUtf8(told->mid(end + 1)).split(QLatin1Char('\n'));
    }

    QTemporaryDir Settings;
    // Stays -1 when the child brought nothing back, so the exit code checks fail instead of
    // passing on old data.
    int Exit = -1;
    QStringList Output;
};

TEST(RunnerXlsx, TheWorkbookHoldsTheRowsAndTheScopesIdentity)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.xlsx"));
    const XlsxRun run(path, RLIM_INFINITY);
    const QString output = run.Output.join(QLatin1Char('\n'));
    EXPECT_EQ(run.Exit, RunnerFailed) << output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("# Excel file: ") + path)) << output.toStdString();
    QProcess unzip;
    // With -p unzip writes the entry to standard output, so nothing is unpacked to disk. The
    // shared strings entry is where the workbook's texts are looked up.
    unzip.start(
        QStringLiteral("unzip"), { QStringLiteral("-p"), path, QStringLiteral("xl/sharedStrings.xml") });
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QByteArray strings = unzip.readAllStandardOutput();
    // The serial was given as b0rpt1 and is expected in capitals.
    for (const char* text : { "Offset at Zero", "TDS 754D", "B0RPT1", "Run date (UTC)" })
        EXPECT_TRUE(strings.contains(text)) << text << "\n" << strings.left(400).toStdString();
}

TEST(RunnerXlsx, AFullDiskAfterTheRunLeavesNoFileAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.xlsx"));
    const XlsxRun run(path, 2000);
    const QString output = run.Output.join(QLatin1Char('\n'));
    // The recording test fails as well, but a result that was not kept takes precedence over
    // RunnerFailed.
    EXPECT_EQ(run.Exit, RunnerNotKept) << output.toStdString();
    EXPECT_EQ(run.Output.filter(QStringLiteral("# Cannot write the Excel file ") + path).size(), 1)
        << output.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    // Goes further than the check of the path: a visible partial file left under another name
    // fails here.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(RunnerArguments, XlsxTakesAFileName)
{
    RunnerOptions options;
    QString error;
    EXPECT_TRUE(
        ParseRunnerArguments({ QStringLiteral("--xlsx"), QStringLiteral("out.xlsx") }, options, &error));
    EXPECT_EQ(options.XlsxFile, QStringLiteral("out.xlsx"));
    // As the last argument the switch has no file name to take, so parsing is refused.
    EXPECT_FALSE(ParseRunnerArguments({ QStringLiteral("--xlsx") }, options, &error));
    EXPECT_TRUE(RunnerUsage().contains(QStringLiteral("--xlsx FILE")));
}

TEST(RunnerArguments, CsvTakesAFileName)
{
    RunnerOptions options;
    QString error;
    EXPECT_TRUE(
        ParseRunnerArguments({ QStringLiteral("--csv"), QStringLiteral("out.csv") }, options, &error));
    EXPECT_EQ(options.CsvFile, QStringLiteral("out.csv"));
    EXPECT_FALSE(ParseRunnerArguments({ QStringLiteral("--csv") }, options, &error));
    EXPECT_TRUE(RunnerUsage().contains(QStringLiteral("--csv FILE")));
}

} // namespace
