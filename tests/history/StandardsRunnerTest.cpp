/*
 * Runs the program without its window, inside the test process, and judges it by its exit code,
 * printed lines, PDF report and history database. The fixture puts settings and work files into
 * temporary folders, and its Options describes a complete run that a test then alters. Runs of one
 * test share a database, so a register loaded by Import is found by the runs after it. RunColumn
 * reads that database with SQL of its own rather than through the store. The report test also
 * needs the tools pdftotext and pdfinfo, with which it reads the PDF.
 */
#include "app/HeadlessRunner.h"
#include "app/SessionReport.h"
#include "core/AppSettings.h"
#include "history/HistoryFixture.h"
#include "history/StandardsReview.h"
#include "report/PrintJob.h"
#include "support/FileSizeLimit.h"
#include "support/GuiApp.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

struct Output {
    int Exit = -1;
    QString Text;
    // Matches a whole line exactly, so extra text on the line makes it false. Count below looks
    // for a fragment anywhere, including several times in one line.
    bool Says(const QString& line) const { return Text.split(QLatin1Char('\n')).contains(line); }
    int Count(const QString& fragment) const { return static_cast<int>(Text.count(fragment)); }
};

Output RunVeriscope(const RunnerOptions& options)
{
    Output result;
    QTextStream out(&result.Text);
    result.Exit = RunHeadless(options, out);
    out.flush();
    return result;
}

QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that cannot be started gives an empty text, and the checks that look for words in it
    // then fail.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The default station's instruments, each with a serial number, due date and
// certificate; the SG 5030's due date is given.
QString Register(const QDate& sgDue)
{
    // The two SI 5020 carry addresses 8 and 9 because one entry for any address could not tell
    // them apart; the others leave the address empty. Due dates in 2099 keep the rest in date, so
    // the SG 5030 alone decides the outcome. The quoted certificate has a comma in it, which must
    // reach the report intact.
    return QStringLiteral("Model,Serial,Due,Certificate,Address\n"
                          "SG 5030,B030111,%1,CERT-SG-1,\n"
                          "CG 5001,B050222,2099-06-30,CERT-CG-2,\n"
                          "Fluke 5100A/B,5100333,2099-04-01,\"CERT-F-3, lab B\",\n"
                          "SI 5020,B020444,2099-05-05,CERT-SI-4,8\n"
                          "SI 5020,B020555,2099-05-06,CERT-SI-5,9\n"
                          "AT 5010,B010666,2099-07-07,CERT-AT-6,\n"
                          "PG 509,B509777,2099-08-08,CERT-PG-7,\n")
        .arg(sgDue.toString(Qt::ISODate));
}

class StandardsRunner : public ::testing::Test {
protected:
    // The report is drawn with the window system's fonts.
    GuiApplicationFirst Gui;
    // Qt applies this path to settings objects made after the call, so it must come before a test
    // reads or writes a setting. The folder is a member and exists by the time this body runs.
    StandardsRunner() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path()); }

    QString Path(const QString& name) const { return Work.filePath(name); }

    RunnerOptions Options(const QString& test = QStringLiteral("offset")) const
    {
        RunnerOptions options;
        options.StationFile = StationsFolder() + QStringLiteral("/default/station.json");
        // The same file for all runs of one test, which is how an import, the runs after it and
        // RunColumn see each other's data.
        options.Database = Path(QStringLiteral("history.sqlite"));
        options.Test = test;
        options.Serial = QStringLiteral("B0RPT1");
        // The runner receives the report writer as a callback. The inner function holds the report
        // by reference, which is valid because the report outlives the call to WritePdf.
        options.WriteReport = [](const QString& file, const CalibrationReportData& report, QString* error) {
            return WritePdf(
                file, CalibrationReportTitle(report),
                [&report](PrintTarget& target) { PrintCalibrationReport(target, report); }, error);
        };
        return options;
    }

    // Loads a register through --standards-import.
    void Import(const QString& csv)
    {
        QFile file(Path(QStringLiteral("register.csv")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(csv.toUtf8());
        file.close();
        // An import performs no calibration run: the first test imports a register and afterwards
        // finds just one row in the runs table.
        RunnerOptions options = Options();
        options.StandardsImport = file.fileName();
        const Output run = RunVeriscope(options);
        ASSERT_EQ(run.Exit, RunnerPassed) << run.Text.toStdString();
    }

    // One column of the runs table, oldest run first.
    QStringList RunColumn(const QString& column)
    {
        QStringList values;
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(Path(QStringLiteral("history.sqlite")));
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            // A column name cannot be a bound value in SQL, so it is put into the text. Ordering
            // by id gives the order in which the rows were added.
            EXPECT_TRUE(query.exec(QStringLiteral("SELECT %1 FROM runs ORDER BY id").arg(column)));
            while (query.next())
                values << query.value(0).toString();
        }
        // The block above has ended the query and the connection object, as Qt requires before the
        // name is removed.
        QSqlDatabase::removeDatabase(name);
        return values;
    }

    QTemporaryDir Settings;
    QTemporaryDir Work;
};

