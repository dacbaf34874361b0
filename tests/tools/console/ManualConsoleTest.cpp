/*
 * Drives the console's logic without a window, against simulated devices and an operator whose
 * answers are queued beforehand. Most tests open a console on a set of listener addresses, type or
 * choose a message, send it, and then check the bytes the device received, the incoming box, the
 * entry list and the messages shown. Expected indexes count from the default list, where "<Help>"
 * is entry 0 and "SET?" is entry 5. The last group swaps in a runner that holds bus work back, so
 * that input can arrive between a send and its completion.
 */
#include "tools/console/ManualConsole.h"

#include "support/QStringPrinter.h"
#include "tools/console/ConsoleFixture.h"
#include "tools/console/ConsoleRunner.h"
#include "tools/console/ConsoleText.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(ManualConsoleOpening, OneListenerIsSelectedAndAddressed)
{
    OpenConsole c { 5 };
    EXPECT_NE(c.Ctx.State.ConsoleStatics.ConsoleDevice, 0);
    // SelectedListener counts from 1, while the address buttons count from 0: the only listener is
    // number 1 here and button 0 below.
    EXPECT_EQ(c.Ctx.State.SelectedListener, 1);
    EXPECT_EQ(c.Ctx.State.SelectedAddress, 5);
    EXPECT_EQ(c.PadOfConsole(), 5);
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::SendMessageList));
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::History));
    EXPECT_EQ(c.Console.AddressCaption(0), QStringLiteral("5"));
    // The first opening made the start-up list from the default one.
    EXPECT_EQ(c.Console.Entries(), (QStringList { "<Help>", "ID?", "*IDN?", "INIT", "FAC", "SET?" }));
    EXPECT_TRUE(QFile::exists(c.Console.StartUpListPath()));
}

TEST(ManualConsoleOpening, ThreeListenersWaitForAnAddressButton)
{
    OpenConsole c { 2, 5, 9 };
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::SendMessageList));
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::History));
    // With more than one listener nothing is preselected, and -1 stands for no button. Sending
    // stays off until the operator picks an address, so no message can go to a device that was not
    // chosen.
    EXPECT_EQ(c.Console.SelectedButton(), -1);
    // Three listeners use buttons 0 to 2, so button 3 is the first one without an address.
    EXPECT_TRUE(c.Console.AddressEnabled(2));
    EXPECT_FALSE(c.Console.AddressEnabled(3));

    // Button 1 is the second listener, address 5. The click has to change both the stored
    // selection and the address the console's device handle talks to.
    c.Console.ClickAddress(1);
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::SendMessageList));
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::History));
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::EnableSyntaxCheck));
    EXPECT_EQ(c.Console.BoldButton(), 1);
    EXPECT_EQ(c.Ctx.State.SelectedAddress, 5);
    EXPECT_EQ(c.PadOfConsole(), 5);
}

TEST(ManualConsoleOpening, StatePersistsAcrossOpenings)
{
    OpenConsole c { 2, 5 };
    c.Console.ClickAddress(1);
    const int16_t handle = c.Ctx.State.ConsoleStatics.ConsoleDevice;
    // The second console is built on the same context, which holds the handle and the selection.
    // It must take these over instead of opening the device again or falling back to no selection,
    // as two listeners would otherwise cause.
    ManualConsole again(c.Ctx, c.Runner, &c.Settings);
    again.Load(c.DataRoot.path());
    EXPECT_EQ(c.Ctx.State.ConsoleStatics.ConsoleDevice, handle) << "the handle is got once per run";
    EXPECT_EQ(c.Ctx.State.SelectedAddress, 5);
}

