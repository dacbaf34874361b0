/*
 * Puts the three ways of writing, ReplaceFileDurably, DurableFile and FileReplacement, through
 * special nodes, links, a file size limit and a full disk. Each reports by text: empty means done,
 * anything else is the reason. A FileReplacement is prepared, its work path written by someone
 * else, then committed. After a failure the tests look at the folder as well, where the old
 * content must stand and no work file may remain.
 */
#include "core/DurableWrite.h"
#include "support/FileSizeLimit.h"
#include "support/QStringPrinter.h"
#include "support/TinyDisk.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

// Every file the program writes is replaced whole or not at all, only where
// a plain file belongs, and a failure says why in the system's words.

namespace {

// Uses lstat, which does not follow links, so a link is told as a link and not as what it leads
// to. Gives 0 when nothing stands at the path.
mode_t TypeOf(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Makes a node of the given type at `path`; false where this user can't.
bool MakeNode(mode_t type, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (type) {
    case S_IFIFO:
        return ::mkfifo(name.constData(), 0600) == 0;
    case S_IFDIR:
        return QDir().mkdir(path);
    case S_IFCHR:
        // The null device's numbers, made in a scratch folder (root only).
        return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case S_IFSOCK: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The name must be shorter than the fixed array, so that a zero byte from the cleared
        // structure still ends it.
        if (fd < 0 || name.size() >= qsizetype(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
        // Binding is what creates the node in the folder, and the node stays there after the
        // descriptor is closed.
        const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return made;
    }
    default:
        return false;
    }
}

TEST(DurableWrite, RefusesAnythingButARegularFile)
{
    struct Case {
        const char* Name;
        mode_t Type;
        const char* Reason;
    };
    const Case cases[] = {
        { "named pipe", S_IFIFO, "It is a named pipe, not a regular file." },
        { "folder", S_IFDIR, "It is a folder, not a regular file." },
        { "device", S_IFCHR, "It is a device, not a regular file." },
        { "socket", S_IFSOCK, "It is a socket, not a regular file." },
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString node = dir.filePath(QStringLiteral("n"));
        if (!MakeNode(c.Type, node)) {
            // A device node needs root; the others are made by anyone.
            EXPECT_EQ(c.Type, S_IFCHR) << c.Name;
            continue;
        }
        // Reached directly and through a link alike.
        const QString link = dir.filePath(QStringLiteral("link"));
        ASSERT_TRUE(QFile::link(node, link));
        // Three writers on two paths: each has to refuse before it touches anything, and with the
        // same words whether the node is named or reached by the link.
        for (const QString& path : { node, link }) {
            EXPECT_EQ(ReplaceFileDurably(path, "data"), QString::fromLatin1(c.Reason)) << c.Name;
            DurableFile streamed(path);
            EXPECT_EQ(streamed.Open(), QString::fromLatin1(c.Reason)) << c.Name;
            FileReplacement replacement(path);
            EXPECT_EQ(replacement.Prepare(), QString::fromLatin1(c.Reason)) << c.Name;
        }
        EXPECT_EQ(TypeOf(node), c.Type) << c.Name << ": the node is left as it was";
        EXPECT_EQ(TypeOf(link), mode_t(S_IFLNK)) << c.Name;
        // The System filter is needed to list pipes, sockets and devices, and Hidden would show a
        // work file whose name begins with a dot. The list comes sorted by name, so "link" stands
        // before "n".
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList { "link", "n" }))
            << c.Name << ": nothing is left beside it";
    }
}

TEST(DurableWrite, ReplacesARegularFileOrMakesANewOne)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.txt"));
    ASSERT_TRUE(WriteAll(old, "before"));
    // An empty text is success, here and below.
    EXPECT_EQ(ReplaceFileDurably(old, "after"), QString());
    EXPECT_EQ(ReadAll(old), QByteArray("after"));
    const QString fresh = dir.filePath(QStringLiteral("new.txt"));
    EXPECT_EQ(ReplaceFileDurably(fresh, "made"), QString());
    EXPECT_EQ(ReadAll(fresh), QByteArray("made"));

