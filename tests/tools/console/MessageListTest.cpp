/*
 * Tests a console's outgoing message list together with the text files behind it. A test opens a
 * console, queues the operator's answers, runs one list command, then compares the entries, the
 * recorded questions and the bytes on disk. Answers and dialog results must be queued before the
 * command that asks for them. "<Help>" takes index 0 of the list and is not written to the files,
 * so the five default lines give six entries.
 */
#include "support/QStringPrinter.h"
#include "support/WholeFile.h"
#include "tools/console/ConsoleFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// A console whose start-up list holds `lines` before it opens.
struct ListConsole : OpenConsole {
    // The base opens the console first, on the default list. The file is then overwritten and a
    // confirmed reload brings the new lines in. Clearing the calls comes last, so that a test sees
    // only the questions its own commands raise.
    explicit ListConsole(const QByteArray& startUp)
        : OpenConsole({ 1 })
    {
        // Not an ASSERT: a fatal assertion returns from its function, which gtest does not allow
        // in a constructor.
        EXPECT_TRUE(WriteAll(Console.StartUpListPath(), startUp));
        T.Op.Answer(ButtonYes);
        Console.ReloadList();
        T.Op.ClearCalls();
    }
};

// The file is compared as raw bytes, so the CR LF after each line, the last one included, is part
// of the check. Writing the defaults does not count as a change of the list.
TEST(MessageListFile, FirstOpeningWritesTheFiveDefaultLines)
{
    OpenConsole c { 1 };
    EXPECT_EQ(ReadAll(c.Console.StartUpListPath()), QByteArray("ID?\r\n*IDN?\r\nINIT\r\nFAC\r\nSET?\r\n"));
    EXPECT_EQ(c.Console.OutGoingFile(), c.Console.StartUpListPath());
    EXPECT_EQ(QFileInfo(c.Console.StartUpListPath()).dir().dirName(), QStringLiteral("Bustalk"));
    EXPECT_FALSE(c.Console.ListChanged());
}

// Five entries come out of this text: blanks and the tab around a message go, while the empty line
// stays as an empty entry. On saving, each entry ends in CR LF, so the lone CR after "SET?"
// becomes CR LF, and the LF inside "A\nB" is written as it is.
TEST(MessageListFile, BlankAndIndentedLinesLoadTrimmedAndSaveBack)
{
    // A lone LF does not end a line; CR alone does.
    ListConsole c("   INIT\r\n\r\nFAC   \r\n\tSET?\rA\nB\r\n");
    EXPECT_EQ(c.Console.Entries(), (QStringList { "<Help>", "INIT", "", "FAC", "SET?", "A\nB" }));
    c.T.Op.Answer(ButtonYes);
    c.Console.SaveList();
    EXPECT_EQ(ReadAll(c.Console.StartUpListPath()), QByteArray("INIT\r\n\r\nFAC\r\nSET?\r\nA\nB\r\n"));
}

TEST(MessageListSort, HelpStaysFirstAndCaseIsIgnored)
{
    OpenConsole c { 1 };
    // The test needs one entry in lower case, so this option goes off before the text is sent.
    c.Console.ClickOption(ConsoleOption::CapsOnly, false);
    c.SendText(QStringLiteral("head 0"));
    c.T.Op.ClearCalls();
    c.T.Op.Answer(ButtonYes);
    c.Console.SortList();
    // Compared by character code, "head 0" would come after "SET?", since lower-case letters
    // follow the capitals. Ignoring case puts it between "FAC" and "ID?". "*IDN?" leads because
    // the asterisk sorts before the letters.
    EXPECT_EQ(
        c.Console.Entries(), (QStringList { "<Help>", "*IDN?", "FAC", "head 0", "ID?", "INIT", "SET?" }));
    ASSERT_EQ(c.T.Op.Messages().size(), 1u);
    EXPECT_EQ(c.T.Op.Messages()[0].Title, QStringLiteral("Sort Outgoing Messages"));
    EXPECT_EQ(c.T.Op.Messages()[0].Style, StyleQuestion | StyleYesNo);
    EXPECT_EQ(c.Console.Text(), QString());
    EXPECT_TRUE(c.Console.ListChanged());
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::ClearHistory));
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::LoadStartupMessageList));
}

