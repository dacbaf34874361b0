/*
 * Drives the station standards form through its table and reads the results back from a SQLite
 * store in a temporary folder. Where there is a store, a test first seeds the register and then
 * builds the form, since the form takes its rows from the register and the found instruments.
 * Edits go straight into the table's items, and Save or ImportCsv is called without a click. What
 * counts after a save is the register read back from the store, not what the table shows.
 */
#include "history/StandardsForm.h"
#include "history/HistoryFixture.h"
#include "support/GuiApp.h"
#include "support/TestContext.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The scope is in the list although the form makes no row for it: against an empty register these
// three instruments give two rows.
const std::vector<HistoryInstrument> Found = {
    { QStringLiteral("Scope"), 1, QStringLiteral("TDS 754D 4.2e"), QString(), 0 },
    { QStringLiteral("SG"), 4, QStringLiteral("SG 5030"), QString(), 0 },
    { QStringLiteral("CG"), 5, QStringLiteral("CG 5001"), QString(), 0 },
};

class StandardsWindow : public ::testing::Test {
protected:
    StandardsWindow() { Store = OpenStore(SqliteAt(Dir.filePath(QStringLiteral("history.sqlite")))); }

    static void Set(QTableWidget* table, int row, int column, const QString& text)
    {
        // Changing an item's text makes the table signal an edit, as typing would. The cell must
        // already hold an item, because item() returns null for one that does not.
        table->item(row, column)->setText(text);
    }
    static QString At(QTableWidget* table, int row, int column) { return table->item(row, column)->text(); }

    // The order of these members matters: they are destroyed in reverse, so Store goes before Dir
    // removes the folder with its file, and Gui outlasts both.
    GuiApplicationFirst Gui;
    QTemporaryDir Dir;
    TestContext Test;
    std::unique_ptr<HistoryStore> Store;
};

TEST_F(StandardsWindow, ListsTheRegisterAndARowForEachFoundInstrumentItLacks)
{
    // Address 0 fits any address, so this entry covers the SG 5030 found at 4 and no second row
    // appears for it. Being due yesterday makes it overdue.
    ASSERT_TRUE(Store->SaveStandards({ { "SG 5030", 0, "G1", Today.addDays(-1), "C-1" } }, false));
    StandardsForm form(Test.Ctx, Store.get(), QString(), Found, Today);
    QTableWidget* table = form.Table();
    ASSERT_EQ(table->rowCount(), 2); // the SG 5030 known, the CG 5001 found; never the scope
    EXPECT_EQ(At(table, 0, StandardsForm::SerialColumn), QStringLiteral("G1"));
    EXPECT_EQ(At(table, 0, StandardsForm::StatusColumn), QStringLiteral("OVERDUE"));
    EXPECT_EQ(At(table, 1, StandardsForm::ModelColumn), QStringLiteral("CG 5001"));
    EXPECT_EQ(At(table, 1, StandardsForm::AddressColumn), QStringLiteral("5"));
    EXPECT_EQ(At(table, 1, StandardsForm::StatusColumn), QStringLiteral("found, not in the register"));

    // Filled in and saved, the found row joins the register; the status follows the edit.
    Set(table, 1, StandardsForm::SerialColumn, QStringLiteral("C5"));
    // The serial number and due date are all that has to be typed; model and address 5 came with
    // the found instrument, and the certificate may stay empty.
    Set(table, 1, StandardsForm::DueColumn, QStringLiteral("2027-06-30"));
    EXPECT_EQ(At(table, 1, StandardsForm::StatusColumn), QStringLiteral("in date"));
    ASSERT_TRUE(form.Save()) << form.NoteLabel()->text().toStdString();
    EXPECT_TRUE(form.Saved());
    std::vector<StationStandard> read;
    ASSERT_TRUE(Store->ReadStandards(&read));
    // The store returns the CG 5001 first although it was the second row of the table, so the
    // expected list must not follow the table's order.
    const std::vector<StationStandard> expected = { { "CG 5001", 5, "C5", QDate(2027, 6, 30), "" },
        { "SG 5030", 0, "G1", Today.addDays(-1), "C-1" } };
    EXPECT_EQ(read, expected);
}

