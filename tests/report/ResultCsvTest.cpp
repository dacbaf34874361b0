#include "report/ResultCsv.h"

#include "support/CsvReader.h"
#include "support/FileSizeLimit.h"
#include "support/TestContext.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <sys/stat.h>

// The result records as CSV: what a spreadsheet reads back must be what the
// tests measured, and a file is written whole or not at all.

namespace {

// A German locale everywhere a program could pick the decimal comma up from:
// Qt's default locale and the C library's, restored afterwards.
class GermanLocale {
public:
    GermanLocale()
        : Saved(QLocale())
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const char* current = std::setlocale(LC_ALL, nullptr);
        SavedC = current ? current : "C";
        // Where the system lacks the locale, Qt's default still is German.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    ~GermanLocale()
    {
        QLocale::setDefault(Saved);
        std::setlocale(LC_ALL, SavedC.c_str());
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

private:
    QLocale Saved;
    std::string SavedC;
};

TEST(CsvField, QuotedExactlyWhenAReaderNeedsIt)
{
    struct Case {
        const char* Why;
        QString Text;
        QString Written;
    };
    const Case cases[] = {
        { "plain text stays as it is", QStringLiteral("200 mV/div"), QStringLiteral("200 mV/div") },
        { "empty stays empty", QString(), QString() },
        { "a comma would split the field", QStringLiteral("1,5 V"), QStringLiteral("\"1,5 V\"") },
        { "quotes are doubled inside quotes", QStringLiteral("5\" probe"),
            QStringLiteral("\"5\"\" probe\"") },
        { "a line feed would end the row", QStringLiteral("a\nb"), QStringLiteral("\"a\nb\"") },
        { "a carriage return too", QStringLiteral("a\rb"), QStringLiteral("\"a\rb\"") },
        { "blanks at the ends are data, not quoting", QStringLiteral(" CH1 "), QStringLiteral(" CH1 ") },
        { "non-ASCII text needs no quotes", QStringLiteral("\u00b1 3 %"), QStringLiteral("\u00b1 3 %") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CsvField(c.Text), c.Written) << c.Why;
        // And a reader gets the text back.
        const auto rows = ReadCsv(CsvField(c.Text).toUtf8() + "\r\n");
        ASSERT_TRUE(rows) << c.Why;
        ASSERT_EQ(rows->size(), 1u) << c.Why;
        EXPECT_EQ(rows->front(), QStringList { c.Text }) << c.Why;
    }
}

struct NumberCase {
    const char* Name;
    const char* Why;
    double Value;
    const char* Shortest; // nullptr: only the round trip is checked
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CsvNumberTest : public ::testing::TestWithParam<NumberCase> { };

// Values as the records hold them: single-precision readings, some scaled
// from milli-units in double precision.
const NumberCase NumberCases[] = {
    { "Tenth", "0.2 as a float is 0.200000003 in double: the float's own digits are written",
        static_cast<double>(0.2f), "0.2" },
    { "MilliScaled", "200 mV kept as 200 and scaled to volts", static_cast<double>(200.0f) * 0.001, "0.2" },
    { "Gigahertz", "1 GHz in hertz: no prefix, and written out", 1e9, "1000000000" },
    { "LargeScaled", "a float scaled up keeps the float's digits only", static_cast<double>(1.1f) * 1e9,
        "1100000000" },
    { "Huge", "beyond a double's whole numbers an exponent is clearer", 2.5e20, "2.5e+20" },
    { "Negative", "an offset below zero keeps its sign", static_cast<double>(-0.0035f), "-0.0035" },
    { "Nanoseconds", "a delay in seconds", static_cast<double>(2.5e-9f), "2.5e-09" },
    { "Integer", "whole numbers carry no decimals", 50.0, "50" },
    { "Zero", "a reading of nothing", 0.0, "0" },
    { "Third", "needs every one of a float's digits", static_cast<double>(1.0f / 3.0f), nullptr },
    { "OddScaled", "a reading scaled from milli-units", static_cast<double>(123.456789f) * 0.001, nullptr },
    { "Largest", "the largest float", static_cast<double>(std::numeric_limits<float>::max()), nullptr },
    { "Tiny", "the smallest normal float", static_cast<double>(std::numeric_limits<float>::min()), nullptr },
    { "BeyondFloat", "a double no float holds keeps a double's digits", 1e300, nullptr },
};

TEST_P(CsvNumberTest, ReadsBackAsTheSameValueWithADotWhateverTheLocale)
{
    const NumberCase& c = GetParam();
    GermanLocale german;
    const QString written = CsvNumber(c.Value);
    SCOPED_TRACE(c.Why);
    EXPECT_FALSE(written.contains(QLatin1Char(','))) << written.toStdString();
    EXPECT_FALSE(written.isEmpty());
    bool ok = false;
    const double read = QLocale::c().toDouble(written, &ok);
    ASSERT_TRUE(ok) << written.toStdString();
    if (std::fabs(c.Value) <= std::numeric_limits<float>::max()) {
        EXPECT_EQ(static_cast<float>(read), static_cast<float>(c.Value)) << written.toStdString();
    } else {
        EXPECT_EQ(read, c.Value) << written.toStdString();
    }
    // The C library's reader agrees, in the C locale a spreadsheet import uses.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(std::strtod(written.toLatin1().constData(), nullptr), read);
    if (c.Shortest) {
        EXPECT_EQ(written, QLatin1String(c.Shortest));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, CsvNumberTest, ::testing::ValuesIn(NumberCases),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.Name); });

// Values a test keeps in milli-units and a record scales to SI units are
// written as a person typed the limit, not with the float's tail.
TEST(CsvNumber, ScaledRecordsAreWrittenAsTheirShortestDecimal)
{
    struct Case {
        const char* Why;
        float Nominal;
        float Tolerance; // negative: absolute, in milli-units
        float Measured;
        const char* Lower;
        const char* Upper;
        const char* Reading;
    };
    const Case cases[] = {
        { "an offset of 1.6 mV either side", 0.0f, -1.6f, 0.215f, "-0.0016", "0.0016", "0.000215" },
        { "a gain of 1.4 V within 2 %", 1400.0f, 2.0f, 1396.5f, "1.372", "1.428", "1.3965" },
        { "a reading of -18.416 mV", 0.0f, -25.0f, -18.416f, "-0.025", "0.025", "-0.018416" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const ResultRecord record = ResultRecord::Judged(QStringLiteral("CH1"), QStringLiteral("1 mV/div"),
            c.Nominal, c.Tolerance, 0, c.Measured, QStringLiteral("V"), 0.001);
        EXPECT_EQ(CsvNumber(record.LowerLimit), QLatin1String(c.Lower));
        EXPECT_EQ(CsvNumber(record.UpperLimit), QLatin1String(c.Upper));
        EXPECT_EQ(CsvNumber(record.Reading), QLatin1String(c.Reading));
    }
}

TEST(CsvNumber, NoValueIsAnEmptyField)
{
    EXPECT_TRUE(CsvNumber(ResultRecord::NoValue).isEmpty());
}

// Records as tests leave them, with the awkward texts a setting may hold.
ResultRecords SampleRecords()
{
    ResultRecords records;
    ResultRecord gain = ResultRecord::Judged(QStringLiteral("CH1"), QStringLiteral("200 mV/div"), 1400.0f,
        0.02f, 0, 1396.5f, QStringLiteral("V"), 0.001);
    gain.TestNumber = 2;
    gain.TestName = QStringLiteral("DC Gain and Voltage Measurement");
    gain.Result = ResultRecord::Verdict::Pass;
    records.push_back(gain);

    ResultRecord minimum = ResultRecord::Judged(QStringLiteral("CH2"), QStringLiteral("50 \u03a9, 1 GHz"),
        3.0f, 0.0f, -1, 2.6f, QStringLiteral("dB"));
    minimum.TestNumber = 3;
    minimum.TestName = QStringLiteral("Analog Bandwidth");
    minimum.Result = ResultRecord::Verdict::Fail;
    records.push_back(minimum);

    ResultRecord quoted;
    quoted.TestNumber = 5;
    quoted.TestName = QStringLiteral("Long Term Sample Rate & Delay Time");
    quoted.Channel = QStringLiteral("System");
    quoted.Setting = QStringLiteral("\"delayed\" 10 ms,\r\nsecond line\nthird");
    quoted.Reading = 0.0100000002;
    quoted.UpperLimit = 0.0100002;
    quoted.Unit = QStringLiteral("s");
    quoted.Result = ResultRecord::Verdict::Marginal;
    quoted.BusError = true;
    records.push_back(quoted);
    return records;
}

void ExpectNumberField(const QString& field, double value, const char* what)
{
    if (std::isnan(value)) {
        EXPECT_TRUE(field.isEmpty()) << what << ": " << field.toStdString();
        return;
    }
    bool ok = false;
    const double read = QLocale::c().toDouble(field, &ok);
    EXPECT_TRUE(ok) << what << ": " << field.toStdString();
    EXPECT_EQ(static_cast<float>(read), static_cast<float>(value)) << what;
}

// Every row equals its record, read back with a strict reader.
void ExpectRowsEqualRecords(const QByteArray& bytes, const ResultRecords& records)
{
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    const auto rows = ReadCsv(bytes);
    ASSERT_TRUE(rows) << "not RFC 4180:\n" << bytes.toStdString();
    ASSERT_EQ(rows->size(), records.size() + 1);
    EXPECT_EQ(rows->front(), ResultCsvColumns());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const QStringList& row = (*rows)[i + 1];
        const ResultRecord& r = records[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(row.size(), ResultCsvColumns().size());
        EXPECT_EQ(row[0], QString::number(r.TestNumber));
        EXPECT_EQ(row[1], r.TestName);
        EXPECT_EQ(row[2], r.Channel);
        EXPECT_EQ(row[3], r.Setting);
        ExpectNumberField(row[4], r.Nominal, "nominal");
        ExpectNumberField(row[5], r.LowerLimit, "lower limit");
        ExpectNumberField(row[6], r.UpperLimit, "upper limit");
        ExpectNumberField(row[7], r.Reading, "reading");
        EXPECT_EQ(row[8], r.Unit);
        EXPECT_EQ(row[9], VerdictText(r.Result));
        EXPECT_EQ(row[10], r.BusError ? QStringLiteral("yes") : QStringLiteral("no"));
    }
}

TEST(ResultCsv, OneHeaderRowThenEveryRecordAsItWas)
{
    GermanLocale german;
    const ResultRecords records = SampleRecords();
    const QByteArray bytes = ResultCsv(records);
    ExpectRowsEqualRecords(bytes, records);
    // The minimum limit has no upper side: an empty field, not "nan".
    EXPECT_FALSE(bytes.contains("nan"));
    // The German decimal comma never appears in a number.
    EXPECT_TRUE(bytes.contains(",1.4,"));
}

TEST(ResultCsv, NoRecordsIsTheHeaderAlone)
{
    const QByteArray bytes = ResultCsv({});
    ExpectRowsEqualRecords(bytes, {});
}

ResultIdentity SampleIdentity()
{
    ResultIdentity identity;
    identity.Model = QStringLiteral("TDS 754D");
    identity.Serial = QStringLiteral("B0RPT1");
    identity.RunDate = QDateTime(QDate(2026, 12, 17), QTime(9, 5, 3), Qt::UTC);
    identity.RunId = QStringLiteral("5c3b8d0e-1f2a-4b5c-9d6e-7f8a9b0c1d2e");
    return identity;
}

TEST(ResultCsv, TheColumnsOfEarlierFilesKeepTheirPlacesAndTheNewOnesFollow)
{
    // Kept files and the scripts reading them count on these places.
    const QStringList earlier { "Test number", "Test", "Channel", "Setting", "Nominal", "Lower limit",
        "Upper limit", "Reading", "Unit", "Verdict", "Bus error" };
    const QStringList added { "Scope model", "Serial", "Run date (UTC)", "Run id", "Trigger level low (V)",
        "Trigger level high (V)" };
    EXPECT_EQ(ResultCsvColumns().mid(0, earlier.size()), earlier);
    EXPECT_EQ(ResultCsvColumns().mid(earlier.size(), added.size()), added);
}

TEST(ResultCsv, StartsWithAByteOrderMarkAndEveryRowNamesItsRun)
{
    const ResultRecords records = SampleRecords();
    const QByteArray bytes = ResultCsv(records, SampleIdentity());
    // Without the mark a spreadsheet reads the UTF-8 of "Ω" in its own
    // code page; it comes once, before the header.
    ASSERT_TRUE(bytes.startsWith("\xef\xbb\xbfTest number,")) << bytes.left(20).toHex().toStdString();
    EXPECT_EQ(bytes.count("\xef\xbb\xbf"), 1);
    ExpectRowsEqualRecords(bytes, records);
    const auto rows = ReadCsv(bytes);
    ASSERT_TRUE(rows);
    const qsizetype model = ResultCsvColumns().indexOf(QStringLiteral("Scope model"));
    for (std::size_t i = 1; i < rows->size(); ++i) {
        SCOPED_TRACE(i);
        const QStringList& row = (*rows)[i];
        EXPECT_EQ(row.mid(model, 4),
            (QStringList {
                "TDS 754D", "B0RPT1", "2026-12-17 09:05:03", "5c3b8d0e-1f2a-4b5c-9d6e-7f8a9b0c1d2e" }));
    }
    // The run's local start is written in UTC, as the column says.
    ResultIdentity local = SampleIdentity();
    local.RunDate = local.RunDate.toOffsetFromUtc(3600);
    EXPECT_EQ(CsvRow(records[0], local)[model + 2], QStringLiteral("2026-12-17 09:05:03"));
}

TEST(ResultCsv, TriggerLevelsHaveColumnsOfTheirOwn)
{
    ResultRecord found;
    found.TestNumber = 9;
    found.Reading = 2;
    found.Unit = QStringLiteral("slopes");
    found.TriggerLevelLow = -0.008;
    found.TriggerLevelHigh = static_cast<double>(12.0f) * 0.001;
    ResultRecord none = found;
    none.Reading = 1;
    none.TriggerLevelLow = ResultRecord::NoValue;
    none.TriggerLevelHigh = ResultRecord::NoValue;
    const auto rows = ReadCsv(ResultCsv({ found, none }));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    const qsizetype low = ResultCsvColumns().indexOf(QStringLiteral("Trigger level low (V)"));
    const qsizetype high = ResultCsvColumns().indexOf(QStringLiteral("Trigger level high (V)"));
    ASSERT_GT(low, 0);
    EXPECT_EQ((*rows)[1][low], QStringLiteral("-0.008"));
    EXPECT_EQ((*rows)[1][high], QStringLiteral("0.012"));
    EXPECT_EQ((*rows)[1][8], QStringLiteral("slopes"));
    EXPECT_TRUE((*rows)[2][low].isEmpty());
    EXPECT_TRUE((*rows)[2][high].isEmpty());
}

TEST(WriteResultCsv, WritesTheFileAndReplacesAnOldOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.csv"));
    ASSERT_TRUE(
        WriteAll(path, QByteArray("old contents, longer than the new file will be\r\n").repeated(50)));
    QString error;
    ASSERT_TRUE(WriteResultCsv(path, SampleRecords(), &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(path), ResultCsv(SampleRecords()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "results.csv" });
}

TEST(WriteResultCsv, AFileThatCannotBeWrittenIsAnErrorWithItsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteAll(dir.filePath(QStringLiteral("plain")), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    struct Case {
        const char* Why;
        QString Path;
    };
    const Case cases[] = {
        { "the folder does not exist", dir.filePath(QStringLiteral("missing/results.csv")) },
        { "a file stands where the folder should be", dir.filePath(QStringLiteral("plain/results.csv")) },
        { "the name is a folder", dir.filePath(QStringLiteral("folder")) },
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(WriteResultCsv(c.Path, SampleRecords(), &error)) << c.Why;
        EXPECT_FALSE(error.isEmpty()) << c.Why;
    }
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("plain"))), QByteArray("x"));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("folder"))).isEmpty());
}

