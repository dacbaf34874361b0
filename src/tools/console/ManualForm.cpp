/*
 * Builds the console window and keeps its widgets equal to the state held by a ManualConsole.
 * Control runs in a circle: a widget signal or filtered event calls the console, the console
 * changes its state and calls OnChanged, and Sync copies the state back into the widgets. Buttons,
 * check boxes and menu items are found again through their object names, so the frames and menus
 * must be built before the first Sync. Bus work makes the console wait, which locks part of the
 * window and puts off closing until OnIdle.
 */
#include "tools/console/ManualForm.h"

#include "core/AppSettings.h"
#include "core/Context.h"
#include "tools/console/ConsoleText.h"
#include "tools/console/ConsoleWorker.h"
#include "tools/console/SyntaxCheckForm.h"
#include "ui/Twips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The names double as keys: Sync looks up Buttons and Actions with them and uses the result
// without a null test. A name changed here must change in BuildFrames or BuildMenus too. The
// address buttons and the outgoing box are reached through their own members instead.
QString ConsoleControlName(ConsoleControl control)
{
    switch (control) {
    case ConsoleControl::AddressButtons:
        return QStringLiteral("AddressButton");
    case ConsoleControl::IdAll:
        return QStringLiteral("IdAll");
    case ConsoleControl::SendMessageList:
        return QStringLiteral("SendMessageList");
    case ConsoleControl::DeleteOutgoingMessageEntry:
        return QStringLiteral("DeleteOutgoingMessageEntry");
    case ConsoleControl::SendMessage:
        return QStringLiteral("SendMessage");
    case ConsoleControl::ClearHistory:
        return QStringLiteral("ClearHistory");
    case ConsoleControl::ClearIncoming:
        return QStringLiteral("ClearIncoming");
    case ConsoleControl::History:
        return QStringLiteral("History");
    case ConsoleControl::LoadStartupMessageList:
        return QStringLiteral("LoadStartupMessageList");
    case ConsoleControl::ClrIncoming:
        return QStringLiteral("ClrIncoming");
    case ConsoleControl::Help:
        return QStringLiteral("Help");
    case ConsoleControl::EnableSyntaxCheck:
        return QStringLiteral("EnableSyntaxCheck");
    case ConsoleControl::SendToDevice:
        return QStringLiteral("SendToDevice");
    case ConsoleControl::AutoClear:
        return QStringLiteral("AutoClear");
    }
    // Reached only with a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new control is not handled.
    return QString();
}

// The "&Message Lists" items that change or replace the list; the console
// refuses them while it waits for a device.
const char* const ListItems[] = { "SortMessageList", "ClrMessageList", "SaveMessageList",
    "RestoreMessageList", "ImportAlternateMessageList", "SaveAlternateMessageList" };

// The window's buttons never act on Enter by themselves: Enter sends.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* tip)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    // `tip` may be null, as for "E&xit"; `name` and `caption` may not.
    if (tip)
        button->setToolTip(QString::fromLatin1(tip));
    return button;
}

} // namespace