TEST_F(StandardsWindow, AnIncompleteRowSavesNothingAndSaysWhichRow)
{
    struct Case {
        int Column;
        const char* Text;
        const char* Note;
    };
    // Each case spoils one cell of an otherwise complete row, so the note can be about nothing
    // else. Notes count rows from 1 while the table counts from 0, and "no model" takes the place
    // of an empty model name.
    const Case cases[] = {
        { StandardsForm::DueColumn, "30.06.2027", "Row 1 (SG 5030): the due date \"30.06.2027\"" },
        { StandardsForm::SerialColumn, "", "Row 1 (SG 5030): the serial number is empty" },
        { StandardsForm::AddressColumn, "40", "Row 1 (SG 5030): the address \"40\"" },
        { StandardsForm::ModelColumn, "", "Row 1 (no model): the model is empty" },
    };
    ASSERT_TRUE(Store->SaveStandards({ { "SG 5030", 0, "G1", Today, "C-1" } }, false));
    for (const Case& c : cases) {
        // A new form reads the register again, so the bad cell of one case is gone in the next. No
        // instruments are passed, which leaves the register's entry as row 0.
        StandardsForm form(Test.Ctx, Store.get(), QString(), {}, Today);
        Set(form.Table(), 0, c.Column, QString::fromUtf8(c.Text));
        EXPECT_FALSE(form.Save()) << c.Note;
        EXPECT_TRUE(form.NoteLabel()->text().contains(QString::fromUtf8(c.Note)))
            << form.NoteLabel()->text().toStdString();
        std::vector<StationStandard> read;
        ASSERT_TRUE(Store->ReadStandards(&read));
        // The count would not reveal an entry that was overwritten, so the serial number is
        // checked as well.
        EXPECT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].Serial, QStringLiteral("G1"));
    }
}

TEST_F(StandardsWindow, AnImportReplacesRowsOfTheSameModelAndAddressOnly)
{
    ASSERT_TRUE(Store->SaveStandards(
        { { "SG 5030", 0, "G1", Today, "C-1" }, { "SI 5020", 7, "S7", Today, "C-7" } }, false));
    StandardsForm form(Test.Ctx, Store.get(), QString(), Found, Today);
    const QString csv = Dir.filePath(QStringLiteral("r.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Without an Address column the rows get address 0. The SG 5030 therefore replaces G1, the SI
    // 5020 at 7 is not touched, and the CG 5001 is new.
    file.write("Model,Serial,Due,Certificate\nSG 5030,G2,2028-01-01,C-2\nCG 5001,C5,2028-02-02,C-5\n");
    file.close();
    ASSERT_TRUE(form.ImportCsv(csv)) << form.NoteLabel()->text().toStdString();
    ASSERT_TRUE(form.Save());
    std::vector<StationStandard> read;
    ASSERT_TRUE(Store->ReadStandards(&read));
    // The form began with a row for the CG 5001 found at 5; the imported entry for any address
    // takes its place, so there are three entries and not four.
    const std::vector<StationStandard> expected = { { "CG 5001", 0, "C5", QDate(2028, 2, 2), "C-5" },
        { "SG 5030", 0, "G2", QDate(2028, 1, 1), "C-2" }, { "SI 5020", 7, "S7", Today, "C-7" } };
    EXPECT_EQ(read, expected);

    // A faulty file changes nothing in the table.
    const int rows = form.Table()->rowCount();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The Certificate heading is missing, so the file is refused although its one row would be
    // good.
    file.write("Model,Serial,Due\nSG 5030,G3,2029-01-01\n");
    file.close();
    EXPECT_FALSE(form.ImportCsv(csv));
    EXPECT_TRUE(form.NoteLabel()->text().startsWith(QStringLiteral("Nothing imported")));
    EXPECT_EQ(form.Table()->rowCount(), rows);
}

TEST_F(StandardsWindow, TwoOfOneModelUnderAnyAddressEachGetARowToBeNamed)
{
    // One entry for any address cannot say which of two switches it describes. It therefore serves
    // neither, and the table has the entry plus two found rows, three in all.
    ASSERT_TRUE(Store->SaveStandards({ { "SI 5020", 0, "S", Today, "" } }, false));
    const std::vector<HistoryInstrument> switches
        = { { QStringLiteral("Switch"), 7, QStringLiteral("SI 5020"), QString(), 0 },
              { QStringLiteral("Switch"), 8, QStringLiteral("SI 5020"), QString(), 0 } };
    StandardsForm form(Test.Ctx, Store.get(), QString(), switches, Today);
    QTableWidget* table = form.Table();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(At(table, 1, StandardsForm::AddressColumn), QStringLiteral("7"));
    EXPECT_EQ(At(table, 2, StandardsForm::AddressColumn), QStringLiteral("8"));
    EXPECT_EQ(At(table, 2, StandardsForm::StatusColumn), QStringLiteral("found, not in the register"));
}

TEST_F(StandardsWindow, WithoutADatabaseItSaysWhyAndSavesNothing)
{
    StandardsForm form(Test.Ctx, nullptr, QStringLiteral("the server is down"), Found, Today);
    EXPECT_TRUE(form.NoteLabel()->text().contains(QStringLiteral("the server is down")));
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    // Save is called directly because the disabled button stops a click but not a call; the form
    // has to refuse by itself.
    EXPECT_FALSE(form.Save());
    // The found instruments are still listed without a store: three found, less the scope.
    EXPECT_EQ(form.Table()->rowCount(), 2);
}

} // namespace
