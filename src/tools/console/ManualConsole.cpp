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

const QString Lf = QStringLiteral("\n");

QString DataFilesFilter()
{
    return QStringLiteral("Data Files (*.dat)|*.dat|All Files (*.*)|*.*");
}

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
    List << QLatin1String(HelpEntry);
}

int ManualConsole::ListenerCount() const
{
    return Ctx.State.ListenerList[0];
}

bool ManualConsole::Enabled(ConsoleControl control) const
{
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
    Busy = true;
    Notify();
    Runner.Run(std::move(work), [this, done = std::move(done)] {
        Busy = false;
        done();
        Notify();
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
            if (OpenConsoleDevice(Ctx) != 0 && n == 1)
                AddressConsole(Ctx, first);
        },
        [] {});

    if (!dataRoot.isEmpty()) {
        DataFolder = dataRoot + QStringLiteral("/Bustalk");
        QDir().mkpath(DataFolder);
        while (DataFolder.endsWith(QLatin1Char('/')))
            DataFolder.chop(1);
        ChosenDataFolder = DataFolder;
        StartUpList = DataFolder + QStringLiteral("/StartUp.gmg");
        LoadMessageList(StartUpList);
    }

    for (int i = 1; i <= n && i <= AddressButtonCount; ++i) {
        Captions[i - 1] = QString::number(Ctx.State.ListenerList[i]);
        ButtonEnabled[i - 1] = true;
    }
    if (n == 1) {
        Ctx.State.SelectedListener = 1;
        Ctx.State.SelectedAddress = first;
        DeviceChosen = true;
        SetEnabled(ConsoleControl::SendMessageList, true);
        SetEnabled(ConsoleControl::EnableSyntaxCheck, true);
    } else {
        SetEnabled(ConsoleControl::History, false);
    }
    Notify();
}

void ManualConsole::Activate()
{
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
    if (!ListWasChanged)
        return true;
    const QString text = QStringLiteral("Changes have been done to the current Outgoing Message List.") + Lf
        + Lf + Lf + QStringLiteral("Select Yes to save it as the default start file.") + Lf + Lf
        + QStringLiteral("Selec No to Exit without save.") + Lf + Lf
        + QStringLiteral("Select Cancel and go to Outgoing Message List menu to save it as an alternate "
                         "Message List file.");
    const int answer = ShowMessage(Ctx, text, StyleQuestion | StyleYesNoCancel, QStringLiteral("Exit"));
    ListWasChanged = false;
    if (answer == ButtonCancel)
        return false;
    if (answer == ButtonYes && !WriteMessageList(StartUpList)) {
        // The list would be lost with the window: it stays open, the list
        // still unsaved, so that it can go to another file.
        ListWasChanged = true;
        return false;
    }
    return true;
}

void ManualConsole::Unload()
{
    if (Settings) {
        if (ChosenDataFolder != DataFolder)
            Settings->Write(QStringLiteral("SelectedDataFolder"), ChosenDataFolder);
        for (const ConsoleOptionInfo& info : ConsoleOptionTable()) {
            if (ChangedOptions[Index(info.Option)])
                WriteOption(*Settings, info.Option, Checked(info.Option));
        }
    }
    ConsoleActivated = false;
}

// ---- The outgoing list file

bool ManualConsole::LoadMessageList(const QString& path)
{
    List = QStringList { QLatin1String(HelpEntry) };
    QStringList entries;
    // A start-up list that is there but far too large (or a device) is the
    // user's: refused at once with the reason, never replaced by the default.
    QString refused;
    bool read = ReadMessageListFile(path, &entries, &refused);
    if (!read && path == StartUpList && refused.isEmpty()) {
        // The first opening: the start-up list is made from the default one.
        if (SaveDefaultMessageList())
            read = ReadMessageListFile(path, &entries);
    } else if (!read) {
        // Another list, or a refused one, can't be remade: say so and keep the file.
        ShowMessage(Ctx,
            QStringLiteral("Can't read the file ") + path + QStringLiteral(".")
                + (refused.isEmpty() ? QString()
                                     : Lf + Lf + QStringLiteral("It is ") + refused + QLatin1Char('.')),
            StyleExclamation, QStringLiteral("File Read error"));
    }
    if (read) {
        List << entries;
        ListFile = path;
    }
    ++Revision;
    Outgoing.clear();
    Current = -1;
    Highlight = -1;
    SetEnabled(ConsoleControl::ClearHistory, false);
    SetEnabled(ConsoleControl::LoadStartupMessageList, false);
    SetEnabled(ConsoleControl::SendMessage, false);
    SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, false);
    return read;
}

