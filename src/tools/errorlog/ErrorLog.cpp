#include "tools/errorlog/ErrorLog.h"

#include "core/AppSettings.h"
#include "core/Context.h"
#include "core/DurableWrite.h"
#include "core/Operator.h"
#include "gpib/GpibDevice.h"
#include "report/PrintText.h"
#include "ui/CommonDialogMapping.h"

#include <QDir>
#include <QLocale>
#include <memory>

namespace {

const QString ClearTitle = QStringLiteral("Clear Error Log");

// Lowest line of a printed page, in millimetres from its top.
constexpr double LastLineMm = 280.0;

} // namespace

QString VerErr()
{
    return QStringLiteral("2025-02-14 - v1.3");
}

bool NextQuoted(const QString& answer, qsizetype from, QString* entry, qsizetype* next)
{
    const qsizetype open = answer.indexOf(QLatin1Char('"'), from);
    if (open < 0)
        return false;
    const qsizetype close = answer.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        return false;
    *entry = answer.mid(open + 1, close - open - 1);
    *next = close + 1;
    return true;
}

bool EndsErrorLog(const QString& entry, const QString& scopeName)
{
    return entry.startsWith(QLatin1Char('0')) && scopeName.mid(4, 3).toInt() > 309;
}

QString ErrorLogHeader(const QString& scopeName, const QDate& date)
{
    return QStringLiteral("Error Log from ") + scopeName + QStringLiteral(", S/N ________________ / ")
        + QLocale().toString(date, QLocale::ShortFormat);
}

void ErrorLogViewer::Activate()
{
    ProgramState& state = Ctx.State;
    for (int i = 1; i <= state.ListenerList[0] && i < int(state.ListenerList.size()); ++i) {
        if (state.ListenerDevice[i] == state.ScopeDevice) {
            state.SelectedAddress = state.ListenerList[i];
            break;
        }
    }
    Refresh();
}

QString ErrorLogViewer::CaptionSuffix() const
{
    return QStringLiteral("   -   Connected to ") + Ctx.State.ScopeName + QStringLiteral(" @ GPIB Addr: ")
        + QString::number(Ctx.State.SelectedAddress);
}

void ErrorLogViewer::Refresh()
{
    const int16_t scope = Ctx.State.ScopeDevice;
    GpibSend(Ctx, scope, QStringLiteral("HEAD 0"));
    GpibSend(Ctx, scope, QStringLiteral("PASSWORD ") + ScopeServicePassword());
    ReadErrorLog();
}

void ErrorLogViewer::ReadErrorLog()
{
    const int16_t scope = Ctx.State.ScopeDevice;
    const QString& name = Ctx.State.ScopeName;
    List.clear();
    Outcome = Reading::Complete;

    // A query that failed (no answer in time, a driver error) leaves an
    // empty answer, which must not pass for an empty log. The bus layer
    // raises a flag for every failure; the reading watches it and hands it
    // back as it found it, raised also by what failed here.
    bool& busFailed = Ctx.State.BusFailedSinceResult;
    const bool failedBefore = busFailed;
    const auto query = [&](const QString& command, QString* answer) {
        busFailed = false;
        *answer = GpibQuery(Ctx, scope, command);
        const bool failed = busFailed;
        busFailed = failedBefore || failed;
        return !failed;
    };
    // One more entry than the bound is taken, to tell a log of exactly
    // MaxEntries from one that goes on.
    const auto add = [this](const QString& entry) {
        if (List.size() < MaxEntries) {
            List << entry;
            return true;
        }
        Outcome = Reading::Stopped;
        return false;
    };

    // The first answer holds a sequence of quoted entries.
    QString first;
    if (!query(QStringLiteral("ERRLOG?"), &first)) {
        Outcome = Reading::Unreadable;
    } else {
        QString entry;
        qsizetype position = 0;
        while (NextQuoted(first, position, &entry, &position) && !entry.isEmpty()
            && !EndsErrorLog(entry, name) && add(entry)) { }
    }

    // The rest come one per query, asked for whatever the first answer held.
    while (Outcome == Reading::Complete) {
        QString answer;
        if (!query(QStringLiteral("ERRLOG:NEXT?"), &answer)) {
            Outcome = Reading::Unreadable;
            break;
        }
        QString entry;
        qsizetype end = 0;
        if (!NextQuoted(answer, 0, &entry, &end) || entry.isEmpty() || EndsErrorLog(entry, name))
            break;
        if (!add(entry))
            break;
    }

    const qsizetype n = List.size();
    const QString found
        = QStringLiteral(" %1 logged error%2 found").arg(n).arg(n > 1 ? QStringLiteral("s") : QString());
    switch (Outcome) {
    case Reading::Complete:
        Status = n > 0 ? found + QLatin1Char('.') : QStringLiteral(" No logged errors found.");
        break;
    case Reading::Unreadable:
        Status = n > 0 ? found + QStringLiteral("; the rest could not be read.")
                       : QStringLiteral(" The error log could not be read.");
        break;
    case Reading::Stopped:
        Status = QStringLiteral(" Stopped at %1 logged errors; the scope has more.").arg(n);
        break;
    }
}

