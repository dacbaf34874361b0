/*
 * Tests the console's window through its real widgets, sending key events and clicks and running
 * the event loop until the expected change shows. Bus work goes through a driver whose waits can
 * be held at a gate, so a test can act on the window while a query is pending and then let the
 * query finish. The fixture installs this driver before it creates the form, and waits until the
 * opening work is done before a test starts. Closing is tested with a pending query, a changed
 * list and a changed option.
 */
#include "tools/console/ManualForm.h"

#include "support/CaptionFit.h"
#include "support/FaultDriver.h"
#include "support/GuiApp.h"
#include "support/QStringPrinter.h"
#include "tools/console/ConsoleFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Holds every wait for a device until the test opens the gate, as a device
// that takes its full time-out does, without a real wait.
class GateDriver : public FaultDriver {
public:
    using FaultDriver::FaultDriver;

    // Affects waits that begin after this call, so a test closes the gate before it sends.
    void Close()
    {
        std::lock_guard lock(Mutex);
        Shut = true;
    }
    void Open()
    {
        {
            std::lock_guard lock(Mutex);
            Shut = false;
        }
        // Notifies after the inner scope has released the mutex, so a woken thread can take it
        // straight away.
        Wake.notify_all();
    }
    // Lets a test learn that the query has really reached its wait. Looking earlier would check
    // the window before anything was pending.
    bool Holding() const
    {
        std::lock_guard lock(Mutex);
        return Held;
    }
    // Held is set under the same lock that the wait gives up while sleeping, so Holding can see it
    // from the window's thread. The lock is released before the real wait is passed on, which
    // keeps the gate usable during that call.
    int ibwait(int ud, int mask) override
    {
        {
            std::unique_lock lock(Mutex);
            Held = Shut;
            Wake.wait(lock, [this] { return !Shut; });
            Held = false;
        }
        return FaultDriver::ibwait(ud, mask);
    }

private:
    // Guards Shut and Held, which the test's thread and the waiting thread both use; mutable
    // because Holding is const.
    mutable std::mutex Mutex;
    std::condition_variable Wake;
    bool Shut = false;
    bool Held = false;
};

// The order of the bases matters: the application object has to exist before a widget is made.
// Form is declared after Gate and so is destroyed first, while the driver it uses is still alive.
struct FormFixture : GuiApplicationFirst, ConsoleBusFixture {
    GateDriver Gate { Bus };
    std::unique_ptr<ManualForm> Form;

    explicit FormFixture(std::initializer_list<int> addresses)
        : ConsoleBusFixture(addresses)
    {
        // Must come before the form is made, since opening the console's device already uses the
        // driver.
        Ctx.Driver = &Gate;
        Form = std::make_unique<ManualForm>(Ctx, nullptr, nullptr, &Settings, DataRoot.path());
        Form->show();
        EXPECT_TRUE(PumpUntil([this] { return !Form->Console().Waiting(); }));
    }
    // Runs before the members are destroyed. A test that stops early with the gate closed would
    // otherwise leave a wait held while the form is being taken down.
    ~FormFixture() { Gate.Open(); }

    void Type(const QString& text)
    {
        for (QChar c : text) {
            // The key code is 0 and the character travels as the event's text. The event goes to
            // the combo box itself, so it passes through the form's own key handling, where Caps
            // is applied.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(Form->Outgoing(), &press);
        }
    }
};

// The console's fixed twip layout, in the fonts the program installs, with
// three listeners so every address button carries a caption.
TEST(ManualForm, EveryCaptionFitsItsBox)
{
    FormFixture f { 1, 5, 10 };
    const QStringList clipped = ClippedCaptions(f.Form.get(), QStringLiteral("Bustalk"));
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
}

TEST(ManualForm, OpensWithItsCaptionAndControls)
{
    FormFixture f { 1 };
    EXPECT_EQ(f.Form->windowTitle(), QStringLiteral("Embedded Bustalk"));
    EXPECT_EQ(f.Form->AddressButton(0)->text(), QStringLiteral("1"));
    EXPECT_TRUE(f.Form->Outgoing()->isEnabled());
    // There is one listener, so the second address button has no address to select.
    EXPECT_FALSE(f.Form->AddressButton(1)->isEnabled());
    EXPECT_EQ(f.Form->Outgoing()->count(), 6);
    EXPECT_TRUE(f.Form->Option(ConsoleOption::Id)->isChecked());
    // The ampersand marks R as the shortcut letter in Qt and is not displayed.
    EXPECT_EQ(f.Form->Option(ConsoleOption::AddCr)->text(), QStringLiteral("C&R"));
}

