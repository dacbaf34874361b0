#include "app/HeadlessRunner.h"
#include "history/HistoryFixture.h"
#include "history/HistoryForm.h"
#include "history/PostgresFixture.h"
#include "support/GuiApp.h"
#include "support/ModelStation.h"
#include "support/TestContext.h"
#include "support/TestPaths.h"

#include <QChart>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>
#include <QXYSeries>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

struct Output {
    int Exit = -1;
    QStringList Lines;
    QString Text() const { return Lines.join(QLatin1Char('\n')); }
};

Output RunVeriscope(const RunnerOptions& options)
{
    QString text;
    QTextStream out(&text);
    Output result;
    result.Exit = RunHeadless(options, out);
    out.flush();
    result.Lines = text.split(QLatin1Char('\n'));
    return result;
}

// veriscope-run with its settings and application data in folders of the
// test's own, so no setting of the machine chooses the database.
struct RunnerSandbox {
    RunnerSandbox()
        : SavedRoot(qgetenv("AppData"))
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());
        qputenv("AppData", Root.path().toLocal8Bit());
    }
    ~RunnerSandbox() { qputenv("AppData", SavedRoot); }
    RunnerSandbox(const RunnerSandbox&) = delete;
    RunnerSandbox& operator=(const RunnerSandbox&) = delete;

    // The station's history when no setting names one: in the
    // application-data folder, wherever the logs go.
    QString HistoryFile() const { return Root.filePath(QStringLiteral("Veriscope/history.sqlite")); }

    RunnerOptions Options(const QString& db) const
    {
        RunnerOptions options;
        options.Database = db;
        options.LogFolder = AppData.path();
        options.Serial = Serial;
        // Runs of one scope in one folder: each replaces the one before's log.
        options.OverwriteLog = true;
        return options;
    }

    QByteArray SavedRoot;
    QTemporaryDir Settings;
    QTemporaryDir Root; // the user's data folder
    QTemporaryDir AppData; // the folder --log names
};

// Three full sequences on scope B010000, the last with CH2's gain 8 % low;
// then the history of B010000 lists three runs, the last failing DC Gain.
void ThreeRunsThenHistory(const RunnerSandbox& sandbox, const QString& db)
{
    ModelStation::Options faulty;
    faulty.ScopeFaults
        = QJsonObject { { QStringLiteral("CH2"), QJsonObject { { QStringLiteral("gainPercent"), -8.0 } } } };
    ModelStation gainFault(faulty);
    const QString faultyFile = gainFault.WriteStationFile();
    ASSERT_FALSE(faultyFile.isEmpty()) << gainFault.Error.toStdString();
    const QString stations[] = { ShippedDefaultStation(), ShippedDefaultStation(), faultyFile };
    const int exits[] = { RunnerPassed, RunnerPassed, RunnerFailed };
    for (int i = 0; i < 3; ++i) {
        RunnerOptions options = sandbox.Options(db);
        options.StationFile = stations[i];
        options.Test = QStringLiteral("all");
        const Output run = RunVeriscope(options);
        ASSERT_EQ(run.Exit, exits[i]) << "run " << i << "\n" << run.Text().toStdString();
        EXPECT_FALSE(run.Text().contains(QStringLiteral("Calibration History"))) << run.Text().toStdString();
    }
    RunnerOptions options = sandbox.Options(db);
    options.History = Serial;
    const Output history = RunVeriscope(options);
    ASSERT_EQ(history.Exit, RunnerPassed) << history.Text().toStdString();
    const QString gainLine = QStringLiteral("    DC Gain and Voltage Measurement: ");
    QStringList gain;
    int runs = 0;
    for (const QString& line : history.Lines) {
        runs += line.contains(QStringLiteral("  TDS 754D")) ? 1 : 0;
        if (line.startsWith(gainLine))
            gain << line.mid(gainLine.size());
    }
    EXPECT_EQ(runs, 3) << history.Text().toStdString();
    EXPECT_EQ(gain, (QStringList { QStringLiteral("PASS"), QStringLiteral("PASS"), QStringLiteral("FAIL") }))
        << history.Text().toStdString();
    EXPECT_TRUE(history.Lines.contains(QStringLiteral("# 3 runs of the scope B010000")))
        << history.Text().toStdString();
}

