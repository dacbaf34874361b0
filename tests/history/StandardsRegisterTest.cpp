/*
 * Follows the register of station standards from CSV text, through the match with found
 * instruments, to its storage and the notices shown to the operator. Parsing and matching work on
 * plain values and are tested with tables of cases. RegisterRoundTrip holds the storage steps once
 * and runs them on SQLite or PostgreSQL, depending on the location it is given; the PostgreSQL
 * test takes that location from its fixture. CheckStandards links the parts: its list of used
 * standards is what a run stores, and its overdue and missing lists are what the review reports.
 */
#include "history/StandardsRegister.h"
#include "history/HistoryFixture.h"
#include "history/PostgresFixture.h"
#include "history/StandardsReview.h"
#include "support/GuiApp.h"
#include "support/TestContext.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

struct CsvCase {
    const char* Name;
    const char* Text;
    // In the order of the file's rows; address 0 means that the file gave none.
    std::vector<StationStandard> Expected;
};

TEST(StandardsCsv, ReadsEveryRowWhateverTheColumnOrderQuotingAndLineEnds)
{
    // The third case has one model twice, which is accepted because addresses 7 and 8 differ. In
    // the last, the blank lines yield no rows, commas inside quotes do not split a field, and a
    // doubled quote stands for one, so the certificate reads cert "7".
    const CsvCase cases[] = {
        { "plain", "Model,Serial,Due,Certificate\nSG 5030,B012345,2027-03-31,C-77\n",
            { { "SG 5030", 0, "B012345", QDate(2027, 3, 31), "C-77" } } },
        { "columns reordered and lower case, CRLF",
            "due,certificate,serial,model\r\n2027-01-02,,X1,CG 5001\r\n",
            { { "CG 5001", 0, "X1", QDate(2027, 1, 2), "" } } },
        { "address tells two of one model apart",
            "Model,Serial,Due,Certificate,Address\nSI 5020,S1,2027-05-01,A,7\nSI 5020,S2,2027-06-01,B,8\n",
            { { "SI 5020", 7, "S1", QDate(2027, 5, 1), "A" },
                { "SI 5020", 8, "S2", QDate(2027, 6, 1), "B" } } },
        { "quoted fields with commas and quotes, byte-order mark, blank lines",
            "\xEF\xBB\xBFModel,Serial,Due,Certificate\n\n\"Fluke 5100A/B\",\"F, 9\",2026-12-18,\"cert "
            "\"\"7\"\"\"\n\n",
            { { "Fluke 5100A/B", 0, "F, 9", QDate(2026, 12, 18), "cert \"7\"" } } },
    };
    for (const CsvCase& c : cases) {
        std::vector<StationStandard> read;
        QString error;
        // A failed expectation does not end the loop, so the remaining cases still run; the case's
        // name tells which one failed.
        EXPECT_TRUE(ParseStandardsCsv(QString::fromUtf8(c.Text), &read, &error))
            << c.Name << ": " << error.toStdString();
        EXPECT_EQ(read, c.Expected) << c.Name;
    }
}

struct BadCsvCase {
    const char* Text;
    const char* Error; // a fragment of the message, with its line
};

TEST(StandardsCsv, RefusesTheWholeFileAtItsFirstFaultNamingTheLine)
{
    const BadCsvCase cases[] = {
        { "", "Line 1: the file is empty" },
        { "Model,Serial,Due\nSG 5030,1,2027-01-01\n", "Line 1: the header must name" },
        { "Model,Serial,Due,Certificate,Model\n", "Line 1: the column Model is named twice" },
        { "Model,Serial,Due,Certificate\nSG 5030,1,2027-01-01,a\nCG 5001,2,31.12.2027,b\n",
            "Line 3: the due date \"31.12.2027\"" },
        { "Model,Serial,Due,Certificate\nSG 5030,1,2027-02-30,a\n", "Line 2: the due date" },
        { "Model,Serial,Due,Certificate\nSG 5030,,2027-01-01,a\n", "Line 2: the serial number of SG 5030" },
        { "Model,Serial,Due,Certificate\n,1,2027-01-01,a\n", "Line 2: the model is empty" },
        { "Model,Serial,Due,Certificate\n\"SG 5030,1,2027-01-01,a\n", "Line 2: a quoted field" },
        { "Model,Serial,Due,Certificate,Address\nSG 5030,1,2027-01-01,a,31\n", "Line 2: the address \"31\"" },
        { "Model,Serial,Due,Certificate\nSG 5030,1,2027-01-01,a\nsg 5030,2,2027-01-01,b\n",
            "Line 3: sg 5030 is already given on line 2" },
    };
    for (const BadCsvCase& c : cases) {
        std::vector<StationStandard> read { { "kept", 0, "1", Today, "" } };
        QString error;
        EXPECT_FALSE(ParseStandardsCsv(QString::fromUtf8(c.Text), &read, &error)) << c.Text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Error))) << c.Text << " -> " << error.toStdString();
        EXPECT_EQ(read.size(), 1u) << "a refused file changes nothing: " << c.Text;
    }
}