// A null `runner` or `settings` is replaced by one the window owns. Objects passed in stay the
// caller's and must outlive the window, because the console keeps hold of them.
ManualForm::ManualForm(Context& ctx, QWidget* parent, ConsoleRunner* runner, ConsoleSettingsStore* settings,
    const QString& dataRoot)
    : QDialog(parent)
    , Ctx(ctx)
{
    setObjectName(QStringLiteral("ManualForm"));
    setWindowTitle(QStringLiteral("Embedded Bustalk"));
    setModal(true);
    if (!runner) {
        auto worker = std::make_unique<ConsoleWorker>();
        worker->OnProgramEnded = [this] {
            // Set before done() so that a close event arriving from now on is accepted at once,
            // without asking the operator or writing the options.
            Closing = true;
            done(QDialog::Rejected);
            if (OnProgramEnded)
                OnProgramEnded();
        };
        // The plain pointer is taken before the move empties `worker`. The object itself does not
        // move, so the reference the console keeps stays valid.
        runner = worker.get();
        OwnRunner = std::move(worker);
    }
    if (!settings) {
        OwnSettings = std::make_unique<IniConsoleSettings>();
        settings = OwnSettings.get();
    }
    Model = std::make_unique<ManualConsole>(ctx, *runner, settings);

    // Frames come before menus because the menu bar is placed above Client, which BuildFrames
    // creates.
    BuildFrames();
    BuildMenus();
    Model->OnChanged = [this] { Sync(); };
    Model->OnIdle = [this] { FinishPendingClose(); };
    // A failing open is not reported: the file stays where it was chosen.
    Model->OnShowFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // The timer must exist before Load: a change reported from there runs Sync, which asks the
    // timer whether it is active.
    BlinkTimer = new QTimer(this);
    BlinkTimer->setObjectName(QStringLiteral("Timer1"));
    BlinkTimer->setInterval(200);
    connect(BlinkTimer, &QTimer::timeout, this, [this] { Model->BlinkTick(); });
    Model->Load(dataRoot.isEmpty() ? AppDataRoot() : dataRoot);
    // Brings the widgets in line even if Load reported no change, and gives sizeHint() below the
    // real captions to measure.
    Sync();
    // The window is created at its final size, not grown into it.
    setFixedSize(sizeHint());
}

ManualForm::~ManualForm()
{
    // The override cursor belongs to the whole application, so a window destroyed during a wait
    // must take its own back or the wait cursor would stay.
    if (CursorShown)
        QApplication::restoreOverrideCursor();
    // The first two callbacks hold `this`; clearing them keeps a late report from reaching widgets
    // that are being destroyed.
    Model->OnChanged = nullptr;
    Model->OnIdle = nullptr;
    Model->OnShowFile = nullptr;
    // Hiding the window on the way out moves the focus; nothing may reach
    // the console from here on.
    SendMessageList->removeEventFilter(this);
    ReceivedMessages->removeEventFilter(this);
    SendMessageList->disconnect(this);
    SendMessageList->lineEdit()->disconnect(this);
    // The worker stops before the console it reports to goes.
    OwnRunner.reset();
}

// Gives null for an option without a check box, such as AutoClear, which is shown as a menu item.
QCheckBox* ManualForm::Option(ConsoleOption option) const
{
    return Boxes.value(QLatin1String(OptionInfo(option).Control));
}