class RunnerHistory : public ::testing::Test {
protected:
    RunnerOptions Options(const QString& db) const { return Sandbox.Options(db); }
    QString HistoryFile() const { return Sandbox.HistoryFile(); }
    RunnerSandbox Sandbox;
    const QTemporaryDir& AppData = Sandbox.AppData;
};

TEST_F(RunnerHistory, ThreeRunsOnTheEmbeddedDatabaseAreListedTheLastFailingDcGain)
{
    // No --db: the application-data folder's history.sqlite.
    ThreeRunsThenHistory(Sandbox, QString());
    EXPECT_TRUE(QFileInfo::exists(HistoryFile()));
}

// A log folder holds the logs only: the history stays where the window
// reads it, and each instrument is kept by its bus address and its whole
// answer, as the station file places it.
TEST_F(RunnerHistory, ALogFolderLeavesTheHistoryWhereTheWindowReadsIt)
{
    RunnerOptions options = Options(QString());
    options.StationFile = ShippedDefaultStation();
    options.Test = QStringLiteral("offset");
    const Output run = RunVeriscope(options);
    ASSERT_EQ(run.Exit, RunnerPassed) << run.Text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(AppData.filePath(QStringLiteral("history.sqlite"))));
    EXPECT_FALSE(QDir(AppData.path()).entryList({ QStringLiteral("*.sqlite*") }, QDir::Files).size() > 0);
    // The window's history: the setting, unset, means the default file.
    HistoryLocation window;
    QString error;
    ASSERT_TRUE(ParseHistorySetting(ConfiguredHistoryUrl(), &window, &error)) << error.toStdString();
    EXPECT_EQ(window.File, HistoryFile());
    auto store = OpenStore(window);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Runs(Serial).size(), 1u);
    // And --history with the same log folder finds it.
    RunnerOptions list = Options(QString());
    list.History = Serial;
    const Output history = RunVeriscope(list);
    EXPECT_EQ(history.Exit, RunnerPassed) << history.Text().toStdString();
    EXPECT_TRUE(history.Lines.contains(QStringLiteral("# 1 run of the scope B010000")))
        << history.Text().toStdString();

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("instruments"));
        db.setDatabaseName(HistoryFile());
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral(
            "SELECT role, gpib_address, identification FROM run_instruments ORDER BY position")));
        QStringList found;
        QString attenuator;
        while (query.next()) {
            found << query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString();
            if (query.value(0).toString() == QLatin1String("AT"))
                attenuator = query.value(2).toString();
        }
        EXPECT_EQ(found.join(QStringLiteral(", ")),
            QStringLiteral("Scope 1, SG 5, CG 6, Calibrator 7, Switch 8, Switch 9, AT 3, PG 4"));
        EXPECT_TRUE(attenuator.contains(QStringLiteral("AT5010"))) << attenuator.toStdString();
        EXPECT_NE(attenuator, QStringLiteral("AT 5010"));
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("instruments"));
}