// The order matters: the expected lists below follow it, and the last test picks entries by their
// index. The two SI 5020 differ in address alone, which is what the matching cases depend on.
const std::vector<HistoryInstrument> Instruments = {
    { QStringLiteral("Scope"), 1, QStringLiteral("TDS 754D 4.2e"), QString(), 0 },
    { QStringLiteral("SG"), 4, QStringLiteral("SG 5030"), QString(), 0 },
    { QStringLiteral("Switch"), 7, QStringLiteral("SI 5020"), QString(), 0 },
    { QStringLiteral("Switch"), 8, QStringLiteral("SI 5020"), QString(), 0 },
    { QStringLiteral("CG"), 5, QStringLiteral("CG 5001"), QString(), 0 },
};

TEST(StandardsCheck, OverdueFromTheDayAfterItsDueDateAndEachInstrumentByModelAndAddress)
{
    struct Case {
        const char* Name;
        std::vector<StationStandard> Register;
        QStringList Serials; // of the instruments found, in station order
        QStringList Overdue; // their models
        QStringList Missing;
    };
    // In the third case the SI 5020 at 8 takes its own entry S8, ten days overdue, although the
    // entry for any address has a year left. That entry then serves the one at 7. The CG 5001
    // registered for address 9 does not serve the one found at 5. In the fourth case both switches
    // would fall to the same entry, so both are reported missing.
    const Case cases[] = {
        { "empty register: all missing but the scope", {}, {}, {},
            { "SG 5030 at address 4", "SI 5020 at address 7", "SI 5020 at address 8",
                "CG 5001 at address 5" } },
        { "due today is still in date; yesterday is overdue",
            { { "SG 5030", 0, "G1", Today, "" }, { "cg 5001", 0, "C1", Today.addDays(-1), "" } },
            { "G1", "C1" }, { "CG 5001" }, { "SI 5020 at address 7", "SI 5020 at address 8" } },
        { "the address entry before the any-address entry",
            { { "SI 5020", 0, "ANY", Today.addYears(1), "" }, { "SI 5020", 8, "S8", Today.addDays(-10), "" },
                { "SG 5030", 4, "G4", Today.addYears(1), "" },
                { "CG 5001", 9, "C9", Today.addYears(1), "" } },
            { "G4", "ANY", "S8" }, { "SI 5020" }, { "CG 5001 at address 5" } },
        { "an any-address entry cannot tell two of one model apart",
            { { "SI 5020", 0, "ANY", Today.addYears(1), "" } }, {}, {},
            { "SG 5030 at address 4",
                "SI 5020 at address 7 (2 of this model: the register needs each one's Address)",
                "SI 5020 at address 8 (2 of this model: the register needs each one's Address)",
                "CG 5001 at address 5" } },
    };
    for (const Case& c : cases) {
        // The date is an argument, so being overdue is worked out for a chosen day. A due date
        // equal to that day still counts as in date.
        const StandardsCheck check = CheckStandards(c.Register, Instruments, Today);
        QStringList serials;
        for (const RunStandard& used : check.Used)
            serials << used.Serial;
        // An overdue standard is in both lists: S8 is among the serials in use and its model is
        // among the overdue ones.
        QStringList overdue;
        for (const RunStandard& used : check.Overdue)
            overdue << used.Model;
        EXPECT_EQ(serials, c.Serials) << c.Name;
        EXPECT_EQ(overdue, c.Overdue) << c.Name;
        EXPECT_EQ(check.Missing, c.Missing) << c.Name;
    }
}