TEST(MessageListSort, NoLeavesTheListAlone)
{
    OpenConsole c { 1 };
    c.T.Op.Answer(ButtonNo);
    c.Console.SortList();
    EXPECT_EQ(c.Console.Entries(), (QStringList { "<Help>", "ID?", "*IDN?", "INIT", "FAC", "SET?" }));
    EXPECT_FALSE(c.Console.ListChanged());
}

// One deletion. Both indexes count "<Help>" as 0, so Selected 1 is the first line of the start-up
// file. SelectedAfter must be a valid index into After, because the test looks up the expected box
// text there.
struct DeleteCase {
    const char* Name;
    QByteArray StartUp;
    int Selected;
    QStringList After;
    int SelectedAfter;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of its type.
// Without it a failing case would be printed as a dump of bytes.
void PrintTo(const DeleteCase& d, std::ostream* os)
{
    *os << d.Name;
}

class DeleteEntry : public ::testing::TestWithParam<DeleteCase> { };

// All three cases fit one rule: the new index is the smaller of the old index and the new last
// index. Deleting 1 of "A, B, C" leaves last index 2, so 1 stays and now means "B". Deleting 3
// gives 2, which is "B" again. Deleting the only entry leaves last index 0.
TEST_P(DeleteEntry, RemovesItAndSelectsItsNeighbour)
{
    const DeleteCase& d = GetParam();
    ListConsole c(d.StartUp);
    c.Console.ChooseEntry(d.Selected);
    c.T.Op.Answer(ButtonYes);
    c.Console.DeleteEntry();
    // Fatal, since the next lines read element 0.
    ASSERT_EQ(c.T.Op.Messages().size(), 1u);
    EXPECT_EQ(c.T.Op.Messages()[0].Title, QStringLiteral("Delete Entry"));
    EXPECT_EQ(c.T.Op.Messages()[0].Style, StyleYesNo);
    EXPECT_EQ(c.Console.Entries(), d.After);
    EXPECT_EQ(c.Console.CurrentIndex(), d.SelectedAfter);
    EXPECT_EQ(c.Console.Text(), d.After[d.SelectedAfter]);
    EXPECT_TRUE(c.Console.ListChanged());
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::ClearHistory));
    // The box shows text again, so its click handling enables "X".
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::DeleteOutgoingMessageEntry));
}

INSTANTIATE_TEST_SUITE_P(Console, DeleteEntry,
    ::testing::Values(
        // Entry 1 of three: the entry that followed it takes its place.
        DeleteCase { "first_of_three", "A\r\nB\r\nC\r\n", 1, { "<Help>", "B", "C" }, 1 },
        // The last entry: the one above it.
        DeleteCase { "last_of_three", "A\r\nB\r\nC\r\n", 3, { "<Help>", "A", "B" }, 2 },
        // The only entry: "<Help>" is left and selected.
        DeleteCase { "only_entry", "A\r\n", 1, { "<Help>" }, 0 }),
    [](const auto& info) { return std::string(info.param.Name); });

// Entry 2 is "B", so a deletion despite the No would show as a shorter list.
TEST(DeleteEntryOther, NoKeepsTheEntry)
{
    ListConsole c("A\r\nB\r\n");
    c.Console.ChooseEntry(2);
    c.T.Op.Answer(ButtonNo);
    c.Console.DeleteEntry();
    EXPECT_EQ(c.Console.Entries(), (QStringList { "<Help>", "A", "B" }));
    EXPECT_FALSE(c.Console.ListChanged());
}

