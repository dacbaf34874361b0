/*
 * Checks the SQL helper against a small in-memory SQLite database: inserting by column name,
 * reading by the names a select gives, and reporting errors. The fixture opens a connection under
 * a unique name and creates two tables before each test, then closes and removes it afterwards.
 * The tests wrap that connection in a helper and step through results with Next before reading
 * values.
 */
#include "history/HistorySql.h"

#include <QSqlDatabase>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// An in-memory SQLite connection of its own, closed at the end of the test.
class HistorySqlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        // Such a database lives only as long as its connection, so the tables must be created on
        // this one and each test starts with empty tables.
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        HistorySql sql(db);
        ASSERT_TRUE(
            sql.Exec(QStringLiteral("CREATE TABLE runs (id INTEGER PRIMARY KEY, serial TEXT NOT NULL, "
                                    "model TEXT, reading REAL)")));
        ASSERT_TRUE(sql.Exec(QStringLiteral("CREATE TABLE tests (id INTEGER PRIMARY KEY, run_id INTEGER, "
                                            "test_number INTEGER)")));
    }
    void TearDown() override
    {
        // Qt wants no handle or query left on a connection when it is removed. The handle here is
        // a temporary, and the helpers in the test bodies are already destroyed by now.
        QSqlDatabase::database(Name).close();
        QSqlDatabase::removeDatabase(Name);
    }
    QSqlDatabase Db() const { return QSqlDatabase::database(Name); }

    // Qt replaces a connection when another is added under the same name, so each fixture object
    // takes a fresh one.
    const QString Name = QUuid::createUuid().toString();
};

TEST_F(HistorySqlFixture, InsertedValuesLandInTheColumnsTheyName)
{
    HistorySql sql(Db());
    // The values are listed in another order than the table's columns.
    ASSERT_TRUE(sql.Insert("runs",
        { { "reading", 1.5 }, { "model", QStringLiteral("754D") }, { "serial", QStringLiteral("B010000") } },
        QString(), "id"));
    // Naming "id" in the insert makes it return a row, which has to be stepped onto before the new
    // id can be read.
    ASSERT_TRUE(sql.Next());
    const qint64 runId = sql.Id("id");
    sql.Finish();
    // A run of rows through one statement.
    for (int number : { 3, 1, 2 })
        ASSERT_TRUE(sql.Insert("tests", { { "test_number", number }, { "run_id", runId } }));

    ASSERT_TRUE(
        sql.Select({ "serial", "model", "reading" }, QStringLiteral("FROM runs WHERE id = ?"), { runId }));
    ASSERT_TRUE(sql.Next());
    EXPECT_EQ(sql.Text("serial"), QStringLiteral("B010000"));
    EXPECT_EQ(sql.Text("model"), QStringLiteral("754D"));
    EXPECT_DOUBLE_EQ(sql.Value("reading").toDouble(), 1.5);

    ASSERT_TRUE(
        sql.Select({ "test_number" }, QStringLiteral("FROM tests WHERE run_id = ? ORDER BY id"), { runId }));
    std::vector<int> numbers;
    while (sql.Next())
        numbers.push_back(sql.Int("test_number"));
    // Ordering by id gives the order of insertion; the numbers' own order would be 1, 2, 3.
    EXPECT_EQ(numbers, (std::vector<int> { 3, 1, 2 }));
}

TEST_F(HistorySqlFixture, ColumnsAreReadByTheNamesTheSelectGives)
{
    HistorySql sql(Db());
    ASSERT_TRUE(
        sql.Insert("runs", { { "serial", QStringLiteral("B1") }, { "model", QStringLiteral("744A") } }));
    ASSERT_TRUE(
        sql.Insert("runs", { { "serial", QStringLiteral("B1") }, { "model", QStringLiteral("784D") } }));
    // Ids count from 1 in the fresh table, so 744A is run 1 and 784D is run 2, and this test
    // belongs to 784D.
    ASSERT_TRUE(sql.Insert("tests", { { "run_id", 2 }, { "test_number", 7 } }));

    struct Case {
        const char* Name;
        std::vector<const char*> Columns;
        QString Rest;
        // The name a value is asked for by: "t.test_number" is read as "test_number", and
        // "MIN(r.id) AS first_run" as "first_run".
        const char* Read;
        QVariant Expected;
    };
    const Case cases[] = {
        { "qualified", { "r.id", "t.test_number" }, "FROM tests t JOIN runs r ON r.id = t.run_id",
            "test_number", 7 },
        { "qualified first", { "r.id", "t.test_number" }, "FROM tests t JOIN runs r ON r.id = t.run_id", "id",
            2 },
        { "alias", { "COUNT(*) AS attempts" }, "FROM runs WHERE serial = 'B1'", "attempts", 2 },
        { "distinct", { "DISTINCT serial" }, "FROM runs", "serial", "B1" },
        { "alias after a qualified one", { "r.model", "MIN(r.id) AS first_run" },
            "FROM runs r GROUP BY r.model ORDER BY r.model", "first_run", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same helper serves all cases without Finish between them, so Select has to replace a
        // result that is still on its first row.
        ASSERT_TRUE(sql.Select(c.Columns, c.Rest));
        ASSERT_TRUE(sql.Next());
        // Compared as text, so the integer width the driver returns does not matter.
        EXPECT_EQ(sql.Value(c.Read).toString(), c.Expected.toString());
    }
}

TEST_F(HistorySqlFixture, AFailedStatementSaysWhy)
{
    HistorySql sql(Db());
    EXPECT_FALSE(sql.Select({ "missing" }, QStringLiteral("FROM runs")));
    EXPECT_TRUE(sql.Error().isValid());
    // SQLite names the unknown column in its message, so the text shows that the database's own
    // reason comes through.
    EXPECT_TRUE(sql.Error().text().contains(QStringLiteral("missing")));
    // NOT NULL: the statement is refused, and says so.
    EXPECT_FALSE(sql.Insert("runs", { { "model", QStringLiteral("754D") } }));
    EXPECT_TRUE(sql.Error().isValid());
}

} // namespace