// The register and a run's standards, the same on either engine.
void RegisterRoundTrip(const HistoryLocation& where)
{
    // The steps build on one another in a single store. A failed ASSERT leaves just this function,
    // which has to return void for that; the callers do nothing after it.
    auto store = OpenStore(where);
    ASSERT_TRUE(store);
    const std::vector<StationStandard> first = { { "SG 5030", 0, "G1", QDate(2027, 1, 31), "C-1" },
        { "SI 5020", 7, "S7", QDate(2027, 2, 28), "C-2" } };
    // With false the entries are merged into the register by model and address. With true, as
    // further down, the list given becomes the whole register.
    ASSERT_TRUE(store->SaveStandards(first, false)) << store->LastError().toStdString();
    // An import of a renewed SG 5030 replaces its entry and keeps the rest.
    ASSERT_TRUE(store->SaveStandards({ { "SG 5030", 0, "G1", QDate(2028, 1, 31), "C-9" } }, false))
        << store->LastError().toStdString();
    std::vector<StationStandard> read;
    ASSERT_TRUE(store->ReadStandards(&read)) << store->LastError().toStdString();
    const std::vector<StationStandard> expected = { { "SG 5030", 0, "G1", QDate(2028, 1, 31), "C-9" },
        { "SI 5020", 7, "S7", QDate(2027, 2, 28), "C-2" } };
    EXPECT_EQ(read, expected);

    // A run keeps the standards as they were that day.
    HistoryRunInfo run;
    run.Key = QStringLiteral("standards-run");
    run.Serial = QStringLiteral("B0STD1");
    run.Operator = QStringLiteral("Test Person");
    run.Comment = QStringLiteral("yearly");
    run.Started = QDateTime::currentDateTimeUtc();
    // On 2027-03-01 the SI 5020 at 7, due 2027-02-28, is one day overdue, while the renewed SG
    // 5030 is good until 2028. The SI 5020 at 8 and the CG 5001 have no entry, so two standards
    // are used.
    const StandardsCheck check = CheckStandards(read, Instruments, QDate(2027, 3, 1));
    run.Standards = check.Used;
    HistoryTestResult test;
    test.Sequence = 1;
    test.TestNumber = 1;
    test.TestName = QStringLiteral("Offset at Zero");
    test.Status = 1;
    test.Finished = run.Started;
    // No earlier call creates the run: its details and its standards are stored along with this
    // first test.
    ASSERT_TRUE(store->WriteTest(run, test, false)) << store->LastError().toStdString();
    // The register is emptied before the run is read back, so the run's standards can come from
    // nowhere but its own copy.
    ASSERT_TRUE(store->SaveStandards({}, true));
    HistoryRunInfo back;
    ASSERT_TRUE(store->ReadRun(run.Key, &back)) << store->LastError().toStdString();
    EXPECT_EQ(back.Standards, run.Standards);
    // This one is fatal because the next lines index into the list.
    ASSERT_EQ(back.Standards.size(), 2u);
    EXPECT_FALSE(back.Standards[0].Overdue);
    EXPECT_TRUE(back.Standards[1].Overdue); // the SI 5020 at 7, due 2027-02-28
    EXPECT_EQ(back.Operator, QStringLiteral("Test Person"));
    EXPECT_EQ(back.Comment, QStringLiteral("yearly"));
    // The list still holds the two entries read earlier, so finding it empty also shows that
    // ReadStandards replaces what it is given.
    ASSERT_TRUE(store->ReadStandards(&read));
    EXPECT_TRUE(read.empty());
}

TEST(StandardsStore, SqliteKeepsTheRegisterAndEachRunsStandards)
{
    // The folder is declared here so that it outlives the store, which is opened and closed inside
    // the call.
    QTemporaryDir dir;
    RegisterRoundTrip(SqliteAt(dir.filePath(QStringLiteral("history.sqlite"))));
}

// The fixture supplies the server, the skip and a new database for each test; the test body may
// rely on Where being filled in.
class ServerStandards : public PostgresFixture { };

TEST_F(ServerStandards, TheServerKeepsTheRegisterAndEachRunsStandards)
{
    RegisterRoundTrip(Where);
}

TEST(StandardsStore, PendingRunsTakeTheirStandardsToTheServer)
{
    QTemporaryDir dir;
    // Two SQLite files play the workstation and the server, so sending is tested without
    // PostgreSQL. The folder is declared before both stores and is therefore removed after they
    // close.
    auto local = OpenStore(SqliteAt(dir.filePath(QStringLiteral("local.sqlite"))));
    auto server = OpenStore(SqliteAt(dir.filePath(QStringLiteral("server.sqlite"))));
    ASSERT_TRUE(local && server);
    HistoryRunInfo run;
    run.Key = QStringLiteral("pending-run");
    run.Serial = QStringLiteral("B0STD2");
    run.Started = QDateTime::currentDateTimeUtc();
    // The overdue flag is set by hand and no register exists in either file, so the flag has to
    // travel with the run.
    run.Standards = { { "SG", "SG 5030", 4, "G1", QDate(2026, 1, 1), "C-1", true } };
    HistoryTestResult test;
    test.Sequence = 1;
    test.TestNumber = 2;
    test.Status = -1;
    test.Finished = run.Started;
    // The last argument marks the run as waiting for the server, which is why SendPending then
    // finds one to send. The other tests here pass false.
    ASSERT_TRUE(local->WriteTest(run, test, true));
    // The result is the number of runs sent, so both 0 and a failure would show here.
    ASSERT_EQ(local->SendPending(*server), 1) << local->LastError().toStdString();
    std::vector<RunStandard> sent;
    ASSERT_TRUE(server->ReadRunStandards(run.Key, &sent)) << server->LastError().toStdString();
    EXPECT_EQ(sent, run.Standards);
}

