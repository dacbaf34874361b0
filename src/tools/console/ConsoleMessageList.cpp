/*
 * Keeps the outgoing message list in memory, with the help entry at index 0, and carries out the
 * menu actions that edit, load and save it. An action typically returns at once while the console
 * is busy, asks the operator, changes the list, and ends in Done. Each change of the list raises
 * ListRevision, and edits also go through NowDiffers, which marks the list as unsaved. LoadStartUp
 * has to run first, because the path it stores is the target of saving, reloading, restoring and
 * the save on closing. Entry indexes are shared with the console's outgoing box, so replacing or
 * reordering the list also resets the box.
 */
#include "tools/console/ConsoleMessageList.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "tools/console/ConsoleText.h"
#include "tools/console/ManualConsole.h"
#include "tools/console/MessageListFile.h"

#include <QFileInfo>
#include <algorithm>

using namespace ConsoleText;

namespace {

QString DiscardQuestionTail()
{
    return QStringLiteral("Select Yes to continue without saving the current Outgoing Message List.")
        + LineFeed + LineFeed
        + QStringLiteral(
            "Select No if you want to save the current Outgoing Message List and go to MessageLists Menu.")
        + LineFeed + LineFeed + QStringLiteral("Do wish to continue ?");
}

QString MessageFilter()
{
    return QStringLiteral("GPIB Message Files (*.gmg)|*.gmg");
}

// "Can't write to the file …" with the system's reason.
void ShowWriteError(Context& ctx, const QString& path, const QString& why)
{
    // The usual guess first, then what the system said.
    ShowMessage(ctx,
        QStringLiteral("Can't write to the file ") + path
            + QStringLiteral(". It is probably write protected.") + LineFeed + why,
        StyleExclamation, QStringLiteral("File Write error"));
}

} // namespace

ConsoleMessageList::ConsoleMessageList(ManualConsole& console)
    : Console(console)
    , List { QLatin1String(HelpEntry) }
{
}

// The path is stored before loading because Load compares its argument with StartUpList to decide
// whether a missing file may be created from the default list.
void ConsoleMessageList::LoadStartUp(const QString& path)
{
    StartUpList = path;
    Load(StartUpList);
}

// An unchanged list closes without a question. No lets the window close with nothing written, and
// Yes does so only after the start-up file has been written.
bool ConsoleMessageList::ConfirmClose()
{
    if (!ListWasChanged)
        return true;
    const QString text = QStringLiteral("Changes have been done to the current Outgoing Message List.")
        + LineFeed + LineFeed + LineFeed + QStringLiteral("Select Yes to save it as the default start file.")
        + LineFeed + LineFeed + QStringLiteral("Selec No to Exit without save.") + LineFeed + LineFeed
        + QStringLiteral("Select Cancel and go to Outgoing Message List menu to save it as an alternate "
                         "Message List file.");
    const int answer
        = ShowMessage(Console.Ctx, text, StyleQuestion | StyleYesNoCancel, QStringLiteral("Exit"));
    ListWasChanged = false;
    if (answer == ButtonCancel)
        return false;
    if (answer == ButtonYes && !Write(StartUpList)) {
        // The list would be lost with the window: it stays open, the list
        // still unsaved, so that it can go to another file.
        ListWasChanged = true;
        return false;
    }
    return true;
}

// With entries "<Help>" and "*IDN?", the message "*idn?" gives index 1 and changes nothing; with
// allowMultiple it is appended and gives 2. Only an append raises the revision and marks the list
// as changed.
int ConsoleMessageList::Record(const QString& message, bool allowMultiple)
{
    int found = allowMultiple ? -1 : FindEntryIgnoringCase(List, message);
    if (found < 0) {
        List << message;
        ++ListRevision;
        NowDiffers();
        found = static_cast<int>(List.size()) - 1;
    }
    return found;
}