// Positions and sizes are in twips, relative to the parent frame. At 15 twips to the pixel (96
// dpi) the client area of 8400 by 6900 becomes 560 by 460 pixels.
void ManualForm::BuildFrames()
{
    Client = new QWidget(this);
    Client->setFixedSize(TwipsToPixelsX(8400), TwipsToPixelsY(6900));

    auto* frame1 = new QGroupBox(QStringLiteral("Device Address"), Client);
    frame1->setObjectName(QStringLiteral("Frame1"));
    PlaceTwips(frame1, 120, 60, 8160, 855);
    for (int i = 0; i < ManualConsole::AddressButtonCount; ++i) {
        auto* button = MakeButton(frame1, "AddressButton", "", "Double Click for Syntax Check");
        button->setObjectName(QStringLiteral("AddressButton_%1").arg(i));
        button->setCheckable(true);
        // A step of 390 with a width of 375 leaves a gap of 15. The last button, i = 13, starts at
        // 120 + 13 * 390 = 5190 and ends at 5565, just short of "&Id All" at 5700.
        PlaceTwips(button, 120 + i * 390, 330, 375, 375);
        connect(button, &QPushButton::clicked, this, [this, i] {
            Model->ClickAddress(i);
            Sync(); // a refused click must not leave the button pressed
        });
        // The filter is what turns a double click on the button into the syntax check dialog.
        button->installEventFilter(this);
        Addresses[i] = button;
    }
    auto* idAll = MakeButton(frame1, "IdAll", "&Id All", "Send ID? to all devices");
    PlaceTwips(idAll, 5700, 330, 975, 375);
    connect(idAll, &QPushButton::clicked, this, [this] { Model->IdAll(); });
    Buttons.insert(idAll->objectName(), idAll);

    // Creates an option's check box under the control name from the option table, which is the key
    // Option and Sync use to find it again.
    auto addBox
        = [this](QWidget* parent, ConsoleOption option, const char* caption, int left, int top, int width) {
              auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
              box->setObjectName(QLatin1String(OptionInfo(option).Control));
              PlaceTwips(box, left, top, width, 255);
              // clicked comes from the operator only; setChecked in Sync does not raise it, so
              // mirroring an option cannot be taken for a new choice.
              connect(box, &QCheckBox::clicked, this,
                  [this, option](bool checked) { Model->ClickOption(option, checked); });
              Boxes.insert(box->objectName(), box);
          };
    addBox(frame1, ConsoleOption::Id, "I&D?", 6840, 270, 1200);
    addBox(frame1, ConsoleOption::Idn, "*ID&N?", 6840, 525, 1200);

    auto* frame2 = new QGroupBox(QStringLiteral("Outgoing Message"), Client);
    frame2->setObjectName(QStringLiteral("Frame2"));
    PlaceTwips(frame2, 120, 975, 8160, 2115);
    SendMessageList = new QComboBox(frame2);
    SendMessageList->setObjectName(QStringLiteral("SendMessageList"));
    SendMessageList->setEditable(true);
    // The entries belong to the console. Without NoInsert the box could add typed text by itself,
    // and its indexes would no longer match those of Entries().
    SendMessageList->setInsertPolicy(QComboBox::NoInsert);
    // Completion is the console's own rule ("Find ma&tching commands").
    SendMessageList->setCompleter(nullptr);
    SendMessageList->setMaxVisibleItems(20);
    PlaceTwips(SendMessageList, 120, 300, 6480, 330);
    SendMessageList->installEventFilter(this);
    // textEdited is raised by the operator's editing and not by setText. The Syncing test also
    // keeps out whatever the box emits while SyncOutgoing fills it.
    connect(SendMessageList->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!Syncing)
            Model->TypeText(text);
    });
    // activated also comes when the operator picks the entry that is already current, and not when
    // SyncOutgoing sets the index.
    connect(SendMessageList, &QComboBox::activated, this, [this](int index) {
        if (!Syncing)
            Model->ChooseEntry(index);
    });

    auto* remove = MakeButton(frame2, "DeleteOutgoingMessageEntry", "X", "Delete the selected entry");
    QFont bold = remove->font();
    bold.setBold(true);
    remove->setFont(bold);
    PlaceTwips(remove, 6660, 300, 375, 330);
    connect(remove, &QPushButton::clicked, this, [this] { Model->DeleteEntry(); });
    Buttons.insert(remove->objectName(), remove);

    addBox(frame2, ConsoleOption::FindMatching, "Find ma&tching commands", 120, 720, 2700);
    addBox(frame2, ConsoleOption::CapsOnly, "C&APS", 2940, 720, 1080);
    addBox(frame2, ConsoleOption::AllowMultiple, "Allow multi&ple entries of commands", 120, 990, 3800);
    auto* label2 = new QLabel(QStringLiteral("Add to end of Outgoing Message:"), frame2);
    label2->setObjectName(QStringLiteral("Label2"));
    PlaceTwips(label2, 120, 1275, 3060, 255);
    addBox(frame2, ConsoleOption::AddCr, "C&R", 3240, 1260, 660);
    addBox(frame2, ConsoleOption::AddLf, "&LF", 3960, 1260, 660);
    addBox(frame2, ConsoleOption::SelectNext, "Select next Outgiong Message after send", 120, 1530, 4500);

    auto* send = MakeButton(frame2, "SendMessage", "&Send", "Send Message to Seleceted Device");
    PlaceTwips(send, 7080, 300, 960, 375);
    connect(send, &QPushButton::clicked, this, [this] { Model->Send(); });
    Buttons.insert(send->objectName(), send);
    auto* restore
        = MakeButton(frame2, "ClearHistory", "R&estore", "Reset Outgoing Messages to saved entries");
    PlaceTwips(restore, 7080, 780, 960, 375);
    connect(restore, &QPushButton::clicked, this, [this] { Model->ReloadList(); });
    Buttons.insert(restore->objectName(), restore);

    auto* label1 = new QLabel(QStringLiteral("File:"), frame2);
    label1->setObjectName(QStringLiteral("Label1"));
    PlaceTwips(label1, 120, 1815, 420, 255);
    OutGoingFile = new QLabel(frame2);
    OutGoingFile->setObjectName(QStringLiteral("OutGoingFile"));
    PlaceTwips(OutGoingFile, 540, 1815, 7500, 255);

    auto* frame3 = new QGroupBox(QStringLiteral("Addr   Incoming Message"), Client);
    frame3->setObjectName(QStringLiteral("Frame3"));
    PlaceTwips(frame3, 120, 3180, 8160, 3600);
    ReceivedMessages = new QPlainTextEdit(frame3);
    ReceivedMessages->setObjectName(QStringLiteral("ReceivedMessages"));
    ReceivedMessages->setReadOnly(true);
    ReceivedMessages->setLineWrapMode(QPlainTextEdit::NoWrap);
    ReceivedMessages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSizeF(9);
    ReceivedMessages->setFont(courier);
    PlaceTwips(ReceivedMessages, 120, 300, 6300, 3150);
    ReceivedMessages->installEventFilter(this);

    auto* label6 = new QLabel(QStringLiteral("Bytes Received"), frame3);
    label6->setObjectName(QStringLiteral("Label6"));
    PlaceTwips(label6, 6540, 300, 1500, 255);
    ReceivedCharacters = new QLabel(frame3);
    ReceivedCharacters->setObjectName(QStringLiteral("ReceivedCharacters"));
    // A label does not normally paint its own background; without this the white Window colour set
    // below would not show.
    ReceivedCharacters->setAutoFillBackground(true);
    ReceivedCharacters->setFrameShape(QFrame::Panel);
    ReceivedCharacters->setFrameShadow(QFrame::Sunken);
    QPalette white = ReceivedCharacters->palette();
    white.setColor(QPalette::Window, Qt::white);
    ReceivedCharacters->setPalette(white);
    PlaceTwips(ReceivedCharacters, 6540, 570, 1500, 285);

    SyntaxErrorMessage = new QLabel(QStringLiteral("Syntax Error"), frame3);
    SyntaxErrorMessage->setObjectName(QStringLiteral("SyntaxErrorMessage"));
    QFont big = SyntaxErrorMessage->font();
    big.setBold(true);
    big.setPointSizeF(12);
    SyntaxErrorMessage->setFont(big);
    QPalette red = SyntaxErrorMessage->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    SyntaxErrorMessage->setPalette(red);
    SyntaxErrorMessage->setWordWrap(true);
    PlaceTwips(SyntaxErrorMessage, 6540, 960, 1500, 660);
    SyntaxErrorMessage->hide();

    Waiting = new QLabel(QStringLiteral("Waiting for the device ..."), frame3);
    Waiting->setObjectName(QStringLiteral("WaitingNote"));
    Waiting->setWordWrap(true);
    PlaceTwips(Waiting, 6540, 1680, 1500, 600);
    Waiting->hide();

    auto* clear = MakeButton(frame3, "ClearIncoming", "&Clear", "Clear Incoming Message window");
    PlaceTwips(clear, 6540, 2370, 1500, 375);
    connect(clear, &QPushButton::clicked, this, [this] { Model->ClearIncomingBox(); });
    Buttons.insert(clear->objectName(), clear);
    auto* exit = MakeButton(frame3, "Command_Exit", "E&xit", nullptr);
    PlaceTwips(exit, 6540, 2850, 1500, 375);
    // Goes through close(), and so through closeEvent with its question and its saving of options.
    // Sync never disables this button: pressed during a wait, it makes the window close later.
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    Buttons.insert(exit->objectName(), exit);
}