    // A link to a file stays a link; the file it leads to is replaced.
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(old, link));
    // Replacing the link itself would leave old.txt with its former content and put a plain file
    // where the link was; the next two checks rule out both.
    EXPECT_EQ(ReplaceFileDurably(link, "through"), QString());
    EXPECT_EQ(TypeOf(link), mode_t(S_IFLNK));
    EXPECT_EQ(ReadAll(old), QByteArray("through"));

    // A file another party writes by name.
    FileReplacement replacement(fresh);
    // The work path may be used only after Prepare() has succeeded. What is written there does not
    // show under the real name until Commit().
    ASSERT_EQ(replacement.Prepare(), QString());
    ASSERT_TRUE(WriteAll(replacement.WorkPath(), "answer"));
    EXPECT_EQ(ReadAll(fresh), QByteArray("made")) << "untouched until committed";
    EXPECT_EQ(replacement.Commit(), QString());
    EXPECT_EQ(ReadAll(fresh), QByteArray("answer"));
    // old.txt, new.txt and link.txt; a work file left behind would be a fourth.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(DurableWrite, AFileThatCannotGrowKeepsTheOldOneAndSaysWhy)
{
    struct Case {
        const char* Why;
        rlim_t Limit;
    };
    // 10 000 bytes: more than a buffer, so a cut shows in the flush.
    const Case cases[] = {
        { "not a byte fits", 0 },
        { "a few bytes fit", 100 },
        { "one byte short", 9999 },
    };
    // Ten thousand bytes against a limit of 9999 leave the last byte without room, so even the
    // smallest shortfall must count as a failure.
    const QByteArray bytes(10000, 'x');
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.dat"));
        const QString work = dir.filePath(QStringLiteral("w.dat"));
        ASSERT_TRUE(WriteAll(path, "old"));
        ASSERT_TRUE(WriteAll(work, "old"));
        // The size limit holds for a whole process, so the writes are made in a child and only
        // their texts come back. The parent, which has no such limit, then looks at the files.
        const auto told = InChildWithFileSizeLimit(c.Limit, [&] {
            QByteArray out = ReplaceFileDurably(path, bytes).toUtf8() + '\n';
            DurableFile streamed(work);
            // The results of opening and writing are passed over on purpose: an error met on the
            // way has to be kept and told by Commit(), with its number still there afterwards.
            streamed.Open();
            for (int i = 0; i < 10; ++i)
                streamed.Write(bytes.left(1000));
            out += streamed.Commit().toUtf8() + '\n' + QByteArray::number(streamed.ErrorNumber());
            return out;
        });
        ASSERT_TRUE(told) << c.Why;
        EXPECT_EQ(*told, QByteArray("File too large\nFile too large\n") + QByteArray::number(EFBIG)) << c.Why;
        EXPECT_EQ(ReadAll(path), QByteArray("old")) << c.Why;
        EXPECT_EQ(ReadAll(work), QByteArray("old")) << c.Why;
        // Only the two old files: neither writer leaves a partly written one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << c.Why;
    }
}

TEST(DurableWrite, AFullDiskKeepsTheOldFileAndSaysSo)
{
    TinyDisk disk;
    if (!disk.Usable())
        GTEST_SKIP() << disk.Why;
    const QString path = disk.Path() + QStringLiteral("/list.gmg");
    // Written before the disk is filled, as there would be no room for it later. The old file
    // keeps its place while the new bytes find none.
    ASSERT_TRUE(WriteAll(path, "ID?\r\n"));
    ASSERT_TRUE(disk.Fill());
    EXPECT_EQ(ReplaceFileDurably(path, QByteArray(8192, 'x')), QStringLiteral("No space left on device"));
    EXPECT_EQ(ReadAll(path), QByteArray("ID?\r\n"));
}

TEST(DurableWrite, ReasonsAreNeverUnknown)
{
    struct Case {
        int Err;
        const char* Text;
    };
    // With error number 0 the system's own text would speak of success, which is no reason for a
    // failed write, so a general sentence stands in for it.
    const Case cases[] = {
        { ENOSPC, "No space left on device" },
        { EFBIG, "File too large" },
        { EROFS, "Read-only file system" },
        { 0, "The file could not be written." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrnoText(c.Err), QString::fromLatin1(c.Text)) << c.Err;
    // A file that was never opened has no error of its own. A number passed along decides the
    // text; without one the general sentence is given.
    QFile never;
    EXPECT_EQ(FileErrorText(never, ENOSPC), QStringLiteral("No space left on device"));
    EXPECT_EQ(FileErrorText(never), QStringLiteral("The file could not be written."));
}

} // namespace
