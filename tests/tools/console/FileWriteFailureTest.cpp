/*
 * Runs console saves and transfers in a child whose file size limit makes writing fail, then
 * checks from the parent what is left on disk. The child returns its messages and final state as
 * one byte string, because changes to the console object inside it do not reach the parent. The
 * parent compares the end of that string and rereads the files. The last two tests need no child:
 * one offers a named pipe as the target, the other parses and rebuilds message lists in memory.
 */
#include "support/FileSizeLimit.h"
#include "support/QStringPrinter.h"
#include "support/WholeFile.h"
#include "tools/console/ConsoleFixture.h"
#include "tools/console/MessageListFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

// The console's files on a disk that takes no more: the earlier file stays,
// the operator is told why, and a list that was not saved still counts as
// unsaved.

namespace {

// What the child saw: the messages, one a line ("Title: text", line feeds
// inside a text shown as "|"), then the state lines `more` adds.
QByteArray Said(const ScriptedOperator& op)
{
    QByteArray out;
    // Turning line feeds into "|" keeps one message on one line, so "protected.\nFile too large"
    // comes out as "protected.|File too large" and a test can match the tail of the output.
    for (const auto& m : op.Messages())
        out += m.Title.toUtf8() + ": " + QString(m.Text).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8()
            + '\n';
    return out;
}

TEST(MessageListOnAFullDisk, EverySaveKeepsTheEarlierFileAndSaysWhy)
{
    struct Case {
        const char* Name;
        std::function<void(OpenConsole&, const QString& alternate)> Save;
        bool Alternate; // it writes the alternate file, else the start-up file
    };
    const Case cases[] = {
        { "save an alternate list",
            [](OpenConsole& c, const QString& alternate) {
                c.T.Op.AnswerDialog(alternate);
                c.Console.SaveAlternateList();
            },
            true },
        { "save the start-up list",
            [](OpenConsole& c, const QString&) {
                // The answer has to be queued before the call, because the save asks its question
                // while it runs.
                c.T.Op.Answer(ButtonYes);
                c.Console.SaveList();
            },
            false },
        { "restore the default list",
            [](OpenConsole& c, const QString&) {
                c.T.Op.Answer(ButtonYes);
                c.Console.RestoreDefaultList();
            },
            false },
    };
    for (const Case& c : cases) {
        OpenConsole console { 1 };
        QTemporaryDir dir;
        const QString alternate = dir.filePath(QStringLiteral("Message.gmg"));
        ASSERT_TRUE(WriteAll(alternate, "EARLIER\r\n"));
        // Both files are filled in every case, so the checks at the end also catch a save that
        // touches the file it was not meant to write.
        ASSERT_TRUE(WriteAll(console.Console.StartUpListPath(), "EARLIER\r\n"));
        // Sending a text that is not in the list adds it, which gives the console an unsaved
        // change before the save is tried.
        console.SendText(QStringLiteral("HEAD 0"));
        ASSERT_TRUE(console.Console.ListChanged());
        console.T.Op.ClearCalls();
        // The limit of 4 bytes is below the size of any list written here, where "ID?" and its
        // line end already take 5. The files were filled beforehand, outside the limit.
        const auto told = InChildWithFileSizeLimit(4, [&] {
            c.Save(console, alternate);
            return Said(console.T.Op) + (console.Console.ListChanged() ? "changed" : "saved");
        });
        const QString written = c.Alternate ? alternate : console.Console.StartUpListPath();
        ASSERT_TRUE(told) << c.Name;
        // The list still differs from every file.
        const QByteArray expected = "File Write error: Can't write to the file " + written.toUtf8()
            + ". It is probably write protected.|File too large\nchanged";
        // Only the end is compared, since a question asked before the write is also among the
        // messages.
        EXPECT_TRUE(told->endsWith(expected)) << c.Name << "\n" << told->toStdString();
        EXPECT_EQ(ReadAll(alternate), QByteArray("EARLIER\r\n")) << c.Name;
        EXPECT_EQ(ReadAll(console.Console.StartUpListPath()), QByteArray("EARLIER\r\n")) << c.Name;
    }
}

TEST(MessageListOnAFullDisk, ClosingWithAFailedSaveKeepsTheConsoleOpen)
{
    OpenConsole c { 1 };
    ASSERT_TRUE(WriteAll(c.Console.StartUpListPath(), "EARLIER\r\n"));
    c.SendText(QStringLiteral("HEAD 0"));
    c.T.Op.ClearCalls();
    // Yes makes the close try to save. When that fails, RequestClose must return false and the
    // list must still count as changed, or the new entry would be lost with the window.
    const auto told = InChildWithFileSizeLimit(4, [&] {
        c.T.Op.Answer(ButtonYes);
        const bool closes = c.Console.RequestClose();
        return Said(c.T.Op) + (closes ? "closes" : "stays open")
            + (c.Console.ListChanged() ? ", unsaved" : "");
    });
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->endsWith("File too large\nstays open, unsaved")) << told->toStdString();
    EXPECT_EQ(ReadAll(c.Console.StartUpListPath()), QByteArray("EARLIER\r\n"));
}

