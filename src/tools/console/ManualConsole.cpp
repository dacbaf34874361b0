/*
 * Keeps the whole state of a manual bus console, such as its texts, enabled controls and focus
 * wishes, and tells its owner through callbacks when something changed. Bus jobs go through
 * RunBus, which marks the console busy, gives the work to the runner and completes it in a second
 * function. A sent message passes from Send through the transfer to the incoming box and then to
 * the bookkeeping that records it in the list. Load must come before Activate, which falls back on
 * the data folder set there, and Unload stores what was changed.
 */
#include "tools/console/ManualConsole.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "core/ShowMessage.h"
#include "tools/console/ConsoleBus.h"
#include "tools/console/ConsoleRunner.h"
#include "tools/console/ConsoleText.h"
#include "tools/console/MessageListFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <memory>

using namespace ConsoleText;

namespace {

QString TooLargeTitle()
{
    return QStringLiteral("Too large string - 30k list limit exceeded");
}

} // namespace

ManualConsole::ManualConsole(Context& ctx, ConsoleRunner& runner, ConsoleSettingsStore* settings)
    : Ctx(ctx)
    , Runner(runner)
    , Settings(settings)
{
    // Sending stays locked until a device is chosen, by Load when there is a single listener or by
    // ClickAddress otherwise.
    EnabledControls = {
        { ConsoleControl::AddressButtons, true },
        { ConsoleControl::IdAll, false },
        { ConsoleControl::SendMessageList, false },
        { ConsoleControl::DeleteOutgoingMessageEntry, false },
        { ConsoleControl::SendMessage, false },
        { ConsoleControl::ClearHistory, false },
        { ConsoleControl::ClearIncoming, false },
        { ConsoleControl::History, true },
        { ConsoleControl::LoadStartupMessageList, true },
        { ConsoleControl::ClrIncoming, false },
        { ConsoleControl::Help, true },
        { ConsoleControl::EnableSyntaxCheck, false },
        { ConsoleControl::SendToDevice, false },
        { ConsoleControl::AutoClear, true },
    };
    ButtonEnabled[0] = true;
}

int ManualConsole::ListenerCount() const
{
    // Entry 0 holds the count and the addresses start at entry 1, so button k belongs to entry k +
    // 1.
    return Ctx.State.ListenerList[0];
}

bool ManualConsole::Enabled(ConsoleControl control) const
{
    // A control without an entry in the map counts as disabled.
    const auto found = EnabledControls.find(control);
    return found != EnabledControls.end() && found->second;
}

void ManualConsole::SetEnabled(ConsoleControl control, bool on)
{
    EnabledControls[control] = on;
}

QString ManualConsole::AddressCaption(int k) const
{
    return k >= 0 && k < AddressButtonCount ? Captions[k] : QString();
}

bool ManualConsole::AddressEnabled(int k) const
{
    return k >= 0 && k < AddressButtonCount && ButtonEnabled[k];
}

void ManualConsole::Focus(ConsoleFocus focus)
{
    FocusRequest = focus;
}

void ManualConsole::FocusOutgoingIfEnabled()
{
    if (Enabled(ConsoleControl::SendMessageList))
        Focus(ConsoleFocus::Outgoing);
}

ConsoleFocus ManualConsole::TakeFocusRequest()
{
    // Taking the request also clears it, so one request moves the focus once.
    const ConsoleFocus focus = FocusRequest;
    FocusRequest = ConsoleFocus::None;
    return focus;
}

void ManualConsole::Notify()
{
    if (OnChanged)
        OnChanged();
}

void ManualConsole::RunBus(std::function<void()> work, std::function<void()> done)
{
    // Set before the notification, so that whoever redraws in OnChanged already sees the console
    // as busy.
    Busy = true;
    Notify();
    Runner.Run(std::move(work), [this, done = std::move(done)] {
        // Cleared before `done`, because `done` may start the next job, as IdentifyFrom does, and
        // that job sets Busy again.
        Busy = false;
        done();
        Notify();
        // When `done` has started another job that is still running, the idle callback is left to
        // that job.
        if (!Busy && OnIdle)
            OnIdle();
    });
}