TEST(WriteResultCsv, ADiskThatFillsUpLeavesTheOldFileWhole)
{
    const QByteArray whole = ResultCsv(SampleRecords());
    struct Case {
        const char* Why;
        rlim_t Limit;
    };
    const Case cases[] = {
        { "not one byte fits", 0 },
        { "cut short in the header", 20 },
        { "one byte short of the whole file", static_cast<rlim_t>(whole.size() - 1) },
    };
    const QByteArray previous = QByteArrayLiteral("Test number\r\n");
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("results.csv"));
        ASSERT_TRUE(WriteAll(path, previous));
        const auto told = InChildWithFileSizeLimit(c.Limit, [&] {
            QString error;
            return WriteResultCsv(path, SampleRecords(), &error) ? QByteArray("written") : error.toUtf8();
        });
        ASSERT_TRUE(told) << c.Why;
        EXPECT_NE(*told, QByteArray("written")) << c.Why;
        EXPECT_FALSE(told->isEmpty()) << c.Why;
        EXPECT_EQ(ReadAll(path), previous) << c.Why;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "results.csv" })
            << c.Why;
    }
}

TEST(WriteResultCsv, OnlyARegularFileIsReplaced)
{
    // A named pipe stands here for any node that is not a plain file (as
    // /dev/null would): it must stay what it is, not become a file.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString error;
    EXPECT_FALSE(WriteResultCsv(fifo, SampleRecords(), &error));
    EXPECT_EQ(error, QStringLiteral("It is a named pipe, not a regular file."));
    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList { "pipe.csv" });
}

