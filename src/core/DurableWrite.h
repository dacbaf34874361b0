#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QFileDevice;
class QSaveFile;

// Every file the program writes goes through here: whole or not at all,
// on the disk before it counts as written, and only where a plain file
// belongs. A failure keeps the file that was there and says why in the
// operating system's words.

// Why a file operation failed: the device's own text, else the system's
// text for `err` (errno), else a plain sentence; never "Unknown error".
QString FileErrorText(const QFileDevice& file, int err = 0);
// The system's text for an errno value; a plain sentence for 0.
QString ErrnoText(int err);

// Writes bytes and waits until they are on the disk. Empty when they are,
// else the reason: the flush and the sync are checked too, because a full
// disk often shows only there (QSaveFile's commit alone can succeed while
// buffered bytes are lost).
QString WriteDurably(QFileDevice& file, const QByteArray& bytes);

// Empty when `path` is a regular file (links followed) or names nothing yet.
// Anything else (a device, a fifo, a socket, a folder) would be replaced by
// a plain file or fed with ours, so it is refused with the reason.
QString CheckRegularFile(const QString& path);

// Makes a new directory entry (a created or renamed file) in the folder of
// `path` durable too.
void SyncFolderOf(const QString& path);

// A file replaced whole: the pieces go to a file beside it, and Commit()
// puts them on the disk and renames that over the old one. Until then, and
// whenever anything fails, the old file stays as it was.
class DurableFile {
public:
    explicit DurableFile(const QString& path);
    ~DurableFile();
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // Each returns the reason of the first failure so far, empty while
    // there is none; after a failure the later calls do nothing.
    QString Open();
    QString Write(const QByteArray& bytes);
    QString Commit();
    QString Failure() const { return Why; }
    // The system's error number of that failure; 0 when there is none.
    int ErrorNumber() const { return Err; }

private:
    QString Fail(const QString& why, int err);

    QString Path;
    std::unique_ptr<QSaveFile> File;
    QString Why;
    int Err = 0;
    bool Committed = false;
};

// The whole file in one go. Empty when it was written, else the reason.
QString ReplaceFileDurably(const QString& path, const QByteArray& bytes);

// For a file that another party writes by its name (a GPIB library's
// ibrdf): WorkPath() is a new empty file beside the target; Commit() puts
// it on the disk and renames it over the target. Dropped unless committed.
class FileReplacement {
public:
    explicit FileReplacement(const QString& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the work file; the reason when the target may not be written
    // or the folder takes no new file.
    QString Prepare();
    const QString& WorkPath() const { return Work; }
    QString Commit();

private:
    QString Target;
    QString Work;
    bool Committed = false;
};