// ---- Opening and closing

void ManualConsole::Load(const QString& dataRoot)
{
    const int n = ListenerCount();
    const int16_t first = Ctx.State.ListenerList[1];
    RunBus(
        [this, n, first] {
            // A result other than 0 counts as an opened device. Just a lone listener is addressed
            // straight away; with several the operator has to choose.
            if (OpenConsoleDevice(Ctx) != 0 && n == 1)
                AddressConsole(Ctx, first);
        },
        [] {});

    // With an empty root no folder is made and no start-up list is loaded.
    if (!dataRoot.isEmpty()) {
        DataFolder = dataRoot + QStringLiteral("/Bustalk");
        QDir().mkpath(DataFolder);
        while (DataFolder.endsWith(QLatin1Char('/')))
            DataFolder.chop(1);
        ChosenDataFolder = DataFolder;
        Lists.LoadStartUp(DataFolder + QStringLiteral("/StartUp.gmg"));
    }

    // Listeners beyond the last button get no caption and cannot be clicked, but IdAll still
    // queries them because it goes by the listener count.
    for (int i = 1; i <= n && i <= AddressButtonCount; ++i) {
        Captions[i - 1] = QString::number(Ctx.State.ListenerList[i]);
        ButtonEnabled[i - 1] = true;
    }
    // A single listener is selected without a click, in the same terms ClickAddress uses: listener
    // 1 and its address.
    if (n == 1) {
        Ctx.State.SelectedListener = 1;
        Ctx.State.SelectedAddress = first;
        DeviceChosen = true;
        SetEnabled(ConsoleControl::SendMessageList, true);
        SetEnabled(ConsoleControl::EnableSyntaxCheck, true);
    } else {
        // ClickAddress enables the history again once a device is chosen.
        SetEnabled(ConsoleControl::History, false);
    }
    Notify();
}

void ManualConsole::Activate()
{
    // Set before the stored options are applied, so an option that ClickOption changes below is
    // marked as changed and Unload writes it back.
    ConsoleActivated = true;
    if (ListenerCount() == 1) {
        Focus(ConsoleFocus::Outgoing);
    } else {
        Selected = -1;
        SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, false);
        Focus(ConsoleFocus::Received);
    }
    if (Settings) {
        ChosenDataFolder = Settings->Read(QStringLiteral("SelectedDataFolder"), DataFolder);
        for (const ConsoleOptionInfo& info : ConsoleOptionTable()) {
            // These two are set directly below. ClickOption would toggle AutoClear instead of
            // taking the stored value, and SendToFile also has to lock the AutoClear control.
            if (info.Option == ConsoleOption::AutoClear || info.Option == ConsoleOption::SendToFile)
                continue;
            // Applying a stored value acts like a click, when it changes the box.
            const bool on = ReadOption(*Settings, info.Option);
            if (on != Checked(info.Option))
                ClickOption(info.Option, on);
        }
        Options[Index(ConsoleOption::AutoClear)] = ReadOption(*Settings, ConsoleOption::AutoClear);
        if (ReadOption(*Settings, ConsoleOption::SendToFile)) {
            Options[Index(ConsoleOption::SendToFile)] = true;
            SetEnabled(ConsoleControl::AutoClear, false);
        }
    }
    // The options above moved the focus; the opening decides it.
    Focus(ListenerCount() == 1 ? ConsoleFocus::Outgoing : ConsoleFocus::Received);
    Notify();
}

bool ManualConsole::RequestClose()
{
    // A device is being waited for: the window closes once it is done.
    if (Busy)
        return false;
    return Lists.ConfirmClose();
}