// Text typed into the box is no list entry. The same command then empties the box without a
// question and leaves the six entries and the changed flag alone.
TEST(DeleteEntryOther, TypedTextIsOnlyEmptied)
{
    OpenConsole c { 1 };
    c.Console.TypeText(QStringLiteral("CH1:SCA 1"));
    ASSERT_TRUE(c.Console.Enabled(ConsoleControl::DeleteOutgoingMessageEntry));
    c.Console.DeleteEntry();
    EXPECT_TRUE(c.T.Op.Messages().empty()) << "nothing is asked";
    EXPECT_EQ(c.Console.Text(), QString());
    EXPECT_EQ(c.Console.Entries().size(), 6);
    EXPECT_FALSE(c.Console.ListChanged());
}

// The command runs twice: first with an empty box, then with entry 2 chosen so that the box holds
// text. The first answer must be No, because a cleared list would have no entry 2 left to choose.
TEST(MessageListClear, MentionsXOnlyWithTextInTheBox)
{
    OpenConsole c { 1 };
    c.T.Op.Answer(ButtonNo);
    c.Console.ClearList();
    c.Console.ChooseEntry(2);
    c.T.Op.Answer(ButtonYes);
    c.Console.ClearList();
    const auto messages = c.T.Op.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(messages[0].Text.contains(QStringLiteral("[X]")));
    EXPECT_TRUE(messages[1].Text.contains(QStringLiteral("[X]")));
    EXPECT_EQ(messages[1].Title, QStringLiteral("Clear Outgoing Messages"));
    EXPECT_EQ(c.Console.Entries(), QStringList { "<Help>" });
    EXPECT_TRUE(c.Console.ListChanged());
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::DeleteOutgoingMessageEntry));
}

// Sending "HEAD 0" makes a seventh entry and marks the list as changed, which is why the question
// mentions saving. The reload drops that entry, and a count of six shows that the list is replaced
// and not added to.
TEST(MessageListReload, RestoreButtonReadsTheStartUpFileAgain)
{
    OpenConsole c { 1 };
    c.SendText(QStringLiteral("HEAD 0"));
    c.T.Op.Answer(ButtonYes);
    c.Console.ReloadList();
    ASSERT_EQ(c.T.Op.Messages().size(), 1u);
    EXPECT_TRUE(c.T.Op.Messages()[0].Text.contains(QStringLiteral("without saving")))
        << "a changed list is warned about";
    EXPECT_EQ(c.Console.Entries().size(), 6);
    EXPECT_FALSE(c.Console.ListChanged());
    EXPECT_FALSE(c.Console.Enabled(ConsoleControl::ClearHistory));
}

// Starts from a file with one line, so the five default lines can only come from the restore.
TEST(MessageListReload, RestoreDefaultRewritesTheStartUpFile)
{
    ListConsole c("A\r\n");
    c.T.Op.Answer(ButtonYes);
    c.Console.RestoreDefaultList();
    EXPECT_EQ(ReadAll(c.Console.StartUpListPath()), QByteArray("ID?\r\n*IDN?\r\nINIT\r\nFAC\r\nSET?\r\n"));
    EXPECT_EQ(c.Console.Entries().size(), 6);
}