// The window reads what real runs stored: the three runs with DC Gain
// failing last, and the gain line the fault moved drawn with its last
// reading marked failed.
TEST_F(RunnerHistory, TheHistoryWindowShowsWhatTheRunsStored)
{
    GuiApplicationFirst app;
    ThreeRunsThenHistory(Sandbox, QString());
    std::unique_ptr<HistoryStore> store = OpenStore(SqliteAt(HistoryFile()));
    ASSERT_TRUE(store);
    TestContext t;
    TestProtocol::NameTests(t.Ctx.State);
    HistoryForm form(t.Ctx, store.get());
    form.ChooseSerial(Serial);

    QTableWidget* runs = form.RunTable();
    ASSERT_EQ(runs->rowCount(), 3);
    int gainColumn = -1;
    for (int c = 0; c < runs->columnCount(); ++c)
        if (runs->horizontalHeaderItem(c)
            && runs->horizontalHeaderItem(c)->toolTip().startsWith(QStringLiteral("2: ")))
            gainColumn = c;
    ASSERT_GE(gainColumn, 0);
    const QString gain[] = { QStringLiteral("PASS"), QStringLiteral("PASS"), QStringLiteral("FAIL") };
    for (int r = 0; r < 3; ++r) {
        ASSERT_NE(runs->item(r, gainColumn), nullptr);
        EXPECT_EQ(runs->item(r, gainColumn)->text(), gain[r]) << "run " << r;
    }
    // Choosing the failed run chooses a DC Gain line that failed in it.
    runs->setCurrentCell(2, 0);
    ASSERT_NE(form.QuantityList()->currentItem(), nullptr);
    EXPECT_TRUE(form.QuantityList()->currentItem()->toolTip(0).startsWith(QStringLiteral("DC Gain")))
        << form.QuantityList()->currentItem()->toolTip(0).toStdString();
    ASSERT_FALSE(form.Chart()->series().isEmpty());

    const QString wanted
        = QStringLiteral("DC Gain and Voltage Measurement / CH2 / 200 mV/div +5 div -10 V offset");
    const std::vector<HistoryQuantity> quantities = store->Quantities(Serial);
    int index = -1;
    for (size_t i = 0; i < quantities.size(); ++i)
        if (quantities[i].Text() == wanted)
            index = static_cast<int>(i);
    ASSERT_GE(index, 0) << "no quantity " << wanted.toStdString();
    form.ChooseQuantity(index);
    const std::vector<HistoryReading> readings
        = store->Readings(Serial, quantities[static_cast<size_t>(index)]);
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings.back().Record.Result, ResultRecord::Verdict::Fail);
    QXYSeries* line = nullptr;
    QXYSeries* failed = nullptr;
    for (QAbstractSeries* series : form.Chart()->series()) {
        if (series->name() == QStringLiteral("Reading"))
            line = static_cast<QXYSeries*>(series);
        if (series->name() == QStringLiteral("Failed"))
            failed = static_cast<QXYSeries*>(series);
    }
    ASSERT_NE(line, nullptr);
    ASSERT_NE(failed, nullptr);
    ASSERT_EQ(line->count(), 3);
    ASSERT_EQ(failed->count(), 1);
    EXPECT_NEAR(failed->at(0).y(), readings.back().Record.Reading, 1e-9);
}

struct QuantityCase {
    const char* Name;
    const char* Text;
    int Exit;
    // Lines the output must hold.
    int Readings; // -1: none printed
    const char* Says;
};