bool ManualConsole::SaveDefaultMessageList()
{
    const QString why = WriteMessageListFile(StartUpList, DefaultMessageList());
    if (why.isEmpty())
        return true;
    ShowWriteError(StartUpList, why);
    return false;
}

bool ManualConsole::WriteMessageList(const QString& path)
{
    const QString why = WriteMessageListFile(path, List);
    if (why.isEmpty()) {
        ListFile = path;
        return true;
    }
    ShowWriteError(path, why);
    return false;
}

void ManualConsole::ShowWriteError(const QString& path, const QString& why)
{
    // The usual guess first, then what the system said.
    ShowMessage(Ctx,
        QStringLiteral("Can't write to the file ") + path
            + QStringLiteral(". It is probably write protected.") + Lf + why,
        StyleExclamation, QStringLiteral("File Write error"));
}

void ManualConsole::ListNowDiffers()
{
    ListWasChanged = true;
    SetEnabled(ConsoleControl::ClearHistory, true);
    SetEnabled(ConsoleControl::LoadStartupMessageList, true);
}

bool ManualConsole::AskYes(const QString& text, const QString& title)
{
    return ShowMessage(Ctx, text, StyleQuestion | StyleYesNo, title) == ButtonYes;
}

bool ManualConsole::ChooseFile(DialogRequest& request)
{
    return Ctx.Op && Ctx.Op->ShowDialog(request) && !request.FileName.isEmpty();
}

void ManualConsole::ChooseDataFolderOf(const QString& path)
{
    // The chosen file's own folder, also when its name occurs earlier in
    // the path.
    ChosenDataFolder = QFileInfo(path).absolutePath() + QLatin1Char('/');
}

namespace {

QString DiscardQuestionTail()
{
    return QStringLiteral("Select Yes to continue without saving the current Outgoing Message List.") + Lf
        + Lf
        + QStringLiteral(
            "Select No if you want to save the current Outgoing Message List and go to MessageLists Menu.")
        + Lf + Lf + QStringLiteral("Do wish to continue ?");
}

QString MessageFilter()
{
    return QStringLiteral("GPIB Message Files (*.gmg)|*.gmg");
}

} // namespace

void ManualConsole::SortList()
{
    if (Busy)
        return;
    if (AskYes(QStringLiteral("This will sort the entries in the current Outgoing Message List. ") + Lf
                + QStringLiteral("It can't be undone but nothing will be saved.") + Lf + Lf
                + QStringLiteral("Do wish to continue ?"),
            QStringLiteral("Sort Outgoing Messages"))) {
        QStringList sorted;
        for (const QString& entry : List) {
            if (entry != QLatin1String(HelpEntry))
                sorted << entry;
        }
        std::stable_sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        List = QStringList { QLatin1String(HelpEntry) } + sorted;
        ++Revision;
        SetOutgoing(QString(), -1);
        ListNowDiffers();
    }
    Focus(ConsoleFocus::Outgoing);
    Notify();
}

void ManualConsole::ClearList()
{
    if (Busy)
        return;
    QString text = QStringLiteral("This will clear ALL entries in the current Outgoing Message List.") + Lf;
    if (!Outgoing.isEmpty())
        text += QStringLiteral("Select the Clear Messages button [X] if you want to clear only the currently "
                               "shown Outgoing Message.")
            + Lf;
    text += Lf + QStringLiteral("Select Yes to continue without saving the current Outgoing List.") + Lf
        + QStringLiteral("If you want to save the List select No and then go to MessageLists Menu.") + Lf + Lf
        + QStringLiteral("Do wish to continue ?");
    if (AskYes(text, QStringLiteral("Clear Outgoing Messages"))) {
        List = QStringList { QLatin1String(HelpEntry) };
        ++Revision;
        SetOutgoing(QString(), -1);
        ListNowDiffers();
        SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, false);
    }
    Focus(ConsoleFocus::Outgoing);
    Notify();
}