void ManualConsole::Unload()
{
    if (Settings) {
        if (ChosenDataFolder != DataFolder)
            Settings->Write(QStringLiteral("SelectedDataFolder"), ChosenDataFolder);
        for (const ConsoleOptionInfo& info : ConsoleOptionTable()) {
            // Untouched options are not written, so a key that was absent stays absent and keeps
            // following the table's default.
            if (ChangedOptions[Index(info.Option)])
                WriteOption(*Settings, info.Option, Checked(info.Option));
        }
    }
    ConsoleActivated = false;
}

bool ManualConsole::AskYes(const QString& text, const QString& title)
{
    return ShowMessage(Ctx, text, StyleQuestion | StyleYesNo, title) == ButtonYes;
}

QString ManualConsole::ChooseFile(DialogRequest::Kind kind, const QString& title, const QString& folder,
    const QString& filter, const QString& fileName)
{
    DialogRequest request;
    request.DialogKind = kind;
    request.DialogTitle = title;
    request.InitDir = folder;
    request.FileName = fileName;
    request.Filter = filter;
    // Without an operator, or when the dialog is declined, the result is an empty path.
    if (!Ctx.Op || !Ctx.Op->ShowDialog(request))
        return QString();
    return request.FileName;
}

void ManualConsole::EnableClearIncoming()
{
    if (!Enabled(ConsoleControl::ClearIncoming)) {
        SetEnabled(ConsoleControl::ClearIncoming, true);
        SetEnabled(ConsoleControl::ClrIncoming, true);
    }
}

void ManualConsole::ChooseDataFolderOf(const QString& path)
{
    // The chosen file's own folder, also when its name occurs earlier in
    // the path.
    ChosenDataFolder = QFileInfo(path).absolutePath() + QLatin1Char('/');
}

// ---- Syntax checking

int ManualConsole::SyntaxMethod() const
{
    const int listener = Ctx.State.SelectedListener;
    // A listener number outside the table means method 0, so Send can ask before any device is
    // chosen.
    return listener >= 0 && listener < static_cast<int>(Ctx.State.SyntaxCheckTable.size())
        ? Ctx.State.SyntaxCheckTable[listener]
        : 0;
}

void ManualConsole::ApplySyntaxCheck(int method)
{
    const int listener = Ctx.State.SelectedListener;
    // Listener 0 stands for no selection, so the method can be set for a chosen device only.
    if (Busy || listener < 1 || listener >= static_cast<int>(Ctx.State.SyntaxCheckTable.size()))
        return;
    const int address = Ctx.State.SelectedAddress;
    // The sign alone selects the method: -5 gives the serial poll, 3 the status registers and 0
    // none.
    const int m = method < 0 ? SyntaxSerialPoll : method > 0 ? SyntaxStatusRegisters : SyntaxNone;
    RunBus(
        [this, m, address] {
            // The other two methods need no set-up on the device, so their job does nothing on the
            // bus.
            if (m == SyntaxStatusRegisters)
                SetUpStatusRegisters(Ctx, address);
        },
        [this, m, listener] {
            // The table changes after the set-up has run, and for the listener captured at the
            // start. Listener 1 colours button 0; listeners without a button still get their table
            // entry.
            Ctx.State.SyntaxCheckTable[listener] = static_cast<int16_t>(m);
            if (listener - 1 < AddressButtonCount)
                Blue[listener - 1] = m != SyntaxNone;
            FocusOutgoingIfEnabled();
        });
}

void ManualConsole::ShowSyntaxErrorMessage()
{
    // This merely arms the blinking; the changes of the mark come from the calls to BlinkTick.
    BlinkRunning = true;
    Notify();
}

void ManualConsole::BlinkTick()
{
    if (!BlinkRunning)
        return;
    int16_t& count = Ctx.State.ConsoleStatics.BlinkCount;
    // The mark flips on each tick. Starting from off it is on at ticks 1, 3, 5 and 7, and the
    // seventh tick stops the blinking with the mark left on until the next send or clear.
    ++count;
    SyntaxError = !SyntaxError;
    if (count >= 7) {
        count = 0;
        BlinkRunning = false;
        SyntaxError = true;
    }
    Notify();
}

// ---- Device selection, options, the incoming box

