/*
 * Turns what the operator types for a new log into entries in the program state, and lists the
 * logs there are to open. A serial edit runs on into the file name, so a name typed by hand lasts
 * only until the next serial edit. Enter walks the focus through the text fields and ends in
 * PressOk or on Cancel. PressOk hands over the operator and comments only once the name has passed
 * FileNameProblem.
 */
#include "report/LogDialogs.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"

#include <QDir>

void CreateLogFileModel::EditSerial(const QString& text)
{
    SerialText = Id ? text : text.toUpper();
    // The file name follows the serial number.
    EditFileName(SerialText);
}

void CreateLogFileModel::EditFileName(const QString& text)
{
    FileNameText = text.left(MaxFileNameLength);
}

void CreateLogFileModel::SetUseId(bool useId)
{
    Id = useId;
    // Emptying the serial also empties the file name, so OK stays disabled until something is
    // typed again.
    EditSerial(QString());
    FocusField = Field::Serial;
}

QString CreateLogFileModel::SerialLabel() const
{
    return Id ? QStringLiteral("ID: ") : QStringLiteral("Serial Number: ");
}

bool CreateLogFileModel::Enter(Context& ctx)
{
    switch (FocusField) {
    case Field::Serial:
        FocusField = Field::FileName;
        return false;
    case Field::FileName:
        FocusField = Field::Operator;
        return false;
    case Field::Operator:
        FocusField = Field::Comments;
        return false;
    case Field::Comments:
        if (OkEnabled())
            return PressOk(ctx);
        FocusField = Field::Cancel;
        return false;
    case Field::Ok:
        return PressOk(ctx);
    case Field::Cancel:
        return false;
    }
    return false;
}

QString CreateLogFileModel::FileNameProblem(const QString& name)
{
    static const QString illegal = QStringLiteral(".\\/:*?\"<>|");
    // The full stop is tried first, so "a*.b" gets the message about the extension, not the one
    // about "*".
    for (const QChar c : illegal) {
        if (!name.contains(c))
            continue;
        if (c == QLatin1Char('.'))
            return QStringLiteral("Logfile Name must be without extension.");
        return QStringLiteral("Logfile Name contains illegal character: ") + c + QStringLiteral(".");
    }
    return QString();
}

bool CreateLogFileModel::PressOk(Context& ctx)
{
    if (!OkEnabled())
        return false;
    ProgramState& state = ctx.State;
    state.ScopeSerial = SerialText;
    state.LogFileName = FileNameText;
    const QString problem = FileNameProblem(FileNameText);
    if (!problem.isEmpty()) {
        ShowMessage(ctx, problem, StyleCritical, QStringLiteral("Filename Error"));
        return false;
    }
    // The "+" goes on after the check and tells CreateLogFile that an ID was entered; it is taken
    // off there before a path is made.
    if (Id && !state.LogFileName.isEmpty())
        state.LogFileName.prepend(QLatin1Char('+'));
    state.OperatorName = OperatorText;
    state.LogComments = CommentsText;
    return true;
}

void CreateLogFileModel::PressCancel(ProgramState& state)
{
    state.ScopeSerial.clear();
    state.LogFileName.clear();
    state.OperatorName.clear();
    state.LogComments.clear();
}

QStringList LogFilesIn(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.log") }, QDir::Files, QDir::Name);
}

QString LogBaseName(const QString& fileName)
{
    // "run1.log" has 8 characters and gives "run1"; a name shorter than four gives an empty
    // string.
    return fileName.left(qMax<qsizetype>(0, fileName.size() - 4));
}