void ManualConsole::SaveList()
{
    if (Busy)
        return;
    if (AskYes(
            QStringLiteral("This will save the current Outgoing Message List to the file which is loaded at "
                           "start up.")
                + Lf + Lf + QStringLiteral("Do wish to continue ?"),
            QStringLiteral("Save Outgoing Messages"))
        && WriteMessageList(StartUpList)) {
        // A list that could not be saved still differs from the file.
        ListWasChanged = false;
        SetEnabled(ConsoleControl::ClearHistory, false);
        SetEnabled(ConsoleControl::LoadStartupMessageList, false);
    }
    Focus(ConsoleFocus::Outgoing);
    Notify();
}

void ManualConsole::ReloadList()
{
    if (Busy)
        return;
    QString text = QStringLiteral("This will reload the start up Outgoing Message List.") + Lf + Lf;
    text += ListWasChanged ? DiscardQuestionTail() : QStringLiteral("Do wish to continue ?");
    if (AskYes(text, QStringLiteral("Reload Start Up Outgoing Messages"))) {
        LoadMessageList(StartUpList);
        ListWasChanged = false;
    }
    Focus(ConsoleFocus::Outgoing);
    Notify();
}

void ManualConsole::RestoreDefaultList()
{
    if (Busy)
        return;
    if (AskYes(
            QStringLiteral("This will restore the Outgoing Message List with default values and save it to "
                           "the start up file.")
                + Lf + Lf + DiscardQuestionTail(),
            QStringLiteral("Restore Outgoing Messages"))
        && SaveDefaultMessageList()) {
        LoadMessageList(StartUpList);
        ListWasChanged = false;
    }
    Focus(ConsoleFocus::Outgoing);
    Notify();
}

void ManualConsole::LoadAlternateList()
{
    if (Busy)
        return;
    if (ListWasChanged
        && !AskYes(QStringLiteral("This will load an alternate Outgoing Message List. The current Outgoing "
                                  "Message List will be discarded.")
                + Lf + Lf + DiscardQuestionTail(),
            QStringLiteral("Load Alternate Outgoing Messages"))) {
        Focus(ConsoleFocus::Outgoing);
        Notify();
        return;
    }
    DialogRequest request;
    request.DialogKind = DialogRequest::Kind::Open;
    request.DialogTitle = QStringLiteral("Load Alternative Outgoing Message List");
    request.InitDir = DataFolder;
    request.Filter = MessageFilter();
    if (!ChooseFile(request)) {
        Focus(ConsoleFocus::Outgoing);
        Notify();
        return;
    }
    const bool read = LoadMessageList(request.FileName);
    ListNowDiffers();
    if (!read)
        Focus(ConsoleFocus::Outgoing);
    Notify();
}

void ManualConsole::SaveAlternateList()
{
    if (Busy)
        return;
    DialogRequest request;
    request.DialogKind = DialogRequest::Kind::Save;
    request.DialogTitle = QStringLiteral("Save Alternate Outgoing Message List");
    request.InitDir = DataFolder;
    request.FileName = QStringLiteral("Message");
    request.Filter = MessageFilter();
    if (ChooseFile(request)) {
        QString path = request.FileName;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".gmg");
        ChooseDataFolderOf(path);
        if (WriteMessageList(path))
            ListWasChanged = false;
    }
    Focus(ConsoleFocus::Outgoing);
    Notify();
}

void ManualConsole::DeleteEntry()
{
    if (Busy)
        return;
    const int k = Current;
    if (k <= 0 || k >= List.size()) {
        // A typed text or "<Help>": only the box is emptied.
        SetOutgoing(QString(), -1);
        Focus(ConsoleFocus::Outgoing);
        Notify();
        return;
    }
    if (ShowMessage(Ctx,
            QStringLiteral("Do you really want to delete the selected entry in Outgoing Message List ?"),
            StyleYesNo, QStringLiteral("Delete Entry"))
        == ButtonYes) {
        List.removeAt(k);
        ++Revision;
        ListNowDiffers();
        const bool onlyHelp = List.size() == 1;
        if (onlyHelp)
            SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, false);
        ChooseEntry(k > 1 || onlyHelp ? k - 1 : 1);
    }
    Focus(ConsoleFocus::Outgoing);
    Notify();
}

