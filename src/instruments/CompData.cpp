/*
 * Reads two text files of numbers into the generator and skew tables of ctx.State and lowers
 * AutoMode when one of them cannot be used. LoadCompData takes the generator file first and the
 * skew file second, both through ReadCompNumbers. That order matters, because the skew step looks
 * at what the generator step left in AutoMode. A failure is shown to the operator but not
 * returned, so the caller learns of it from AutoMode alone.
 */
#include "instruments/CompData.h"

#include "core/BoundedFile.h"
#include "core/Context.h"
#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "core/ShowMessage.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// A generator's name comes from its own identification answer; it names a
// file in the station folder and nothing else.
bool IsPlainFileName(const QString& name)
{
    // "." and ".." contain no separator, so the character loop below would let them through. A
    // refused name opens no file and ends as NotFound.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString ErrorText(CompFileResult result, const QString& subject)
{
    switch (result) {
    case CompFileResult::NotFound:
        return QStringLiteral("Comp data file for ") + subject + QStringLiteral(" not found.");
    case CompFileResult::Corrupt:
        return QStringLiteral("Corrupt or faulty Comp data file for ") + subject + QStringLiteral(".");
    case CompFileResult::TooLarge:
        return QStringLiteral("Comp data file for ") + subject
            + QStringLiteral(" is too large (more than %1 MB).").arg(CompFileLimit / (1024 * 1024));
    default:
        return QStringLiteral("Unknown error");
    }
}

// Shows the error of one file; OK goes on, Cancel ends the program.
void ReportFileError(Context& ctx, CompFileResult result, const QString& subject, const QString& testName,
    const QString& title)
{
    const QString text = ErrorText(result, subject) + QStringLiteral("\nAuto mode for ") + testName
        + QStringLiteral(" test disabled.\n\nCancel terminates this application.");
    if (ShowMessage(ctx, text, StyleCritical | StyleOkCancel, title) == ButtonCancel)
        EndProgram(ctx);
}

} // namespace

CompFileResult ReadCompNumbers(const QString& path, int count, std::vector<float>& numbers)
{
    // After Corrupt the vector can still hold the fields read before the bad one, so use it only
    // after Ok.
    numbers.clear();
    QByteArray content;
    switch (ReadBoundedFile(path, CompFileLimit, &content)) {
    case BoundedRead::Ok:
        break;
    case BoundedRead::Missing:
        return CompFileResult::NotFound;
    case BoundedRead::TooLarge:
        return CompFileResult::TooLarge;
    default:
        return CompFileResult::OtherError;
    }

    // A run of commas and white space counts as one separator. An empty field therefore vanishes
    // instead of reading as 0: "1,,2" gives two numbers, and the later ones move up.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList fields = QString::fromLatin1(content).split(separators, Qt::SkipEmptyParts);
    if (fields.size() < count)
        return CompFileResult::Corrupt;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const float value = fields[i].toFloat(&ok);
        // "nan" and "inf" read as floats, but no station measured them.
        if (!ok || !std::isfinite(value))
            return CompFileResult::Corrupt;
        numbers.push_back(value);
    }
    return CompFileResult::Ok;
}

void LoadCompData(Context& ctx)
{
    auto& state = ctx.State;
    const QString folder = state.StationFolder + QLatin1Char('/');

    // The SG 5030 table covers rows 0 to 11, the other generators' 0 to 21.
    const int rows = state.SgIs5030() ? 12 : 22;
    std::vector<float> numbers;
    CompFileResult result = CompFileResult::NotFound;
    if (IsPlainFileName(state.SGName))
        result = ReadCompNumbers(folder + state.SGName + QStringLiteral(".dat"), 2 * rows, numbers);
    if (result == CompFileResult::Ok) {
        // The file holds one pair per row: for row 3, numbers[6] goes to column 0 and numbers[7]
        // to column 1. Hence 24 numbers are needed for 12 rows and 44 for 22.
        for (int row = 0; row < rows; ++row) {
            state.CompTable[0][row] = numbers[2 * row];
            state.CompTable[1][row] = numbers[2 * row + 1];
        }
    } else {
        ReportFileError(
            ctx, result, state.SGName, QStringLiteral("Bandwidth"), QStringLiteral("SG Comp file error"));
        // This must be set before the skew file is handled, as BandwidthSetByHand() is asked
        // there.
        state.AutoMode = BandwidthByHand;
    }

    result = CompFileResult::NotFound;
    if (IsPlainFileName(state.SkewFileName))
        result = ReadCompNumbers(folder + state.SkewFileName, 16, numbers);
    if (result == CompFileResult::Ok) {
        // The skew table is used from index 1 in both directions, while the numbers start at 0:
        // row 2, column 3 takes numbers[6]. Row 0 and column 0 are not written.
        for (int row = 1; row <= 4; ++row) {
            for (int column = 1; column <= 4; ++column)
                state.SkewTable[row][column] = numbers[4 * (row - 1) + (column - 1)];
        }
    } else {
        ReportFileError(ctx, result, QStringLiteral("Skew"), QStringLiteral("Delay Between Channels"),
            QStringLiteral("Skew Comp file error"));
        // The delay joins whatever is already set by hand.
        state.AutoMode = state.BandwidthSetByHand() ? BandwidthAndDelayByHand : DelayByHand;
    }
}