TEST(ManualConsoleEditing, MatchingCompletesAndHighlightsTheRest)
{
    OpenConsole c { 1 };
    c.Console.ClickOption(ConsoleOption::FindMatching, true);
    // Setting the text does not start the search; the key release does. The match ignores case, so
    // "*i" finds "*IDN?" at index 2, and the highlight starts at 2, the number of characters
    // typed, so that the next key replaces the rest.
    c.Console.TypeText(QStringLiteral("*i"));
    c.Console.KeyRelease(ConsoleText::VirtualKey(Qt::Key_I));
    EXPECT_EQ(c.Console.Text(), QStringLiteral("*IDN?"));
    EXPECT_EQ(c.Console.CurrentIndex(), 2);
    EXPECT_EQ(c.Console.HighlightStart(), 2) << "\"DN?\" is highlighted";
    // A passive key leaves a typed text alone.
    c.Console.TypeText(QStringLiteral("I"));
    c.Console.KeyRelease(ConsoleText::VirtualKey(Qt::Key_Left));
    EXPECT_EQ(c.Console.Text(), QStringLiteral("I"));
}

TEST(ManualConsoleEditing, CapsTurnsTypedLettersUpperCase)
{
    OpenConsole c { 1 };
    ASSERT_TRUE(c.Console.Checked(ConsoleOption::CapsOnly)) << "on by default";
    // TypedText returns the text as it would enter the box, so the option can be checked without
    // sending anything.
    EXPECT_EQ(c.Console.TypedText(QStringLiteral("a")), QStringLiteral("A"));
    c.Console.ClickOption(ConsoleOption::CapsOnly, false);
    EXPECT_EQ(c.Console.TypedText(QStringLiteral("a")), QStringLiteral("a"));
}