TEST(MessageListAlternate, SaveThenLoadRoundTrips)
{
    OpenConsole c { 1 };
    c.SendText(QStringLiteral("HEAD 0"));
    QTemporaryDir other;
    // A name typed without extension gets ".gmg".
    c.T.Op.AnswerDialog(other.filePath(QStringLiteral("Mine")));
    c.Console.SaveAlternateList();
    const QString saved = other.filePath(QStringLiteral("Mine.gmg"));
    EXPECT_EQ(ReadAll(saved), QByteArray("ID?\r\n*IDN?\r\nINIT\r\nFAC\r\nSET?\r\nHEAD 0\r\n"));
    EXPECT_FALSE(c.Console.ListChanged());
    EXPECT_EQ(c.Console.SelectedDataFolder(), other.path() + QLatin1Char('/'));
    EXPECT_EQ(c.Console.OutGoingFile(), saved);

    // The reload takes "HEAD 0" out of the list again. Without it, the check on the last entry
    // would pass even if the alternate file were never loaded.
    c.T.Op.Answer(ButtonYes);
    c.Console.ReloadList();
    c.T.Op.AnswerDialog(saved);
    c.Console.LoadAlternateList();
    EXPECT_EQ(c.Console.Entries().back(), QStringLiteral("HEAD 0"));
    EXPECT_TRUE(c.Console.ListChanged()) << "the list differs from the start-up file";
    EXPECT_TRUE(c.Console.Enabled(ConsoleControl::ClearHistory));
    const auto calls = c.T.Op.Calls();
    // One dialog for the save and one for the load, both with the same file filter.
    int dialogs = 0;
    for (const auto& call : calls) {
        if (call.CallKind == ScriptedOperator::Call::Kind::Dialog) {
            ++dialogs;
            EXPECT_EQ(call.Title, QStringLiteral("GPIB Message Files (*.gmg)|*.gmg"));
        }
    }
    EXPECT_EQ(dialogs, 2);
}

// The failed load still empties the list down to "<Help>". The start-up file is compared with a
// copy of its bytes taken before the attempt.
TEST(MessageListAlternate, UnreadableFileLeavesHelpAloneAndTheStartUpFileUntouched)
{
    OpenConsole c { 1 };
    const QByteArray startUp = ReadAll(c.Console.StartUpListPath());
    c.T.Op.AnswerDialog(c.DataRoot.filePath(QStringLiteral("missing.gmg")));
    c.Console.LoadAlternateList();
    ASSERT_EQ(c.T.Op.Messages().size(), 1u);
    EXPECT_EQ(c.T.Op.Messages()[0].Title, QStringLiteral("File Read error"));
    EXPECT_EQ(c.Console.Entries(), QStringList { "<Help>" });
    EXPECT_EQ(ReadAll(c.Console.StartUpListPath()), startUp);
}

// A list is one message a line: a start-up list of many megabytes, or a
// device picked as a list, is refused at once with its reason and never
// replaced by the default list.
TEST(MessageListFile, WhatCannotBeAListIsRefusedAtOnceAndLeftAsItIs)
{
    OpenConsole c { 1 };
    const QString path = c.Console.StartUpListPath();
    const qint64 size = 20LL * 1024 * 1024;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("ID?\r\n");
        ASSERT_TRUE(file.resize(size)); // sparse: the rest reads as zeros
    }
    c.T.Op.Answer(ButtonYes);
    c.Console.ReloadList();
    const auto& said = c.T.Op.Messages();
    // The reload may put its question first, so the refusal is looked for in the last message.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().Text,
        QStringLiteral("Can't read the file ") + path
            + QStringLiteral(".\n\nIt is larger than 4 MB, more than such a file ever holds."));
    EXPECT_EQ(said.back().Title, QStringLiteral("File Read error"));
    EXPECT_EQ(said.back().Style, StyleExclamation);
    EXPECT_EQ(c.Console.Entries(), QStringList { "<Help>" });
    // Size and first line together show that the file was neither shortened nor rewritten with the
    // defaults.
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_TRUE(ReadAll(path).startsWith("ID?\r\n"));

    c.T.Op.ClearCalls();
    // This device opens without an error and delivers zeros without end, so a limit on the
    // reported file size would not stop it. Only the test for a regular file does.
    c.T.Op.AnswerDialog(QStringLiteral("/dev/zero"));
    c.Console.LoadAlternateList();
    ASSERT_EQ(c.T.Op.Messages().size(), 1u);
    EXPECT_EQ(c.T.Op.Messages()[0].Text,
        QStringLiteral("Can't read the file /dev/zero.\n\nIt is not a regular file."));
    EXPECT_EQ(c.Console.Entries(), QStringList { "<Help>" });
}

