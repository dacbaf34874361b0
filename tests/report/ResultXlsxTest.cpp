/*
 * Writes three fixed records and a fixed identity out as a workbook and checks what lands on disk.
 * The content test pulls single XML parts out of the zip with the external unzip program and finds
 * cells in them by regular expression. The failure tests look only at the returned error, the
 * bytes of the target file and the folder listing. Cell references in the expectations depend on
 * the order of the fixture's records, so the two have to change together.
 */
#include "report/ResultXlsx.h"

#include "support/FileSizeLimit.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The results as a workbook, read back from the file as a spreadsheet would:
// the sheet's XML inside the zip.

namespace {

// One member of the zip; empty when it is not there.
QByteArray Member(const QString& zip, const QString& name)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-p"), zip, name });
    // A program that cannot start, a run longer than 60 seconds and a nonzero exit code all give
    // the same empty result, so callers have to check for empty before they read anything into it.
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
        return QByteArray();
    return unzip.readAllStandardOutput();
}

// The cell at `ref` ("E2") as written: its attributes and its content.
struct XmlCell {
    bool Found = false;
    QString Type; // the t attribute: "s" a shared string, empty a number
    QString Style;
    QString Value;
};

XmlCell CellAt(const QByteArray& sheet, const QString& ref)
{
    // The closing quote after the reference keeps "E2" from matching "E20". The attributes are
    // matched lazily so that the slash of a self-closing cell stays out of them. For <c
    // r="E2"><v>1.4</v></c> the first capture is empty and the third is <v>1.4</v>.
    const QRegularExpression pattern(QStringLiteral("<c r=\"%1\"([^>]*?)(/>|>(.*?)</c>)").arg(ref));
    const auto match = pattern.match(QString::fromUtf8(sheet));
    XmlCell cell;
    if (!match.hasMatch())
        return cell;
    cell.Found = true;
    const QString attributes = match.captured(1);
    const auto type = QRegularExpression(QStringLiteral("t=\"([^\"]*)\"")).match(attributes);
    cell.Type = type.hasMatch() ? type.captured(1) : QString();
    const auto style = QRegularExpression(QStringLiteral("s=\"([^\"]*)\"")).match(attributes);
    cell.Style = style.hasMatch() ? style.captured(1) : QString();
    const auto value = QRegularExpression(QStringLiteral("<v>([^<]*)</v>")).match(match.captured(3));
    // For a shared string this is an index into the string table, not the text itself.
    cell.Value = value.hasMatch() ? value.captured(1) : QString();
    return cell;
}

ResultRecords Records()
{
    // Becomes row 2, under the header. Its test number is 2 while the next record's is 1, so the
    // A2 check also shows that rows keep the order given here. The nominal 1400 times the scale
    // 0.001 is the 1.4 expected in E2.
    ResultRecord gain = ResultRecord::Judged(QStringLiteral("CH1"), QStringLiteral("200 mV/div"), 1400.0f,
        0.02f, 0, 1396.5f, QStringLiteral("V"), 0.001);
    gain.TestNumber = 2;
    gain.TestName = QStringLiteral("DC Gain and Voltage Measurement");
    ResultRecord offset;
    offset.TestNumber = 1;
    offset.TestName = QStringLiteral("Offset at Zero");
    offset.Channel = QStringLiteral("CH2");
    offset.Setting = QStringLiteral("1 mV/div");
    offset.Nominal = 0;
    // Widening a float to double exposes its rounding error, so this is not exactly the double
    // -0.0016. The F3 check passes only if the writer brings back the short decimal.
    offset.LowerLimit = static_cast<double>(-0.0016f);
    offset.UpperLimit = static_cast<double>(0.0016f);
    offset.Reading = static_cast<double>(-18.416f) * 0.001;
    offset.Unit = QStringLiteral("V");
    // Limits are deliberately not set on this record: the test expects no cells at F4 and G4.
    ResultRecord sensitivity;
    sensitivity.TestNumber = 9;
    sensitivity.TestName = QStringLiteral("Trigger Sensitivity");
    sensitivity.Channel = QStringLiteral("CH1");
    sensitivity.Reading = 2;
    sensitivity.Unit = QStringLiteral("slopes");
    sensitivity.TriggerLevelLow = -0.008;
    sensitivity.TriggerLevelHigh = 0.012;
    return { gain, offset, sensitivity };
}

ResultIdentity Identity()
{
    ResultIdentity identity;
    identity.Model = QStringLiteral("TDS 754D");
    identity.Serial = QStringLiteral("B0RPT1");
    // The N2 check expects this same clock time, with no shift to a local time zone.
    identity.RunDate = QDateTime(QDate(2026, 12, 17), QTime(9, 5, 3), Qt::UTC);
    identity.RunId = QStringLiteral("run-42");
    return identity;
}