// Replaces the list and empties the outgoing box. ListWasChanged is left alone, so each caller
// decides whether the loaded list counts as saved.
bool ConsoleMessageList::Load(const QString& path)
{
    // Reset before the read, so a failed read leaves the help entry alone in the list.
    List = QStringList { QLatin1String(HelpEntry) };
    QStringList entries;
    // A start-up list that is there but far too large (or a device) is the
    // user's: refused at once with the reason, never replaced by the default.
    QString refused;
    bool read = ReadMessageListFile(path, &entries, &refused);
    // The default is written only for the start-up path and only when no refusal was given. If
    // SaveDefault fails it has shown the reason itself, and `read` stays false.
    if (!read && path == StartUpList && refused.isEmpty()) {
        // The first opening: the start-up list is made from the default one.
        if (SaveDefault())
            read = ReadMessageListFile(path, &entries);
    } else if (!read) {
        // Another list, or a refused one, can't be remade: say so and keep the file.
        ShowMessage(Console.Ctx,
            QStringLiteral("Can't read the file ") + path + QStringLiteral(".")
                + (refused.isEmpty()
                        ? QString()
                        : LineFeed + LineFeed + QStringLiteral("It is ") + refused + QLatin1Char('.')),
            StyleExclamation, QStringLiteral("File Read error"));
    }
    if (read) {
        List << entries;
        // Moves only after a successful read; otherwise File() still names the earlier file.
        ListFile = path;
    }
    // Raised after a failed read too, since the old entries are gone in either case.
    ++ListRevision;
    // The index -1 stands for no entry: an index from the former list would point at the wrong
    // text.
    Console.SetOutgoing(QString(), -1);
    Console.SetEnabled(ConsoleControl::ClearHistory, false);
    Console.SetEnabled(ConsoleControl::LoadStartupMessageList, false);
    return read;
}

// Writes the file only and leaves the list in memory as it is; callers load the file afterwards to
// see the defaults.
bool ConsoleMessageList::SaveDefault()
{
    const QString why = WriteMessageListFile(StartUpList, DefaultMessageList());
    if (why.isEmpty())
        return true;
    ShowWriteError(Console.Ctx, StartUpList, why);
    return false;
}

// On success the list belongs to the written file from then on. Clearing ListWasChanged is left to
// the caller, and a failure has already been shown to the operator.
bool ConsoleMessageList::Write(const QString& path)
{
    const QString why = WriteMessageListFile(path, List);
    if (why.isEmpty()) {
        ListFile = path;
        return true;
    }
    ShowWriteError(Console.Ctx, path, why);
    return false;
}

// Sets the flag and both controls together. Load disables the same two controls, so a caller that
// wants them enabled after a load must call this afterwards.
void ConsoleMessageList::NowDiffers()
{
    ListWasChanged = true;
    Console.SetEnabled(ConsoleControl::ClearHistory, true);
    Console.SetEnabled(ConsoleControl::LoadStartupMessageList, true);
}

void ConsoleMessageList::Done()
{
    Console.Focus(ConsoleFocus::Outgoing);
    Console.Notify();
}

void ConsoleMessageList::Sort()
{
    if (Console.Busy)
        return;
    if (Console.AskYes(QStringLiteral("This will sort the entries in the current Outgoing Message List. ")
                + LineFeed + QStringLiteral("It can't be undone but nothing will be saved.") + LineFeed
                + LineFeed + QStringLiteral("Do wish to continue ?"),
            QStringLiteral("Sort Outgoing Messages"))) {
        QStringList sorted;
        // The help entry is held back and put in front again after sorting, because other entries
        // can sort before it: "*" comes before "<".
        for (const QString& entry : List) {
            if (entry != QLatin1String(HelpEntry))
                sorted << entry;
        }
        // The sort is stable, so entries that differ only in case, such as "id?" and "ID?", keep
        // their order.
        std::stable_sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        List = QStringList { QLatin1String(HelpEntry) } + sorted;
        ++ListRevision;
        // The entries have moved, so the box's old index no longer fits its text.
        Console.SetOutgoing(QString(), -1);
        NowDiffers();
    }
    Done();
}

void ConsoleMessageList::Clear()
{
    if (Console.Busy)
        return;
    QString text
        = QStringLiteral("This will clear ALL entries in the current Outgoing Message List.") + LineFeed;
    // The hint about the [X] button is added only when the box holds something that button could
    // clear.
    if (!Console.Outgoing.isEmpty())
        text += QStringLiteral("Select the Clear Messages button [X] if you want to clear only the currently "
                               "shown Outgoing Message.")
            + LineFeed;
    text += LineFeed + QStringLiteral("Select Yes to continue without saving the current Outgoing List.")
        + LineFeed
        + QStringLiteral("If you want to save the List select No and then go to MessageLists Menu.")
        + LineFeed + LineFeed + QStringLiteral("Do wish to continue ?");
    if (Console.AskYes(text, QStringLiteral("Clear Outgoing Messages"))) {
        List = QStringList { QLatin1String(HelpEntry) };
        ++ListRevision;
        Console.SetOutgoing(QString(), -1);
        NowDiffers();
        // Only the help entry is left, and that one cannot be deleted.
        Console.SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, false);
    }
    Done();
}