void PrintTo(const QuantityCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RunnerQuantity : public RunnerHistory, public ::testing::WithParamInterface<QuantityCase> { };

TEST_P(RunnerQuantity, ChoosesOneQuantityOrSaysWhy)
{
    const QString file = HistoryFile();
    const double drifts[] = { 0.0, 0.001, 0.0025 };
    for (const double drift : drifts) {
        MeasuringStation station(SqliteAt(file), file, Serial);
        station.SetDrift(drift);
        station.Run(2);
    }
    const QuantityCase& c = GetParam();
    RunnerOptions options = Options(QString());
    options.History = Serial;
    options.Quantity = QString::fromUtf8(c.Text);
    const Output output = RunVeriscope(options);
    EXPECT_EQ(output.Exit, c.Exit) << output.Text().toStdString();
    EXPECT_TRUE(output.Text().contains(QString::fromUtf8(c.Says))) << output.Text().toStdString();
    QStringList readings;
    for (const QString& line : output.Lines) {
        if (line.contains(QStringLiteral("  limits ")))
            readings << line;
    }
    if (c.Readings < 0) {
        EXPECT_TRUE(readings.isEmpty()) << output.Text().toStdString();
        return;
    }
    ASSERT_EQ(readings.size(), c.Readings) << output.Text().toStdString();
    // CH2 reads twice the drift: the last one is beyond 0.204 V.
    EXPECT_TRUE(readings[0].contains(QStringLiteral("  0.2 V  limits 0.196 V .. 0.204 V  PASS")))
        << readings[0].toStdString();
    EXPECT_TRUE(readings[2].contains(QStringLiteral("  0.205 V  limits 0.196 V .. 0.204 V  FAIL")))
        << readings[2].toStdString();
}

const QuantityCase QuantityCases[] = {
    // The whole text, in any case.
    { "WholeTextAnyCase", "dc gain and voltage measurement / ch2 / 200 MV/DIV", RunnerPassed, 3,
        "DC Gain and Voltage Measurement / CH2 / 200 mV/div of the scope B010000: 3 readings" },
    // Part of a text that only one quantity holds.
    { "UniquePart", "ch2 / 200", RunnerPassed, 3, "3 readings" },
    // Part of several: they are listed, nothing is guessed.
    { "AmbiguousPart", "200 mV/div", RunnerError, -1, "matches 3 quantities" },
    { "NoMatch", "bandwidth", RunnerError, -1, "matches none of the 3 quantities" },
};

INSTANTIATE_TEST_SUITE_P(Texts, RunnerQuantity, ::testing::ValuesIn(QuantityCases),
    [](const ::testing::TestParamInfo<QuantityCase>& info) { return std::string(info.param.Name); });

struct OptionCase {
    const char* Name;
    QStringList Arguments;
    bool Accepted;
};

void PrintTo(const OptionCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RunnerHistoryOptions : public ::testing::TestWithParam<OptionCase> { };

TEST_P(RunnerHistoryOptions, Parse)
{
    RunnerOptions options;
    QString error;
    EXPECT_EQ(ParseRunnerArguments(GetParam().Arguments, options, &error), GetParam().Accepted)
        << error.toStdString();
}

const OptionCase OptionCases[] = {
    { "History", { QStringLiteral("--history"), Serial }, true },
    { "HistoryWithQuantityAndDb",
        { QStringLiteral("--db"), QStringLiteral("/tmp/h.sqlite"), QStringLiteral("--history"), Serial,
            QStringLiteral("--quantity"), QStringLiteral("CH2") },
        true },
    { "QuantityWithoutHistory", { QStringLiteral("--quantity"), QStringLiteral("CH2") }, false },
    { "DbWithoutValue", { QStringLiteral("--db") }, false },
};

INSTANTIATE_TEST_SUITE_P(Arguments, RunnerHistoryOptions, ::testing::ValuesIn(OptionCases),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.Name); });

TEST_F(RunnerHistory, AUrlWithAPasswordIsRefusedWithoutShowingIt)
{
    RunnerOptions options = Options(QStringLiteral("postgresql://cal:s3cret@db.lab/history"));
    options.Test = QStringLiteral("offset");
    options.StationFile = ShippedDefaultStation();
    const Output run = RunVeriscope(options);
    EXPECT_EQ(run.Exit, RunnerError);
    EXPECT_TRUE(run.Text().contains(QStringLiteral("password file"))) << run.Text().toStdString();
    EXPECT_FALSE(run.Text().contains(QStringLiteral("s3cret"))) << run.Text().toStdString();
}