// Registers the item under its object name, where Sync finds it to enable or check it; the
// returned action is for the caller to connect. The menu owns the action.
QAction* ManualForm::AddItem(QMenu* menu, const char* name, const char* caption)
{
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    Actions.insert(action->objectName(), action);
    return action;
}

void ManualForm::BuildMenus()
{
    QMenuBar* bar = AddMenuBarAbove(this, Client);

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File"));
    connect(AddItem(file, "SelectDevice", "Select &Device"), &QAction::triggered, this,
        [this] { Model->SelectDevice(); });
    connect(AddItem(file, "EnableSyntaxCheck", "Syntax &Check"), &QAction::triggered, this,
        [this] { OpenSyntaxCheck(); });
    file->addSeparator();
    QAction* autoClear = AddItem(file, "AutoClear", "Auto Clear &Incoming Message Box");
    autoClear->setCheckable(true);
    // The handler passes no checked flag: the console decides the new state and Sync writes it to
    // the item. setChecked does not raise triggered, so this cannot loop.
    connect(autoClear, &QAction::triggered, this, [this] { Model->ClickAutoClear(); });
    QAction* once = AddItem(file, "SendtoFileOnce", "Send Received Data To File &Once");
    once->setCheckable(true);
    connect(once, &QAction::triggered, this, [this] { Model->ClickSendOnce(); });
    QAction* always = AddItem(file, "SendToFile", "Send Received Data To File &All the Time");
    always->setCheckable(true);
    connect(always, &QAction::triggered, this, [this] { Model->ClickSendToFile(); });
    file->addSeparator();
    connect(AddItem(file, "DisplayFile", "Show Data &File"), &QAction::triggered, this,
        [this] { Model->ShowDataFile(); });
    connect(AddItem(file, "SendToDevice", "&Send Data From File to Selected Device"), &QAction::triggered,
        this, [this] { Model->SendFileToDevice(); });
    file->addSeparator();
    connect(AddItem(file, "Quit", "E&xit"), &QAction::triggered, this, &QWidget::close);

    QMenu* history = bar->addMenu(QStringLiteral("&Message Lists"));
    history->setObjectName(QStringLiteral("History"));
    history->menuAction()->setObjectName(QStringLiteral("History"));
    // A menu is enabled in the bar through its menuAction, so that action is what is stored;
    // disabling it shuts off the whole menu.
    Actions.insert(QStringLiteral("History"), history->menuAction());
    // Takes a pointer to a console method without parameters and calls it on the console when the
    // item is triggered, so each list item needs one line only.
    const auto listItem
        = [this, history](const char* name, const char* caption, void (ManualConsole::*handler)()) {
              connect(AddItem(history, name, caption), &QAction::triggered, this,
                  [this, handler] { (*Model.*handler)(); });
          };
    listItem("SortMessageList", "Sort Outgoing &Message List", &ManualConsole::SortList);
    listItem("ClrMessageList", "&Clear Outgoing Message List", &ManualConsole::ClearList);
    listItem("SaveMessageList", "&Save Outgoing Message List", &ManualConsole::SaveList);
    // Does the same as the "R&estore" button. It is missing from ListItems because it has a
    // ConsoleControl of its own, and Sync combines that state with the waiting state.
    listItem("LoadStartupMessageList", "&Reload Start Up Outgoing Message List", &ManualConsole::ReloadList);
    history->addSeparator();
    listItem(
        "RestoreMessageList", "Restore &Default Outgoing Message List", &ManualConsole::RestoreDefaultList);
    history->addSeparator();
    listItem("ImportAlternateMessageList", "Load an &Alternate Outgoing Message List",
        &ManualConsole::LoadAlternateList);
    listItem("SaveAlternateMessageList", "Save an Alternate &Outgoing Message List",
        &ManualConsole::SaveAlternateList);
    history->addSeparator();
    connect(AddItem(history, "ClrIncoming", "Clear &Incoming Message List"), &QAction::triggered, this,
        [this] { Model->ClearIncomingBox(); });

    QAction* help = bar->addAction(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help"));
    Actions.insert(help->objectName(), help);
    connect(help, &QAction::triggered, this, [this] { Model->ShowHelpMenu(); });
    QAction* about = bar->addAction(QStringLiteral("A&bout"));
    about->setObjectName(QStringLiteral("About"));
    Actions.insert(about->objectName(), about);
    connect(about, &QAction::triggered, this, [this] {
        // Tested at the click, so the owner may set OnAbout at any time after construction.
        if (OnAbout)
            OnAbout();
    });
}

// Copies the whole state on every call instead of tracking what changed, so it can be repeated
// freely once the widgets exist. Parts where a needless write would be felt (incoming text, timer,
// cursor, outgoing box) are compared first.
void ManualForm::Sync()
{
    const ManualConsole& model = *Model;
    const bool waiting = model.Waiting();
    for (int i = 0; i < ManualConsole::AddressButtonCount; ++i) {
        QPushButton* button = Addresses[i];
        button->setText(model.AddressCaption(i));
        button->setEnabled(model.AddressEnabled(i) && !waiting);
        // With no selected button (-1) no index matches and the whole row is released; the bold
        // caption works the same way.
        button->setChecked(model.SelectedButton() == i);
        QFont font = button->font();
        font.setBold(model.BoldButton() == i);
        button->setFont(font);
        // Blue marks a device whose messages are syntax checked.
        QPalette palette = button->palette();
        // When checking is off the colour is taken from the application's palette, not from the
        // button, whose own palette may still hold the blue.
        palette.setColor(QPalette::ButtonText,
            model.AddressBlue(i) ? QColor(Qt::blue)
                                 : QApplication::palette(button).color(QPalette::ButtonText));
        button->setPalette(palette);
    }
    const ConsoleControl buttons[] = { ConsoleControl::IdAll, ConsoleControl::DeleteOutgoingMessageEntry,
        ConsoleControl::SendMessage, ConsoleControl::ClearHistory, ConsoleControl::ClearIncoming };
    // While a device is waited for nothing new goes to the bus and the list
    // stays as it is: the controls that would do nothing then are off.
    const auto idleOnly = [](ConsoleControl control) {
        // History stays on during a wait because "Clear &Incoming Message List" sits in that menu
        // and must remain reachable; the list items inside it are switched off one by one below.
        return control != ConsoleControl::ClearIncoming && control != ConsoleControl::History
            && control != ConsoleControl::ClrIncoming && control != ConsoleControl::AutoClear;
    };
    // For example, while waiting an enabled SendMessage gives true && !(true && true), so it is
    // off, while an enabled ClearIncoming gives true && !(false && true) and stays on.
    for (ConsoleControl control : buttons)
        Buttons.value(ConsoleControlName(control))
            ->setEnabled(model.Enabled(control) && !(idleOnly(control) && waiting));
    const ConsoleControl items[] = { ConsoleControl::History, ConsoleControl::LoadStartupMessageList,
        ConsoleControl::ClrIncoming, ConsoleControl::Help, ConsoleControl::EnableSyntaxCheck,
        ConsoleControl::SendToDevice, ConsoleControl::AutoClear };
    for (ConsoleControl control : items)
        Actions.value(ConsoleControlName(control))
            ->setEnabled(model.Enabled(control) && !(idleOnly(control) && waiting));
    // These items have no ConsoleControl, so waiting alone decides.
    for (const char* name : ListItems)
        Actions.value(QLatin1String(name))->setEnabled(!waiting);
    Actions.value(QStringLiteral("AutoClear"))->setChecked(model.Checked(ConsoleOption::AutoClear));
    Actions.value(QStringLiteral("SendToFile"))->setChecked(model.Checked(ConsoleOption::SendToFile));
    Actions.value(QStringLiteral("SendtoFileOnce"))->setChecked(model.SendOnceChecked());
    for (const ConsoleOptionInfo& info : ConsoleOptionTable()) {
        // Options shown as menu items have no check box; the null test skips them, and they were
        // set just above.
        if (QCheckBox* box = Boxes.value(QLatin1String(info.Control)))
            box->setChecked(model.Checked(info.Option));
    }

    // The edit widget returns its text with "\n" line ends, so the console's text is put in that
    // form before comparing. "A\r\nB\r\n" becomes "A\nB\n" and then "A\nB"; dropping the one last
    // line end avoids an empty line at the bottom.
    QString incoming = model.Incoming();
    incoming.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (incoming.endsWith(QLatin1Char('\n')))
        incoming.chop(1);
    // Setting the same text again would lose the operator's selection and scroll position each
    // time anything else in the state changes.
    if (ReceivedMessages->toPlainText() != incoming) {
        ReceivedMessages->setPlainText(incoming);
        ReceivedMessages->verticalScrollBar()->setValue(0);
    }
    ReceivedCharacters->setText(model.ReceivedCharacters());
    SyntaxErrorMessage->setVisible(model.SyntaxErrorShown());
    // Starting a running timer restarts its interval, so it is touched only when the blinking
    // state differs.
    if (model.Blinking() != BlinkTimer->isActive()) {
        if (model.Blinking())
            BlinkTimer->start();
        else
            BlinkTimer->stop();
    }
    OutGoingFile->setText(model.OutGoingFile());
    Waiting->setVisible(waiting);
    // Override cursors are stacked, and Sync can run many times in one wait. CursorShown makes
    // sure each push is matched by exactly one restore.
    if (waiting != CursorShown) {
        if (waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        CursorShown = waiting;
    }
    // The outgoing box goes first because ApplyFocus tests whether it is enabled, and SyncOutgoing
    // is what sets that.
    SyncOutgoing();
    ApplyFocus();
}

// Order matters here: entries, then index, then text, then highlight, since each of the first
// three steps can overwrite what the later ones set.
void ManualForm::SyncOutgoing()
{
    const ManualConsole& model = *Model;
    Syncing = true;
    SendMessageList->setEnabled(model.Enabled(ConsoleControl::SendMessageList));
    // The box is refilled only when the list revision has moved on, not on every keystroke that
    // leads to a Sync.
    if (ShownRevision != model.ListRevision()) {
        SendMessageList->clear();
        SendMessageList->addItems(model.Entries());
        ShownRevision = model.ListRevision();
    }
    // Filling an empty combo box selects entry 0 and shows its text. With a console index of -1
    // and typed text "abc", this line clears the selection and the text, and setText below then
    // puts "abc" back.
    if (SendMessageList->currentIndex() != model.CurrentIndex())
        SendMessageList->setCurrentIndex(model.CurrentIndex());
    QLineEdit* edit = SendMessageList->lineEdit();
    // setText moves the cursor to the end, so equal text is left alone; otherwise typing in the
    // middle of a message would throw the cursor out of place.
    if (edit->text() != model.Text())
        edit->setText(model.Text());
    const int start = model.HighlightStart();
    // The second argument is a length: with the text "*IDN?" and start 3 it is 5 - 3 = 2, which
    // marks "N?". The next typed character then replaces the marked completion.
    if (start >= 0 && start < model.Text().size())
        edit->setSelection(start, static_cast<int>(model.Text().size()) - start);
    Syncing = false;
}

void ManualForm::ApplyFocus()
{
    switch (Model->TakeFocusRequest()) {
    case ConsoleFocus::Outgoing:
        // A request for the outgoing box is dropped while the box is disabled.
        if (SendMessageList->isEnabled())
            SendMessageList->setFocus();
        break;
    case ConsoleFocus::Received:
        ReceivedMessages->setFocus();
        break;
    case ConsoleFocus::Address0:
        Addresses[0]->setFocus();
        break;
    case ConsoleFocus::None:
        break;
    }
}

// Show events come again whenever the window is shown anew; the Activated flag lets the console's
// activation be scheduled only once.
void ManualForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!Activated) {
        Activated = true;
        // The first activation runs once the window is up and has painted.
        QTimer::singleShot(0, this, [this] { Model->Activate(); });
    }
}