TEST(ExportResults, AsksForTheFileAndWritesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    TestContext t;
    t.Ctx.State.ScopeModel = QStringLiteral("754D");
    t.Op.AnswerDialog(path);
    EXPECT_TRUE(ExportResults(t.Ctx, SampleRecords()));
    EXPECT_EQ(ReadAll(path), ResultCsv(SampleRecords()));
    const auto calls = t.Op.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].CallKind, ScriptedOperator::Call::Kind::Dialog);
    EXPECT_EQ(calls[0].Text, QStringLiteral("Export Results"));
    EXPECT_EQ(calls[0].Title, QStringLiteral("CSV files (*.csv)|*.csv|Excel workbooks (*.xlsx)|*.xlsx"));
}

TEST(ExportResults, CancelWritesNothingAndSaysNothing)
{
    TestContext t;
    t.Op.AnswerDialog(QString());
    EXPECT_FALSE(ExportResults(t.Ctx, SampleRecords()));
    EXPECT_TRUE(t.Op.Messages().empty());
}

TEST(ExportResults, AFailureIsShownAsAFileError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/run.csv"));
    TestContext t;
    t.Op.AnswerDialog(path);
    EXPECT_FALSE(ExportResults(t.Ctx, SampleRecords()));
    const auto messages = t.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Title, QStringLiteral("File Error"));
    EXPECT_TRUE(messages[0].Text.startsWith(
        QStringLiteral("The file ") + path + QStringLiteral(" could not be written.\n")))
        << messages[0].Text.toStdString();
    EXPECT_EQ(messages[0].Style, StyleExclamation);
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace

namespace {

// With a stopped attempt among the records, the export asks whether to
// keep its lines; without one it asks nothing.
struct AttemptExportCase {
    const char* Name;
    bool Stopped; // the second attempt at the test was stopped
    int Answer; // 0: no question expected
    int Rows; // data rows written
    bool AttemptColumn;
};

void PrintTo(const AttemptExportCase& c, std::ostream* os)
{
    *os << c.Name;
}

class AttemptExport : public ::testing::TestWithParam<AttemptExportCase> { };

TEST_P(AttemptExport, KeepsTheStoppedLinesOnlyWhenAskedAndThenNamesTheAttempts)
{
    const AttemptExportCase& c = GetParam();
    ResultRecords records = SampleRecords();
    const std::size_t first = records.size();
    for (std::size_t i = 0; i < first; ++i) {
        ResultRecord again = records[i];
        again.Attempt = 2;
        again.AttemptStopped = c.Stopped;
        records.push_back(again);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    TestContext t;
    t.Op.AnswerDialog(path);
    if (c.Answer != 0)
        t.Op.AnswerWhen(QStringLiteral("Include the stopped attempts"), c.Answer);
    ASSERT_TRUE(ExportResults(t.Ctx, records));
    EXPECT_EQ(t.Op.Messages().size(), c.Answer != 0 ? 1u : 0u);
    const auto rows = ReadCsv(ReadAll(path));
    ASSERT_TRUE(rows);
    ASSERT_EQ(static_cast<int>(rows->size()), 1 + c.Rows);
    EXPECT_EQ(rows->front().last() == QLatin1String("Attempt"), c.AttemptColumn);
    if (c.AttemptColumn) {
        EXPECT_EQ((*rows)[1].last(), QStringLiteral("1"));
        EXPECT_EQ(rows->back().last(), QStringLiteral("2 stopped"));
    }
}

const std::size_t SampleRows = SampleRecords().size();

const AttemptExportCase AttemptExportCases[] = {
    { "TwoCompletedAttempts", false, 0, static_cast<int>(2 * SampleRows), false },
    { "StoppedLeftOut", true, ButtonNo, static_cast<int>(SampleRows), false },
    { "StoppedKeptAndNamed", true, ButtonYes, static_cast<int>(2 * SampleRows), true },
};

INSTANTIATE_TEST_SUITE_P(Attempts, AttemptExport, ::testing::ValuesIn(AttemptExportCases),
    [](const ::testing::TestParamInfo<AttemptExportCase>& info) { return std::string(info.param.Name); });

} // namespace
