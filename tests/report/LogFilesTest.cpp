/*
 * Checks the PASS/FAIL file, the log text format, the header, the create form and the commands
 * that create, append to and close a log. The first tests call the formatting, parsing and form
 * code directly on small inputs. The later ones go through LogFixture, which joins a real protocol
 * to a temporary folder, scripted forms and a scripted operator. Form entries and answers must be
 * queued before a command runs, because the command asks for them while it is running. What
 * follows is read from four places that have to agree: the operator's messages, the program state,
 * the view and the bytes on disk.
 */
#include "LogFixture.h"

#include "core/BoundedFile.h"
#include "core/Operator.h"
#include "report/LogCodec.h"
#include "report/LogDialogs.h"

#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// The state and the parsed file count differently. Tests are numbered from 1 in TestResult, and
// the parsed array starts at 0, so a failure stored in TestResult[3] is written on the third line
// and comes back as element 2.
TEST(ResultFile, WrittenWithSignPositionAndReadBack)
{
    ProgramState state;
    state.TestResult.fill(0);
    state.TestResult[1] = 1;
    state.TestResult[3] = -1;
    const QByteArray text = ResultFileText(state);
    // Each line has five bytes: a place for the minus sign, the digit, a space and the two-byte
    // line end. Eleven tests therefore give 55 bytes, and slot 0 of TestResult is not among them.
    EXPECT_EQ(text, QByteArray(" 1 \r\n 0 \r\n-1 \r\n") + QByteArray(" 0 \r\n").repeated(8));
    const auto back = ParseResultFile(text);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0], 1);
    EXPECT_EQ((*back)[2], -1);
    EXPECT_EQ((*back)[10], 0);
}

