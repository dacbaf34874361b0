/*
 * Keeps the log of a run on disk: it creates, reopens, extends and closes the .log, and writes and
 * reads back the results beside it. The two commands that open a log ask the operator first, drop
 * a log still held, open the new one through OpenLogHandle and only then set LogOpen. From there
 * lines reach the disk through WriteLogLine, which does nothing unless LogOpen and LogHandle are
 * both set. Paths are built from the current LogFileName, so that has to be right before a file is
 * opened or saved. A failed write to the log ends the logging and is reported to the operator.
 */
#include "report/LogFiles.h"

#include "core/BoundedFile.h"
#include "core/ControlNames.h"

#include "core/Context.h"
#include "core/DurableWrite.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "core/TestHost.h"
#include "report/LogCodec.h"
#include "report/LogDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cerrno>

namespace {

const QByteArray LineEnd = QByteArrayLiteral("\r\n");
constexpr int TitleWidth = 72;
constexpr int FillerWidth = 62;
const QString Lf = QStringLiteral("\n");

void SetMenus(Context& ctx, bool logOpen)
{
    // Without a host there are no menus to set, and the log itself works on without them.
    TestHost* host = ctx.Host;
    if (!host)
        return;
    host->SetMenuEnabled(Control::CreateLogFile, !logOpen);
    host->SetMenuEnabled(Control::AppendLogFile, !logOpen);
    host->SetMenuEnabled(Control::CloseLogFile, logOpen);
    // The display cannot be cleared while it is being logged.
    host->SetMenuEnabled(Control::ClearTests, !logOpen);
    host->SetMenuEnabled(Control::ClearTests2, !logOpen);
}

void ReleaseLog(ProgramState& state)
{
    // The file is closed explicitly and the handle and flag are dropped together, because
    // WriteLogLine needs both. Calling this with no log open is harmless.
    if (state.LogHandle)
        state.LogHandle->close();
    state.LogHandle.reset();
    state.LogOpen = false;
}

// Holds the .log open from now on; the end of the program closes it
// without writing anything more. Returns the reason when it can't.
QString OpenLogHandle(Context& ctx, QIODevice::OpenMode mode)
{
    ProgramState& state = ctx.State;
    auto file = std::make_shared<QFile>(LogFilePath(state, QStringLiteral(".log")));
    // The check comes before the open, since opening with Truncate would already have emptied
    // whatever is at that path.
    const QString refused = CheckRegularFile(file->fileName());
    if (!refused.isEmpty())
        return refused;
    // Cleared so that a failed open can't be explained with an error number left by some earlier
    // call.
    errno = 0;
    if (!file->open(mode))
        return FileErrorText(*file, errno);
    SyncFolderOf(file->fileName());
    state.LogHandle = file;
    // The end handler holds the file only weakly, so it doesn't keep a released log alive. Each
    // successful open adds a handler; those of logs released since find nothing to lock and do
    // nothing.
    std::weak_ptr<QFile> held = file;
    ctx.OnProgramEnd.push_back([held] {
        if (auto open = held.lock())
            open->close();
    });
    return QString();
}

void ReportWriteFailure(Context& ctx, const QString& fileName, const QString& why)
{
    // The flag is set before the message, so it already stands while the operator is reading.
    ctx.State.LogWriteFailed = true;
    ShowMessage(ctx,
        QStringLiteral("The file ") + fileName + QStringLiteral(" could not be written.") + Lf + why,
        StyleExclamation, QStringLiteral("File Error"));
}

// Replaces the .tst whole, or leaves the one before in place and tells the
// operator.
bool SaveResultFile(Context& ctx)
{
    const ProgramState& state = ctx.State;
    const QString why = ReplaceFileDurably(LogFilePath(state, QStringLiteral(".tst")), ResultFileText(state));
    if (why.isEmpty())
        return true;
    ReportWriteFailure(ctx, state.LogFileName + QStringLiteral(".tst"), why);
    return false;
}

void ClearEntries(ProgramState& state)
{
    state.ScopeSerial.clear();
    state.LogFileName.clear();
    state.OperatorName.clear();
    state.LogComments.clear();
}

} // namespace

QString LogFolderPath(const ProgramState& state)
{
    return state.AppDataFolder + QLatin1Char('/') + state.LogFolderName;
}

QString LogFilePath(const ProgramState& state, const QString& extension)
{
    // With AppDataFolder "/data", LogFolderName "M1", LogFileName "run1" and extension ".log" this
    // gives "/data/M1/run1.log".
    return LogFolderPath(state) + QLatin1Char('/') + state.LogFileName + extension;
}

