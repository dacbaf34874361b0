#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

// A tmpfs of a few pages, mounted for one test and taken away after it.
class TinyDisk {
public:
    TinyDisk()
    {
        if (::geteuid() != 0) {
            Why = "mounting a file system needs root";
            return;
        }
        if (!Dir.isValid()
            || ::mount("tmpfs", QFile::encodeName(Dir.path()).constData(), "tmpfs", 0, "size=64k") != 0) {
            Why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        Mounted = true;
    }
    ~TinyDisk()
    {
        if (Mounted)
            ::umount2(QFile::encodeName(Dir.path()).constData(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    bool Usable() const { return Mounted; }
    QString Path() const { return Dir.path(); }
    std::string Why;

    // Takes every free page, so a new file can't get a byte while a file
    // whose last page has room still grows into it.
    bool Fill() const
    {
        const int fd = ::open(
            QFile::encodeName(Dir.filePath(QStringLiteral("filler"))).constData(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0)
            return false;
        const QByteArray page(4096, 'x');
        int err = 0;
        for (;;) {
            if (::write(fd, page.constData(), static_cast<size_t>(page.size())) < 0) {
                err = errno;
                break;
            }
        }
        ::close(fd);
        return err == ENOSPC;
    }

private:
    QTemporaryDir Dir;
    bool Mounted = false;
};