TEST(ResultFile, WhatCountsAsCorrupt)
{
    // A well-formed file with every result 0. The cases below replace or drop a line of it, so
    // each one departs from a readable file in a single respect.
    const QByteArray eleven = QByteArray(" 0 \r\n").repeated(11);
    struct Case {
        QByteArray Text;
        bool Readable;
    };
    // Layout is read loosely but the content is not. Missing padding, bare line feeds and a
    // missing last line end are accepted; ten lines instead of eleven, a letter, or a number as
    // large as 99999 make the whole file unreadable. No partial result is handed back, so one bad
    // line loses the other ten as well.
    const Case cases[] = {
        { eleven, true },
        { QByteArray(" 2 \r\n") + QByteArray(" 0 \r\n").repeated(10), true }, // shown as N/A
        { QByteArray("1\n").repeated(11), true },
        { QByteArray(" 0 \r\n").repeated(10), false }, // short
        { QByteArray(" 0 \r\n").repeated(10) + " 1", true }, // last line end missing
        { QByteArray(" x \r\n") + QByteArray(" 0 \r\n").repeated(10), false },
        { QByteArray("99999 \r\n") + QByteArray(" 0 \r\n").repeated(10), false },
        { QByteArray(), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseResultFile(c.Text).has_value(), c.Readable) << c.Text.toStdString();
}

// Checks how a log on disk becomes display text: whatever line ends the file uses, the display
// gets CR LF between lines and none after the last.
TEST(LogFileContents, LinesAndTheirEnds)
{
    // The title goes through DisplayToLog so that its three spaces are stored as they would be in
    // a real log. The cases that begin with it thus test the expansion of runs as well as the line
    // ends.
    const QByteArray title = DisplayToLog(QStringLiteral("Title   line")).toLatin1();
    struct Case {
        const char* Why;
        QByteArray Contents;
        std::optional<QString> Display;
    };
    // Just one final line end is dropped, so "a\r\n\r\n" becomes "a\r\n" and the empty last line
    // survives. An empty file is refused rather than shown as an empty log. The NUL case passes
    // its length, 5, because a QByteArray made from the bare literal would stop after the "a".
    const Case cases[] = {
        { "as written here", title + "\r\n\r\nlast\r\n", QStringLiteral("Title   line\r\n\r\nlast") },
        { "the last line without its end", title + "\r\n\r\nlast",
            QStringLiteral("Title   line\r\n\r\nlast") },
        { "line feeds alone", title + "\n\nlast\n", QStringLiteral("Title   line\r\n\r\nlast") },
        { "line feeds alone, the last line open", title + "\n\nlast",
            QStringLiteral("Title   line\r\n\r\nlast") },
        { "both kinds of end", title + "\r\n\nlast\r\n", QStringLiteral("Title   line\r\n\r\nlast") },
        { "a last line left empty", "a\r\n\r\n", QStringLiteral("a\r\n") },
        { "empty", QByteArray(), std::nullopt },
        { "a run code without its length", "a\x01\r\n", std::nullopt },
        { "cut inside a run code", "a\r\nb\x01", std::nullopt },
        { "a NUL", QByteArray("a\0b\r\n", 5), std::nullopt },
    };
    // Both sides are optionals, so a refused log matches nothing but std::nullopt; an empty string
    // in its place would fail the check.
    for (const Case& c : cases)
        EXPECT_EQ(ParseLogFile(c.Contents), c.Display) << c.Why;
}

// The header has eight lines with text on the even indexes and blanks between. Fields left empty
// are filled with underscores so that they can be completed by hand on paper.
TEST(LogHeader, SerialIdAndFillers)
{
    ProgramState state;
    state.ScopeName = QStringLiteral("TDS 544A");
    state.ScopeSerial = QStringLiteral("b01234x");
    state.OperatorName = QStringLiteral("Kim");
    // The seconds are set to 33 to show that the header drops them: the time must come out as
    // 14:05.
    const QDateTime when(QDate(2025, 2, 20), QTime(14, 5, 33));
    // The second argument picks the label in the title, "S/N: " for false and "ID: " for true. The
    // serial number is put in capitals here, whatever the state holds.
    const QStringList lines = LogHeaderLines(state, false, when);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Performance Verification of TDS 544A, S/N: B01234X"));
    // The date follows the system's short format, so the expected text is built from the same
    // locale; a fixed string would pass on some machines and fail on others.
    EXPECT_EQ(lines[2],
        QStringLiteral("Date & Time: ") + QLocale::system().toString(when.date(), QLocale::ShortFormat)
            + QStringLiteral(", 14:05"));
    EXPECT_EQ(lines[4], QStringLiteral("Operator: Kim"));
    // The label takes 10 characters and the filler 62, which brings the line to 72.
    EXPECT_EQ(lines[6], QStringLiteral("Comments: ") + QString(62, QLatin1Char('_')));
    for (const int blank : { 1, 3, 5, 7 })
        EXPECT_TRUE(lines[blank].isEmpty());

    // With no serial the title itself is padded to 72 columns. The text up to "ID: " takes 42
    // characters here, so 30 underscores follow.
    state.ScopeSerial.clear();
    state.OperatorName.clear();
    const QStringList unnamed = LogHeaderLines(state, true, when);
    EXPECT_EQ(unnamed[0].size(), 72);
    EXPECT_EQ(unnamed[0],
        QStringLiteral("Performance Verification of TDS 544A, ID: ").leftJustified(72, QLatin1Char('_')));
    EXPECT_EQ(unnamed[4], QStringLiteral("Operator: ") + QString(62, QLatin1Char('_')));
}

// One form is carried through the whole test, so each step starts from the values and the focus
// that the step before it left.
TEST(CreateLogForm, SerialNumberAndFileName)
{
    TestContext t;
    CreateLogFileModel form;
    form.EditSerial(QStringLiteral("ab12"));
    EXPECT_EQ(form.Serial(), QStringLiteral("AB12"));
    EXPECT_EQ(form.FileName(), QStringLiteral("AB12"));
    EXPECT_TRUE(form.OkEnabled());
    // A file name typed by hand holds until the serial is edited again. The next edit of the
    // serial replaces "mine" with the new serial, cut from 21 characters to 18.
    form.EditFileName(QStringLiteral("mine"));
    EXPECT_EQ(form.FileName(), QStringLiteral("mine"));
    form.EditSerial(QStringLiteral("0123456789abcdefghijk"));
    EXPECT_EQ(form.FileName(), QStringLiteral("0123456789ABCDEFGH")); // 18 characters

    // Going over to an ID clears the serial already typed, and with it OK is disabled until
    // something new is entered. Unlike a serial number, an ID is kept in the case it was typed in.
    form.SetUseId(true);
    EXPECT_EQ(form.SerialLabel(), QStringLiteral("ID: "));
    EXPECT_EQ(form.SerialWidth(), 1935);
    EXPECT_TRUE(form.Serial().isEmpty());
    EXPECT_FALSE(form.OkEnabled());
    form.EditSerial(QStringLiteral("bench scope 3"));
    EXPECT_EQ(form.Serial(), QStringLiteral("bench scope 3"));
    form.SetUseId(false);
    EXPECT_EQ(form.SerialLabel(), QStringLiteral("Serial Number: "));
    EXPECT_EQ(form.SerialWidth(), 800);
    EXPECT_EQ(form.Focus(), CreateLogFileModel::Field::Serial);

    // Enter walks the fields; in the comments it presses OK when it can,
    // else it goes to Cancel.
    using Field = CreateLogFileModel::Field;
    // The walk starts at Serial, where switching back from the ID has just put the focus. The
    // fourth press is made in the comments while OK is not available, so it ends on Cancel. Enter
    // returns false as long as it merely moves the focus.
    for (const Field next : { Field::FileName, Field::Operator, Field::Comments, Field::Cancel }) {
        EXPECT_FALSE(form.Enter(t.Ctx));
        EXPECT_EQ(form.Focus(), next);
    }
    // A new serial makes OK available again, so the same key in the comments now accepts the form.
    // Enter returns true and the file name derived from the serial reaches the program state.
    form.EditSerial(QStringLiteral("x9"));
    form.SetFocus(Field::Comments);
    EXPECT_TRUE(form.Enter(t.Ctx));
    EXPECT_EQ(t.Ctx.State.LogFileName, QStringLiteral("X9"));
}

TEST(CreateLogForm, FileNamesRefused)
{
    struct Case {
        const char* Name;
        const char* Message;
    };
    // The message quotes the character that was refused. A name with both faults, such as "a|b.c",
    // gets one message and not two, because the check stops at the first fault it finds.
    const Case cases[] = {
        { "run.1", "Logfile Name must be without extension." },
        { "a/b", "Logfile Name contains illegal character: /." },
        { "a\\b", "Logfile Name contains illegal character: \\." },
        { "a:b", "Logfile Name contains illegal character: :." },
        { "a*b", "Logfile Name contains illegal character: *." },
        { "a?b", "Logfile Name contains illegal character: ?." },
        { "a\"b", "Logfile Name contains illegal character: \"." },
        { "a<b", "Logfile Name contains illegal character: <." },
        { "a>b", "Logfile Name contains illegal character: >." },
        { "a|b", "Logfile Name contains illegal character: |." },
        { "a|b.c", "Logfile Name must be without extension." }, // the full stop is tested first
        { "..", "Logfile Name must be without extension." },
    };
    // A new context for each name keeps the messages apart, so a count of one belongs to this name
    // alone.
    for (const Case& c : cases) {
        TestContext t;
        CreateLogFileModel form;
        form.EditFileName(QString::fromLatin1(c.Name));
        EXPECT_FALSE(form.PressOk(t.Ctx)) << c.Name;
        const auto messages = t.Op.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.Name;
        EXPECT_EQ(messages[0].Text, QString::fromLatin1(c.Message));
        EXPECT_EQ(messages[0].Style, 16);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Filename Error"));
    }
    // Spaces and hyphens are allowed. The form is accepted here although no serial was entered, so
    // PressOk judges the file name and does not ask for a serial.
    TestContext t;
    CreateLogFileModel form;
    form.EditFileName(QStringLiteral("B030000 run-2"));
    EXPECT_TRUE(form.PressOk(t.Ctx));
    EXPECT_TRUE(t.Op.Messages().empty());
}

// Without a folder name there is nowhere to put a log, so the command stops before showing the
// form. The entries queued by Create are left unused, which the empty list of shown forms
// confirms.
TEST(CreateLogFile, StopsWithoutAModelFolderName)
{
    LogFixture b;
    b.Ctx.State.LogFolderName.clear();
    b.Create(QStringLiteral("B1"));
    const auto messages = b.T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, QStringLiteral("Instrument type not defined"));
    EXPECT_EQ(messages[0].Style, 16);
    EXPECT_EQ(messages[0].Title, QStringLiteral("Create Log File Error"));
    EXPECT_FALSE(b.Ctx.State.LogOpen);
    EXPECT_TRUE(b.Forms.CreateForms().empty());
}