TEST(ManualConsoleEditing, DownArrowNeverStaysOnHelp)
{
    OpenConsole c { 1 };
    c.Console.ChooseEntry(0);
    // Entry 0 is "<Help>", a command of the console and not a message, so the arrow moves on to
    // entry 1.
    c.Console.KeyRelease(ConsoleText::KeyDown);
    EXPECT_EQ(c.Console.CurrentIndex(), 1);
    EXPECT_EQ(c.Console.Text(), QStringLiteral("ID?"));

    // A list that holds "<Help>" alone: the box is emptied.
    QFile::remove(c.Console.StartUpListPath());
    // The file has to exist and be empty. If it were missing, opening the console would make it
    // again from the default list and "<Help>" would not stand alone.
    QFile file(c.Console.StartUpListPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ManualConsole bare(c.Ctx, c.Runner, &c.Settings);
    bare.Load(c.DataRoot.path());
    ASSERT_EQ(bare.Entries(), QStringList { "<Help>" });
    bare.ChooseEntry(0);
    bare.KeyRelease(ConsoleText::KeyDown);
    EXPECT_EQ(bare.Text(), QString());
    // With no entry after "<Help>" the box is left empty, and an empty box has nothing to send.
    EXPECT_FALSE(bare.Enabled(ConsoleControl::SendMessage));
}

TEST(ManualConsoleClosing, CancelKeepsTheWindowAndAsksOnlyOnce)
{
    OpenConsole c { 1 };
    c.SendText(QStringLiteral("HEAD 0"));
    ASSERT_TRUE(c.Console.ListChanged());
    // Cancel refuses this one close request, but the question counts as asked. The next request
    // succeeds although the list is still unsaved, so an operator who cancelled can leave without
    // answering again.
    c.T.Op.Answer(ButtonCancel);
    EXPECT_FALSE(c.Console.RequestClose());
    ASSERT_EQ(c.T.Op.Messages().size(), 1u);
    EXPECT_EQ(c.T.Op.Messages()[0].Title, QStringLiteral("Exit"));
    // Three buttons are needed because No, which leaves without saving, is not the same as Cancel,
    // which stays.
    EXPECT_EQ(c.T.Op.Messages()[0].Style, StyleQuestion | StyleYesNoCancel);
    EXPECT_TRUE(c.Console.RequestClose());
    EXPECT_EQ(c.T.Op.Messages().size(), 1u) << "the second request does not ask";
}

TEST(ManualConsoleClosing, YesSavesTheListAsTheStartFile)
{
    OpenConsole c { 1 };
    c.SendText(QStringLiteral("HEAD 0"));
    c.T.Op.Answer(ButtonYes);
    EXPECT_TRUE(c.Console.RequestClose());
    QFile file(c.Console.StartUpListPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // "<Help>" is left out of the file, every entry ends in CR LF including the last, and the sent
    // text comes after the default entries.
    EXPECT_EQ(file.readAll(), QByteArray("ID?\r\n*IDN?\r\nINIT\r\nFAC\r\nSET?\r\nHEAD 0\r\n"));
}

TEST(ManualConsoleOptions, ChangedOptionsAreWrittenAtUnload)
{
    OpenConsole c { 1 };
    c.Console.ClickOption(ConsoleOption::AddCr, true);
    // Options reach the settings store at unload, not at the click, so the values are checked
    // after this call.
    c.Console.Unload();
    EXPECT_EQ(c.Settings.Values[QStringLiteral("Add CR")], QStringLiteral("1"));
    // Applying the stored defaults at activation changed ID, IDN and Caps.
    EXPECT_EQ(c.Settings.Values[QStringLiteral("ID")], QStringLiteral("1"));
    // Counting the key does not create it, whereas indexing a map with [] would add an empty value
    // and spoil the check.
    EXPECT_EQ(c.Settings.Values.count(QStringLiteral("Add LF")), 0u) << "unchanged options are not written";
    EXPECT_EQ(c.Settings.Values.count(QStringLiteral("SelectedDataFolder")), 0u);
}

TEST(ManualConsoleOptions, StoredValuesApplyAtActivation)
{
    // This test builds the console itself because the stored values must be in place before Load
    // and Activate run.
    ConsoleBusFixture bus { 1 };
    bus.Settings.Values
        = { { "ID", "0" }, { "IDN", "0" }, { "Add LF", "1" }, { "Send To File", "1" }, { "Caps Only", "x" } };
    ImmediateRunner runner;
    ManualConsole console(bus.Ctx, runner, &bus.Settings);
    console.Load(bus.DataRoot.path());
    console.Activate();
    // Identify all needs at least one of its two queries, so with both stored as 0 its button must
    // be off.
    EXPECT_FALSE(console.Enabled(ConsoleControl::IdAll)) << "neither identification box is checked";
    EXPECT_TRUE(console.Checked(ConsoleOption::AddLf));
    EXPECT_FALSE(console.Checked(ConsoleOption::CapsOnly)) << "a non-numeric value counts as 0";
    EXPECT_TRUE(console.Checked(ConsoleOption::SendToFile));
    // Sending to a file rules out automatic clearing, so a stored "1" for the file option must
    // switch this control off at activation, just as a click would.
    EXPECT_FALSE(console.Enabled(ConsoleControl::AutoClear));
}

// ---- Sending

TEST(ManualConsoleSending, DoubleQuestionMarkSendsWithoutThemAndReads)
{
    OpenConsole c { 1 };
    c.Device(1).Reply("ID", "ID TEK/TDS 754D");
    c.SendText(QStringLiteral("ID??"));
    // Both question marks are removed before writing. They ask for a read after a message that
    // does not itself end in a single "?", and the device sees the bare "ID".
    EXPECT_EQ(c.LastWritten(1), QByteArray("ID"));
    // Each line shown starts with the address in two digits, a colon and a space, and ends in CR
    // LF.
    EXPECT_EQ(c.Console.Incoming(), QStringLiteral("01: ID TEK/TDS 754D\r\n"));
}

TEST(ManualConsoleSending, DoubleQuestionMarkAloneOnlyReads)
{
    OpenConsole c { 1 };
    c.Device(1).Produce("READY");
    c.SendText(QStringLiteral("??"));
    EXPECT_TRUE(c.Device(1).Received.empty()) << "nothing is written";
    EXPECT_EQ(c.Console.Incoming(), QStringLiteral("01: READY\r\n"));
}

TEST(ManualConsoleSending, LineEndOptionsFollowTheQuery)
{
    OpenConsole c { 1 };
    c.Device(1).Reply("*IDN?", "TEKTRONIX,TDS 754D");
    c.Console.ClickOption(ConsoleOption::AddCr, true);
    c.Console.ClickOption(ConsoleOption::AddLf, true);
    c.SendText(QStringLiteral("*IDN?"));
    // CR comes before LF, and both come after the question mark. The query must still be
    // recognized as one from the text as typed, before the line end is added.
    EXPECT_EQ(c.LastWritten(1), QByteArray("*IDN?\r\n"));
}

TEST(ManualConsoleSending, CommandIsWrittenAndNothingRead)
{
    OpenConsole c { 1 };
    // The waiting data proves that a message without a question mark starts no read; if it did,
    // "LEFT OVER" would show up in the box.
    c.Device(1).Produce("LEFT OVER");
    c.SendText(QStringLiteral("HEAD 0"));
    EXPECT_EQ(c.LastWritten(1), QByteArray("HEAD 0"));
    EXPECT_EQ(c.Console.Incoming(), QString());
    // The count is empty here, not " 0 ", because no read was tried. A read that fails shows " 0
    // ".
    EXPECT_EQ(c.Console.ReceivedCharacters(), QString());
}

TEST(ManualConsoleSending, LongAnswerShowsAsLinesAboveOlderText)
{
    OpenConsole c { 5 };
    c.Device(5).Reply("OLD?", "OLDER");
    // 120 characters are split into lines of 50, 50 and 20, and the letters change at the split
    // points, so a wrong width would show in the comparison.
    const QByteArray answer = QByteArray(50, 'a') + QByteArray(50, 'b') + QByteArray(20, 'c');
    c.Device(5).Reply("LONG?", answer);
    c.SendText(QStringLiteral("OLD?"));
    c.SendText(QStringLiteral("LONG?"));
    // New answers go above older ones, yet the lines of one answer stay in reading order. The
    // count covers the 120 characters of the last answer and leaves out prefixes and line ends.
    EXPECT_EQ(c.Console.Incoming(),
        QStringLiteral("05: ") + QString(50, u'a') + QStringLiteral("\r\n05: ") + QString(50, u'b')
            + QStringLiteral("\r\n05: ") + QString(20, u'c') + QStringLiteral("\r\n05: OLDER\r\n"));
    EXPECT_EQ(c.Console.ReceivedCharacters(), QStringLiteral(" 120 "));
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::ClearIncoming));
}