// A close during bus work is remembered and refused for now, a close the operator declines is
// refused, and otherwise the options are written and the window goes. Closing lets later close
// events through without a second question or a second Unload.
void ManualForm::closeEvent(QCloseEvent* event)
{
    if (Closing) {
        event->accept();
        return;
    }
    if (Model->Waiting()) {
        // Closed once the device has answered or timed out.
        CloseWhenIdle = true;
        event->ignore();
        return;
    }
    if (!Model->RequestClose()) {
        event->ignore();
        return;
    }
    Model->Unload();
    Closing = true;
    event->accept();
    // The base class closeEvent is not called, so done() is what gives a caller of exec() its
    // result.
    done(QDialog::Rejected);
}

// The conditions are tested here and not left to the menu item's state, because a double click on
// an address button comes here as well.
void ManualForm::OpenSyntaxCheck()
{
    if (Model->Waiting() || !Model->Enabled(ConsoleControl::EnableSyntaxCheck)
        || Ctx.State.SelectedListener < 1)
        return;
    SyntaxCheckForm dialog(Ctx.State.SelectedAddress, Model->SyntaxMethod(), this);
    // Called before exec(), which does not return until the dialog has ended; this is the owner's
    // chance to get hold of it.
    if (OnSyntaxCheckShown)
        OnSyntaxCheckShown(dialog);
    // "&Close" applies the choice; the close box leaves the method as it was.
    if (dialog.exec() == QDialog::Accepted)
        Model->ApplySyntaxCheck(dialog.Method());
    SendMessageList->setFocus();
}

