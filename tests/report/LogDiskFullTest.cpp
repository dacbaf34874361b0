#include "LogFixture.h"
#include "support/FileSizeLimit.h"
#include "support/TinyDisk.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// A PASS/FAIL file that cannot be written whole must leave the one before it
// in place and say so, whether the disk is full or the file may not grow.

namespace {

// The reports of files not written, their first lines one a line.
QByteArray FileErrors(const ScriptedOperator& op)
{
    QByteArray out;
    for (const auto& m : op.Messages()) {
        if (m.Title == QLatin1String("File Error")
            && m.Text.contains(QLatin1String(" could not be written.")))
            out += m.Text.section(QLatin1Char('\n'), 0, 0).toUtf8() + '\n';
    }
    return out;
}

TEST(ResultFileThatCannotGrow, KeepsThePreviousFileAndSaysSo)
{
    struct Case {
        const char* Why;
        rlim_t Limit;
    };
    const Case cases[] = {
        { "not one byte fits, as on a full disk", 0 },
        { "cut short inside the third line", 12 },
        { "one byte short of the whole file", 54 },
    };
    const QByteArray previous = QByteArray(" 1 \r\n").repeated(11);
    for (const Case& c : cases) {
        LogFixture b;
        b.Ctx.State.LogFileName = QStringLiteral("B1");
        ASSERT_TRUE(b.Write(QStringLiteral("B1.tst"), previous));
        b.Ctx.State.TestResult.fill(-1);
        ASSERT_EQ(ResultFileText(b.Ctx.State).size(), 55);

        const auto told = InChildWithFileSizeLimit(c.Limit, [&] {
            WriteResultFile(b.Ctx);
            return FileErrors(b.T.Op);
        });
        ASSERT_TRUE(told) << c.Why;
        EXPECT_EQ(*told, QByteArray("The file B1.tst could not be written.\n")) << c.Why;
        EXPECT_EQ(b.Read(QStringLiteral("B1.tst")), previous) << c.Why;
        // Nothing written aside is left behind.
        EXPECT_EQ(QDir(b.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList { "B1.tst" }) << c.Why;
    }

    // With room for the whole file it is replaced, and nothing is said.
    LogFixture b;
    b.Ctx.State.LogFileName = QStringLiteral("B1");
    ASSERT_TRUE(b.Write(QStringLiteral("B1.tst"), previous));
    b.Ctx.State.TestResult.fill(-1);
    const auto told = InChildWithFileSizeLimit(55, [&] {
        WriteResultFile(b.Ctx);
        return FileErrors(b.T.Op);
    });
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->isEmpty()) << told->toStdString();
    EXPECT_EQ(b.Read(QStringLiteral("B1.tst")), QByteArray("-1 \r\n").repeated(11));
}

TEST(LogThatCannotGrow, EndsWithItsLastWholeLineAndIsMarkedFailed)
{
    struct Case {
        const char* Why;
        qint64 Room; // bytes the log may still grow by
    };
    const QString line = QStringLiteral("A line that does not fit whole");
    const Case cases[] = {
        { "not one more byte", 0 },
        { "a few bytes of the line", 5 },
        { "all but its line end", line.size() },
    };
    for (const Case& c : cases) {
        LogFixture b;
        b.MakeFolder();
        b.Create(QStringLiteral("L1"));
        ASSERT_TRUE(b.Ctx.State.LogOpen);
        ASSERT_FALSE(b.Ctx.State.LogWriteFailed);
        const QByteArray header = b.Read(QStringLiteral("L1.log"));
        const auto told = InChildWithFileSizeLimit(static_cast<rlim_t>(header.size() + c.Room), [&] {
            WriteLogLine(b.Ctx, line);
            return QByteArray(b.Ctx.State.LogWriteFailed ? "failed" : "not marked") + '\n'
                + QByteArray(b.Ctx.State.LogOpen ? "open" : "closed") + '\n' + FileErrors(b.T.Op);
        });
        ASSERT_TRUE(told) << c.Why;
        EXPECT_EQ(*told, QByteArray("failed\nclosed\nThe file L1.log could not be written.\n")) << c.Why;
        EXPECT_EQ(b.Read(QStringLiteral("L1.log")), header) << c.Why;
    }
}

TEST(ResultFileThatCannotGrow, MarksTheLogAsFailed)
{
    LogFixture b;
    b.Ctx.State.LogFileName = QStringLiteral("B2");
    ASSERT_TRUE(b.Write(QStringLiteral("B2.tst"), QByteArray(" 0 \r\n").repeated(11)));
    const auto told = InChildWithFileSizeLimit(10, [&] {
        WriteResultFile(b.Ctx);
        return QByteArray(b.Ctx.State.LogWriteFailed ? "failed" : "not marked");
    });
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, QByteArray("failed"));
    // A write that succeeds marks nothing.
    WriteResultFile(b.Ctx);
    EXPECT_FALSE(b.Ctx.State.LogWriteFailed);
}

TEST(ResultFileOnAFullDisk, TheRunGoesOnWithThePreviousResultsAndAReport)
{
    TinyDisk disk;
    if (!disk.Usable())
        GTEST_SKIP() << disk.Why;
    LogFixture b;
    b.Ctx.State.AppDataFolder = disk.Path() + QStringLiteral("/Veriscope");
    b.MakeFolder();
    b.Create(QStringLiteral("B1"));
    ASSERT_TRUE(b.Ctx.State.LogOpen);
    const QByteArray previous = b.Read(QStringLiteral("B1.tst"));
    ASSERT_EQ(previous, QByteArray(" 0 \r\n").repeated(11));
    const QByteArray header = b.Read(QStringLiteral("B1.log"));
    ASSERT_TRUE(disk.Fill());

    b.Protocol->RunTest(1);
    // The lines went into the room left in the log's last page; the new
    // PASS/FAIL file found none.
    EXPECT_TRUE(b.Ctx.State.LogOpen);
    EXPECT_GT(b.Read(QStringLiteral("B1.log")).size(), header.size());
    EXPECT_EQ(b.Read(QStringLiteral("B1.tst")), previous);
    EXPECT_EQ(FileErrors(b.T.Op), QByteArray("The file B1.tst could not be written.\n"));
    EXPECT_EQ(b.Ctx.State.TestResult[1], 1);
}

TEST(ResultFileOnAFullDisk, ANewLogOverAnOldOneLeavesNoStaleResults)
{
    TinyDisk disk;
    if (!disk.Usable())
        GTEST_SKIP() << disk.Why;
    LogFixture b;
    b.Ctx.State.AppDataFolder = disk.Path() + QStringLiteral("/Veriscope");
    ASSERT_TRUE(b.Write(QStringLiteral("B7.log"), "old\r\n"));
    ASSERT_TRUE(b.Write(QStringLiteral("B7.tst"), QByteArray("-1 \r\n").repeated(11)));
    ASSERT_TRUE(disk.Fill());

    // The old log's page takes the new header; its results would be read
    // back as this log's, so they go when the new ones can't be written.
    b.T.Op.AnswerWhen(QStringLiteral("overwrite"), ButtonYes);
    b.Create(QStringLiteral("B7"));
    EXPECT_TRUE(b.Ctx.State.LogOpen);
    EXPECT_TRUE(b.Read(QStringLiteral("B7.log")).startsWith("Performance Verification"));
    EXPECT_FALSE(QFileInfo::exists(b.Folder() + QStringLiteral("/B7.tst")));
    EXPECT_EQ(FileErrors(b.T.Op), QByteArray("The file B7.tst could not be written.\n"));
}

} // namespace
