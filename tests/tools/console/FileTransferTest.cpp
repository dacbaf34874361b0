/*
 * Drives the manual console against one scripted device at address 3 and checks both directions of
 * file transfer: answers saved to a file, and a file's bytes sent to the device. Each test queues
 * the operator's replies before the step that asks for them, then compares the files, the bytes
 * the device received and the recorded messages and dialogs. An accepted warning is not shown
 * again on the same console, so the expected message counts depend on the earlier steps of the
 * test.
 */
#include "support/QStringPrinter.h"
#include "support/WholeFile.h"
#include "tools/console/ConsoleBus.h"
#include "tools/console/ConsoleFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Files is a different folder from the DataRoot the console was loaded with, so a test can tell
// that the data folder moved to where the operator chose a file.
struct TransferConsole : OpenConsole {
    QTemporaryDir Files;
    TransferConsole()
        : OpenConsole({ 3 })
    {
    }
    QString File(const char* name) const { return Files.filePath(QString::fromLatin1(name)); }
    // Filters the operator's record in call order, so index 0 is the first dialog shown. The
    // result is a copy and has to be fetched again after further steps.
    std::vector<ScriptedOperator::Call> Dialogs() const
    {
        std::vector<ScriptedOperator::Call> dialogs;
        for (const auto& call : T.Op.Calls()) {
            if (call.CallKind == ScriptedOperator::Call::Kind::Dialog)
                dialogs.push_back(call);
        }
        return dialogs;
    }
};

TEST(AnswerToFile, OnceWritesOneAnswerThenSwitchesItselfOff)
{
    TransferConsole c;
    c.Device(3).Reply("CURVE?", "1,2,3,4,5");
    c.Console.ClickSendOnce();
    // Auto-clear is unavailable while the one-time option is on, and must come back once the
    // option has switched itself off.
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::AutoClear));
    c.T.Op.Answer(ButtonYes);
    c.T.Op.AnswerDialog(c.File("curve.dat"));
    c.Console.ChooseEntry(1);
    c.SendText(QStringLiteral("CURVE?"));
    EXPECT_EQ(ReadAll(c.File("curve.dat")), QByteArray("1,2,3,4,5"));
    // "1,2,3,4,5" is nine characters long; the count is shown with a blank on each side.
    EXPECT_EQ(c.Console.ReceivedCharacters(), QStringLiteral(" 9 "));
    EXPECT_EQ(c.Console.Incoming(), QString()) << "the answer is not shown";
    EXPECT_FALSE(c.Console.SendOnceChecked());
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::AutoClear));
    EXPECT_EQ(c.Console.SelectedDataFolder(), c.Files.path() + QLatin1Char('/'));
    ASSERT_EQ(c.Dialogs().size(), 1u);
    EXPECT_EQ(c.Dialogs()[0].Text, QStringLiteral("Save Incoming Message to File"));

    // The next query is shown again, and the warning is not repeated.
    c.SendText(QStringLiteral("CURVE?"));
    EXPECT_EQ(c.Console.Incoming(), QStringLiteral("03: 1,2,3,4,5\r\n"));
    // The count covers the whole test: the one message is the warning before the first query.
    EXPECT_EQ(c.T.Op.Messages().size(), 1u);
}

TEST(AnswerToFile, AllTheTimeAsksForEveryQueryButNotForCommands)
{
    TransferConsole c;
    c.Device(3).Reply("A?", "first");
    c.Device(3).Reply("B?", "second");
    c.Console.ClickSendToFile();
    EXPECT_TRUE(c.Console.ChangedOption(ConsoleOption::SendToFile));
    c.T.Op.AnswerDialog(c.File("a.dat"));
    c.SendText(QStringLiteral("A?"));
    // No dialog answer is queued for the command; if it asked for a file, the dialog count below
    // would be three.
    c.SendText(QStringLiteral("HEAD 0"));
    c.T.Op.AnswerDialog(c.File("b.dat"));
    c.SendText(QStringLiteral("B?"));
    EXPECT_EQ(ReadAll(c.File("a.dat")), QByteArray("first"));
    EXPECT_EQ(ReadAll(c.File("b.dat")), QByteArray("second"));
    EXPECT_EQ(c.Dialogs().size(), 2u);
    EXPECT_TRUE(c.Console.Checked(ConsoleOption::SendToFile));
    EXPECT_EQ(c.Device(3).Received, (std::vector<QByteArray> { "A?", "HEAD 0", "B?" }));
}