TEST(ManualConsoleSending, AnswerThatTimesOutShowsACountOfZero)
{
    OpenConsole c { 1 };
    c.SendText(QStringLiteral("NOTHING?"));
    ASSERT_FALSE(c.T.Op.Messages().empty());
    // The last message is looked at, since the time-out is the final thing the operator hears
    // about.
    EXPECT_EQ(c.T.Op.Messages().back().Title, QStringLiteral("I/O Error"));
    EXPECT_EQ(c.Console.Incoming(), QString());
    EXPECT_EQ(c.Console.ReceivedCharacters(), QStringLiteral(" 0 "));
}

TEST(ManualConsoleSending, TooLargeAnswerIsRefused)
{
    OpenConsole c { 1 };
    // An answer this large could not fit even into an empty box, so it is refused outright with no
    // offer to clear.
    c.Console.PrintMessageList(QString(32000, u'x'));
    ASSERT_EQ(c.T.Op.Messages().size(), 1u);
    EXPECT_EQ(c.T.Op.Messages()[0].Title, QStringLiteral("Too large string - 30k list limit exceeded"));
    EXPECT_EQ(c.T.Op.Messages()[0].Style, StyleCritical);
    EXPECT_EQ(c.Console.Incoming(), QString());
}

TEST(ManualConsoleSending, FullBoxIsClearedOnlyOnOk)
{
    OpenConsole c { 1 };
    // This text fits and raises no message, so the question about clearing, asked at the next
    // print, is message 0 below.
    c.Console.PrintMessageList(QString(20000, u'a'));
    c.T.Op.Answer(ButtonCancel);
    // The two texts make 30000 characters before prefixes and line ends, too many for the box
    // together although either one fits alone. Cancel keeps the old text and drops the new.
    c.Console.PrintMessageList(QString(10000, u'b'));
    EXPECT_FALSE(c.Console.Incoming().contains(u'b')) << "Cancel loses the answer";
    c.T.Op.Answer(ButtonOk);
    c.Console.PrintMessageList(QString(10000, u'b'));
    EXPECT_FALSE(c.Console.Incoming().contains(u'a')) << "OK clears the box first";
    EXPECT_EQ(c.T.Op.Messages()[0].Style, StyleExclamation | StyleOkCancel);
}