TEST_F(StandardsRunner, TheReportOfAFullSequenceHoldsScopeOperatorStandardsAndVerdict)
{
    // The program checks due dates against the current day, so the date is set relative to it; a
    // fixed one would pass some day.
    Import(Register(QDate::currentDate().addYears(1)));
    RunnerOptions options = Options(QStringLiteral("all"));
    options.Operator = QStringLiteral("Test Person");
    options.Comment = QStringLiteral("yearly verification");
    options.ReportFile = Path(QStringLiteral("r.pdf"));
    const Output run = RunVeriscope(options);
    ASSERT_EQ(run.Exit, RunnerPassed) << run.Text.toStdString();
    EXPECT_TRUE(run.Says(QStringLiteral("# Calibration report: ") + options.ReportFile));
    // Every instrument is known and in date: nothing to acknowledge.
    EXPECT_EQ(run.Count(QStringLiteral("[Station Standards]")), 0) << run.Text.toStdString();

    const QString text = RunTool(
        QStringLiteral("pdftotext"), { QStringLiteral("-layout"), options.ReportFile, QStringLiteral("-") });
    // The layout option pads columns with blanks. Folding each run of blanks and line breaks into
    // one space lets the expected rows be written without regard to column widths.
    const QString simple = text.simplified();
    for (const QString& expected : { QStringLiteral("Serial number: B0RPT1"), QStringLiteral("TDS 754D"),
             QStringLiteral("Operator: Test Person"), QStringLiteral("Comment: yearly verification"),
             QStringLiteral("SG 5030 B030111 ") + QDate::currentDate().addYears(1).toString(Qt::ISODate)
                 + QStringLiteral(" CERT-SG-1"),
             QStringLiteral("CG 5001 B050222 2099-06-30 CERT-CG-2"),
             QStringLiteral("Fluke 5100A/B 5100333 2099-04-01 CERT-F-3, lab B"),
             QStringLiteral("SI 5020 B020444 2099-05-05 CERT-SI-4"),
             QStringLiteral("SI 5020 B020555 2099-05-06 CERT-SI-5"),
             QStringLiteral("AT 5010 B010666 2099-07-07"), QStringLiteral("PG 509 B509777 2099-08-08"),
             QStringLiteral("Self calibration: passed"), QStringLiteral("Analog Bandwidth PASS"),
             QStringLiteral("not applicable to this model"), QStringLiteral("Overall verdict: PASS"),
             QStringLiteral("Performed by:"), QStringLiteral("inner 70 %") })
        EXPECT_TRUE(simple.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // The absence of these words matters as much as the rows above: the standards are in date and
    // the full sequence left no test out.
    EXPECT_FALSE(simple.contains(QStringLiteral("OVERDUE")));
    EXPECT_FALSE(simple.contains(QStringLiteral("not run")));
    // The title is read from the document's properties, which pdftotext does not print.
    const QString info = RunTool(QStringLiteral("pdfinfo"), { options.ReportFile });
    EXPECT_TRUE(info.contains(QStringLiteral("Calibration Report TDS 754D B0RPT1"))) << info.toStdString();

    // The history keeps who ran it, why, and the standards as they were.
    EXPECT_EQ(RunColumn(QStringLiteral("operator")), QStringList { QStringLiteral("Test Person") });
    EXPECT_EQ(RunColumn(QStringLiteral("comment")), QStringList { QStringLiteral("yearly verification") });
    auto store = OpenStore(SqliteAt(Path(QStringLiteral("history.sqlite"))));
    ASSERT_TRUE(store);
    std::vector<RunStandard> used;
    // value(0) gives an empty key if no run was stored, so the read or the comparison below fails
    // instead of the index.
    ASSERT_TRUE(store->ReadRunStandards(RunColumn(QStringLiteral("run_key")).value(0), &used));
    QStringList serials;
    for (const RunStandard& standard : used)
        serials << standard.Serial;
    // The standards are not sorted by model: the AT 5010 comes sixth, after both switches.
    EXPECT_EQ(serials,
        (QStringList { "B030111", "B050222", "5100333", "B020444", "B020555", "B010666", "B509777" }));
}

TEST_F(StandardsRunner, AnOverdueStandardIsNamedAndEndsTheRunAsTheOptionsAndSettingSay)
{
    struct Case {
        const char* Name;
        bool AllowOverdue;
        bool RefuseSetting;
        int Exit;
        bool Tested;
    };
    // The setting outweighs the option. When it is on, the run ends with RunnerError before a test
    // is made, whatever AllowOverdue says. When it is off, the test is made either way, and
    // AllowOverdue just turns the exit code from RunnerNotKept into RunnerPassed.
    const Case cases[] = {
        { "warned, run, exit 3", false, false, RunnerNotKept, true },
        { "allowed: warned and run", true, false, RunnerPassed, true },
        { "refused by the setting before the first test", false, true, RunnerError, false },
        { "the setting outweighs --allow-overdue", true, true, RunnerError, false },
    };
    // Due yesterday is the shortest way to be overdue. One import serves all the cases, since a
    // run leaves the register as it is.
    Import(Register(QDate::currentDate().addDays(-1)));
    for (const Case& c : cases) {
        // Written in each round because the setting outlasts a run; an empty text turns it off.
        SetSettingText(
            QLatin1String(RefuseOverdueSettingKey), c.RefuseSetting ? QStringLiteral("true") : QString());
        RunnerOptions options = Options();
        options.AllowOverdue = c.AllowOverdue;
        const Output run = RunVeriscope(options);
        EXPECT_EQ(run.Exit, c.Exit) << c.Name << "\n" << run.Text.toStdString();
        // One notice and not two: the register covers the whole station, so there is no second one
        // about missing instruments.
        EXPECT_EQ(run.Count(QStringLiteral(">> [Station Standards]")), 1) << c.Name;
        EXPECT_TRUE(run.Says(QStringLiteral(">>   SG 5030 serial B030111, due ")
            + QDate::currentDate().addDays(-1).toString(Qt::ISODate)
            + QStringLiteral(" (certificate CERT-SG-1)")))
            << c.Name << "\n"
            << run.Text.toStdString();
        // The summary is expected just where a test was made, so its absence shows that the
        // refusal came first.
        EXPECT_EQ(run.Says(QStringLiteral("# Pass: 1  Fail: 0  N/A: 10")), c.Tested) << c.Name;
        if (c.Tested) {
            EXPECT_TRUE(run.Text.contains(QStringLiteral("# Overdue standards were used: SG 5030")))
                << c.Name;
        }
    }
}

TEST_F(StandardsRunner, InstrumentsMissingFromTheRegisterAreNotedOnceAndChangeNoExitCode)
{
    // No register at all (a new station), then one without the switches.
    for (const bool partial : { false, true }) {
        // The first round has no register. The second knows the SG 5030 alone, so that model
        // leaves the notice while the switches stay in it.
        if (partial)
            Import(QStringLiteral("Model,Serial,Due,Certificate\nSG 5030,G,2099-01-01,c\n"));
        RunnerOptions options = Options();
        const Output run = RunVeriscope(options);
        // A missing entry is weaker than an overdue one: the run still passes, without an option
        // to allow it.
        EXPECT_EQ(run.Exit, RunnerPassed) << run.Text.toStdString();
        // There is one notice for all the missing instruments together, not one for each.
        EXPECT_EQ(run.Count(QStringLiteral("Not in the station standards register")), 1)
            << run.Text.toStdString();
        EXPECT_EQ(run.Count(QStringLiteral("SG 5030 at address")), partial ? 0 : 1);
        EXPECT_EQ(run.Count(QStringLiteral("SI 5020 at address 8")), 1);
    }
}

TEST_F(StandardsRunner, TheOperatorIsTheLoginNameUnlessGiven)
{
    // An empty login name would let the comparison below succeed for an operator that was never
    // filled in.
    ASSERT_FALSE(LoginName().isEmpty());
    RunnerOptions options = Options();
    options.Comment = QStringLiteral("after repair");
    ASSERT_EQ(RunVeriscope(options).Exit, RunnerPassed);
    options.Operator = QStringLiteral("Ada Lovelace");
    // With the comment cleared, the second row must be empty, which shows that a run does not take
    // over the comment of the one before.
    options.Comment.clear();
    ASSERT_EQ(RunVeriscope(options).Exit, RunnerPassed);
    EXPECT_EQ(
        RunColumn(QStringLiteral("operator")), (QStringList { LoginName(), QStringLiteral("Ada Lovelace") }));
    EXPECT_EQ(
        RunColumn(QStringLiteral("comment")), (QStringList { QStringLiteral("after repair"), QString() }));
}

TEST_F(StandardsRunner, AnImportIsAllOrNothing)
{
    Import(QStringLiteral("Model,Serial,Due,Certificate\nSG 5030,G,2099-01-01,c\n"));
    QFile file(Path(QStringLiteral("bad.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Model,Serial,Due,Certificate\nSG 5030,NEW,2099-01-01,c\nCG 5001,X,tomorrow,d\n");
    file.close();
    RunnerOptions options = Options();
    options.StandardsImport = file.fileName();
    const Output bad = RunVeriscope(options);
    EXPECT_EQ(bad.Exit, RunnerError);
    EXPECT_TRUE(bad.Text.contains(QStringLiteral("Line 3: the due date \"tomorrow\"")))
        << bad.Text.toStdString();

    // A database another program holds locked takes nothing either.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(Path(QStringLiteral("history.sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery lock(db);
        // An exclusive transaction on this second connection keeps the program from writing to the
        // database for as long as it is open.
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QFile good(Path(QStringLiteral("good.csv")));
        ASSERT_TRUE(good.open(QIODevice::WriteOnly));
        good.write("Model,Serial,Due,Certificate\nSG 5030,NEW,2099-01-01,c\n");
        good.close();
        options.StandardsImport = good.fileName();
        // The lock is not released while the program runs, so waiting longer would not help; 200
        // ms keeps the test short.
        options.HistoryBusyTimeoutMs = 200;
        const Output locked = RunVeriscope(options);
        EXPECT_NE(locked.Exit, RunnerPassed) << locked.Text.toStdString();
        EXPECT_FALSE(locked.Text.contains(QStringLiteral("# Imported"))) << locked.Text.toStdString();
        // The lock has to go before the list is read, or that run would meet it too.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);

    // The same options are used again; with the file name left in, the run would be asked to
    // import once more.
    options.StandardsImport.clear();
    options.ListStandards = true;
    const Output list = RunVeriscope(options);
    EXPECT_EQ(list.Exit, RunnerPassed);
    // The second field is the address, empty because the entry fits any address. G is still the
    // serial number after both failed imports.
    EXPECT_TRUE(list.Says(QStringLiteral("SG 5030,,G,2099-01-01,c,ok"))) << list.Text.toStdString();
    EXPECT_FALSE(list.Text.contains(QStringLiteral("NEW")));
}

// A report the disk cannot take: the run says so and is not a success.
TEST_F(StandardsRunner, AReportThatCannotBeWrittenIsNotASuccess)
{
    RunnerOptions options = Options();
    // With no history written, the limit on file size meets the report and not the database.
    options.NoHistory = true;
    options.ReportFile = Path(QStringLiteral("r.pdf"));
    // The limit is set in a child process, so it does not affect the tests that follow. The result
    // comes back as bytes: the exit code, a line break, then the printed text.
    const auto child = InChildWithFileSizeLimit(4000, [&options] {
        const Output run = RunVeriscope(options);
        return QByteArray::number(run.Exit) + '\n' + run.Text.toUtf8();
    });
    ASSERT_TRUE(child);
    // Splits at the first line break; later ones belong to the program's output.
    const int exit = child->left(child->indexOf('\n')).toInt();
    const QString text = QString::fromUtf8(child->mid(child->indexOf('\n') + 1));
    EXPECT_EQ(exit, RunnerNotKept) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("# Cannot write the calibration report ") + options.ReportFile))
        << text.toStdString();
    // A failed report leaves no partial file behind that could be taken for a complete one.
    EXPECT_FALSE(QFile::exists(options.ReportFile));
}

} // namespace