TEST(CreateLogFile, AsksToCreateTheModelFolder)
{
    // The folder is deliberately not made first. Refusing must leave the disk as it was and open
    // no log; agreeing must create the folder and carry on to an open log in the same command.
    for (const int answer : { ButtonNo, ButtonYes }) {
        LogFixture b;
        b.T.Op.AnswerWhen(QStringLiteral("Do you want to create it ?"), answer);
        b.Create(QStringLiteral("B1"));
        const auto messages = b.T.Op.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0].Text,
            QStringLiteral("The Log Folder LOG754D doesn't exist.\nDo you want to create it ?"));
        EXPECT_EQ(messages[0].Style, 20);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Folder Error"));
        EXPECT_EQ(QDir(b.Folder()).exists(), answer == ButtonYes);
        EXPECT_EQ(b.Ctx.State.LogOpen, answer == ButtonYes);
    }
}

TEST(CreateLogFile, ANewLogWithItsHeaderAndEmptyResults)
{
    LogFixture b;
    b.MakeFolder();
    // A failure left over from earlier work. A new log must start with no results, so creating it
    // has to clear this in the state as well as in the file.
    b.Ctx.State.TestResult[4] = -1;
    ScriptedLogDialogs::Entries entries;
    entries.Serial = QStringLiteral("ab12");
    entries.OperatorName = QStringLiteral("Kim Lee");
    entries.Comments = QStringLiteral("after repair");
    b.Forms.QueueCreate(entries);
    CreateLogFile(b.Ctx);

    const ProgramState& state = b.Ctx.State;
    ASSERT_TRUE(state.LogOpen);
    EXPECT_EQ(state.LogFileName, QStringLiteral("AB12"));
    EXPECT_EQ(b.Forms.CreateForms().at(0).Serial, QStringLiteral("AB12"));
    // Splitting at the line ends gives eight entries, the last of them empty, since the header
    // ends with a blank line.
    const QStringList display = b.Protocol->DisplayText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(display.size(), 8);
    EXPECT_EQ(display[0], QStringLiteral("Performance Verification of TDS 754D, S/N: AB12"));
    EXPECT_EQ(display[4], QStringLiteral("Operator: Kim Lee"));
    EXPECT_EQ(display[6], QStringLiteral("Comments: after repair"));

    // Each display line went to the file as it was shown, compressed.
    QByteArray expected;
    // The expected file is built from the display, so the two cannot drift apart unnoticed. Here
    // the last line has its line end too, which the display text leaves off.
    for (const QString& line : display)
        expected += DisplayToLog(line).toLatin1() + "\r\n";
    EXPECT_EQ(b.Read(QStringLiteral("AB12.log")), expected);
    EXPECT_EQ(b.Read(QStringLiteral("AB12.tst")), QByteArray(" 0 \r\n").repeated(11));
    EXPECT_EQ(state.TestResult[4], 0);
    // All eleven tests count as N/A after the reset, including test 4 with its earlier failure.
    EXPECT_EQ(b.View.NaCount(), 11);

    EXPECT_EQ(b.View.LogFileLabel(), QStringLiteral("AB12"));
    // While a log is open a second one cannot be started or opened and the tests cannot be
    // cleared; closing is the command that becomes available.
    EXPECT_FALSE(b.View.Enabled(QStringLiteral("CreateLogFile")));
    EXPECT_FALSE(b.View.Enabled(QStringLiteral("AppendLogFile")));
    EXPECT_TRUE(b.View.Enabled(QStringLiteral("CloseLogFile")));
    EXPECT_FALSE(b.View.Enabled(QStringLiteral("ClearTests")));
    EXPECT_FALSE(b.View.Enabled(QStringLiteral("ClearTests2")));
}