// ExpectedEntries counts "<Help>" too, so 6 is the default list unchanged and 7 is one entry more.
struct DuplicateCase {
    const char* Name;
    bool AllowMultiple;
    int ExpectedEntries;
    int ExpectedIndex;
};

class LowerCaseDuplicate : public ::testing::TestWithParam<DuplicateCase> { };

TEST_P(LowerCaseDuplicate, SelectsOrAdds)
{
    const DuplicateCase& d = GetParam();
    OpenConsole c { 1 };
    // Caps is on by default and has to go off, or the lower-case spelling might not survive to be
    // compared with "ID?".
    c.Console.ClickOption(ConsoleOption::CapsOnly, false);
    c.Console.ClickOption(ConsoleOption::AllowMultiple, d.AllowMultiple);
    c.SendText(QStringLiteral("id?"));
    EXPECT_EQ(c.Console.Entries().size(), d.ExpectedEntries);
    EXPECT_EQ(c.Console.CurrentIndex(), d.ExpectedIndex);
    // Selecting an entry that already exists is no change to the list, so closing would not ask to
    // save. Adding one is a change.
    EXPECT_EQ(c.Console.ListChanged(), d.AllowMultiple);
}

// The name function turns each case into part of the test's name, so Name may hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Console, LowerCaseDuplicate,
    ::testing::Values(
        // "ID?" is already there: it is selected, nothing is added.
        DuplicateCase { "single_entries", false, 6, 1 },
        // Multiple entries allowed: the typed text is added as typed.
        DuplicateCase { "multiple_entries", true, 7, 6 }),
    [](const auto& info) { return std::string(info.param.Name); });

struct SelectNextCase {
    const char* Name;
    int Sent;
    int Expected;
};

class SelectNextAfterSend : public ::testing::TestWithParam<SelectNextCase> { };

TEST_P(SelectNextAfterSend, MovesOnButNotPastTheEnd)
{
    OpenConsole c { 1 };
    c.Console.ClickOption(ConsoleOption::SelectNext, true);
    // Entry 3 is "INIT", after which "FAC" at 4 is selected. Entry 5 is "SET?", the last one,
    // where the selection neither wraps round nor falls to -1.
    c.Console.ChooseEntry(GetParam().Sent);
    c.Console.Send();
    EXPECT_EQ(c.Console.CurrentIndex(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Console, SelectNextAfterSend,
    ::testing::Values(SelectNextCase { "index_3", 3, 4 },
        // The last entry stays selected.
        SelectNextCase { "index_5", 5, 5 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ManualConsoleHelp, HelpTextWaitsForClear)
{
    OpenConsole c { 1 };
    c.Console.ShowHelpMenu();
    EXPECT_TRUE(c.Console.Incoming().startsWith(QStringLiteral("\r\n*** Bustalk Help ***\r\n")));
    EXPECT_TRUE(c.Console.Incoming().endsWith(
        QStringLiteral("*** End Help *** Click Clear to continue ***\r\n\r\n")));
    EXPECT_EQ(c.Console.Text(), QString());
    // While the help text is shown, sending and list editing are off, and so is Help itself.
    // Clearing the box is the way back to normal work.
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::DeleteOutgoingMessageEntry));
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::Help));
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::SendMessageList));

    // Choosing "<Help>" again meanwhile only empties the box.
    const QString shown = c.Console.Incoming();
    // This choice could still arrive from the list while help is shown; it must not print the text
    // a second time.
    c.Console.ChooseEntry(0);
    c.Console.Send();
    EXPECT_EQ(c.Console.Incoming(), shown);
    EXPECT_EQ(c.Console.Text(), QString());

    c.Console.ClearIncomingBox();
    EXPECT_EQ(c.Console.Incoming(), QString());
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::Help));
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::SendMessageList));
    // The box is empty now, so there is nothing left to clear.
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::ClearIncoming));
}