TEST(ResultXlsx, NumbersAreNumberCellsUnderAFrozenHeader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.xlsx"));
    QString error;
    ASSERT_TRUE(WriteResultXlsx(path, Records(), Identity(), &error)) << error.toStdString();
    // These four bytes are the signature of a zip's local file header.
    ASSERT_TRUE(ReadAll(path).startsWith("PK\x03\x04"));
    const QByteArray sheet = Member(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(sheet.isEmpty()) << "no sheet in the workbook (is unzip installed?)";

    // The header row stays in view while the rows scroll.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<pane [^>]*ySplit=\"1\"[^>]*state=\"frozen\""))
                    .match(QString::fromUtf8(sheet))
                    .hasMatch())
        << sheet.left(600).toStdString();

    struct Case {
        const char* Why;
        const char* Ref;
        bool Number;
        const char* Value; // a number's text; nullptr: a text cell or none
    };
    const Case cases[] = {
        { "the header is text", "A1", false, nullptr },
        { "the test number", "A2", true, "2" },
        { "the nominal in volts", "E2", true, "1.4" },
        { "a reading scaled from millivolts keeps the float's digits only", "H3", true, "-0.018416" },
        { "a limit as the shortest decimal", "F3", true, "-0.0016" },
        { "the trigger level low", "P4", true, "-0.008" },
        { "the trigger level high", "Q4", true, "0.012" },
        { "the test name is text", "B2", false, nullptr },
        { "the serial is text", "M2", false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const XmlCell cell = CellAt(sheet, QString::fromLatin1(c.Ref));
        ASSERT_TRUE(cell.Found) << c.Ref;
        if (c.Number) {
            // A cell without a t attribute is a number by default, so both spellings are accepted.
            EXPECT_TRUE(cell.Type.isEmpty() || cell.Type == QLatin1String("n")) << cell.Type.toStdString();
            // The comparison is exact but made on doubles: another spelling of 1.4 passes, while
            // leftover float digits such as 1.39999998 fail.
            EXPECT_EQ(cell.Value.toDouble(), QString::fromLatin1(c.Value).toDouble())
                << cell.Value.toStdString();
        } else {
            EXPECT_EQ(cell.Type, QStringLiteral("s"));
        }
    }
    // No limit: no cell at all, not a zero or "nan".
    EXPECT_FALSE(CellAt(sheet, QStringLiteral("F4")).Found);
    EXPECT_FALSE(CellAt(sheet, QStringLiteral("G4")).Found);
    // The run date is a date: a serial day number with a date style.
    const XmlCell date = CellAt(sheet, QStringLiteral("N2"));
    ASSERT_TRUE(date.Found);
    EXPECT_TRUE(date.Type.isEmpty());
    // Without a date style a spreadsheet would show the bare number. The value expected below is
    // 46373 + 32703 / 86400, about 46373.3785, and the tolerance of 1e-6 day is roughly 0.09
    // seconds.
    EXPECT_FALSE(date.Style.isEmpty());
    // 2026-12-17 is day 46373 of the spreadsheet calendar; 09:05:03 its fraction.
    EXPECT_NEAR(date.Value.toDouble(), 46373 + (9 * 3600 + 5 * 60 + 3) / 86400.0, 1e-6);

    const QByteArray strings = Member(path, QStringLiteral("xl/sharedStrings.xml"));
    // This searches the whole string table, so it shows that the texts are present but not which
    // cells use them.
    for (const char* text : { "Scope model", "Run id", "TDS 754D", "B0RPT1", "run-42", "slopes" })
        EXPECT_TRUE(strings.contains(text)) << text;

    // The identity is in the document's properties too.
    const QByteArray core = Member(path, QStringLiteral("docProps/core.xml"));
    EXPECT_TRUE(core.contains("<dc:title>TDS 754D B0RPT1</dc:title>")) << core.toStdString();
    EXPECT_TRUE(core.contains("run-42")) << core.toStdString();
}

TEST(ResultXlsx, ADiskThatFillsUpLeavesTheOldFileWhole)
{
    QString error;
    const QByteArray whole = ResultXlsx(Records(), Identity(), &error);
    ASSERT_FALSE(whole.isEmpty()) << error.toStdString();
    // The same records make the same bytes, so "one byte short" is short.
    ASSERT_EQ(ResultXlsx(Records(), Identity(), &error), whole);
    struct Case {
        const char* Why;
        rlim_t Limit;
    };
    const Case cases[] = {
        { "not one byte fits", 0 },
        { "cut short in the zip's first member", 200 },
        { "one byte short of the whole file", static_cast<rlim_t>(whole.size() - 1) },
    };
    const QByteArray previous = QByteArrayLiteral("an earlier workbook");
    for (const Case& c : cases) {
        // A new folder for each case keeps leftovers of one limit out of the next listing.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("results.xlsx"));
        ASSERT_TRUE(WriteAll(path, previous));
        // The lambda's result is either the word "written" or the error text, so one byte array
        // carries both outcomes back.
        const auto told = InChildWithFileSizeLimit(c.Limit, [&] {
            QString why;
            return WriteResultXlsx(path, Records(), Identity(), &why) ? QByteArray("written") : why.toUtf8();
        });
        // Has to come before the dereferences below, which need a result to be there.
        ASSERT_TRUE(told) << c.Why;
        EXPECT_NE(*told, QByteArray("written")) << c.Why;
        // An empty error text would also differ from "written", so it is ruled out separately.
        EXPECT_FALSE(told->isEmpty()) << c.Why;
        EXPECT_EQ(ReadAll(path), previous) << c.Why;
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "results.xlsx" })
            << c.Why;
    }
}

TEST(ResultXlsx, AFolderThatIsNotThereIsAnErrorAndNothingIsLeft)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(
        WriteResultXlsx(dir.filePath(QStringLiteral("missing/results.xlsx")), Records(), Identity(), &error));
    EXPECT_FALSE(error.isEmpty());
    // The missing folder must not have been created either.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