// ---- Syntax checking

int ManualConsole::SyntaxMethod() const
{
    const int listener = Ctx.State.SelectedListener;
    return listener >= 0 && listener < static_cast<int>(Ctx.State.SyntaxCheckTable.size())
        ? Ctx.State.SyntaxCheckTable[listener]
        : 0;
}

void ManualConsole::ApplySyntaxCheck(int method)
{
    const int listener = Ctx.State.SelectedListener;
    if (Busy || listener < 1 || listener >= static_cast<int>(Ctx.State.SyntaxCheckTable.size()))
        return;
    const int address = Ctx.State.SelectedAddress;
    const int m = method < 0 ? SyntaxSerialPoll : method > 0 ? SyntaxStatusRegisters : SyntaxNone;
    RunBus(
        [this, m, address] {
            if (m == SyntaxStatusRegisters)
                SetUpStatusRegisters(Ctx, address);
        },
        [this, m, listener] {
            Ctx.State.SyntaxCheckTable[listener] = static_cast<int16_t>(m);
            if (listener - 1 < AddressButtonCount)
                Blue[listener - 1] = m != SyntaxNone;
            FocusOutgoingIfEnabled();
        });
}

void ManualConsole::ShowSyntaxErrorMessage()
{
    BlinkRunning = true;
    Notify();
}

void ManualConsole::BlinkTick()
{
    if (!BlinkRunning)
        return;
    int16_t& count = Ctx.State.ConsoleStatics.BlinkCount;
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
    if (Busy || k < 0 || k >= ListenerCount() || k >= AddressButtonCount)
        return;
    Ctx.State.SelectedListener = static_cast<int16_t>(k + 1);
    Ctx.State.SelectedAddress = Ctx.State.ListenerList[k + 1];
    AddressConsole(Ctx, Ctx.State.SelectedAddress);
    SetEnabled(ConsoleControl::EnableSyntaxCheck, true);
    SetEnabled(ConsoleControl::SendToDevice, true);
    Selected = k;
    Bold = k;
    DeviceChosen = true;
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
    if (Current == 0)
        SetOutgoing(QString(), -1);
    SyntaxError = false;
    BlinkRunning = false;
    Ctx.State.ConsoleStatics.BlinkCount = 0;
    ByteCount.clear();
    SetEnabled(ConsoleControl::ClearIncoming, false);
    SetEnabled(ConsoleControl::ClrIncoming, false);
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
        ClickAutoClear();
        return;
    }
    Options[Index(option)] = checked;
    if (ConsoleActivated)
        ChangedOptions[Index(option)] = true;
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
    if (needed > IncomingLimit) {
        ShowMessage(Ctx,
            QStringLiteral("This this Incoming Message is too large to capture.") + Lf
                + QStringLiteral("Try saving it to a file instead.") + Lf + Lf
                + QStringLiteral("You will have to resend the query !"),
            StyleCritical, TooLargeTitle());
        return;
    }
    if (needed + IncomingText.size() > IncomingLimit) {
        const int answer = ShowMessage(Ctx,
            QStringLiteral("To capture this Incoming Message the previous must be cleared.") + Lf + Lf
                + QStringLiteral("If you select cancel you will have to resend the query !"),
            StyleExclamation | StyleOkCancel, TooLargeTitle());
        if (answer == ButtonCancel)
            return;
        IncomingText.clear();
    }
    const QString block = IncomingBlock(message, Ctx.State.SelectedAddress);
    IncomingText = block + IncomingText;
    ByteCount = ByteCountText(length);
    if (!Enabled(ConsoleControl::ClearIncoming)) {
        SetEnabled(ConsoleControl::ClearIncoming, true);
        SetEnabled(ConsoleControl::ClrIncoming, true);
    }
    if (OnIncomingBlock)
        OnIncomingBlock(block);
    Notify();
}

// ---- The outgoing box

