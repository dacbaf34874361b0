/*
 * Moves data between files and the selected device for the manual console, and keeps the "Once"
 * mode that sends the next answer to a file. Each transfer first gets a one-time warning accepted
 * and a file chosen, then hands RunBus two closures: one does the blocking bus work, the other
 * reports its result to the operator. "Once" and the SendToFile option exclude each other, and
 * AutoClear is disabled while either is on. A query's send must be finished on the console
 * whichever way it ends, so each exit of the answer path calls one of the console's finishing
 * methods.
 */
#include "tools/console/ConsoleDataFiles.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "tools/console/ConsoleBus.h"
#include "tools/console/ConsoleText.h"
#include "tools/console/ManualConsole.h"

#include <QFileInfo>
#include <memory>

using namespace ConsoleText;

namespace {

QString DataFilesFilter()
{
    return QStringLiteral("Data Files (*.dat)|*.dat|All Files (*.*)|*.*");
}

QString IncomingWarning()
{
    return QStringLiteral("NOTE!  For incoming data transfer to a file the timeout will be set "
                          "to 100 secs which means that")
        + LineFeed
        + QStringLiteral("in case of a syntax error in the query the computer will appear locked for this "
                         "amount of time.")
        + LineFeed
        + QStringLiteral("You may prevent this by enabling the Syntax Check feature. Also be aware of that "
                         "the incoming")
        + LineFeed + QStringLiteral("data will not be displayed in the Incoming Data list.") + LineFeed
        + LineFeed + QStringLiteral("This message will be displayed only once.") + LineFeed + LineFeed
        + QStringLiteral("Do you wish to continue ?");
}

QString OutgoingWarning()
{
    return QStringLiteral("NOTE!  For this data transfer to a device the timeout will be set to "
                          "100 secs which means that")
        + LineFeed
        + QStringLiteral(
            "in case of an error in the transfer the computer will appear locked for this amount "
            "of time.")
        + LineFeed + LineFeed + QStringLiteral("This message will be displayed only once.") + LineFeed
        + LineFeed + QStringLiteral("Do you wish to continue ?");
}

// A warning the operator sees once a run: true when it was accepted.
bool WarnOnce(Context& ctx, bool* accepted, const QString& text)
{
    // `accepted` points into ConsoleStatics, with one flag for each direction, so accepting the
    // incoming warning does not silence the outgoing one. A refusal is not stored, and the
    // question comes again at the next transfer.
    if (*accepted)
        return true;
    if (ShowMessage(ctx, text, StyleExclamation | StyleYesNo, QStringLiteral("Warning")) != ButtonYes)
        return false;
    *accepted = true;
    return true;
}

} // namespace

ConsoleDataFiles::ConsoleDataFiles(ManualConsole& console)
    : Console(console)
{
}

// Toggles the mode. Switching it on drops SendToFile, so an answer has one reason at most to go to
// a file; switching it off gives AutoClear back.
void ConsoleDataFiles::ClickSendOnce()
{
    if (Once) {
        Once = false;
        Console.SetEnabled(ConsoleControl::AutoClear, true);
    } else {
        Once = true;
        Console.Options[ManualConsole::Index(ConsoleOption::SendToFile)] = false;
        Console.SetEnabled(ConsoleControl::AutoClear, false);
    }
    Console.FocusOutgoingIfEnabled();
    Console.Notify();
}

void ConsoleDataFiles::ClickSendToFile()
{
    // A reference into the console's Options, so the assignments below change the option itself.
    bool& all = Console.Options[ManualConsole::Index(ConsoleOption::SendToFile)];
    if (all) {
        all = false;
        Console.SetEnabled(ConsoleControl::AutoClear, true);
    } else {
        all = true;
        Once = false;
        Console.SetEnabled(ConsoleControl::AutoClear, false);
    }
    // Marked on both branches, as the option has been toggled either way.
    Console.ChangedOptions[ManualConsole::Index(ConsoleOption::SendToFile)] = true;
    Console.FocusOutgoingIfEnabled();
    Console.Notify();
}

// Does nothing unless "Once" was on. AutoClear therefore stays disabled when SendToFile is what
// holds it off.
void ConsoleDataFiles::OnceServed()
{
    // "Once" serves a single message.
    if (Once) {
        Once = false;
        Console.SetEnabled(ConsoleControl::AutoClear, true);
    }
}