// A console with one device at address 3, set to send answers to a file, and a directory of its
// own for the targets. The Yes is queued after the click, ready for the question that the later
// send asks.
struct FullDiskTransferConsole : OpenConsole {
    QTemporaryDir Files;
    FullDiskTransferConsole()
        : OpenConsole({ 3 })
    {
        Device(3).Reply("CURVE?", QByteArray(471, '7'));
        Console.ClickSendToFile();
        T.Op.Answer(ButtonYes); // the warning
    }
    QString File(const char* name) const { return Files.filePath(QString::fromLatin1(name)); }
};

TEST(AnswerToFileOnAFullDisk, KeepsTheEarlierFileAndCountsNothing)
{
    struct Case {
        const char* Why;
        rlim_t Limit;
    };
    // The answer is 471 bytes long, so a limit of 0 fails at the first byte and a limit of 100
    // fails partway through. Both must leave the same result.
    const Case cases[] = {
        { "not one byte fits", 0 },
        { "part of the answer fits", 100 },
    };
    for (const Case& c : cases) {
        FullDiskTransferConsole t;
        const QString path = t.File("curve.dat");
        ASSERT_TRUE(WriteAll(path, "earlier"));
        t.T.Op.AnswerDialog(path);
        const auto told = InChildWithFileSizeLimit(c.Limit, [&] {
            t.SendText(QStringLiteral("CURVE?"));
            // ReceivedCharacters puts a space on both sides of the number, so a count of zero ends
            // the output as "count 0 ".
            return Said(t.T.Op) + "count" + t.Console.ReceivedCharacters().toUtf8();
        });
        ASSERT_TRUE(told) << c.Why;
        EXPECT_TRUE(told->endsWith(
            "File Write error: Can't write to the file " + path.toUtf8() + ".|File too large\ncount 0 "))
            << c.Why << "\n"
            << told->toStdString();
        EXPECT_EQ(ReadAll(path), QByteArray("earlier")) << c.Why;
        EXPECT_EQ(t.Files.path(), QFileInfo(path).absolutePath());
        // The target must be the sole file left: a partly written helper file would show up here,
        // even a hidden one, because of QDir::Hidden.
        EXPECT_EQ(QDir(t.Files.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "curve.dat" })
            << c.Why;
    }
}

TEST(AnswerToFile, ANamedPipeIsRefusedAndNothingIsSent)
{
    FullDiskTransferConsole t;
    const QString fifo = t.File("pipe.dat");
    // Nothing reads from this pipe, so an ordinary blocking open for writing would hang the test
    // instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    t.T.Op.AnswerDialog(fifo);
    t.SendText(QStringLiteral("CURVE?"));
    const auto messages = t.T.Op.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].Title, QStringLiteral("File Write error"));
    EXPECT_EQ(messages[1].Text,
        QStringLiteral("Can't write to the file ") + fifo
            + QStringLiteral(".\nIt is a named pipe, not a regular file."));
    // The target has to be refused before the query goes out; otherwise the device would have an
    // answer waiting that nobody reads.
    EXPECT_TRUE(t.Device(3).Received.empty()) << "the query was not sent";
    struct stat st { };
    // lstat looks at the path itself, which shows that the pipe was not replaced by a regular
    // file.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(MessageListText, ReadsLinesTheWayTheFileWasWritten)
{
    struct Case {
        const char* Why;
        QByteArray Bytes;
        QStringList Entries;
    };
    // One CR anywhere makes CR the line end for the whole text; without one, LF ends the lines.
    // Spaces around an entry are dropped, an empty line in the middle stays as an empty entry, and
    // a last line without a line end still counts.
    const Case cases[] = {
        { "CR LF", "ID?\r\n*IDN?\r\n", { "ID?", "*IDN?" } },
        { "CR alone", "ID?\r*IDN?\r", { "ID?", "*IDN?" } },
        { "LF alone, as a Linux editor writes", "ID?\n*IDN?\n\n  INIT \nFAC",
            { "ID?", "*IDN?", "", "INIT", "FAC" } },
        { "a CR somewhere: LF is no line end", "ID?\r\nA\nB\r\n", { "ID?", "A\nB" } },
        { "Latin-1 bytes", "CH1:SCA 5\xB5V\r\n", { QStringLiteral("CH1:SCA 5\u00B5V") } },
        { "empty", "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMessageList(c.Bytes), c.Entries) << c.Why;

    // What is written reads back the same.
    const QStringList entries { "<Help>", "ID?", "", QStringLiteral("5\u00B5V") };
    // The leading "<Help>" is not written, which is why the comparison below starts at entry 1.
    // The empty entry becomes a bare CR LF, and the micro sign becomes the single Latin-1 byte B5.
    EXPECT_EQ(MessageListText(entries), QByteArray("ID?\r\n\r\n5\xB5V\r\n"));
    EXPECT_EQ(ParseMessageList(MessageListText(entries)), entries.mid(1));
}

} // namespace