// The write is tried only after a Yes, and it also makes the start-up file the list's current
// file.
void ConsoleMessageList::Save()
{
    if (Console.Busy)
        return;
    if (Console.AskYes(
            QStringLiteral("This will save the current Outgoing Message List to the file which is loaded at "
                           "start up.")
                + LineFeed + LineFeed + QStringLiteral("Do wish to continue ?"),
            QStringLiteral("Save Outgoing Messages"))
        && Write(StartUpList)) {
        // A list that could not be saved still differs from the file.
        ListWasChanged = false;
        Console.SetEnabled(ConsoleControl::ClearHistory, false);
        Console.SetEnabled(ConsoleControl::LoadStartupMessageList, false);
    }
    Done();
}

void ConsoleMessageList::Reload()
{
    if (Console.Busy)
        return;
    QString text
        = QStringLiteral("This will reload the start up Outgoing Message List.") + LineFeed + LineFeed;
    // The longer text about losing changes appears only when there are unsaved ones.
    text += ListWasChanged ? DiscardQuestionTail() : QStringLiteral("Do wish to continue ?");
    if (Console.AskYes(text, QStringLiteral("Reload Start Up Outgoing Messages"))) {
        Load(StartUpList);
        ListWasChanged = false;
    }
    Done();
}

// The defaults go to the start-up file first and are read back from it. If that write fails, Load
// is not reached and the list in memory survives.
void ConsoleMessageList::RestoreDefault()
{
    if (Console.Busy)
        return;
    if (Console.AskYes(
            QStringLiteral("This will restore the Outgoing Message List with default values and save it to "
                           "the start up file.")
                + LineFeed + LineFeed + DiscardQuestionTail(),
            QStringLiteral("Restore Outgoing Messages"))
        && SaveDefault()) {
        Load(StartUpList);
        ListWasChanged = false;
    }
    Done();
}

void ConsoleMessageList::LoadAlternate()
{
    if (Console.Busy)
        return;
    // An unchanged list is replaced without a question; the file dialog still allows a way out.
    if (ListWasChanged
        && !Console.AskYes(
            QStringLiteral("This will load an alternate Outgoing Message List. The current Outgoing "
                           "Message List will be discarded.")
                + LineFeed + LineFeed + DiscardQuestionTail(),
            QStringLiteral("Load Alternate Outgoing Messages"))) {
        Done();
        return;
    }
    const QString path = Console.ChooseFile(DialogRequest::Kind::Open,
        QStringLiteral("Load Alternative Outgoing Message List"), Console.DataFolder, MessageFilter());
    if (path.isEmpty()) {
        Done();
        return;
    }
    const bool read = Load(path);
    // Has to follow Load, which disables the two controls. It is called even when the read failed,
    // since the list has been replaced by then and no longer stands for the start-up file.
    NowDiffers();
    if (!read)
        Console.Focus(ConsoleFocus::Outgoing);
    Console.Notify();
}

void ConsoleMessageList::SaveAlternate()
{
    if (Console.Busy)
        return;
    QString path = Console.ChooseFile(DialogRequest::Kind::Save,
        QStringLiteral("Save Alternate Outgoing Message List"), Console.DataFolder, MessageFilter(),
        QStringLiteral("Message"));
    if (!path.isEmpty()) {
        // "setup" becomes "setup.gmg", while a name with any suffix, such as "setup.txt", is kept
        // as typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".gmg");
        Console.ChooseDataFolderOf(path);
        // The changes now exist in a file, so ConfirmClose has nothing to ask. The two controls
        // from NowDiffers are not touched here.
        if (Write(path))
            ListWasChanged = false;
    }
    Done();
}

void ConsoleMessageList::DeleteEntry()
{
    if (Console.Busy)
        return;
    // Taken before the question, so the entry deleted is the one that was selected when the action
    // began.
    const int k = Console.Current;
    if (k <= 0 || k >= List.size()) {
        // A typed text or "<Help>": only the box is emptied.
        Console.SetOutgoing(QString(), -1);
        Done();
        return;
    }
    if (ShowMessage(Console.Ctx,
            QStringLiteral("Do you really want to delete the selected entry in Outgoing Message List ?"),
            StyleYesNo, QStringLiteral("Delete Entry"))
        == ButtonYes) {
        List.removeAt(k);
        ++ListRevision;
        NowDiffers();
        // Only index 0 is left, so there is nothing more to delete.
        const bool onlyHelp = List.size() == 1;
        if (onlyHelp)
            Console.SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, false);
        // Chooses the entry before the deleted one, or the one that moved into its place at the
        // top. With the help entry, A, B and C, deleting C (3) selects B at 2 and deleting A (1)
        // selects B at 1; with only A, deleting it selects the help entry at 0.
        Console.ChooseEntry(k > 1 || onlyHelp ? k - 1 : 1);
    }
    Done();
}
