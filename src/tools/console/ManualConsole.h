#pragma once

#include "core/Operator.h"
#include "tools/console/ConsoleDataFiles.h"
#include "tools/console/ConsoleMessageList.h"
#include "tools/console/ConsoleSettings.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>

struct Context;
class ConsoleRunner;

// The controls of the console window whose state the console decides.
enum class ConsoleControl {
    AddressButtons, // the row as a whole (while waiting for the bus)
    IdAll,
    SendMessageList,
    DeleteOutgoingMessageEntry,
    SendMessage,
    ClearHistory,
    ClearIncoming,
    History, // "&Message Lists" menu
    LoadStartupMessageList,
    ClrIncoming,
    Help, // "&Help" menu
    EnableSyntaxCheck,
    SendToDevice,
    AutoClear,
};

// Where the console wants the keyboard focus next.
enum class ConsoleFocus { None, Outgoing, Received, Address0 };

// The Bustalk console: the state of its window and the rules of opening,
// options, device selection, the outgoing box, sending and the incoming
// box; the message list and the data-file transfers are its parts
// (ConsoleMessageList, ConsoleDataFiles). QtCore only; the window mirrors this state and feeds it the
// operator's actions. All calls come from one thread; bus work goes through
// the runner and finishes on that thread.
class ManualConsole {
public:
    ManualConsole(Context& ctx, ConsoleRunner& runner, ConsoleSettingsStore* settings);

    static constexpr int AddressButtonCount = 14;
    static QString VersionText() { return QStringLiteral("2025-02-17 - v2.1"); }

    // Window load: handle, data folder and start-up list (`dataRoot` is the
    // user's application-data folder; empty: no list file is used), buttons.
    void Load(const QString& dataRoot);
    // First activation: options from the settings.
    void Activate();
    // A close request: false when the operator keeps the window open.
    bool RequestClose();
    // The window goes: the changed options are written.
    void Unload();

    // Operator actions.
    void ClickAddress(int k);
    void SelectDevice();
    void ClearIncomingBox();
    void TypeText(const QString& text);
    void ChooseEntry(int index);
    void FocusGained();
    void FocusLost();
    // The character a typed one becomes ("C&APS" makes it upper case).
    QString TypedText(const QString& typed) const;
    void KeyRelease(int virtualKey);
    // A key in the incoming box; true when it moved the focus.
    bool ReceivedKeyPress(int virtualKey);
    void ClickOption(ConsoleOption option, bool checked);
    void ClickAutoClear();
    void Send();
    void ShowHelpMenu();
    void IdAll();

    // The "&Message Lists" menu, "X" and "R&estore".
    void SortList() { Lists.Sort(); }
    void ClearList() { Lists.Clear(); }
    void SaveList() { Lists.Save(); }
    void ReloadList() { Lists.Reload(); }
    void RestoreDefaultList() { Lists.RestoreDefault(); }
    void LoadAlternateList() { Lists.LoadAlternate(); }
    void SaveAlternateList() { Lists.SaveAlternate(); }
    void DeleteEntry() { Lists.DeleteEntry(); }

    // Syntax checking of the selected device: its method (-1 serial poll,
    // 0 none, 1 status registers) and the dialog's "&Close" applying one.
    int SyntaxMethod() const;
    void ApplySyntaxCheck(int method);
    // Active checking shows as a blue caption on the address button.
    bool AddressBlue(int k) const { return k >= 0 && k < AddressButtonCount && Blue[k]; }
    // The blinking "Syntax Error" label: the window ticks every 200 ms
    // while it blinks.
    void ShowSyntaxErrorMessage();
    bool Blinking() const { return BlinkRunning; }
    void BlinkTick();

    // The file transfers of the File menu.
    void ClickSendOnce() { DataFiles.ClickSendOnce(); }
    void ClickSendToFile() { DataFiles.ClickSendToFile(); }
    void SendFileToDevice() { DataFiles.SendFileToDevice(); }
    void ShowDataFile() { DataFiles.ShowDataFile(); }

