#include "report/ResultCsv.h"

#include "core/Context.h"
#include "core/DurableWrite.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "ui/CommonDialogMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString LineEnd = QStringLiteral("\r\n");

} // namespace

const QStringList& ResultCsvColumns()
{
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
    return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

QString CsvNumber(double value)
{
    if (std::isnan(value))
        return QString();
    // QString::number always writes the C locale's dot.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return QString::number(value, 'g', std::numeric_limits<double>::max_digits10);
    const float wanted = static_cast<float>(value);
    int digits = 1;
    QString text = QString::number(value, 'g', digits);
    while (digits < std::numeric_limits<float>::max_digits10 && static_cast<float>(text.toDouble()) != wanted)
        text = QString::number(value, 'g', ++digits);
    // "5e+01" is 50 to a reader, but not to a person: whole numbers below
    // 1e16 (exact in a double) are written out.
    const double shown = text.toDouble();
    if (text.contains(QLatin1Char('e')) && std::fabs(shown) >= 1 && std::fabs(shown) < 1e16)
        text = QString::number(shown, 'f', 0);
    return text;
}

QStringList CsvRow(const ResultRecord& record)
{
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
    };
}

QString CsvAttempt(const ResultRecord& record)
{
    return QString::number(record.Attempt) + (record.AttemptStopped ? QStringLiteral(" stopped") : QString());
}

QByteArray ResultCsv(const ResultRecords& records, bool everyAttempt)
{
    auto line = [](const QStringList& fields) {
        QStringList quoted;
        for (const QString& field : fields)
            quoted << CsvField(field);
        return quoted.join(QLatin1Char(',')) + LineEnd;
    };
    QStringList header = ResultCsvColumns();
    if (everyAttempt)
        header << QStringLiteral("Attempt");
    QString text = line(header);
    for (const ResultRecord& record : records) {
        if (everyAttempt)
            text += line(CsvRow(record) << CsvAttempt(record));
        else if (!record.AttemptStopped)
            text += line(CsvRow(record));
    }
    return text.toUtf8();
}

bool WriteResultCsv(const QString& fileName, const ResultRecords& records, QString* error, bool everyAttempt)
{
    const QString why = ReplaceFileDurably(fileName, ResultCsv(records, everyAttempt));
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

bool ExportResults(Context& ctx, const ResultRecords& records)
{
    DialogRequest request;
    request.DialogKind = DialogRequest::Kind::Save;
    request.DialogTitle = QStringLiteral("Export Results");
    request.FileName = ctx.State.ScopeModel.isEmpty()
        ? QStringLiteral("results.csv")
        : QStringLiteral("TDS ") + ctx.State.ScopeModel + QStringLiteral(" results.csv");
    request.Filter = QStringLiteral("CSV files (*.csv)|*.csv");
    request.Flags
        = FileDialogFlag::OverwritePrompt | FileDialogFlag::HideReadOnly | FileDialogFlag::PathMustExist;
    if (!ctx.Op || !ctx.Op->ShowDialog(request) || request.FileName.isEmpty())
        return false;
    const bool anyStopped = std::any_of(
        records.begin(), records.end(), [](const ResultRecord& record) { return record.AttemptStopped; });
    const bool everyAttempt = anyStopped
        && ShowMessage(ctx,
               QStringLiteral("A test was stopped before it ended. Its lines are left out of the file: "
                              "the test's completed attempt gives its result.\n\nInclude the stopped "
                              "attempts' lines too, with a column naming each line's attempt?"),
               StyleYesNo | StyleQuestion, QStringLiteral("Export Results"))
            == ButtonYes;
    QString why;
    if (WriteResultCsv(request.FileName, records, &why, everyAttempt))
        return true;
    ShowMessage(ctx,
        QStringLiteral("The file ") + request.FileName + QStringLiteral(" could not be written.")
            + QStringLiteral("\n") + why,
        StyleExclamation, QStringLiteral("File Error"));
    return false;
}