// A version-1 file: the tables as the first schema made them, one run in it.
TEST(StandardsStore, AnOlderHistoryGainsTheRegisterAndKeepsItsRuns)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    {
        // The inner block closes the store before a second connection changes the tables
        // underneath it.
        auto store = OpenStore(SqliteAt(file));
        ASSERT_TRUE(store);
        HistoryRunInfo run;
        run.Key = QStringLiteral("old-run");
        run.Serial = QStringLiteral("B0OLD1");
        run.Started = QDateTime::currentDateTimeUtc();
        HistoryTestResult test;
        test.Sequence = 1;
        test.TestNumber = 1;
        test.Status = 1;
        test.Finished = run.Started;
        ASSERT_TRUE(store->WriteTest(run, test, false));
    }
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // Takes the file back to a state without the two tables. The version number has to be
        // lowered too, as it tells the next opening which schema the file has.
        for (const char* sql :
            { "DROP TABLE run_standards", "DROP TABLE standards", "UPDATE schema_version SET version = 2" })
            ASSERT_TRUE(query.exec(QLatin1String(sql))) << sql;
        db.close();
    }
    // The query and the connection object end with the block above, which Qt expects before a
    // connection is removed.
    QSqlDatabase::removeDatabase(name);
    // Opening the file again is what brings the tables back. The run must still be there, and
    // saving an entry shows that the register can be written.
    auto store = OpenStore(SqliteAt(file));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Runs(QStringLiteral("B0OLD1")).size(), 1u);
    ASSERT_TRUE(store->SaveStandards({ { "SG 5030", 0, "G1", Today, "" } }, false))
        << store->LastError().toStdString();
    std::vector<StationStandard> read;
    ASSERT_TRUE(store->ReadStandards(&read));
    EXPECT_EQ(read.size(), 1u);
}

TEST(StandardsReview, NamesEachOverdueStandardOnceAndNotesTheUnknownOnes)
{
    QTemporaryDir dir;
    auto store = OpenStore(SqliteAt(dir.filePath(QStringLiteral("history.sqlite"))));
    ASSERT_TRUE(store);
    // Against the found instruments this gives one overdue standard, two switches in date and no
    // entry for the CG 5001.
    ASSERT_TRUE(store->SaveStandards(
        { { "SG 5030", 0, "G1", Today.addDays(-1), "C-1" }, { "SI 5020", 7, "S1", Today.addDays(30), "C-2" },
            { "SI 5020", 8, "S2", Today.addDays(30), "C-3" } },
        false));
    // Both rounds give the same two messages; refusing changes the result and the wording of the
    // first one.
    for (const bool refuse : { false, true }) {
        // A new context for each round starts with no messages, so the count of two below belongs
        // to this round.
        TestContext test;
        const StandardsReview review = ReviewStandards(test.Ctx, store.get(), Instruments, Today, refuse);
        EXPECT_EQ(review.Refused, refuse);
        // The check comes back with a refusal as well, so a caller can still see what was overdue.
        ASSERT_EQ(review.Check.Overdue.size(), 1u);
        const auto& messages = test.Op.Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_TRUE(messages[0].Text.contains(QStringLiteral("SG 5030 serial G1, due ")))
            << messages[0].Text.toStdString();
        EXPECT_FALSE(messages[0].Text.contains(QStringLiteral("SI 5020")));
        EXPECT_EQ(messages[0].Text.contains(QStringLiteral("refuses")), refuse);
        // The whole text is compared, which also shows that the scope is not listed among the
        // unknown instruments.
        EXPECT_EQ(messages[1].Text,
            QStringLiteral("Not in the station standards register (no serial number or due date is known for "
                           "them):\n  CG 5001 at address 5"));
    }
    // All known and in date: nothing to say.
    TestContext quiet;
    // The scope and the SI 5020 at 7. Refusal is switched on for them, yet with nothing overdue it
    // has no effect.
    const std::vector<HistoryInstrument> inDate = { Instruments[0], Instruments[2] };
    const StandardsReview review = ReviewStandards(quiet.Ctx, store.get(), inDate, Today, true);
    EXPECT_FALSE(review.Refused);
    EXPECT_TRUE(quiet.Op.Messages().empty());
}

} // namespace