// The setting names the station's database: a relative path lies in the
// application-data folder, wherever the program was started.
TEST_F(RunnerHistory, ARelativeSettingLiesInTheApplicationDataFolderNotTheCurrentOne)
{
    QTemporaryDir root;
    QTemporaryDir startedIn;
    struct Restore {
        QByteArray Root = qgetenv("AppData");
        QString Current = QDir::currentPath();
        ~Restore()
        {
            qputenv("AppData", Root);
            QDir::setCurrent(Current);
        }
    } restore;
    qputenv("AppData", root.path().toLocal8Bit());
    ASSERT_TRUE(QDir::setCurrent(startedIn.path()));
    SetSettingText(QLatin1String(HistorySettingKey), QStringLiteral("lab/history.sqlite"));

    RunnerOptions options = Options(QString());
    options.StationFile = ShippedDefaultStation();
    options.Test = QStringLiteral("offset");
    const Output run = RunVeriscope(options);
    EXPECT_EQ(run.Exit, RunnerPassed) << run.Text().toStdString();

    const QString file = root.filePath(QStringLiteral("Veriscope/lab/history.sqlite"));
    EXPECT_TRUE(QFile::exists(file)) << run.Text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(startedIn.filePath(QStringLiteral("lab"))));
    auto store = OpenStore(SqliteAt(file));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Runs(Serial).size(), 1u);
}

TEST_F(RunnerHistory, ANewerSchemaIsToldAtStartAndLeftAlone)
{
    const QString file = HistoryFile();
    {
        MeasuringStation station(SqliteAt(file), file, Serial);
        station.Run(1);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(
            QStringLiteral("UPDATE schema_version SET version = %1").arg(HistoryStore::SchemaVersion + 1)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    RunnerOptions options = Options(QString());
    options.StationFile = ShippedDefaultStation();
    options.Test = QStringLiteral("offset");
    const Output run = RunVeriscope(options);
    // The run's results could be kept nowhere: it stops before the test.
    EXPECT_EQ(run.Exit, RunnerError) << run.Text().toStdString();
    const int told = static_cast<int>(
        run.Lines.indexOf(QRegularExpression(QStringLiteral(".*schema version.*newer.*"))));
    const int title
        = static_cast<int>(run.Lines.indexOf(QRegularExpression(QStringLiteral("^Offset at Zero - Test.*"))));
    ASSERT_GE(told, 0) << run.Text().toStdString();
    EXPECT_EQ(title, -1) << run.Text().toStdString();
    EXPECT_EQ(run.Lines.filter(QStringLiteral("newer than this Veriscope")).size(), 2)
        << "the message once, and the reason the run stopped\n"
        << run.Text().toStdString();
    // The newer program's file is left as it was.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery version(db);
        ASSERT_TRUE(
            version.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) && version.next());
        EXPECT_EQ(version.value(0).toInt(), HistoryStore::SchemaVersion + 1);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
}

// A history that cannot keep the run's results stops the run before the
// first test (exit 2), unless the run is told to keep none (--no-history).
TEST_F(RunnerHistory, AHistoryThatCannotBeUsedStopsTheRunUnlessSwitchedOff)
{
    QFile plain(AppData.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        const char* Why;
        QString Db;
        bool NeedsRoot;
    };
    const Case cases[] = {
        { "a folder that cannot be made", AppData.filePath(QStringLiteral("plain/history.sqlite")), false },
        { "a device node", AppData.filePath(QStringLiteral("null")), true },
    };
    for (const Case& c : cases) {
        if (c.NeedsRoot) {
            // A node like /dev/null in the test's folder, so nothing lands in /dev.
            if (::geteuid() != 0
                || ::mknod(QFile::encodeName(c.Db).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                std::cout << "skipped (" << c.Why << "): making a device node needs root\n";
                continue;
            }
        }
        RunnerOptions options = Options(c.Db);
        options.StationFile = ShippedDefaultStation();
        options.Test = QStringLiteral("offset");
        const Output refused = RunVeriscope(options);
        EXPECT_EQ(refused.Exit, RunnerError) << c.Why << "\n" << refused.Text().toStdString();
        EXPECT_TRUE(refused.Text().contains(QStringLiteral("cannot keep this run's results")))
            << c.Why << "\n"
            << refused.Text().toStdString();
        EXPECT_TRUE(refused.Text().contains(QStringLiteral("--no-history"))) << c.Why;
        EXPECT_FALSE(refused.Text().contains(QStringLiteral("Offset at Zero - Test"))) << c.Why;

        options.NoHistory = true;
        const Output without = RunVeriscope(options);
        EXPECT_EQ(without.Exit, RunnerPassed) << c.Why << "\n" << without.Text().toStdString();
        EXPECT_FALSE(without.Text().contains(QStringLiteral("Calibration History"))) << c.Why;
    }
    // Nothing of the history was made where the run would keep it by default.
    EXPECT_FALSE(QFileInfo::exists(HistoryFile()));
}

// Another program holds the history's write lock when the run starts: the
// history cannot be opened for writing, the operator is told once, and the
// run stops before the first test (a lock taken during the run is the
// recorder's "not kept", see HistoryStoreTest).
TEST_F(RunnerHistory, AHistoryLockedByAnotherWriterStopsTheRunBeforeTheFirstTest)
{
    const QString file = HistoryFile();
    {
        MeasuringStation station(SqliteAt(file), file, QStringLiteral("OTHER"));
        station.Run(1);
    }
    const QString lock = QStringLiteral("locker");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lock);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));

        RunnerOptions options = Options(QString());
        options.StationFile = ShippedDefaultStation();
        options.Test = QStringLiteral("offset");
        options.HistoryBusyTimeoutMs = 200;
        const Output run = RunVeriscope(options);
        EXPECT_EQ(run.Exit, RunnerError) << run.Text().toStdString();
        EXPECT_EQ(run.Lines.filter(QStringLiteral(">> [Calibration History]")).size(), 1)
            << run.Text().toStdString();
        const QStringList said = run.Lines.filter(QStringLiteral("cannot keep this run's results"));
        ASSERT_EQ(said.size(), 1) << run.Text().toStdString();
        EXPECT_TRUE(said[0].contains(QStringLiteral("locked"))) << said[0].toStdString();
        EXPECT_FALSE(run.Text().contains(QStringLiteral("Offset at Zero - Test")))
            << run.Text().toStdString();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(lock);
    auto store = OpenStore(SqliteAt(file));
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->Runs(Serial).empty());
}