TEST(AnswerToFile, QueryIsWrittenWithoutTheCarriageReturn)
{
    TransferConsole c;
    c.Device(3).Reply("*IDN?", "TEK");
    c.Console.ClickOption(ConsoleOption::AddCr, true);
    c.Console.ClickSendOnce();
    c.T.Op.AnswerDialog(c.File("id.dat"));
    c.SendText(QStringLiteral("*IDN?"));
    // The device matches messages without their line ends and would answer either way, so the
    // check has to look at the raw bytes it received.
    EXPECT_EQ(c.LastWritten(3), QByteArray("*IDN?"));
    EXPECT_EQ(ReadAll(c.File("id.dat")), QByteArray("TEK"));
}

TEST(AnswerToFile, DecliningTheWarningLeavesTheQueryOutOfTheList)
{
    TransferConsole c;
    c.Console.ClickSendOnce();
    c.T.Op.Answer(ButtonNo);
    c.SendText(QStringLiteral("WFMPRE?"));
    ASSERT_EQ(c.T.Op.Messages().size(), 1u);
    EXPECT_EQ(c.T.Op.Messages()[0].Title, QStringLiteral("Warning"));
    EXPECT_EQ(c.T.Op.Messages()[0].Style, StyleExclamation | StyleYesNo);
    // The No stops the query before anything reaches the bus.
    EXPECT_TRUE(c.Device(3).Received.empty());
    // Six entries are there without the declined query; adding it would make seven.
    EXPECT_EQ(c.Console.Entries().size(), 6);
    EXPECT_FALSE(c.Console.ListChanged());
    EXPECT_FALSE(c.Ctx.State.ConsoleStatics.IncomingWarningAccepted) << "asked again next time";
}