void ManualConsole::ClickAddress(int k)
{
    // The button needs a listener behind it, and the selection must not move while a job is using
    // the current device.
    if (Busy || k < 0 || k >= ListenerCount() || k >= AddressButtonCount)
        return;
    Ctx.State.SelectedListener = static_cast<int16_t>(k + 1);
    Ctx.State.SelectedAddress = Ctx.State.ListenerList[k + 1];
    // Runs directly on the caller's thread and not through RunBus; the Busy test above keeps it
    // from overlapping a running job.
    AddressConsole(Ctx, Ctx.State.SelectedAddress);
    SetEnabled(ConsoleControl::EnableSyntaxCheck, true);
    SetEnabled(ConsoleControl::SendToDevice, true);
    Selected = k;
    Bold = k;
    DeviceChosen = true;
    // True for the first device chosen, and also while the help text is showing, since
    // ShowHelpMenu locks the list.
    if (!Enabled(ConsoleControl::SendMessageList)) {
        SetEnabled(ConsoleControl::History, true);
        SetEnabled(ConsoleControl::SendMessageList, true);
    }
    Focus(ConsoleFocus::Outgoing);
    Notify();
}

void ManualConsole::SelectDevice()
{
    ShowMessage(Ctx, QStringLiteral("Select a device with the buttons under Device Address."), StyleOk,
        QStringLiteral("Select Device"));
    FocusOutgoingIfEnabled();
    Notify();
}

void ManualConsole::ClearIncomingBox()
{
    IncomingText.clear();
    // Entry 0 is the one ShowHelpMenu sends, so it leaves the outgoing box together with the
    // cleared text. Other outgoing text stays.
    if (Current == 0)
        SetOutgoing(QString(), -1);
    SyntaxError = false;
    BlinkRunning = false;
    // Without the reset, a blink stopped halfway would shorten the next one, because the count
    // lives outside this object's own blink flag.
    Ctx.State.ConsoleStatics.BlinkCount = 0;
    ByteCount.clear();
    SetEnabled(ConsoleControl::ClearIncoming, false);
    SetEnabled(ConsoleControl::ClrIncoming, false);
    // ShowHelpText locks the help while it is on display; clearing the box releases it.
    SetEnabled(ConsoleControl::Help, true);
    // Only a chosen device may be talked to: "Id All" and the help text
    // show something before any device is chosen.
    if (DeviceChosen)
        SetEnabled(ConsoleControl::SendMessageList, true);
    FocusOutgoingIfEnabled();
    Notify();
}

void ManualConsole::ClickOption(ConsoleOption option, bool checked)
{
    if (option == ConsoleOption::AutoClear) {
        // The menu item toggles, so the passed `checked` value plays no part for this option.
        ClickAutoClear();
        return;
    }
    Options[Index(option)] = checked;
    // Options clicked before activation take effect but are not marked for storing.
    if (ConsoleActivated)
        ChangedOptions[Index(option)] = true;
    // Identifying needs at least one of the two queries, so switching both off locks the button.
    if (option == ConsoleOption::Id || option == ConsoleOption::Idn)
        SetEnabled(ConsoleControl::IdAll, Checked(ConsoleOption::Id) || Checked(ConsoleOption::Idn));
    FocusOutgoingIfEnabled();
    Notify();
}

void ManualConsole::ClickAutoClear()
{
    Options[Index(ConsoleOption::AutoClear)] = !Checked(ConsoleOption::AutoClear);
    ChangedOptions[Index(ConsoleOption::AutoClear)] = true;
    FocusOutgoingIfEnabled();
    Notify();
}