// The ID is used in two ways: the file name keeps "bench3" as typed, while the title shows it as
// BENCH3.
TEST(CreateLogFile, AnIdKeepsItsCaseAndTheTitleSaysSo)
{
    LogFixture b;
    b.MakeFolder();
    ScriptedLogDialogs::Entries entries;
    entries.UseId = true;
    entries.Serial = QStringLiteral("bench3");
    b.Forms.QueueCreate(entries);
    CreateLogFile(b.Ctx);
    EXPECT_EQ(b.Ctx.State.LogFileName, QStringLiteral("bench3"));
    EXPECT_EQ(b.Forms.CreateForms().at(0).SerialLabel, QStringLiteral("ID: "));
    EXPECT_TRUE(b.Protocol->DisplayText().startsWith(
        QStringLiteral("Performance Verification of TDS 754D, ID: BENCH3\r\n")));
    EXPECT_TRUE(QFileInfo::exists(b.Folder() + QStringLiteral("/bench3.log")));
}

TEST(CreateLogFile, CancelOrARefusedNameCreatesNothing)
{
    LogFixture b;
    b.MakeFolder();
    ScriptedLogDialogs::Entries refused;
    // The serial is also the proposed file name, so the slash in it is what gets the form refused.
    refused.Serial = QStringLiteral("a/b");
    b.Forms.QueueCreate(refused); // then nothing more: the operator cancels
    CreateLogFile(b.Ctx);
    // Cancelling must leave neither files nor half-filled state. A file name or serial kept from
    // the refused form would otherwise describe a log that does not exist.
    EXPECT_FALSE(b.Ctx.State.LogOpen);
    EXPECT_TRUE(b.Ctx.State.LogFileName.isEmpty());
    EXPECT_TRUE(b.Ctx.State.ScopeSerial.isEmpty());
    EXPECT_TRUE(QDir(b.Folder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(b.T.Op.Messages().at(0).Title, QStringLiteral("Filename Error"));
}

TEST(CreateLogFile, AnExistingLogIsOverwrittenOnlyWhenAskedTo)
{
    // The question comes after the form, since the file name is known only then. The entries for
    // serial and operator have therefore been given by the time the answer is No, and none of them
    // may stay in the state.
    for (const int answer : { ButtonNo, ButtonYes }) {
        LogFixture b;
        ASSERT_TRUE(b.Write(QStringLiteral("B7.log"), "old\r\n"));
        b.T.Op.AnswerWhen(QStringLiteral("Do you want to overwrite it ?"), answer);
        ScriptedLogDialogs::Entries entries;
        entries.Serial = QStringLiteral("B7");
        entries.OperatorName = QStringLiteral("Kim");
        b.Forms.QueueCreate(entries);
        CreateLogFile(b.Ctx);
        const auto messages = b.T.Op.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0].Text,
            QStringLiteral("The Log File B7 already exists.\nDo you want to overwrite it ?"));
        EXPECT_EQ(messages[0].Style, 20);
        EXPECT_EQ(messages[0].Title, QStringLiteral("File Error"));
        if (answer == ButtonNo) {
            EXPECT_FALSE(b.Ctx.State.LogOpen);
            EXPECT_TRUE(b.Ctx.State.LogFileName.isEmpty());
            EXPECT_TRUE(b.Ctx.State.ScopeSerial.isEmpty());
            EXPECT_TRUE(b.Ctx.State.OperatorName.isEmpty());
            EXPECT_EQ(b.Read(QStringLiteral("B7.log")), QByteArray("old\r\n"));
        } else {
            EXPECT_TRUE(b.Ctx.State.LogOpen);
            EXPECT_TRUE(b.Read(QStringLiteral("B7.log")).startsWith("Performance Verification"));
        }
    }
}