TEST(FileToDevice, NoReopensTheDialogAndCancelSendsNothing)
{
    TransferConsole c;
    QFile data(c.File("set.dat"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("HEAD 1");
    // Closing flushes the bytes to disk before the console reads the file.
    data.close();
    // The argument is a position in the address list, not a bus address: entry 0 is the device at
    // address 3.
    c.Console.ClickAddress(0);
    c.T.Op.Answer(ButtonYes); // the warning
    c.T.Op.AnswerDialog(c.File("set.dat"));
    c.T.Op.Answer(ButtonNo); // "Send Datafile to Device"
    // An empty path stands for Cancel. It is needed here because the No above brings the file
    // dialog up a second time, and the cancel is what ends the transfer.
    c.T.Op.AnswerDialog(QString()); // Cancel
    c.Console.SendFileToDevice();
    EXPECT_TRUE(c.Device(3).Received.empty());
    const auto messages = c.T.Op.Messages();
    // The warning and one confirmation; the cancelled second dialog leads to no further question.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].Title, QStringLiteral("Send Datafile to Device"));
    EXPECT_EQ(messages[1].Text,
        QStringLiteral(
            "Are you sure you want to send the content of the file: set.dat\nto the device at address 3."));
    ASSERT_EQ(c.Dialogs().size(), 2u);
    EXPECT_EQ(c.Dialogs()[1].Text, QStringLiteral("Send Data from File to the Device at Address 3"));

    // The warning was accepted once: the next transfer starts with the dialog.
    c.T.Op.AnswerDialog(c.File("set.dat"));
    c.T.Op.Answer(ButtonYes);
    c.Console.SendFileToDevice();
    EXPECT_EQ(c.Device(3).Received, std::vector<QByteArray> { "HEAD 1" });
    // One warning and two confirmations, the first answered No and the second Yes.
    EXPECT_EQ(c.T.Op.Messages().size(), 3u);
}

TEST(FileTransfer, TenMegabytesRoundTripByteForByte)
{
    TransferConsole c;
    QByteArray payload(10 * 1024 * 1024, '\0');
    // Since 131 is odd, 256 bytes in a row go through nearly all byte values, line ends and NUL
    // among them. The i / 4099 term shifts the pattern every 4099 bytes, so a lost or repeated
    // block changes the data instead of lining up with the next cycle.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
    c.Device(3).Reply("CURVE?", payload);
    c.Console.ClickAddress(0);
    c.Console.ClickSendOnce();
    c.T.Op.Answer(ButtonYes);
    c.T.Op.AnswerDialog(c.File("big.dat"));
    c.SendText(QStringLiteral("CURVE?"));
    EXPECT_EQ(c.Console.ReceivedCharacters(), QStringLiteral(" %1 ").arg(payload.size()));
    ASSERT_EQ(QFile(c.File("big.dat")).size(), payload.size());

    // Sending can ask twice, with a warning before the dialog and a confirmation after it, so a
    // Yes is queued for each.
    c.T.Op.Answer(ButtonYes);
    c.T.Op.AnswerDialog(c.File("big.dat"));
    c.T.Op.Answer(ButtonYes);
    c.Console.SendFileToDevice();
    ASSERT_FALSE(c.Device(3).Received.empty());
    // Compared inside EXPECT_TRUE so that a failure doesn't print ten megabytes twice.
    EXPECT_TRUE(c.Device(3).Received.back() == payload) << "the device got the file byte for byte";
    for (const auto& message : c.T.Op.Messages())
        EXPECT_NE(message.Title, QStringLiteral("Timeout Has Occured"));
    // The time-out is back to what it was.
    int tmo = 0;
    // Asks the bus for the setting the device really has, since a transfer may use a longer
    // time-out of its own.
    c.Bus.ibask(c.Ctx.State.ConsoleStatics.ConsoleDevice, Gpib::IbaTMO, &tmo);
    EXPECT_EQ(tmo, c.Ctx.State.DefaultTimeout);
}

TEST(FileTransfer, DeviceThatNeverAnswersTimesOutAfterT100s)
{
    TransferConsole c;
    c.Console.ClickSendOnce();
    c.T.Op.Answer(ButtonYes);
    c.T.Op.AnswerDialog(c.File("none.dat"));
    const double before = c.T.Time.Now();
    c.SendText(QStringLiteral("SILENT?"));
    // The device has no answer listed and doesn't echo, so the read waits out its full limit. The
    // clock is virtual: the 100 seconds pass without a real wait.
    EXPECT_DOUBLE_EQ(c.T.Time.Now() - before, 100.0);
    ASSERT_EQ(c.T.Op.Messages().size(), 2u);
    // Index 0 is the warning accepted before the query; the time-out message follows it.
    EXPECT_EQ(c.T.Op.Messages()[1].Title, QStringLiteral("Timeout Has Occured"));
    EXPECT_EQ(c.Console.ReceivedCharacters(), QStringLiteral(" 0 "));
}

TEST(ShowDataFile, OpensTheChosenFileAndRemembersItsFolder)
{
    TransferConsole c;
    QString opened;
    // The hook stands in for the viewer and just notes the path it is given.
    c.Console.OnShowFile = [&](const QString& path) { opened = path; };
    c.T.Op.AnswerDialog(QString());
    c.Console.ShowDataFile();
    EXPECT_EQ(opened, QString()) << "Cancel opens nothing";
    c.T.Op.AnswerDialog(c.File("x.dat"));
    c.Console.ShowDataFile();
    EXPECT_EQ(opened, c.File("x.dat"));
    EXPECT_EQ(c.Console.SelectedDataFolder(), c.Files.path() + QLatin1Char('/'));
    // For a file dialog the recorded Title holds the file filter, while the caption is in Text, as
    // the tests above read it.
    EXPECT_EQ(c.Dialogs().back().Title, QStringLiteral("Data Files (*.dat)|*.dat|All Files (*.*)|*.*"));
}

} // namespace