// One scope's runs stay together whether its serial number came through
// the log window (in capital letters) or as typed on the command line, and
// the look-up finds them however it is typed.
TEST_F(RunnerHistory, OneScopesRunsStayTogetherHoweverItsSerialIsTyped)
{
    struct Case {
        const char* Why;
        const char* Serial;
        bool Log;
    };
    const Case cases[] = {
        { "no log, lower case", "b010000", false },
        { "a log, mixed case and a blank", "B010000 ", true },
        { "no log, in capitals", "B010000", false },
    };
    for (const Case& c : cases) {
        RunnerOptions options = Options(QString());
        options.StationFile = ShippedDefaultStation();
        options.Test = QStringLiteral("offset");
        options.Serial = QLatin1String(c.Serial);
        options.OverwriteLog = true;
        if (!c.Log)
            options.LogFolder.clear();
        // Without a log folder the history is where the setting says.
        options.Database = HistoryFile();
        const Output run = RunVeriscope(options);
        ASSERT_EQ(run.Exit, RunnerPassed) << c.Why << "\n" << run.Text().toStdString();
    }
    for (const QString& typed : { QStringLiteral("b010000"), QStringLiteral(" B010000") }) {
        RunnerOptions options = Options(QString());
        options.History = typed;
        const Output history = RunVeriscope(options);
        ASSERT_EQ(history.Exit, RunnerPassed) << history.Text().toStdString();
        EXPECT_TRUE(history.Lines.contains(QStringLiteral("# 3 runs of the scope B010000")))
            << typed.toStdString() << "\n"
            << history.Text().toStdString();
    }
    auto store = OpenStore(SqliteAt(HistoryFile()));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Serials(), QStringList { Serial });
}

