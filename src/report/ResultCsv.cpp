/*
 * Turns result records into CSV text and runs the export that saves them as CSV or as a workbook.
 * CsvRow lays out a record's fields in the order of ResultCsvColumns, and ResultCsv quotes and
 * joins them; the workbook writer builds its cells from the same rows. ExportResults asks for the
 * file, then about stopped attempts if there are any, and hands the records to the writer that the
 * file's ending selects.
 */
#include "report/ResultCsv.h"

#include "core/Context.h"
#include "core/DurableWrite.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "report/ExportName.h"
#include "report/ResultXlsx.h"
#include "ui/CommonDialogMapping.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

const QString CsvLineEnd = QStringLiteral("\r\n");

} // namespace

const QStringList& ResultCsvColumns()
{
    // The workbook writer finds its number and date columns by these exact titles, so a title
    // changed here must change in KindOf too, or its cells turn into text.
    static const QStringList columns {
        QStringLiteral("Test number"),
        QStringLiteral("Test"),
        QStringLiteral("Channel"),
        QStringLiteral("Setting"),
        QStringLiteral("Nominal"),
        QStringLiteral("Lower limit"),
        QStringLiteral("Upper limit"),
        QStringLiteral("Reading"),
        QStringLiteral("Unit"),
        QStringLiteral("Verdict"),
        QStringLiteral("Bus error"),
        QStringLiteral("Scope model"),
        QStringLiteral("Serial"),
        QStringLiteral("Run date (UTC)"),
        QStringLiteral("Run id"),
        QStringLiteral("Trigger level low (V)"),
        QStringLiteral("Trigger level high (V)"),
    };
    return columns;
}