// Each line must reach the file as it is printed and not wait in a buffer until the log is closed,
// so that a run cut off midway keeps what it has shown.
TEST(LogWhileOpen, EveryLineIsOnTheDiskWhenShown)
{
    LogFixture b;
    b.MakeFolder();
    b.Create(QStringLiteral("B1"));
    const QByteArray header = b.Read(QStringLiteral("B1.log"));
    // The four spaces are stored as a run code while "next" stays plain text, and the line end is
    // written together with the line.
    b.Protocol->PrintScreen(QStringLiteral("next    line"));
    // Read through another handle while the log is still open.
    EXPECT_EQ(b.Read(QStringLiteral("B1.log")),
        header + "next" + DisplayToLog(QStringLiteral("    line")).toLatin1() + "\r\n");
}

TEST(LogWhileOpen, ResultsAreRewrittenAfterPassedAndFailedTestsOnly)
{
    LogFixture b;
    b.MakeFolder();
    b.Create(QStringLiteral("B1"));
    // Test 1 has no entry here, so it ends with outcome 0 and is stored as 1, a pass. Test 3 is
    // stored as -1, and test 5 ends with the abort flag set.
    b.Outcome[3] = -1;
    b.Aborted[5] = true;
    b.Protocol->RunTest(1);
    b.Protocol->RunTest(3);
    const QByteArray afterThree = b.Read(QStringLiteral("B1.tst"));
    EXPECT_EQ(afterThree, QByteArray(" 1 \r\n 0 \r\n-1 \r\n") + QByteArray(" 0 \r\n").repeated(8));
    b.Protocol->RunTest(5);
    EXPECT_EQ(b.Read(QStringLiteral("B1.tst")), afterThree);
    // Replaced whole each time: nothing else is left in the folder.
    EXPECT_EQ(QDir(b.Folder()).entryList(QDir::Files), (QStringList { "B1.log", "B1.tst" }));
}