    // State for the window.
    const QStringList& Entries() const { return Lists.Entries(); }
    int ListRevision() const { return Lists.Revision(); }
    int CurrentIndex() const { return Current; }
    const QString& Text() const { return Outgoing; }
    // A completion to highlight: from `start` to the end; -1 when none.
    int HighlightStart() const { return Highlight; }
    const QString& Incoming() const { return IncomingText; }
    const QString& ReceivedCharacters() const { return ByteCount; }
    bool SyntaxErrorShown() const { return SyntaxError; }
    const QString& OutGoingFile() const { return Lists.File(); }
    bool Enabled(ConsoleControl control) const;
    bool Checked(ConsoleOption option) const { return Options[Index(option)]; }
    bool SendOnceChecked() const { return DataFiles.SendOnce(); }
    QString AddressCaption(int k) const;
    bool AddressEnabled(int k) const;
    // The button shown pressed; -1 for none.
    int SelectedButton() const { return Selected; }
    // The button with the bold caption (the one clicked); -1 for none.
    int BoldButton() const { return Bold; }
    bool ListChanged() const { return Lists.Changed(); }
    bool Activated() const { return ConsoleActivated; }
    bool ChangedOption(ConsoleOption option) const { return ChangedOptions[Index(option)]; }
    // Bus work is running: the console waits for a device.
    bool Waiting() const { return Busy; }
    ConsoleFocus TakeFocusRequest();
    const QString& DefaultDataFolder() const { return DataFolder; }
    const QString& SelectedDataFolder() const { return ChosenDataFolder; }
    const QString& StartUpListPath() const { return Lists.StartUpPath(); }

    // Called after every change of state, and with each block shown.
    std::function<void()> OnChanged;
    std::function<void(const QString& block)> OnIncomingBlock;
    // Called when bus work is over (the window may close then).
    std::function<void()> OnIdle;
    // Opens a data file with the desktop's viewer for its type.
    std::function<void(const QString& path)> OnShowFile;

    // Shows one incoming message labelled with `SelectedAddress`.
    void PrintMessageList(const QString& message);

private:
    friend class ConsoleMessageList;
    friend class ConsoleDataFiles;

    static size_t Index(ConsoleOption option) { return static_cast<size_t>(option); }
    int ListenerCount() const;
    void SetEnabled(ConsoleControl control, bool on);
    void SetOption(ConsoleOption option, bool on);
    void Focus(ConsoleFocus focus);
    void FocusOutgoingIfEnabled();
    bool AskYes(const QString& text, const QString& title);
    // The file the operator picks in an open or save dialog starting in
    // `folder` (a save dialog offers `fileName`); empty when none.
    QString ChooseFile(DialogRequest::Kind kind, const QString& title, const QString& folder,
        const QString& filter, const QString& fileName = QString());
    void ChooseDataFolderOf(const QString& path);
    void SetOutgoing(const QString& text, int index);
    // "&Clear" and its menu item come on with the first incoming text.
    void EnableClearIncoming();
    void RunBus(std::function<void()> work, std::function<void()> done);
    // The list bookkeeping after a send of `sent` (the box's text when the
    // send started, `sentIndex` its entry or -1 when typed).
    void FinishSend(const QString& sent, int sentIndex);
    void RecordSent();
    void FinishSendUnlisted();
    void ShowHelpText();
    void IdentifyFrom(int k, int savedAddress);
    void Notify();

    Context& Ctx;
    ConsoleRunner& Runner;
    ConsoleSettingsStore* Settings;

    int Current = -1;
    QString Outgoing;
    int Highlight = -1;
    QString IncomingText;
    QString ByteCount;
    bool SyntaxError = false;
    std::map<ConsoleControl, bool> EnabledControls;
    std::array<bool, ConsoleOptionCount> Options {};
    std::array<bool, ConsoleOptionCount> ChangedOptions {};
    std::array<QString, AddressButtonCount> Captions;
    std::array<bool, AddressButtonCount> ButtonEnabled {};
    int Selected = 0;
    int Bold = -1;
    // A device was chosen in this opening (clicked, or the only one).
    bool DeviceChosen = false;
    bool ConsoleActivated = false;
    bool Busy = false;
    std::array<bool, AddressButtonCount> Blue {};
    bool BlinkRunning = false;
    ConsoleFocus FocusRequest = ConsoleFocus::None;
    QString DataFolder;
    QString ChosenDataFolder;
    ConsoleMessageList Lists { *this };
    ConsoleDataFiles DataFiles { *this };
};