class RunnerServerHistory : public PostgresFixture {
protected:
    RunnerSandbox Sandbox;
};

TEST_F(RunnerServerHistory, ThreeRunsOnTheServerAreListedTheLastFailingDcGain)
{
    ThreeRunsThenHistory(Sandbox, Url);
    // Everything went to the server: nothing waits on the station.
    auto local = OpenStore(SqliteAt(Sandbox.HistoryFile()));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->PendingCount(), 0);
    auto server = OpenStore(Where);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Runs(Serial).size(), 3u);
}

TEST_F(RunnerServerHistory, TwoStationsRunningFullSequencesAtOnceLoseNothing)
{
    const QStringList serials = { QStringLiteral("B200001"), QStringLiteral("B200002") };
    QTemporaryDir appData[2];
    Output outputs[2];
    auto station = [&](int i) {
        RunnerOptions options;
        options.Database = Url;
        options.LogFolder = appData[i].path();
        options.Serial = serials[i];
        options.StationFile = ShippedDefaultStation();
        outputs[i] = RunVeriscope(options);
    };
    std::thread first(station, 0);
    std::thread second(station, 1);
    first.join();
    second.join();
    auto server = OpenStore(Where);
    ASSERT_TRUE(server);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(outputs[i].Exit, RunnerPassed) << outputs[i].Text().toStdString();
        // Each test's display pages carry its title before " - Test ".
        QStringList titles;
        for (const QString& line : outputs[i].Lines) {
            const int mark = line.indexOf(QStringLiteral(" - Test "));
            if (mark > 0 && !titles.contains(line.left(mark)))
                titles << line.left(mark);
        }
        const int tests = static_cast<int>(titles.size());
        const auto runs = server->Runs(serials[i]);
        ASSERT_EQ(runs.size(), 1u) << server->LastError().toStdString();
        EXPECT_GT(tests, 0);
        EXPECT_EQ(static_cast<int>(runs[0].TestStatus.size()), tests)
            << titles.join(QLatin1Char(',')).toStdString();
        for (const auto& [number, status] : runs[0].TestStatus)
            EXPECT_EQ(status, 1) << "test " << number;
    }
}

} // namespace

namespace {

TEST_F(RunnerServerHistory, AServerAwayAtStartKeepsTheRunLocallyUntilTheNextStart)
{
    RunnerOptions options = Sandbox.Options(Url);
    options.StationFile = ShippedDefaultStation();
    options.Test = QStringLiteral("offset");
    ASSERT_TRUE(Server->Stop()) << Server->Problem().toStdString();
    const Output away = RunVeriscope(options);
    EXPECT_EQ(away.Exit, RunnerPassed) << away.Text().toStdString();
    EXPECT_EQ(away.Lines.filter(QStringLiteral("cannot be used")).size(), 1) << away.Text().toStdString();
    {
        auto local = OpenStore(SqliteAt(Sandbox.HistoryFile()));
        ASSERT_TRUE(local);
        EXPECT_EQ(local->PendingCount(), 1);
    }
    ASSERT_TRUE(Server->Restart()) << Server->Problem().toStdString();

    options.Test = QStringLiteral("none");
    const QString sentLine = QStringLiteral("# History: 1 pending test results sent to ") + Where.Text();
    const Output back = RunVeriscope(options);
    EXPECT_TRUE(back.Lines.contains(sentLine)) << back.Text().toStdString();
    const Output again = RunVeriscope(options);
    EXPECT_TRUE(again.Lines.filter(QStringLiteral("# History:")).isEmpty()) << again.Text().toStdString();

    auto server = OpenStore(Where);
    ASSERT_TRUE(server);
    const auto runs = server->Runs(Serial);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].TestStatus, (std::map<int, int> { { 1, 1 } }));
}

} // namespace