TEST(ManualForm, AddressButtonShowsTheSelectionInBold)
{
    FormFixture f { 2, 5, 9 };
    EXPECT_FALSE(f.Form->Outgoing()->isEnabled());
    EXPECT_FALSE(f.Form->MenuAction(QStringLiteral("History"))->isEnabled());
    // Button 2 is the third listener, address 9. Until an address is chosen, the outgoing box and
    // the History menu are off.
    f.Form->AddressButton(2)->click();
    EXPECT_TRUE(f.Form->Outgoing()->isEnabled());
    EXPECT_TRUE(f.Form->MenuAction(QStringLiteral("History"))->isEnabled());
    EXPECT_TRUE(f.Form->AddressButton(2)->font().bold());
    EXPECT_FALSE(f.Form->AddressButton(0)->font().bold());
    EXPECT_TRUE(f.Form->AddressButton(2)->isChecked());
}

TEST(ManualForm, CapsTurnsTypedKeysUpperCase)
{
    FormFixture f { 1 };
    f.Type(QStringLiteral("id?"));
    EXPECT_EQ(f.Form->Outgoing()->lineEdit()->text(), QStringLiteral("ID?"));
    EXPECT_TRUE(f.Form->Button(QStringLiteral("SendMessage"))->isEnabled());
}

TEST(ManualForm, EnterSendsAndTheAnswerShows)
{
    FormFixture f { 1 };
    f.Device(1).Reply("ID?", "ID TEK/TDS 754D");
    f.Type(QStringLiteral("ID?"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Form->Outgoing(), &enter);
    // The answer arrives through the event loop, so the test runs events until the text appears
    // and does not look straight after the key press.
    ASSERT_TRUE(PumpUntil([&] { return !f.Form->Received()->toPlainText().isEmpty(); }));
    EXPECT_EQ(f.Form->Received()->toPlainText(), QStringLiteral("01: ID TEK/TDS 754D"));
    // "ID TEK/TDS 754D" has 15 characters; the "01: " in front of it is not counted.
    EXPECT_EQ(f.Form->ByteCount()->text(), QStringLiteral(" 15 "));
    EXPECT_TRUE(f.Form->isVisible()) << "Enter does not close the window";
}

TEST(ManualForm, WindowAnswersWhileAQueryWaitsForItsTimeOut)
{
    FormFixture f { 1 };
    f.Gate.Close();
    f.Form->Outgoing()->lineEdit()->setText(QStringLiteral("SILENT?"));
    // Setting the line edit from code raises no key press and no textEdited signal, so the console
    // is given the same text directly.
    f.Form->Console().TypeText(QStringLiteral("SILENT?"));
    f.Form->Button(QStringLiteral("SendMessage"))->click();
    ASSERT_TRUE(PumpUntil([&] { return f.Gate.Holding(); }));

    // The window thread still runs its events and shows that it waits.
    bool answered = false;
    // A timer of zero fires from the event loop alone, so it proves that the window's thread is
    // not blocked by the bus wait.
    QTimer::singleShot(0, f.Form.get(), [&] { answered = true; });
    EXPECT_TRUE(PumpUntil([&] { return answered; }));
    EXPECT_TRUE(f.Form->WaitingNote()->isVisible());
    EXPECT_FALSE(f.Form->Button(QStringLiteral("SendMessage"))->isEnabled());
    EXPECT_FALSE(f.Form->Button(QStringLiteral("IdAll"))->isEnabled());
    // A close request waits for the device.
    f.Form->close();
    EXPECT_TRUE(f.Form->isVisible());

    f.Gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return !f.Form->Console().Waiting(); }));
    ASSERT_FALSE(f.T.Op.Messages().empty());
    EXPECT_EQ(f.T.Op.Messages()[0].Title, QStringLiteral("I/O Error"));
    EXPECT_FALSE(f.Form->WaitingNote()->isVisible());
    // The pending close goes ahead, with its question about the new entry.
    EXPECT_TRUE(PumpUntil([&] { return !f.Form->isVisible(); }));
    // "SILENT?" was added to the list although it got no answer, so the delayed close still has an
    // unsaved change to ask about.
    EXPECT_EQ(f.T.Op.Messages().back().Title, QStringLiteral("Exit"));
}