// Declining the warning or cancelling the dialog ends in FinishSendUnlisted, before anything is
// sent. Once a file is chosen, the send ends in FinishSend, even after a syntax error or a file
// error.
void ConsoleDataFiles::AnswerToFile(const QString& message, const QString& typed, int typedIndex)
{
    Context& ctx = Console.Ctx;
    ConsoleState::Statics& statics = ctx.State.ConsoleStatics;
    if (!WarnOnce(ctx, &statics.IncomingWarningAccepted, IncomingWarning())) {
        Console.FinishSendUnlisted();
        return;
    }
    const QString path
        = Console.ChooseFile(DialogRequest::Kind::Save, QStringLiteral("Save Incoming Message to File"),
            Console.ChosenDataFolder, QStringLiteral("Data Files (*.dat)|*.dat"), QStringLiteral("Data"));
    if (path.isEmpty()) {
        Console.FinishSendUnlisted();
        return;
    }
    Console.ChooseDataFolderOf(path);
    // Read before the bus work starts and captured by value, so the transfer keeps the method that
    // was in force when the file was chosen.
    const int method = Console.SyntaxMethod();
    // Shared by both closures: the first fills it and the second reads it, possibly after this
    // method has returned. A local variable captured by reference could be gone by then.
    auto result = std::make_shared<FileTransfer>();
    // The bus closure uses only the context and its own copies; everything that touches the
    // console or shows a dialog belongs in the second closure.
    Console.RunBus(
        [&ctx, message, path, method, result] { *result = ReadAnswerToFile(ctx, message, path, method); },
        [this, &ctx, path, result, typed, typedIndex] {
            if (result->SyntaxError)
                Console.ShowSyntaxErrorMessage();
            // The earlier file of that name has been kept.
            if (!result->FileError.isEmpty())
                ShowMessage(ctx,
                    QStringLiteral("Can't write to the file ") + path + QStringLiteral(".") + LineFeed
                        + result->FileError,
                    StyleExclamation, QStringLiteral("File Write error"));
            // Done is false when the file could not be prepared, the send failed or a syntax error
            // was found; the byte count shown before then stays. After a time-out Done is true, so
            // the count covers the part that arrived.
            if (result->Done) {
                if (result->TimedOut)
                    ShowMessage(ctx,
                        QStringLiteral(
                            "This may be due to either a syntax error or a transfer longer than 100 "
                            "secs. In the latter case the")
                            + LineFeed
                            + QStringLiteral(
                                "data transfer may be incomplete and there is probably remaining "
                                "data in the device's output buffer.")
                            + LineFeed
                            + QStringLiteral(
                                "To clear, uncheck \"Send Received Data to File\" and send a single "
                                "questionmark (?)."),
                        StyleExclamation, QStringLiteral("Timeout Has Occured"));
                Console.ByteCount = ByteCountText(static_cast<int>(result->Bytes));
                Console.EnableClearIncoming();
            }
            // Outside the Done branch on purpose: the send has to be closed for failed transfers
            // too.
            Console.FinishSend(typed, typedIndex);
        });
}

void ConsoleDataFiles::SendFileToDevice()
{
    // A second transfer must not start while the bus is busy, and the control's enabled state is
    // checked here too, so a call from elsewhere obeys it.
    if (Console.Busy || !Console.Enabled(ConsoleControl::SendToDevice))
        return;
    Context& ctx = Console.Ctx;
    ConsoleState::Statics& statics = ctx.State.ConsoleStatics;
    if (!WarnOnce(ctx, &statics.OutgoingWarningAccepted, OutgoingWarning()))
        return;
    // The leading blank lets the same text be appended to the dialog title and to the question
    // below.
    const QString address
        = QLatin1Char(' ') + QString::number(ctx.State.ListenerList[ctx.State.SelectedListener]);
    QString path;
    // Answering No goes back to the file dialog so that another file can be picked. Only an empty
    // path, from a cancelled dialog, leaves without sending.
    for (;;) {
        path = Console.ChooseFile(DialogRequest::Kind::Open,
            QStringLiteral("Send Data from File to the Device at Address") + address,
            Console.ChosenDataFolder, DataFilesFilter());
        if (path.isEmpty()) {
            Console.Notify();
            return;
        }
        Console.ChooseDataFolderOf(path);
        if (Console.AskYes(QStringLiteral("Are you sure you want to send the content of the file: ")
                    + QFileInfo(path).fileName() + LineFeed + QStringLiteral("to the device at address")
                    + address + QLatin1Char('.'),
                QStringLiteral("Send Datafile to Device")))
            break;
    }
    // Kept alive by the two closures, as in AnswerToFile. No syntax check is made on this path.
    auto result = std::make_shared<FileTransfer>();
    Console.RunBus([&ctx, path, result] { *result = WriteFileToDevice(ctx, path); },
        [&ctx, result] {
            if (result->TimedOut)
                ShowMessage(ctx,
                    QStringLiteral(
                        "This may be due to either the device doesn't accept the data or a transfer "
                        "longer than 100 secs.")
                        + LineFeed
                        + QStringLiteral(
                            "In the latter case the data transfer may be incomplete. Try to split the "
                            "datafile into two.")
                        + LineFeed,
                    StyleExclamation, QStringLiteral("Timeout Has Occured"));
        });
}

// Sends nothing over the bus: the chosen path is handed to the OnShowFile callback, which may be
// unset.
void ConsoleDataFiles::ShowDataFile()
{
    const QString path = Console.ChooseFile(DialogRequest::Kind::Open, QStringLiteral("Show Data File"),
        Console.ChosenDataFolder, DataFilesFilter());
    if (path.isEmpty())
        return;
    Console.ChooseDataFolderOf(path);
    if (Console.OnShowFile)
        Console.OnShowFile(path);
    Console.Notify();
}