void ManualConsole::PrintMessageList(const QString& message)
{
    const int length = static_cast<int>(message.size());
    const int needed = IncomingNeeded(length);
    // A message that would not fit even into an empty box is dropped. 29250 characters need 29250
    // + 6 * 586 = 32766 and fit; 29300 need 32822 and do not.
    if (needed > IncomingLimit) {
        ShowMessage(Ctx,
            QStringLiteral("This this Incoming Message is too large to capture.") + LineFeed
                + QStringLiteral("Try saving it to a file instead.") + LineFeed + LineFeed
                + QStringLiteral("You will have to resend the query !"),
            StyleCritical, TooLargeTitle());
        return;
    }
    // Here the message fits alone but not together with the present text. Cancel drops the message
    // and keeps the old text; otherwise the old text goes.
    if (needed + IncomingText.size() > IncomingLimit) {
        const int answer = ShowMessage(Ctx,
            QStringLiteral("To capture this Incoming Message the previous must be cleared.") + LineFeed
                + LineFeed + QStringLiteral("If you select cancel you will have to resend the query !"),
            StyleExclamation | StyleOkCancel, TooLargeTitle());
        if (answer == ButtonCancel)
            return;
        IncomingText.clear();
    }
    // The label comes from the selected address, so a caller printing for another device must set
    // that address first, as IdentifyFrom does.
    const QString block = IncomingBlock(message, Ctx.State.SelectedAddress);
    IncomingText = block + IncomingText;
    ByteCount = ByteCountText(length);
    EnableClearIncoming();
    // Listeners get just the new block, not the whole box.
    if (OnIncomingBlock)
        OnIncomingBlock(block);
    Notify();
}

// ---- The outgoing box

void ManualConsole::SetOutgoing(const QString& text, int index)
{
    Outgoing = text;
    // An index of -1 means the text does not come from the list, and RecordSent relies on that to
    // decide whether to record it. Callers notify afterwards, since this method does not.
    Current = index;
    Highlight = -1;
    SetEnabled(ConsoleControl::SendMessage, !text.isEmpty());
    SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, !text.isEmpty());
}

void ManualConsole::TypeText(const QString& text)
{
    SetOutgoing(text, -1);
    Notify();
}

void ManualConsole::ChooseEntry(int index)
{
    const QStringList& list = Lists.Entries();
    // An index outside the list leaves the outgoing text as it is, so an invalid result can be
    // passed in without harm.
    if (index < 0 || index >= list.size())
        return;
    SetOutgoing(list[index], index);
    Focus(ConsoleFocus::Outgoing);
    Notify();
}

void ManualConsole::FocusGained()
{
    Highlight = -1;
}

void ManualConsole::FocusLost()
{
    const QString trimmed = Outgoing.trimmed();
    if (trimmed == Outgoing)
        return;
    const QStringList& list = Lists.Entries();
    // The text keeps its list index only if that entry equals the trimmed text; otherwise it
    // counts as typed and would be recorded when sent.
    SetOutgoing(trimmed, Current >= 0 && Current < list.size() && list[Current] == trimmed ? Current : -1);
    Notify();
}

QString ManualConsole::TypedText(const QString& typed) const
{
    return Checked(ConsoleOption::CapsOnly) ? typed.toUpper() : typed;
}

void ManualConsole::KeyRelease(int virtualKey)
{
    if (virtualKey == KeyDown) {
        // Down on the help entry moves on to entry 1, or empties the box when the list holds
        // nothing else.
        if (Outgoing == QLatin1String(HelpEntry)) {
            if (Lists.Entries().size() > 1)
                ChooseEntry(1);
            else
                TypeText(QString());
        }
        return;
    }
    if (IsPassiveKey(virtualKey) || !Checked(ConsoleOption::FindMatching))
        return;
    const int found = FindCompletion(Lists.Entries(), Outgoing);
    if (found < 0)
        return;
    // The length has to be taken before ChooseEntry replaces the text.
    const int typedLength = static_cast<int>(Outgoing.size());
    ChooseEntry(found);
    // Marks where the completed part begins: "VO" completed to "VOLT" gives 2, and a full match
    // gives -1. It must follow ChooseEntry, which resets the highlight.
    Highlight = typedLength < Outgoing.size() ? typedLength : -1;
    Notify();
}