void ManualConsole::SetOutgoing(const QString& text, int index)
{
    Outgoing = text;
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
    if (index < 0 || index >= List.size())
        return;
    SetOutgoing(List[index], index);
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
    SetOutgoing(trimmed, Current >= 0 && Current < List.size() && List[Current] == trimmed ? Current : -1);
    Notify();
}

QString ManualConsole::TypedText(const QString& typed) const
{
    return Checked(ConsoleOption::CapsOnly) ? typed.toUpper() : typed;
}

void ManualConsole::KeyRelease(int virtualKey)
{
    if (virtualKey == KeyDown) {
        if (Outgoing == QLatin1String(HelpEntry)) {
            if (List.size() > 1)
                ChooseEntry(1);
            else
                TypeText(QString());
        }
        return;
    }
    if (IsPassiveKey(virtualKey) || !Checked(ConsoleOption::FindMatching))
        return;
    const int found = FindCompletion(List, Outgoing);
    if (found < 0)
        return;
    const int typedLength = static_cast<int>(Outgoing.size());
    ChooseEntry(found);
    Highlight = typedLength < Outgoing.size() ? typedLength : -1;
    Notify();
}

bool ManualConsole::ReceivedKeyPress(int virtualKey)
{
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
    const bool addCr = Checked(ConsoleOption::AddCr);
    const bool addLf = Checked(ConsoleOption::AddLf);
    const int method = SyntaxMethod();

    if (IsQuery(typed)) {
        message = RemoveDoubleQuery(message);
        if (SendOnce || Checked(ConsoleOption::SendToFile)) {
            AnswerToFile(message, typed, typedIndex);
            return;
        }
        if (Checked(ConsoleOption::AutoClear))
            IncomingText.clear();
        const QString written = message.isEmpty() ? QString() : WithLineEnds(message, addCr, addLf);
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
                if (*read)
                    PrintMessageList(*answer);
                FinishSend(typed, typedIndex);
            });
        return;
    }
    if (typed == QLatin1String(HelpEntry)) {
        ShowHelpText();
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

void ManualConsole::AnswerToFile(const QString& message, const QString& typed, int typedIndex)
{
    ConsoleState::Statics& statics = Ctx.State.ConsoleStatics;
    if (!statics.IncomingWarningAccepted) {
        const QString text
            = QStringLiteral("NOTE!  For incoming data transfer to a file the timeout will be set "
                             "to 100 secs which means that")
            + Lf
            + QStringLiteral(
                "in case of a syntax error in the query the computer will appear locked for this "
                "amount of time.")
            + Lf
            + QStringLiteral(
                "You may prevent this by enabling the Syntax Check feature. Also be aware of that "
                "the incoming")
            + Lf + QStringLiteral("data will not be displayed in the Incoming Data list.") + Lf + Lf
            + QStringLiteral("This message will be displayed only once.") + Lf + Lf
            + QStringLiteral("Do you wish to continue ?");
        if (ShowMessage(Ctx, text, StyleExclamation | StyleYesNo, QStringLiteral("Warning")) != ButtonYes) {
            FinishSendUnlisted();
            return;
        }
        statics.IncomingWarningAccepted = true;
    }
    DialogRequest request;
    request.DialogKind = DialogRequest::Kind::Save;
    request.DialogTitle = QStringLiteral("Save Incoming Message to File");
    request.InitDir = ChosenDataFolder;
    request.FileName = QStringLiteral("Data");
    request.Filter = QStringLiteral("Data Files (*.dat)|*.dat");
    if (!ChooseFile(request)) {
        FinishSendUnlisted();
        return;
    }
    const QString path = request.FileName;
    ChooseDataFolderOf(path);
    const int method = SyntaxMethod();
    auto result = std::make_shared<FileTransfer>();
    RunBus([this, message, path, method, result] { *result = ReadAnswerToFile(Ctx, message, path, method); },
        [this, path, result, typed, typedIndex] {
            if (result->SyntaxError)
                ShowSyntaxErrorMessage();
            // The earlier file of that name has been kept.
            if (!result->FileError.isEmpty())
                ShowMessage(Ctx,
                    QStringLiteral("Can't write to the file ") + path + QStringLiteral(".") + Lf
                        + result->FileError,
                    StyleExclamation, QStringLiteral("File Write error"));
            if (result->Done) {
                if (result->TimedOut)
                    ShowMessage(Ctx,
                        QStringLiteral(
                            "This may be due to either a syntax error or a transfer longer than 100 "
                            "secs. In the latter case the")
                            + Lf
                            + QStringLiteral(
                                "data transfer may be incomplete and there is probably remaining "
                                "data in the device's output buffer.")
                            + Lf
                            + QStringLiteral(
                                "To clear, uncheck \"Send Received Data to File\" and send a single "
                                "questionmark (?)."),
                        StyleExclamation, QStringLiteral("Timeout Has Occured"));
                ByteCount = ByteCountText(static_cast<int>(result->Bytes));
                if (!Enabled(ConsoleControl::ClearIncoming)) {
                    SetEnabled(ConsoleControl::ClearIncoming, true);
                    SetEnabled(ConsoleControl::ClrIncoming, true);
                }
            }
            FinishSend(typed, typedIndex);
        });
}

void ManualConsole::ClickSendOnce()
{
    if (SendOnce) {
        SendOnce = false;
        SetEnabled(ConsoleControl::AutoClear, true);
    } else {
        SendOnce = true;
        Options[Index(ConsoleOption::SendToFile)] = false;
        SetEnabled(ConsoleControl::AutoClear, false);
    }
    FocusOutgoingIfEnabled();
    Notify();
}

void ManualConsole::ClickSendToFile()
{
    bool& all = Options[Index(ConsoleOption::SendToFile)];
    if (all) {
        all = false;
        SetEnabled(ConsoleControl::AutoClear, true);
    } else {
        all = true;
        SendOnce = false;
        SetEnabled(ConsoleControl::AutoClear, false);
    }
    ChangedOptions[Index(ConsoleOption::SendToFile)] = true;
    FocusOutgoingIfEnabled();
    Notify();
}

void ManualConsole::SendFileToDevice()
{
    if (Busy || !Enabled(ConsoleControl::SendToDevice))
        return;
    ConsoleState::Statics& statics = Ctx.State.ConsoleStatics;
    if (!statics.OutgoingWarningAccepted) {
        const QString text
            = QStringLiteral("NOTE!  For this data transfer to a device the timeout will be set to "
                             "100 secs which means that")
            + Lf
            + QStringLiteral(
                "in case of an error in the transfer the computer will appear locked for this amount "
                "of time.")
            + Lf + Lf + QStringLiteral("This message will be displayed only once.") + Lf + Lf
            + QStringLiteral("Do you wish to continue ?");
        if (ShowMessage(Ctx, text, StyleExclamation | StyleYesNo, QStringLiteral("Warning")) != ButtonYes)
            return;
        statics.OutgoingWarningAccepted = true;
    }
    const QString address
        = QLatin1Char(' ') + QString::number(Ctx.State.ListenerList[Ctx.State.SelectedListener]);
    QString path;
    for (;;) {
        DialogRequest request;
        request.DialogKind = DialogRequest::Kind::Open;
        request.DialogTitle = QStringLiteral("Send Data from File to the Device at Address") + address;
        request.InitDir = ChosenDataFolder;
        request.Filter = DataFilesFilter();
        if (!ChooseFile(request)) {
            Notify();
            return;
        }
        path = request.FileName;
        ChooseDataFolderOf(path);
        if (AskYes(QStringLiteral("Are you sure you want to send the content of the file: ")
                    + QFileInfo(path).fileName() + Lf + QStringLiteral("to the device at address") + address
                    + QLatin1Char('.'),
                QStringLiteral("Send Datafile to Device")))
            break;
    }
    auto result = std::make_shared<FileTransfer>();
    RunBus([this, path, result] { *result = WriteFileToDevice(Ctx, path); },
        [this, result] {
            if (result->TimedOut)
                ShowMessage(Ctx,
                    QStringLiteral(
                        "This may be due to either the device doesn't accept the data or a transfer "
                        "longer than 100 secs.")
                        + Lf
                        + QStringLiteral(
                            "In the latter case the data transfer may be incomplete. Try to split the "
                            "datafile into two.")
                        + Lf,
                    StyleExclamation, QStringLiteral("Timeout Has Occured"));
        });
}

void ManualConsole::ShowDataFile()
{
    DialogRequest request;
    request.DialogKind = DialogRequest::Kind::Open;
    request.DialogTitle = QStringLiteral("Show Data File");
    request.InitDir = ChosenDataFolder;
    request.Filter = DataFilesFilter();
    if (!ChooseFile(request))
        return;
    ChooseDataFolderOf(request.FileName);
    if (OnShowFile)
        OnShowFile(request.FileName);
    Notify();
}

void ManualConsole::ShowHelpText()
{
    IncomingText = HelpText(IncomingText) + IncomingText;
    SetOutgoing(QString(), -1);
    SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, false);
    if (!Enabled(ConsoleControl::ClearIncoming)) {
        SetEnabled(ConsoleControl::ClearIncoming, true);
        SetEnabled(ConsoleControl::ClrIncoming, true);
    }
    SetEnabled(ConsoleControl::Help, false);
}