TEST(LogWhileOpen, ALogThatCannotBeWrittenIsClosedAndReported)
{
    // On Linux /dev/full can be opened for writing, but writes to it fail as on a full disk. Where
    // the device is missing the test is skipped.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    LogFixture b;
    b.MakeFolder();
    // The link makes the log's path lead to the device. The log then seems to exist already, so
    // the overwrite question has to be answered with Yes before the writing is reached.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), b.Folder() + QStringLiteral("/FULL.log")));
    b.T.Op.AnswerWhen(QStringLiteral("overwrite"), ButtonYes);
    b.Create(QStringLiteral("FULL"));
    EXPECT_FALSE(b.Ctx.State.LogOpen);
    EXPECT_EQ(b.View.LogFileLabel(), QStringLiteral("N/A"));
    EXPECT_TRUE(b.View.Enabled(QStringLiteral("CreateLogFile")));
    // The header has several lines and not one of them can be written. A single report is
    // expected, because the first failure closes the log and the remaining lines are no longer
    // sent to it.
    int reports = 0;
    for (const auto& m : b.T.Op.Messages()) {
        if (m.Title == QLatin1String("File Error")
            && m.Text.startsWith(QLatin1String("The file FULL.log could not be written.")))
            ++reports;
    }
    EXPECT_EQ(reports, 1);
}

// Unlike creating a log, appending does not offer to make the folder. It reports the full path,
// disables its own command and shows no form, since there is nothing to choose from.
TEST(AppendLogFile, AMissingModelFolder)
{
    LogFixture b;
    AppendLogFile(b.Ctx);
    const auto messages = b.T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, b.Folder() + QStringLiteral(" Doesn't exist."));
    EXPECT_EQ(messages[0].Style, 1);
    EXPECT_EQ(messages[0].Title, QStringLiteral("Folder Error"));
    EXPECT_FALSE(b.View.Enabled(QStringLiteral("AppendLogFile")));
    EXPECT_TRUE(b.Forms.OpenForms().empty());
}

TEST(AppendLogFile, AMissingOrCorruptLogOpensNothing)
{
    // Three logs that cannot be read: a run code cut off by the end of the file, one cut off by
    // its line end, and an empty file.
    const QByteArray logs[] = {
        QByteArray("Title\r\nline cut in a run code\x01"),
        QByteArray("Title\r\n\x01\r\n"),
        QByteArray(),
    };
    for (const QByteArray& log : logs) {
        LogFixture b;
        ASSERT_TRUE(b.Write(QStringLiteral("B2.log"), log));
        // The result file is sound and holds eleven passes. Test 1 still being 0 at the end shows
        // that no results are taken over from a log that was refused.
        ASSERT_TRUE(b.Write(QStringLiteral("B2.tst"), QByteArray(" 1 \r\n").repeated(11)));
        // With text on the screen the command first asks about clearing it, which accounts for the
        // first of the two messages. The text must still be there after the failure, so the log
        // has to be read and accepted before the display is changed.
        b.Protocol->PrintScreen(QStringLiteral("on the screen"));
        b.Forms.QueueOpen(QStringLiteral("B2.log"));
        AppendLogFile(b.Ctx);
        const auto messages = b.T.Op.Messages();
        ASSERT_EQ(messages.size(), 2u); // the clear-screen question, then this
        EXPECT_EQ(messages[1].Text, QStringLiteral("The file B2.log is missing or corrupt"));
        EXPECT_EQ(messages[1].Style, 1);
        EXPECT_EQ(messages[1].Title, QStringLiteral("File Error"));
        EXPECT_FALSE(b.Ctx.State.LogOpen);
        EXPECT_EQ(b.Protocol->DisplayText(), QStringLiteral("on the screen"));
        EXPECT_EQ(b.View.LogFileLabel(), QStringLiteral("N/A"));
        EXPECT_EQ(b.Ctx.State.TestResult[1], 0);
    }
}