bool ErrorLogViewer::Clear()
{
    Operator* op = Ctx.Op;
    if (!op)
        return false;
    if (op->ShowMessage(
            QStringLiteral("This will clear the error log in the scope.\nAre you sure you want to do this ?"),
            StyleYesNo, ClearTitle)
        != ButtonYes)
        return false;
    if (op->ShowMessage(QStringLiteral("Click Yes to confirm."), StyleYesNo, ClearTitle) != ButtonYes)
        return false;
    GpibSend(Ctx, Ctx.State.ScopeDevice, QStringLiteral("ERRLOG CLEAR"));
    ReadErrorLog();
    return true;
}

QByteArray ErrorLogViewer::FileText(const QDate& date) const
{
    QStringList lines;
    lines << QString() << ErrorLogHeader(Ctx.State.ScopeName, date) << QString() << List;
    QByteArray text;
    // The program's files are 8-bit text, like the bus the entries came from.
    for (const QString& line : lines)
        text += ToBus(line) + "\r\n";
    return text;
}

QString ErrorLogViewer::DataFolder()
{
    return AppDataRoot() + QStringLiteral("/Errscope");
}

bool ErrorLogViewer::CopyToFile(const QDate& date)
{
    if (!Ctx.Op)
        return false;
    const QString folder = DataFolder();
    QDir().mkpath(folder);
    QString path = AskSaveFile(Ctx.Op, QStringLiteral("Save the Error Log"), QStringLiteral("ErrorLog1"),
        QStringLiteral("Error Log Files (*.txt)|*.txt"), folder, FileDialogFlag::NoChangeDir);
    if (path.isEmpty())
        return false;
    // A bare name from a dialog that just returned lands in the folder shown.
    if (QDir::isRelativePath(path))
        path = folder + QLatin1Char('/') + path;
    // Written whole or not at all, so a failed copy never leaves half a log.
    const QString why = ReplaceFileDurably(path, FileText(date));
    if (why.isEmpty())
        return true;
    ShowFileError(*Ctx.Op, path, why);
    return false;
}

void PrintErrorLog(PrintTarget& target, const QString& header, const QStringList& entries, bool withHeader)
{
    target.SetFont(QStringLiteral("Arial Narrow"), 10);
    if (withHeader) {
        PrintText(target, header, 8, 15, 0);
        PrintMoveTo(target, 8, 5);
    }
    for (const QString& entry : entries) {
        if (target.CurrentY / TwipsPerMillimetre + 5 > LastLineMm) {
            target.NewPage();
            target.CurrentY = 0;
        }
        PrintText(target, entry, 8, -5, 0);
    }
}

std::function<void(PrintTarget&)> ErrorLogPrintout(const QString& header, const QStringList& entries)
{
    auto copies = std::make_shared<int>(0);
    return [header, entries, copies](
               PrintTarget& target) { PrintErrorLog(target, header, entries, (*copies)++ == 0); };
}