void ManualConsole::FinishSend(const QString& sent, int sentIndex)
{
    // What the operator typed or picked while the device was waited for
    // is the next message: the bookkeeping below is about the one sent,
    // and the box gets the operator's text back afterwards.
    const QString boxText = Outgoing;
    const int boxIndex = Current;
    const bool boxChanged = boxText != sent || boxIndex != sentIndex;
    if (boxChanged) {
        Outgoing = sent;
        Current = sentIndex;
    }
    RecordSent();
    if (boxChanged) {
        SetOutgoing(boxText, boxIndex);
        Notify();
    }
}

void ManualConsole::RecordSent()
{
    if (!Outgoing.isEmpty() && Current < 0) {
        int found = Checked(ConsoleOption::AllowMultiple) ? -1 : FindEntryIgnoringCase(List, Outgoing);
        if (found < 0) {
            List << Outgoing;
            ++Revision;
            ListNowDiffers();
            found = static_cast<int>(List.size()) - 1;
        }
        ChooseEntry(found);
    }
    FinishSendUnlisted();
}

void ManualConsole::FinishSendUnlisted()
{
    if (Current > 0) {
        SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, true);
        // "Once" serves a single message.
        if (SendOnce) {
            SendOnce = false;
            SetEnabled(ConsoleControl::AutoClear, true);
        }
    } else {
        SetEnabled(ConsoleControl::DeleteOutgoingMessageEntry, false);
    }
    if (Checked(ConsoleOption::SelectNext) && Current < List.size() - 1)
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
    SetEnabled(ConsoleControl::SendMessageList, false);
    SetEnabled(ConsoleControl::SendMessage, false);
    Notify();
}