// A log far past any real one is refused by its size, not read to its end.
TEST(AppendLogFile, ALogPastAnyRealSizeIsRefusedSayingSo)
{
    LogFixture b;
    ASSERT_TRUE(b.Write(QStringLiteral("B2.log"), "Title\r\n"));
    ASSERT_TRUE(b.Write(QStringLiteral("B2.tst"), QByteArray(" 1 \r\n").repeated(11)));
    {
        // ReadWrite keeps the existing bytes, and resizing goes one byte past the limit, the
        // smallest size that must be refused. The block closes the file before the command opens
        // it.
        QFile log(b.Folder() + QStringLiteral("/B2.log"));
        ASSERT_TRUE(log.open(QIODevice::ReadWrite));
        ASSERT_TRUE(log.resize(LogFileLimit + 1)); // sparse: nothing is written
    }
    b.Forms.QueueOpen(QStringLiteral("B2.log"));
    AppendLogFile(b.Ctx);
    const auto messages = b.T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text,
        QStringLiteral("The file B2.log is missing or corrupt\n\nIt is larger than 256 MB, more than such a "
                       "file ever holds."));
    EXPECT_EQ(messages[0].Title, QStringLiteral("File Error"));
    EXPECT_FALSE(b.Ctx.State.LogOpen);
    // The length is checked afterwards because a refused log must not be cut or added to.
    EXPECT_EQ(QFileInfo(b.Folder() + QStringLiteral("/B2.log")).size(), LogFileLimit + 1);
}

TEST(AppendLogFile, StatesComeBackFromTheResultFile)
{
    LogFixture b;
    ASSERT_TRUE(b.Write(
        QStringLiteral("B3.log"), DisplayToLog(QStringLiteral("Title    x")).toLatin1() + "\r\n\r\nend\r\n"));
    ASSERT_TRUE(b.Write(
        QStringLiteral("B3.tst"), QByteArray(" 1 \r\n 1 \r\n-1 \r\n") + QByteArray(" 0 \r\n").repeated(8)));
    // A second log, to show that the form offers every .log file in the folder and leaves out the
    // result files.
    ASSERT_TRUE(b.Write(QStringLiteral("other.log"), "x\r\n"));
    b.Forms.QueueOpen(QStringLiteral("B3.log"));
    AppendLogFile(b.Ctx);

    EXPECT_EQ(b.Forms.OpenForms().at(0), (QStringList { "B3.log", "other.log" }));
    EXPECT_TRUE(b.Ctx.State.LogOpen);
    EXPECT_EQ(b.Ctx.State.LogFileName, QStringLiteral("B3"));
    EXPECT_EQ(b.Protocol->DisplayText(), QStringLiteral("Title    x\r\n\r\nend"));
    EXPECT_EQ(b.View.LogFileLabel(), QStringLiteral("B3"));
    // The third line of the result file holds -1, and that one failure has to appear in the status
    // list under the test's name. The two lines holding 1 make up the pass count.
    EXPECT_TRUE(b.View.StatusList().contains(QStringLiteral("                  Analog Bandwidth - FAIL")));
    EXPECT_EQ(b.View.FailCount(), 1);
    EXPECT_EQ(b.View.PassCount(), 2);
    EXPECT_FALSE(b.View.Enabled(QStringLiteral("CreateLogFile")));
    EXPECT_TRUE(b.View.Enabled(QStringLiteral("CloseLogFile")));
    EXPECT_FALSE(b.View.Enabled(QStringLiteral("ClearTests2")));

    // Appending goes on at the end.
    b.Protocol->PrintScreen(QStringLiteral("more"));
    EXPECT_TRUE(b.Read(QStringLiteral("B3.log")).endsWith("end\r\nmore\r\n"));
}

TEST(AppendLogFile, LogsWithOtherLineEndsAreAppendedOnALineOfTheirOwn)
{
    struct Case {
        const char* Why;
        QByteArray Log;
        QByteArray EndAdded; // before the first new line, so it doesn't join the last one
    };
    // The bytes already in the file are left alone, even when its lines end in bare line feeds.
    // What is added uses CR LF: "Title\n\nend" becomes "Title\n\nend\r\nmore\r\n".
    const Case cases[] = {
        { "the last line without its end", "Title\r\n\r\nend", "\r\n" },
        { "line feeds alone", "Title\n\nend\n", "" },
        { "line feeds alone, the last line open", "Title\n\nend", "\r\n" },
    };
    for (const Case& c : cases) {
        LogFixture b;
        ASSERT_TRUE(b.Write(QStringLiteral("B6.log"), c.Log));
        ASSERT_TRUE(b.Write(QStringLiteral("B6.tst"), QByteArray(" 1 \r\n").repeated(11)));
        b.Forms.QueueOpen(QStringLiteral("B6.log"));
        AppendLogFile(b.Ctx);
        EXPECT_TRUE(b.Ctx.State.LogOpen) << c.Why;
        // Other line ends are no reason to ask or warn, so the log opens without a message.
        EXPECT_TRUE(b.T.Op.Messages().empty()) << c.Why;
        EXPECT_EQ(b.Protocol->DisplayText(), QStringLiteral("Title\r\n\r\nend")) << c.Why;
        EXPECT_EQ(b.View.PassCount(), 11) << c.Why;

        b.Protocol->PrintScreen(QStringLiteral("more"));
        EXPECT_EQ(b.Read(QStringLiteral("B6.log")), c.Log + c.EndAdded + "more\r\n") << c.Why;
    }
}