bool ManualConsole::ReceivedKeyPress(int virtualKey)
{
    // Enter and Tab are taken over only while there is nothing to send; they then lead to the
    // first address button. False leaves the key to the caller.
    if (Enabled(ConsoleControl::SendMessage) || (virtualKey != KeyEnter && virtualKey != KeyTab))
        return false;
    Focus(ConsoleFocus::Address0);
    Notify();
    return true;
}

// ---- Sending

void ManualConsole::Send()
{
    if (Busy)
        return;
    const QString typed = Outgoing;
    // The box stays open to typing while the device is waited for; the
    // list records what was sent.
    const int typedIndex = Current;
    QString message = typed.trimmed();
    if (message.isEmpty()) {
        Focus(ConsoleFocus::Outgoing);
        Notify();
        return;
    }
    // The help is already on display, so a second request just empties the box.
    if (typed == QLatin1String(HelpEntry) && !Enabled(ConsoleControl::Help)) {
        SetOutgoing(QString(), -1);
        Focus(ConsoleFocus::Outgoing);
        Notify();
        return;
    }
    ByteCount.clear();
    SyntaxError = false;
    BlinkRunning = false;
    Ctx.State.ConsoleStatics.BlinkCount = 0;
    // Read before the job starts, so options clicked while the device is waited for apply to the
    // next message.
    const bool addCr = Checked(ConsoleOption::AddCr);
    const bool addLf = Checked(ConsoleOption::AddLf);
    const int method = SyntaxMethod();

    if (IsQuery(typed)) {
        message = RemoveDoubleQuery(message);
        if (DataFiles.SendOnce() || Checked(ConsoleOption::SendToFile)) {
            // The file path takes over the text and its list index, and Send leaves without doing
            // the bookkeeping itself.
            DataFiles.AnswerToFile(message, typed, typedIndex);
            return;
        }
        if (Checked(ConsoleOption::AutoClear))
            IncomingText.clear();
        const QString written = message.isEmpty() ? QString() : WithLineEnds(message, addCr, addLf);
        // Send may return before the job has run, so both functions share ownership of the
        // results: the work fills them and the completion reads them.
        auto answer = std::make_shared<QString>();
        auto read = std::make_shared<bool>(false);
        auto syntax = std::make_shared<bool>(false);
        RunBus(
            [this, written, answer, read, method, syntax] {
                *read = ConsoleTransfer(Ctx, written, true, answer.get(), method, syntax.get());
            },
            [this, answer, read, syntax, typed, typedIndex] {
                if (*syntax)
                    ShowSyntaxErrorMessage();
                // Without a successful read nothing is printed, but the message is still recorded
                // below.
                if (*read)
                    PrintMessageList(*answer);
                FinishSend(typed, typedIndex);
            });
        return;
    }
    if (typed == QLatin1String(HelpEntry)) {
        ShowHelpText();
        // ShowHelpText has emptied the box, so the empty text is passed on and the help entry is
        // not recorded as a sent message.
        FinishSend(Outgoing, Current);
        return;
    }
    const QString written = WithLineEnds(message, addCr, addLf);
    auto syntax = std::make_shared<bool>(false);
    RunBus(
        [this, written, method, syntax] {
            QString none;
            ConsoleTransfer(Ctx, written, false, &none, method, syntax.get());
        },
        [this, syntax, typed, typedIndex] {
            if (*syntax)
                ShowSyntaxErrorMessage();
            FinishSend(typed, typedIndex);
        });
}

void ManualConsole::ShowHelpText()
{
    // HelpText sees the old text first, because it decides whether a separating blank line is
    // needed.
    IncomingText = HelpText(IncomingText) + IncomingText;
    SetOutgoing(QString(), -1);
    SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, false);
    EnableClearIncoming();
    SetEnabled(ConsoleControl::Help, false);
}