TEST(ManualForm, TypingWhileAQueryWaitsIsNotWhatTheListRecords)
{
    FormFixture f { 1 };
    // Menu entries that must be off while a query waits and on again afterwards; the same list is
    // used for both checks.
    QStringList items { "SortMessageList", "ClrMessageList", "SaveMessageList", "LoadStartupMessageList",
        "RestoreMessageList", "ImportAlternateMessageList", "SaveAlternateMessageList", "Help",
        "EnableSyntaxCheck", "SendToDevice" };
    f.Form->AddressButton(0)->click();
    f.Gate.Close();
    f.Type(QStringLiteral("QQQ?"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Form->Outgoing(), &enter);
    ASSERT_TRUE(PumpUntil([&] { return f.Gate.Holding(); }));

    // The box stays open to typing during the wait. The list must still record "QQQ?", the text
    // that was sent, and not what the box holds when the answer comes.
    f.Form->Outgoing()->lineEdit()->clear();
    f.Type(QStringLiteral("NEVERSENT"));
    EXPECT_EQ(f.Form->Outgoing()->lineEdit()->text(), QStringLiteral("NEVERSENT"));
    // What would do nothing during the wait is off, like Send.
    for (const char* name : { "SendMessage", "DeleteOutgoingMessageEntry", "ClearHistory", "IdAll" })
        EXPECT_FALSE(f.Form->Button(QLatin1String(name))->isEnabled()) << name;
    for (const QString& name : items)
        EXPECT_FALSE(f.Form->MenuAction(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(f.Form->MenuAction(QStringLiteral("History"))->isEnabled()) << "it holds Clear Incoming";

    f.Gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return !f.Form->Console().Waiting(); }));
    QStringList entries;
    for (int i = 0; i < f.Form->Outgoing()->count(); ++i)
        entries << f.Form->Outgoing()->itemText(i);
    EXPECT_TRUE(entries.contains(QStringLiteral("QQQ?"))) << entries.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("NEVERSENT")))
        << entries.join(QLatin1Char(',')).toStdString();
    // Finishing the query must not overwrite or clear what the operator has typed since. As that
    // text is still there, Send is enabled again below.
    EXPECT_EQ(f.Form->Outgoing()->lineEdit()->text(), QStringLiteral("NEVERSENT"));
    for (const char* name : { "SendMessage", "DeleteOutgoingMessageEntry", "ClearHistory", "IdAll" })
        EXPECT_TRUE(f.Form->Button(QLatin1String(name))->isEnabled()) << name;
    for (const QString& name : items)
        EXPECT_TRUE(f.Form->MenuAction(name)->isEnabled()) << name.toStdString();
}

TEST(ManualForm, ClosingWithAChangedListCanBeCancelled)
{
    FormFixture f { 1 };
    f.Form->Console().TypeText(QStringLiteral("HEAD 0"));
    f.Form->Console().Send();
    ASSERT_TRUE(PumpUntil([&] { return !f.Form->Console().Waiting(); }));
    // Cancel keeps the window open after the first request. The exit button then closes it with no
    // second answer queued, because the question is not repeated.
    f.T.Op.Answer(ButtonCancel);
    f.Form->close();
    EXPECT_TRUE(f.Form->isVisible());
    f.Form->Button(QStringLiteral("Command_Exit"))->click();
    EXPECT_FALSE(f.Form->isVisible());
}

TEST(ManualForm, ClosingWritesTheChangedOptions)
{
    FormFixture f { 1 };
    f.Form->Option(ConsoleOption::AddCr)->click();
    // Quit has to run the same unload as closing the window, since that is where changed options
    // are written. The list is unchanged, so no answer needs to be queued.
    f.Form->MenuAction(QStringLiteral("Quit"))->trigger();
    EXPECT_FALSE(f.Form->isVisible());
    EXPECT_EQ(f.Settings.Values[QStringLiteral("Add CR")], QStringLiteral("1"));
}

TEST(ManualForm, HelpMenuAndClear)
{
    FormFixture f { 1 };
    f.Form->MenuAction(QStringLiteral("Help"))->trigger();
    EXPECT_TRUE(f.Form->Received()->toPlainText().contains(QStringLiteral("*** Bustalk Help ***")));
    EXPECT_FALSE(f.Form->MenuAction(QStringLiteral("Help"))->isEnabled());
    EXPECT_FALSE(f.Form->Outgoing()->isEnabled());
    f.Form->Button(QStringLiteral("ClearIncoming"))->click();
    EXPECT_TRUE(f.Form->Received()->toPlainText().isEmpty());
    EXPECT_TRUE(f.Form->Outgoing()->isEnabled());
}

} // namespace

namespace {

TEST(ManualForm, WindowHoldsItsThreeFramesBelowTheMenuBar)
{
    FormFixture f { 1 };
    QWidget* frame3 = f.Form->findChild<QWidget*>(QStringLiteral("Frame3"));
    // findChild returns null when no widget has this object name, and the lines below use the
    // pointer.
    ASSERT_NE(frame3, nullptr);
    // The corner is converted to the form's coordinates, so offsets of parent widgets and the menu
    // bar are included. It lies just past the last pixel, so being equal to the form's width or
    // height still fits.
    const QPoint bottomRight = frame3->mapTo(f.Form.get(), QPoint(frame3->width(), frame3->height()));
    EXPECT_LE(bottomRight.x(), f.Form->width());
    EXPECT_LE(bottomRight.y(), f.Form->height());
}

} // namespace