QStringList LogHeaderLines(const ProgramState& state, bool useId, const QDateTime& now)
{
    QString title = QStringLiteral("Performance Verification of ") + state.ScopeName + QStringLiteral(", ")
        + (useId ? QStringLiteral("ID: ") : QStringLiteral("S/N: "));
    // With no serial the title is filled with underscores up to 72 characters in all, leaving a
    // line to write on; a title already longer is not cut. A given serial or ID is put in
    // capitals, even an ID that the window kept as typed.
    if (state.ScopeSerial.isEmpty())
        title = title.leftJustified(TitleWidth, QLatin1Char('_'));
    else
        title += state.ScopeSerial.toUpper();

    const QString filler(FillerWidth, QLatin1Char('_'));
    // The date follows the system's short format and so differs between machines, while the time
    // is always 24-hour.
    const QString date = QLocale::system().toString(now.date(), QLocale::ShortFormat).trimmed();
    const QString time = now.time().toString(QStringLiteral("HH:mm"));
    return {
        title,
        QString(),
        QStringLiteral("Date & Time: ") + date + QStringLiteral(", ") + time,
        QString(),
        QStringLiteral("Operator: ") + (state.OperatorName.isEmpty() ? filler : state.OperatorName),
        QString(),
        QStringLiteral("Comments: ") + (state.LogComments.isEmpty() ? filler : state.LogComments),
        QString(),
    };
}

QByteArray ResultFileText(const ProgramState& state)
{
    QByteArray text;
    // Tests are numbered from 1, so slot 0 of TestResult is not written. ParseResultFile counts
    // from 0, and AppendLogFile shifts the index back by one.
    for (int i = 1; i <= RunState::TestCount; ++i) {
        const int value = state.TestResult[static_cast<size_t>(i)];
        text += (value < 0 ? QByteArray() : QByteArrayLiteral(" ")) + QByteArray::number(value) + ' '
            + LineEnd;
    }
    return text;
}

std::optional<std::array<int16_t, RunState::TestCount>> ParseResultFile(const QByteArray& text)
{
    // The blanks allowed at the end take in both the trailing space and the CR that is left after
    // splitting at LF. Six digits at most keep toInt from overflowing; the range check below then
    // refuses a value such as 70000, which matches here but doesn't fit 16 bits.
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d{1,6})\\s*$"));
    const QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    // The CR LF after the last result leaves one empty piece more than there are tests, so only
    // too few lines are an error. Lines beyond the last test are not looked at.
    if (lines.size() < RunState::TestCount)
        return std::nullopt;
    std::array<int16_t, RunState::TestCount> results {};
    for (int i = 0; i < RunState::TestCount; ++i) {
        const auto match = number.match(lines[i]);
        if (!match.hasMatch())
            return std::nullopt;
        const int value = match.captured(1).toInt();
        if (value < INT16_MIN || value > INT16_MAX)
            return std::nullopt;
        results[static_cast<size_t>(i)] = static_cast<int16_t>(value);
    }
    return results;
}

std::optional<QString> ParseLogFile(const QByteArray& contents)
{
    if (contents.isEmpty())
        return std::nullopt;
    // Lines end in CR LF here, in LF alone where another program wrote the
    // log; the last one may have no end at all.
    QStringList lines = QString::fromLatin1(contents.endsWith('\n') ? contents.chopped(1) : contents)
                            .split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // The CR goes before decoding, so that the codec sees only what DisplayToLog produced.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QString display;
        if (!LogToDisplayChecked(line, &display))
            return std::nullopt;
        line = display;
    }
    // "A\r\nB\r\n" loses its last LF above, splits into "A\r" and "B\r", and comes out as "A\r\nB"
    // without an empty line at the end.
    return lines.join(QStringLiteral("\r\n"));
}