void ManualConsole::FinishSend(const QString& sent, int sentIndex)
{
    // What the operator typed or picked while the device was waited for
    // is the next message: the bookkeeping below is about the one sent,
    // and the box gets the operator's text back afterwards.
    const QString boxText = Outgoing;
    const int boxIndex = Current;
    // The index counts as well: the same text picked from another entry is a new choice.
    const bool boxChanged = boxText != sent || boxIndex != sentIndex;
    if (boxChanged) {
        // RecordSent works on the box itself, so the sent text is put in its place for the time
        // being.
        Outgoing = sent;
        Current = sentIndex;
    }
    RecordSent();
    if (boxChanged) {
        // Restoring comes last and therefore overrides an entry that SelectNext chose in between.
        // It also sets the send and delete controls for the operator's text.
        SetOutgoing(boxText, boxIndex);
        Notify();
    }
}

void ManualConsole::RecordSent()
{
    // A text taken from the list is not recorded again. A typed one is, and its entry then becomes
    // the current one.
    if (!Outgoing.isEmpty() && Current < 0)
        ChooseEntry(Lists.Record(Outgoing, Checked(ConsoleOption::AllowMultiple)));
    FinishSendUnlisted();
}

void ManualConsole::FinishSendUnlisted()
{
    // Entry 0 cannot be deleted, and neither can text that has no entry.
    if (Current > 0) {
        SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, true);
        DataFiles.OnceServed();
    } else {
        SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, false);
    }
    // The last entry has no successor and stays: with 4 entries, index 3 is not below 3.
    if (Checked(ConsoleOption::SelectNext) && Current < Lists.Entries().size() - 1)
        ChooseEntry(Current + 1);
    Focus(ConsoleFocus::Outgoing);
    Notify();
}

void ManualConsole::ShowHelpMenu()
{
    if (Busy || !Enabled(ConsoleControl::Help))
        return;
    ChooseEntry(0);
    Send();
    // Locked after Send, because its bookkeeping can choose another entry and so enable sending
    // again. ClearIncomingBox unlocks the list if a device is chosen.
    SetEnabled(ConsoleControl::SendMessageList, false);
    SetEnabled(ConsoleControl::SendMessage, false);
    Notify();
}

// ---- Identify all

void ManualConsole::IdAll()
{
    if (Busy || !Enabled(ConsoleControl::IdAll))
        return;
    // AutoClear has no effect here while its control is locked, as Activate does when answers go
    // to a file.
    if (Checked(ConsoleOption::AutoClear) && Enabled(ConsoleControl::AutoClear)) {
        IncomingText.clear();
        SetEnabled(ConsoleControl::Help, true);
    }
    // The present address goes along through all the steps, so that it can be restored at the end.
    IdentifyFrom(ListenerCount(), Ctx.State.SelectedAddress);
}

void ManualConsole::IdentifyFrom(int k, int savedAddress)
{
    // From the last listener to the first: with the newest on top the
    // answers read in listener order.
    if (k < 1) {
        Ctx.State.SelectedAddress = static_cast<int16_t>(savedAddress);
        // The bus is set back to the saved address only if there is an open console device.
        if (Ctx.State.ConsoleStatics.ConsoleDevice != 0)
            AddressConsole(Ctx, savedAddress);
        ByteCount.clear();
        FocusOutgoingIfEnabled();
        Notify();
        return;
    }
    const int address = Ctx.State.ListenerList[k];
    // The options are read anew for each device, so a click during the run applies from the next
    // device on.
    IdQueries queries;
    queries.Id = Checked(ConsoleOption::Id);
    queries.Idn = Checked(ConsoleOption::Idn);
    queries.AddCr = Checked(ConsoleOption::AddCr);
    queries.AddLf = Checked(ConsoleOption::AddLf);
    auto answer = std::make_shared<QString>();
    RunBus([this, address, queries, answer] { *answer = IdentifyDevice(Ctx, address, queries); },
        [this, k, address, savedAddress, answer] {
            // Set before printing, because the label of the block is taken from it.
            Ctx.State.SelectedAddress = static_cast<int16_t>(address);
            PrintMessageList(*answer);
            // The next device starts only when this one is finished. With three listeners the
            // steps are 3, 2, 1, and then 0, which restores the address.
            IdentifyFrom(k - 1, savedAddress);
        });
}