TEST(ManualConsoleHelp, ClearDoesNotOpenTheBoxBeforeADeviceIsChosen)
{
    OpenConsole c { 2, 5 };
    c.Console.ShowHelpMenu();
    // Clearing ends the help state but must not enable more than was enabled before it. With two
    // listeners and none selected, sending has to stay off.
    c.Console.ClearIncomingBox();
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::SendMessageList));
}

// ---- Identify all

TEST(ManualConsoleIdAll, AnswersReadInListenerOrderAndSelectionComesBack)
{
    OpenConsole c { 2, 5, 9 };
    // This answer brings its own CR LF, and the expected text has one line end after it, so line
    // ends from the device are not shown twice.
    c.Device(2).Reply("ID?", "ID TWO\r\n");
    c.Device(9).Reply("*IDN?", "NINE,IDN");
    c.Console.ClickAddress(1);
    c.Console.IdAll();
    // 5 answers neither query; 9 answers only the second one.
    EXPECT_EQ(c.Console.Incoming(), QStringLiteral("02: ID TWO\r\n05: No response\r\n09: NINE,IDN\r\n"));
    // Identify all addresses every listener in turn through the console's one handle. The
    // selection and the handle's address must both return to 5, or the next message would go to
    // the last device asked.
    EXPECT_EQ(c.Ctx.State.SelectedAddress, 5);
    EXPECT_EQ(c.PadOfConsole(), 5);
    EXPECT_EQ(c.Console.ReceivedCharacters(), QString());
}

TEST(ManualConsoleIdAll, OnlyIdCheckedGivesNoResponseToAnIdnDevice)
{
    OpenConsole c { 9 };
    c.Device(9).Reply("*IDN?", "NINE,IDN");
    c.Console.ClickOption(ConsoleOption::Idn, false);
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::IdAll));
    c.Console.IdAll();
    EXPECT_EQ(c.Console.Incoming(), QStringLiteral("09: No response\r\n"));
    // With IDN unchecked the second query must not be sent at all, so the device has received
    // exactly one message.
    EXPECT_EQ(c.Device(9).Received, std::vector<QByteArray> { "ID?" });
    c.Console.ClickOption(ConsoleOption::Id, false);
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::IdAll));
}

} // namespace