void CreateLogFile(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;
    if (!host.ClearScreenQuery())
        return;
    // An empty folder name would make LogFolderPath point at the application-data folder itself,
    // and the log would land there.
    if (state.LogFolderName.isEmpty()) {
        ShowMessage(ctx, QStringLiteral("Instrument type not defined"), StyleCritical,
            QStringLiteral("Create Log File Error"));
        return;
    }
    const QString folder = LogFolderPath(state);
    if (!QDir(folder).exists()) {
        const int answer = ShowMessage(ctx,
            QStringLiteral("The Log Folder ") + state.LogFolderName + QStringLiteral(" doesn't exist.") + Lf
                + QStringLiteral("Do you want to create it ?"),
            StyleCritical | StyleYesNo, QStringLiteral("Folder Error"));
        if (answer == ButtonNo)
            return;
        if (!QDir().mkpath(folder)) {
            ShowMessage(ctx,
                QStringLiteral("The Log Folder ") + folder + QStringLiteral(" could not be created."),
                StyleCritical, QStringLiteral("Folder Error"));
            return;
        }
    }

    // An empty name is the only sign of a cancelled window, or of no window at all. A name left
    // from the log before would be taken for a new entry.
    state.LogFileName.clear();
    if (ctx.LogForms)
        ctx.LogForms->ShowCreateLogFileForm(ctx);
    if (state.LogFileName.isEmpty())
        return;
    bool useId = false;
    // The marker is removed before the first path is built, so it never becomes part of a file
    // name; only useId carries it on to the title line.
    if (state.LogFileName.startsWith(QLatin1Char('+'))) {
        state.LogFileName.remove(0, 1);
        useId = true;
    }

    if (QFileInfo::exists(LogFilePath(state, QStringLiteral(".log")))) {
        const int answer = ShowMessage(ctx,
            QStringLiteral("The Log File ") + state.LogFileName + QStringLiteral(" already exists.") + Lf
                + QStringLiteral("Do you want to overwrite it ?"),
            StyleCritical | StyleYesNo, QStringLiteral("File Error"));
        if (answer == ButtonNo) {
            ClearEntries(state);
            return;
        }
    }

    // A log still held is closed before the open, as it may be the very file that is about to be
    // truncated.
    ReleaseLog(state);
    const QString failure = OpenLogHandle(ctx, QIODevice::WriteOnly | QIODevice::Truncate);
    if (!failure.isEmpty()) {
        ReportWriteFailure(ctx, state.LogFileName + QStringLiteral(".log"), failure);
        return;
    }
    // Set before the header is printed: WriteLogLine drops lines while LogOpen is false, and the
    // header would be missing from the file.
    state.LogOpen = true;
    host.ClearDisplay();

    for (const QString& line : LogHeaderLines(state, useId, QDateTime::currentDateTime()))
        host.PrintScreen(line);
    // A log that could not be written has been closed and reported already.
    if (!state.LogOpen)
        return;

    // The results are zeroed before saving because the .tst text is made from TestResult; a new
    // log starts with 0 for each test.
    state.TestResult.fill(0);
    // The results of the log this one replaces would be read back as its
    // own; they don't stay when the new ones can't be written.
    if (!SaveResultFile(ctx))
        QFile::remove(LogFilePath(state, QStringLiteral(".tst")));
    host.TestStatusUpdate();

    host.SetLogFileLabel(state.LogFileName);
    SetMenus(ctx, true);
}