// An empty dialog result stands for Cancel. Unlike a failed read, it keeps the entries.
TEST(MessageListAlternate, CancelledDialogChangesNothing)
{
    OpenConsole c { 1 };
    c.T.Op.AnswerDialog(QString());
    c.Console.LoadAlternateList();
    EXPECT_EQ(c.Console.Entries().size(), 6);
    EXPECT_FALSE(c.Console.ListChanged());
}

// The start-up file made read-only for everyone, root included: a read-only
// bind mount of the file onto itself.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path)
        : Path(QFile::encodeName(path))
    {
        // Permission bits bind an ordinary user, but root writes regardless of them, hence the two
        // ways. The folder loses its write permission too, so the file cannot be deleted or
        // replaced by a new one either.
        if (::geteuid() != 0) {
            QFile::setPermissions(path, QFileDevice::ReadOwner);
            QFile::setPermissions(
                QFileInfo(path).absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            Mode = Permissions;
            return;
        }
        // Even root can be refused this, in a container for example. The reason then goes into Why
        // and the test is skipped.
        if (::mount(Path.constData(), Path.constData(), nullptr, MS_BIND, nullptr) != 0) {
            Why = std::string("cannot bind-mount: ") + std::strerror(errno);
            return;
        }
        // Set before the remount is tried: if that fails, the bind mount exists already and the
        // destructor must still remove it.
        Mode = Mounted;
        // Linux ignores the read-only flag on the call that creates a bind mount, so it takes a
        // second call that remounts it.
        if (::mount(nullptr, Path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            Why = std::string("cannot remount read-only: ") + std::strerror(errno);
    }
    ~ReadOnlyFile()
    {
        // The detaching unmount succeeds even while something still holds the file open.
        if (Mode == Mounted)
            ::umount2(Path.constData(), MNT_DETACH);
        // Only the folder gets its write permission back. That is enough to delete the file, since
        // deleting depends on the folder's permissions.
        if (Mode == Permissions)
            QFile::setPermissions(QFileInfo(QFile::decodeName(Path)).absolutePath(),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A copy would undo the same protection a second time in its destructor.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    // Empty when the protection was set up, otherwise the reason it was not. Tests look here
    // before relying on it.
    std::string Why;

private:
    QByteArray Path;
    enum { None, Permissions, Mounted } Mode = None;
};

TEST(MessageListFile, WriteProtectedStartUpFileIsReportedAndStillRead)
{
    OpenConsole c { 1 };
    const QString path = c.Console.StartUpListPath();
    // Declared after the console and so destroyed before it: the folder is writable again when the
    // console's own clean-up runs.
    ReadOnlyFile protect(path);
    if (!protect.Why.empty())
        GTEST_SKIP() << protect.Why;
    c.SendText(QStringLiteral("HEAD 0"));
    c.T.Op.Answer(ButtonYes);
    c.Console.SaveList();
    // The first message is the question answered with Yes, the second the report of the failed
    // write.
    ASSERT_EQ(c.T.Op.Messages().size(), 2u);
    const QString text = c.T.Op.Messages()[1].Text;
    EXPECT_EQ(text.section(QLatin1Char('\n'), 0, 0),
        QStringLiteral("Can't write to the file ") + path
            + QStringLiteral(". It is probably write protected."));
    // Then the system's reason, whatever it is here.
    const QString reason = text.section(QLatin1Char('\n'), 1);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(reason.contains(QStringLiteral("Unknown error"))) << reason.toStdString();
    EXPECT_EQ(c.T.Op.Messages()[1].Title, QStringLiteral("File Write error"));
    EXPECT_EQ(c.T.Op.Messages()[1].Style, StyleExclamation);
    EXPECT_EQ(c.Console.StartUpListPath(), path);

    c.T.Op.Answer(ButtonYes);
    c.Console.ReloadList();
    // "HEAD 0" is gone because it never reached the file.
    EXPECT_EQ(c.Console.Entries(), (QStringList { "<Help>", "ID?", "*IDN?", "INIT", "FAC", "SET?" }))
        << "the next Reload reads the same file";
    EXPECT_EQ(c.Console.OutGoingFile(), path);
}

} // namespace