TEST(AppendLogFile, ACorruptResultFileAsksWhetherToGoOn)
{
    for (const int answer : { ButtonNo, ButtonYes }) {
        LogFixture b;
        ASSERT_TRUE(b.Write(QStringLiteral("B4.log"), "Title\r\n"));
        // Two result lines where eleven are needed, while the log itself is sound. The operator
        // can therefore be offered the choice of going on without the results.
        ASSERT_TRUE(b.Write(QStringLiteral("B4.tst"), " 1 \r\n 1 \r\n"));
        // A result from before the command. It must be cleared whatever the answer, or it would
        // pass for a result of the log being opened.
        b.Ctx.State.TestResult[2] = 1;
        b.Forms.QueueOpen(QStringLiteral("B4.log"));
        b.T.Op.AnswerWhen(QStringLiteral("missing or corrupt"), answer);
        AppendLogFile(b.Ctx);
        const auto messages = b.T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text,
            QStringLiteral("The file B4.tst which contains the PASS/FAIL data is missing or corrupt\n\n"
                           "Do you wish keep the Test data anyway and append to B4.log?"));
        EXPECT_EQ(messages[0].Style, 4);
        EXPECT_EQ(messages[0].Title, QStringLiteral("File Error"));
        EXPECT_EQ(b.Ctx.State.TestResult[2], 0);
        EXPECT_EQ(b.View.NaCount(), 11);
        EXPECT_EQ(b.Ctx.State.LogOpen, answer == ButtonYes);
        EXPECT_EQ(b.View.LogFileLabel(), answer == ButtonYes ? QStringLiteral("B4") : QStringLiteral("N/A"));
        // The log's text is shown only after the operator agrees; after a No the display stays
        // empty and no log is open.
        EXPECT_EQ(b.Protocol->DisplayText(), answer == ButtonYes ? QStringLiteral("Title") : QString());
    }
}

TEST(CloseLogFile, OnlyWhenConfirmed)
{
    LogFixture b;
    b.MakeFolder();
    b.Create(QStringLiteral("B5"));
    // This No serves one question. The second call to CloseLogFile below has no scripted answer
    // left and goes through as confirmed.
    b.T.Op.Answer(ButtonNo);
    CloseLogFile(b.Ctx);
    EXPECT_TRUE(b.Ctx.State.LogOpen);
    const auto question = b.T.Op.Messages().back();
    EXPECT_EQ(question.Text, QStringLiteral("Do you really want to close logfile: B5"));
    EXPECT_EQ(question.Style, 36);
    EXPECT_EQ(question.Title, QStringLiteral("Close Log File"));

    CloseLogFile(b.Ctx);
    EXPECT_FALSE(b.Ctx.State.LogOpen);
    // The file name stays in the state after closing, so it does not tell whether a log is open;
    // LogOpen does. The label in the view goes back to N/A.
    EXPECT_EQ(b.Ctx.State.LogFileName, QStringLiteral("B5"));
    EXPECT_EQ(b.View.LogFileLabel(), QStringLiteral("N/A"));
    EXPECT_TRUE(b.View.Enabled(QStringLiteral("CreateLogFile")));
    EXPECT_TRUE(b.View.Enabled(QStringLiteral("AppendLogFile")));
    EXPECT_FALSE(b.View.Enabled(QStringLiteral("CloseLogFile")));
    EXPECT_TRUE(b.View.Enabled(QStringLiteral("ClearTests")));
    // The file is read after closing and again after another line is printed. Equal bytes show
    // that the protocol keeps printing to the screen without touching the closed log.
    const QByteArray closed = b.Read(QStringLiteral("B5.log"));
    b.Protocol->PrintScreen(QStringLiteral("not logged"));
    EXPECT_EQ(b.Read(QStringLiteral("B5.log")), closed);
}

} // namespace