void AppendLogFile(Context& ctx)
{
    ProgramState& state = ctx.State;
    TestHost& host = *ctx.Host;
    if (!host.ClearScreenQuery())
        return;
    const QString folder = LogFolderPath(state);
    if (!QDir(folder).exists()) {
        ShowMessage(
            ctx, folder + QStringLiteral(" Doesn't exist."), StyleOkCancel, QStringLiteral("Folder Error"));
        host.SetMenuEnabled(Control::AppendLogFile, false);
        return;
    }
    // The window puts the chosen base name into LogFileName, from which the paths below are built.
    if (!ctx.LogForms || !ctx.LogForms->ShowOpenLogFileForm(ctx, folder))
        return;

    // The log is read whole before anything on the screen changes.
    std::optional<QString> display;
    bool lastLineOpen = false;
    // A log far beyond any real one (or a device in its place) is named
    // as such: it would otherwise be read without end.
    QString refused;
    {
        QByteArray contents;
        QString why;
        const BoundedRead read
            = ReadBoundedFile(LogFilePath(state, QStringLiteral(".log")), LogFileLimit, &contents, &why);
        // Only a file that is too large or not a regular file adds its reason. For other failures,
        // and for contents that ParseLogFile refuses, the message stays at "missing or corrupt".
        if (read == BoundedRead::Ok) {
            display = ParseLogFile(contents);
            lastLineOpen = !contents.endsWith('\n');
        } else if (read == BoundedRead::TooLarge || read == BoundedRead::NotAFile) {
            refused = Lf + Lf + QStringLiteral("It is ") + why + QLatin1Char('.');
        }
    }
    if (!display) {
        ShowMessage(ctx,
            QStringLiteral("The file ") + state.LogFileName + QStringLiteral(".log is missing or corrupt")
                + refused,
            StyleOkCancel, QStringLiteral("File Error"));
        return;
    }
    host.SetLogFileLabel(state.LogFileName);
    host.ClearDisplay();
    host.SetDisplayText(*display);

    std::optional<std::array<int16_t, RunState::TestCount>> results;
    {
        QByteArray contents;
        if (ReadBoundedFile(LogFilePath(state, QStringLiteral(".tst")), ResultFileLimit, &contents)
            == BoundedRead::Ok)
            results = ParseResultFile(contents);
    }
    if (results) {
        // Parsed result 0 belongs to test 1, result 1 to test 2, and so on.
        for (int i = 1; i <= RunState::TestCount; ++i)
            state.TestResult[static_cast<size_t>(i)] = (*results)[static_cast<size_t>(i - 1)];
    } else {
        state.TestResult.fill(0);
        const int answer = ShowMessage(ctx,
            QStringLiteral("The file ") + state.LogFileName
                + QStringLiteral(".tst which contains the PASS/FAIL data is missing or corrupt") + Lf + Lf
                + QStringLiteral("Do you wish keep the Test data anyway and append to ") + state.LogFileName
                + QStringLiteral(".log") + QStringLiteral("?"),
            StyleYesNo, QStringLiteral("File Error"));
        // The log is already on the screen at this point, so a No has to take the label and the
        // text away again; the results were set to 0 above.
        if (answer == ButtonNo) {
            host.TestStatusUpdate();
            host.SetLogFileLabel(QStringLiteral("N/A"));
            host.ClearDisplay();
            return;
        }
    }

    // Append keeps the old contents and puts new lines behind them. Nothing has been written to
    // the log up to here, so the refusals above leave the file as it was.
    ReleaseLog(state);
    QString failure = OpenLogHandle(ctx, QIODevice::WriteOnly | QIODevice::Append);
    // A last line without its end is ended first, so the next line doesn't
    // join it.
    if (failure.isEmpty() && lastLineOpen) {
        failure = WriteDurably(*state.LogHandle, LineEnd);
        // The handle is open although LogOpen isn't set yet, so it has to be released here.
        if (!failure.isEmpty())
            ReleaseLog(state);
    }
    if (!failure.isEmpty()) {
        ReportWriteFailure(ctx, state.LogFileName + QStringLiteral(".log"), failure);
        host.SetLogFileLabel(QStringLiteral("N/A"));
        host.TestStatusUpdate();
        return;
    }
    host.TestStatusUpdate();
    // Set last, once the display, the results and the end of the file are in order, so that lines
    // are logged only from here on.
    state.LogOpen = true;
    host.SetMenuEnabled(Control::PrintStart, true);
    SetMenus(ctx, true);
}

void CloseLogFile(Context& ctx)
{
    ProgramState& state = ctx.State;
    const int answer
        = ShowMessage(ctx, QStringLiteral("Do you really want to close logfile: ") + state.LogFileName,
            StyleQuestion | StyleYesNo, QStringLiteral("Close Log File"));
    // Anything but a clear Yes leaves the log open.
    if (answer != ButtonYes)
        return;
    ReleaseLog(state);
    if (ctx.Host) {
        ctx.Host->SetLogFileLabel(QStringLiteral("N/A"));
        SetMenus(ctx, false);
    }
}

void WriteLogLine(Context& ctx, const QString& line)
{
    ProgramState& state = ctx.State;
    if (!state.LogOpen || !state.LogHandle)
        return;
    // The length before the write is what a failure goes back to: if a log of 500 bytes gets only
    // 25 bytes of a 40-byte line, it is cut back to 500.
    const qint64 whole = state.LogHandle->size();
    const QString why = WriteDurably(*state.LogHandle, DisplayToLog(line).toLatin1() + LineEnd);
    if (why.isEmpty())
        return;
    // A log that can't be written is closed at once and the operator told,
    // rather than the run going on unrecorded unnoticed. The part of the line
    // that found room goes again: the log ends with its last whole line.
    const QString path = state.LogHandle->fileName();
    // The path is copied first because releasing drops the file object, and the file is closed
    // before it is resized. LogOpen is also false before the message appears, so a line arriving
    // meanwhile isn't tried on the failed log.
    ReleaseLog(state);
    QFile::resize(path, whole);
    if (ctx.Host) {
        ctx.Host->SetLogFileLabel(QStringLiteral("N/A"));
        SetMenus(ctx, false);
    }
    ReportWriteFailure(ctx, state.LogFileName + QStringLiteral(".log"),
        why + Lf + QStringLiteral("The log file has been closed."));
}

void WriteResultFile(Context& ctx)
{
    // The result isn't needed: a failure has already been reported, and the log stays open.
    SaveResultFile(ctx);
}
