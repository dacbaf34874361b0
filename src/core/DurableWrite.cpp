/*
 * Replaces files by filling a temporary one beside the target and renaming it over the old name
 * once its data is on the disk. DurableFile does this with a QSaveFile through Open, Write and
 * Commit, while FileReplacement lets someone else fill the work file between Prepare and Commit.
 * Both sync the data, rename, then sync the folder, in that order. WriteDurably instead writes
 * straight into a device that is already open. Results are texts, and an empty one means success.
 */
#include "core/DurableWrite.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString NotWritten = QStringLiteral("The file could not be written.");

bool Meaningless(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("Unknown error");
}

// The file a link leads to, so that the link itself stays a link.
QString Resolved(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

} // namespace

QString ErrnoText(int err)
{
    if (err == 0)
        return NotWritten;
    const QString text = qt_error_string(err);
    return Meaningless(text) ? NotWritten : text;
}

QString FileErrorText(const QFileDevice& file, int err)
{
    const QString text = file.errorString();
    if (!Meaningless(text))
        return text;
    return ErrnoText(err);
}

QString WriteDurably(QFileDevice& file, const QByteArray& bytes)
{
    // Cleared first because Qt can fail without a system call failing, and a leftover errno would
    // then name the wrong reason.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return FileErrorText(file, errno);
    // The flush only hands Qt's buffer to the kernel; this call waits for the disk.
    if (::fdatasync(file.handle()) != 0)
        return ErrnoText(errno);
    return QString();
}

QString CheckRegularFile(const QString& path)
{
    struct stat st { };
    // What can't be looked at is left to the open, which says why.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return QString();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("It is a folder, not a regular file.");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("It is a device, not a regular file.");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("It is a named pipe, not a regular file.");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("It is a socket, not a regular file.");
    return QStringLiteral("It is not a regular file.");
}

void SyncFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Best effort: a failed open or sync is not reported, since the callers here have already
    // renamed the file by this point.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

DurableFile::DurableFile(const QString& path)
    : Path(path)
{
}

DurableFile::~DurableFile()
{
    if (File && !Committed)
        File->cancelWriting();
}

// Latches a failure for the later calls, which test Why for being empty. It therefore needs a
// non-empty text, which ErrnoText and FileErrorText guarantee through NotWritten. Err may still be
// 0 after a failure, so the text is what tells.
QString DurableFile::Fail(const QString& why, int err)
{
    Why = why;
    Err = err;
    return Why;
}

QString DurableFile::Open()
{
    if (!Why.isEmpty())
        return Why;
    const QString refused = CheckRegularFile(Path);
    // No system call failed here, so EINVAL stands in as the error number.
    if (!refused.isEmpty())
        return Fail(refused, EINVAL);
    File = std::make_unique<QSaveFile>(Path);
    errno = 0;
    if (!File->open(QIODevice::WriteOnly)) {
        // Copied at once, because building the text may itself change errno.
        const int err = errno;
        return Fail(FileErrorText(*File, err), err);
    }
    return Why;
}

QString DurableFile::Write(const QByteArray& bytes)
{
    if (!Why.isEmpty())
        return Why;
    // Writing before Open counts as a failure too, and a later Open then returns it without
    // opening anything.
    if (!File)
        return Fail(NotWritten, 0);
    // Flushed piece by piece, so a full disk shows at the piece it hit.
    errno = 0;
    if (File->write(bytes) != bytes.size() || !File->flush()) {
        const int err = errno;
        return Fail(FileErrorText(*File, err), err);
    }
    return Why;
}

QString DurableFile::Commit()
{
    if (!Why.isEmpty())
        return Why;
    if (!File)
        return Fail(NotWritten, 0);
    errno = 0;
    if (!File->flush()) {
        const int err = errno;
        return Fail(FileErrorText(*File, err), err);
    }
    // Must come after the flush, or bytes still in Qt's buffer are missed, and before the rename,
    // or a crash could leave the new name on incomplete data.
    if (::fdatasync(File->handle()) != 0) {
        const int err = errno;
        return Fail(ErrnoText(err), err);
    }
    errno = 0;
    if (!File->commit()) {
        const int err = errno;
        return Fail(FileErrorText(*File, err), err);
    }
    Committed = true;
    // QSaveFile replaces what a link leads to, so the folder that changed is the target's, not the
    // link's.
    SyncFolderOf(Resolved(Path));
    return QString();
}

QString ReplaceFileDurably(const QString& path, const QByteArray& bytes)
{
    DurableFile file(path);
    // The results of Open and Write can be dropped: the first failure is kept and Commit returns
    // it.
    file.Open();
    file.Write(bytes);
    return file.Commit();
}

FileReplacement::FileReplacement(const QString& target)
    : Target(target)
{
}

FileReplacement::~FileReplacement()
{
    if (!Work.isEmpty() && !Committed)
        ::unlink(QFile::encodeName(Work).constData());
}

QString FileReplacement::Prepare()
{
    const QString refused = CheckRegularFile(Target);
    if (!refused.isEmpty())
        return refused;
    // The work file must lie in the real file's folder: a rename works only within one file
    // system, and renaming over the link would replace the link.
    Target = Resolved(Target);
    const QFileInfo info(Target);
    struct stat old { };
    const bool replacing = ::stat(QFile::encodeName(Target).constData(), &old) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For /data/a.dat and the random number 1234, which is "ya" in base 36, the name is
        // /data/.a.dat.ya.part.
        const QString name = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.')
            + QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".part");
        // 0666 less the umask, as any new file gets.
        const int fd
            = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL refuses a name that exists, so no other file is overwritten; only that case is
        // worth another name.
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return ErrnoText(errno);
        }
        // Carries the old file's permission bits over, which the umask would have trimmed in open.
        if (replacing)
            ::fchmod(fd, old.st_mode & 07777);
        ::close(fd);
        // Set only once the file exists, so the destructor unlinks nothing that this object did
        // not create.
        Work = name;
        return QString();
    }
    return ErrnoText(EEXIST);
}

QString FileReplacement::Commit()
{
    if (Work.isEmpty())
        return NotWritten;
    const QByteArray work = QFile::encodeName(Work);
    const int fd = ::open(work.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ErrnoText(errno);
    const bool synced = ::fdatasync(fd) == 0;
    // Saved before close, which may overwrite errno.
    const int syncErr = errno;
    ::close(fd);
    if (!synced)
        return ErrnoText(syncErr);
    if (::rename(work.constData(), QFile::encodeName(Target).constData()) != 0)
        return ErrnoText(errno);
    Committed = true;
    SyncFolderOf(Target);
    return QString();
}