QString CsvField(const QString& text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    bool quote = false;
    for (const QChar c : text)
        quote = quote || special.contains(c);
    if (!quote)
        return text;
    // The replacement works on a copy. The field 10" probe is written as "10"" probe".
    return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

QString CsvNumber(double value)
{
    // NaN is unequal to everything, so the search below would never find a match for it.
    if (std::isnan(value))
        return QString();
    // QString::number always writes the C locale's dot.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return QString::number(value, 'g', std::numeric_limits<double>::max_digits10);
    // The range test above has to come first: casting a double beyond float's range is undefined.
    const float wanted = static_cast<float>(value);
    int digits = 1;
    QString text = QString::number(value, 'g', digits);
    // Adds digits until the text reads back as the same float, nine at the latest. A float 0.1
    // held in a double is 0.10000000149, yet "0.1" already gives the same float, so one digit is
    // enough.
    while (digits < std::numeric_limits<float>::max_digits10 && static_cast<float>(text.toDouble()) != wanted)
        text = QString::number(value, 'g', ++digits);
    // "5e+01" is 50 to a reader, but not to a person: whole numbers below
    // 1e16 (exact in a double) are written out.
    const double shown = text.toDouble();
    // 50 leaves the loop as "5e+01" and is written "50". An exponent on a value of 1 or more means
    // there are fewer digits than places before the point, so the value is whole and dropping
    // decimals loses nothing. 0.00002 keeps its exponent.
    if (text.contains(QLatin1Char('e')) && std::fabs(shown) >= 1 && std::fabs(shown) < 1e16)
        text = QString::number(shown, 'f', 0);
    return text;
}

QString RunDateText(const QDateTime& when)
{
    if (!when.isValid())
        return QString();
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QStringList CsvRow(const ResultRecord& record, const ResultIdentity& identity)
{
    // Only its position ties a field to its title, so this list and ResultCsvColumns must change
    // together.
    return {
        QString::number(record.TestNumber),
        record.TestName,
        record.Channel,
        record.Setting,
        CsvNumber(record.Nominal),
        CsvNumber(record.LowerLimit),
        CsvNumber(record.UpperLimit),
        CsvNumber(record.Reading),
        record.Unit,
        VerdictText(record.Result),
        record.BusError ? QStringLiteral("yes") : QStringLiteral("no"),
        identity.Model,
        identity.Serial,
        RunDateText(identity.RunDate),
        identity.RunId,
        CsvNumber(record.TriggerLevelLow),
        CsvNumber(record.TriggerLevelHigh),
    };
}

QString CsvAttempt(const ResultRecord& record)
{
    return QString::number(record.Attempt) + (record.AttemptStopped ? QStringLiteral(" stopped") : QString());
}

ResultRecords CompletedAttempts(const ResultRecords& records)
{
    ResultRecords completed;
    std::copy_if(records.begin(), records.end(), std::back_inserter(completed),
        [](const ResultRecord& record) { return !record.AttemptStopped; });
    return completed;
}

QByteArray ResultCsv(const ResultRecords& records, const ResultIdentity& identity, bool everyAttempt)
{
    auto line = [](const QStringList& fields) {
        QStringList quoted;
        for (const QString& field : fields)
            quoted << CsvField(field);
        return quoted.join(QLatin1Char(',')) + CsvLineEnd;
    };
    // A copy, so that the extra title does not end up in the shared column list.
    QStringList header = ResultCsvColumns();
    if (everyAttempt)
        header << QStringLiteral("Attempt");
    QString text = line(header);
    for (const ResultRecord& record : records) {
        // The attempt is appended last to match the header, which gets its title under the same
        // condition.
        if (everyAttempt)
            text += line(CsvRow(record, identity) << CsvAttempt(record));
        else if (!record.AttemptStopped)
            text += line(CsvRow(record, identity));
    }
    // The mark is put in front as raw bytes once the text is encoded.
    return QByteArrayLiteral("\xef\xbb\xbf") + text.toUtf8();
}

bool WriteResultCsv(const QString& fileName, const ResultRecords& records, QString* error,
    const ResultIdentity& identity, bool everyAttempt)
{
    const QString why = ReplaceFileDurably(fileName, ResultCsv(records, identity, everyAttempt));
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

bool ExportResults(Context& ctx, const ResultRecords& records, const ResultIdentity& identity)
{
    const QString file = AskSaveFile(ctx.Op, QStringLiteral("Export Results"),
        SuggestedExportFile(identity.Model, identity.Serial, QDate::currentDate(), QStringLiteral(".csv")),
        QStringLiteral("CSV files (*.csv)|*.csv|Excel workbooks (*.xlsx)|*.xlsx"));
    if (file.isEmpty())
        return false;
    const bool anyStopped = std::any_of(
        records.begin(), records.end(), [](const ResultRecord& record) { return record.AttemptStopped; });
    // The question comes up only when a stopped attempt is present; otherwise the file gets no
    // "Attempt" column.
    const bool everyAttempt = anyStopped
        && ShowMessage(ctx,
               QStringLiteral("A test was stopped before it ended. Its lines are left out of the file: "
                              "the test's completed attempt gives its result.\n\nInclude the stopped "
                              "attempts' lines too, with a column naming each line's attempt?"),
               StyleYesNo | StyleQuestion, QStringLiteral("Export Results"))
            == ButtonYes;
    // Called before the write, so it happens even when the write then fails.
    RememberExportFolder(file);
    QString why;
    // A workbook has no attempt column: it takes the completed attempts'
    // lines, or every line when all were asked for.
    const bool workbook = file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
    // The name decides, not the filter picked in the dialog: "run.XLSX" becomes a workbook,
    // "run.txt" a CSV file. The CSV writer gets all the records because ResultCsv drops the
    // stopped ones itself; the workbook writer keeps whatever it is given, so they are filtered
    // here.
    if (workbook ? WriteResultXlsx(file, everyAttempt ? records : CompletedAttempts(records), identity, &why)
                 : WriteResultCsv(file, records, &why, identity, everyAttempt))
        return true;
    ShowMessage(ctx,
        QStringLiteral("The file ") + file + QStringLiteral(" could not be written.") + QStringLiteral("\n")
            + why,
        StyleExclamation, QStringLiteral("File Error"));
    return false;
}