void ManualForm::FinishPendingClose()
{
    if (CloseWhenIdle) {
        // Cleared before close(), which runs closeEvent again with its question. If the operator
        // then keeps the window open, the next idle report does not try to close it again.
        CloseWhenIdle = false;
        close();
    }
}

// Returning true keeps an event from the watched widget; whatever is not consumed here goes on to
// it through the base class.
bool ManualForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The first click of the double click has selected the device.
        for (int i = 0; i < ManualConsole::AddressButtonCount; ++i) {
            if (watched == Addresses[i] && Addresses[i]->isEnabled()) {
                OpenSyntaxCheck();
                // Consuming the event keeps the button from treating the second press as another
                // click.
                return true;
            }
        }
    }
    // The line edit of an editable combo box has the box as its focus proxy, so keys and focus
    // changes arrive at the box and are caught here.
    if (watched == SendMessageList) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (Model->Enabled(ConsoleControl::SendMessage) && !Model->Waiting())
                    Model->Send();
                // Enter is consumed even when sending is not possible, so that neither the box nor
                // the dialog acts on it.
                return true;
            }
            const QString typed = Model->TypedText(key->text());
            // Keys without text, such as the arrows, pass unchanged. With "C&APS" on, a typed "a"
            // gives "A", which differs, so the original event is replaced.
            if (!Retyping && !key->text().isEmpty() && typed != key->text()) {
                // The box gets the upper-case character instead.
                QKeyEvent upper(QEvent::KeyPress, key->key(), key->modifiers(), typed, key->isAutoRepeat(),
                    static_cast<ushort>(key->count()));
                // The replacement event passes through this same filter; the flag lets it fall
                // through to the box instead of being converted again.
                Retyping = true;
                // sendEvent delivers before it returns, which the event on the stack and the
                // Retyping flag both rely on.
                QCoreApplication::sendEvent(SendMessageList, &upper);
                Retyping = false;
                return true;
            }
            break;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // A held key produces repeated releases; the console is told only of the real one.
            if (!key->isAutoRepeat())
                Model->KeyRelease(ConsoleText::VirtualKey(key->key()));
            break;
        }
        case QEvent::FocusIn:
            Model->FocusGained();
            SendMessageList->lineEdit()->end(false);
            break;
        case QEvent::FocusOut:
            Model->FocusLost();
            break;
        default:
            break;
        }
    } else if (watched == ReceivedMessages && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key the console used to move the focus is consumed; others still reach the read-only
        // box, so scrolling and copying keep working.
        if (Model->ReceivedKeyPress(ConsoleText::VirtualKey(key->key())))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