namespace {

// Keeps the bus work of a send until the test lets it finish, as a device
// that takes its time does; the console meanwhile takes the operator's input.
class HeldRunner : public ConsoleRunner {
public:
    // Stores the two steps and returns at once, leaving the console in its waiting state. There is
    // room for one piece of work, so a piece has to be finished before the next is handed over.
    void Run(std::function<void()> busWork, std::function<void()> done) override
    {
        Work = std::move(busWork);
        Done = std::move(done);
    }
    void Finish()
    {
        // Both functions are moved out before either runs, because the completion may call Run
        // again, as a query does when its read follows its write. The new piece then lands in the
        // members and is not lost.
        auto work = std::move(Work);
        auto done = std::move(Done);
        work();
        done();
    }
    bool Holding() const { return static_cast<bool>(Done); }

private:
    std::function<void()> Work;
    std::function<void()> Done;
};

// One course of events during a wait: what is sent, what the operator does meanwhile, and what the
// list and box must hold afterwards.
struct WaitEditCase {
    const char* Name;
    const char* Sent; // typed, or empty to send entry SentEntry
    int SentEntry;
    // An empty string is not the same as nullptr: it empties the box, while nullptr leaves the box
    // alone.
    const char* TypedMeanwhile; // or nullptr
    int ChosenMeanwhile; // an entry picked meanwhile, or -1
    const char* AddedToList; // the list's new last entry, or nullptr when none
    const char* BoxAfter;
    // This is -1 when the box holds typed text that is not the selected entry of the list.
    int IndexAfter;
};

// GoogleTest finds this function by argument type and prints the case name, where it would
// otherwise print the raw bytes of the struct.
void PrintTo(const WaitEditCase& c, std::ostream* os)
{
    *os << c.Name;
}

class EditWhileWaiting : public ::testing::TestWithParam<WaitEditCase> { };

TEST_P(EditWhileWaiting, TheListRecordsWhatWasSentAndTheBoxKeepsTheNewText)
{
    const WaitEditCase& c = GetParam();
    ConsoleBusFixture bus { 1 };
    HeldRunner runner;
    ManualConsole console { bus.Ctx, runner, &bus.Settings };
    console.Load(bus.DataRoot.path());
    // Opening the console's device is bus work too: let it finish first.
    while (runner.Holding())
        runner.Finish();
    console.Activate();
    // Taken after loading and before the send, so the one expected difference is the entry that
    // the send adds.
    const QStringList before = console.Entries();
    if (*c.Sent)
        console.TypeText(QString::fromLatin1(c.Sent));
    else
        console.ChooseEntry(c.SentEntry);
    console.Send();
    // Guards the test's premise: unless the work is really held, the input below would come after
    // the send instead of during it.
    ASSERT_TRUE(runner.Holding());
    ASSERT_TRUE(console.Waiting());
    if (c.TypedMeanwhile)
        console.TypeText(QString::fromLatin1(c.TypedMeanwhile));
    if (c.ChosenMeanwhile >= 0)
        console.ChooseEntry(c.ChosenMeanwhile);
    // A query is a write and then a read, each its own piece of bus work.
    for (int piece = 0; piece < 8 && runner.Holding(); ++piece)
        runner.Finish();
    // The loop above stops after 8 pieces, so work that kept starting new work fails here and does
    // not hang the test.
    ASSERT_FALSE(runner.Holding());

    QStringList expected = before;
    if (c.AddedToList)
        expected << QString::fromLatin1(c.AddedToList);
    EXPECT_EQ(console.Entries(), expected);
    EXPECT_EQ(console.Text(), QString::fromLatin1(c.BoxAfter));
    EXPECT_EQ(console.CurrentIndex(), c.IndexAfter);
    // The box's text decides Send and "X", as after any change.
    EXPECT_EQ(console.Enabled(ConsoleControl::SendMessage), *c.BoxAfter != 0);
    EXPECT_EQ(console.Enabled(ConsoleControl::DeleteOutgoingMessageEntry), *c.BoxAfter != 0);
    // Only the message sent went to the device.
    const auto& received = bus.Device(1).Received;
    for (const QByteArray& message : received)
        EXPECT_FALSE(message.contains("NEVERSENT")) << message.toStdString();
}

// The default list has entries 0 to 5, so a newly recorded text gets index 6, as in the untouched
// case. When "INIT" is picked meanwhile, the selection stays at 3 even though "HEAD 0" is added at
// the end.
INSTANTIATE_TEST_SUITE_P(Console, EditWhileWaiting,
    ::testing::Values(
        // The list gains the query sent; the box keeps what was typed since.
        WaitEditCase {
            "typed_while_a_typed_query_waits", "QQQ?", -1, "NEVERSENT", -1, "QQQ?", "NEVERSENT", -1 },
        WaitEditCase { "typed_while_a_listed_query_waits", "", 2, "NEVERSENT", -1, nullptr, "NEVERSENT", -1 },
        WaitEditCase {
            "entry_picked_while_a_typed_command_waits", "HEAD 0", -1, nullptr, 3, "HEAD 0", "INIT", 3 },
        WaitEditCase { "box_emptied_while_a_typed_query_waits", "QQQ?", -1, "", -1, "QQQ?", "", -1 },
        // Untouched: the sent text is recorded and selected, as always.
        WaitEditCase { "untouched", "QQQ?", -1, nullptr, -1, "QQQ?", "QQQ?", 6 }),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