// ---- Identify all

void ManualConsole::IdAll()
{
    if (Busy || !Enabled(ConsoleControl::IdAll))
        return;
    if (Checked(ConsoleOption::AutoClear) && Enabled(ConsoleControl::AutoClear)) {
        IncomingText.clear();
        SetEnabled(ConsoleControl::Help, true);
    }
    IdentifyFrom(ListenerCount(), Ctx.State.SelectedAddress);
}

void ManualConsole::IdentifyFrom(int k, int savedAddress)
{
    // From the last listener to the first: with the newest on top the
    // answers read in listener order.
    if (k < 1) {
        Ctx.State.SelectedAddress = static_cast<int16_t>(savedAddress);
        if (Ctx.State.ConsoleStatics.ConsoleDevice != 0)
            AddressConsole(Ctx, savedAddress);
        ByteCount.clear();
        FocusOutgoingIfEnabled();
        Notify();
        return;
    }
    const int address = Ctx.State.ListenerList[k];
    IdQueries queries;
    queries.Id = Checked(ConsoleOption::Id);
    queries.Idn = Checked(ConsoleOption::Idn);
    queries.AddCr = Checked(ConsoleOption::AddCr);
    queries.AddLf = Checked(ConsoleOption::AddLf);
    auto answer = std::make_shared<QString>();
    RunBus([this, address, queries, answer] { *answer = IdentifyDevice(Ctx, address, queries); },
        [this, k, address, savedAddress, answer] {
            Ctx.State.SelectedAddress = static_cast<int16_t>(address);
            PrintMessageList(*answer);
            IdentifyFrom(k - 1, savedAddress);
        });
}
