/*
 * Checks that ReadBoundedFile reads a regular file up to a limit and refuses everything else with
 * a reason. Each row of ReadCases names what stands at the path; the one test body creates it in a
 * temporary folder, reads it, and expects either the exact bytes or empty data with the row's
 * fragment in the reason.
 */
#include "core/BoundedFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr qint64 Limit = 1000;

struct ReadCase {
    const char* Name;
    // What stands at the path: a file of this many bytes (written, or
    // only announced by a sparse size), else the named kind.
    enum class Kind { File, SparseFile, Folder, Missing, Device, Pipe } What;
    // Counts only for File and SparseFile; the other kinds carry 0.
    qint64 Bytes;
    BoundedRead Expected;
    const char* Says; // a fragment of the reason; empty when read
};

// GoogleTest finds this by the argument's type and shows the case's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BoundedFileCases : public ::testing::TestWithParam<ReadCase> { };

TEST_P(BoundedFileCases, ReadsWhatFitsAndRefusesTheRestWithAReason)
{
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("file"));
    QByteArray written;
    switch (c.What) {
    case ReadCase::Kind::File: {
        written = QByteArray(c.Bytes, 'x');
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(written), c.Bytes);
        break;
    }
    case ReadCase::Kind::SparseFile: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets the length without writing any data, so on a file system with sparse files the
        // gigabytes take hardly any disk.
        ASSERT_TRUE(file.resize(c.Bytes));
        break;
    }
    case ReadCase::Kind::Folder:
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("file")));
        break;
    case ReadCase::Kind::Missing:
        break;
    case ReadCase::Kind::Device:
        // Reads without end: nothing but its kind may stop it.
        path = QStringLiteral("/dev/zero");
        break;
    case ReadCase::Kind::Pipe:
        // Nobody writes to it: a read would wait for ever.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    }
    // Filled beforehand: a refusal must clear it, and a successful read must replace it, not
    // append to it.
    QByteArray data("left over");
    QString why;
    EXPECT_EQ(ReadBoundedFile(path, Limit, &data, &why), c.Expected);
    if (c.Expected == BoundedRead::Ok) {
        EXPECT_EQ(data, written);
        return;
    }
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(why.contains(QString::fromUtf8(c.Says))) << why.toStdString();
}

using Kind = ReadCase::Kind;
// The limit itself is still allowed: 1000 bytes are read, 1001 are refused. The sparse size, 8LL
// << 30, is 8 589 934 592 bytes and needs the 64-bit literal, as the shift would overflow an int.
const ReadCase ReadCases[] = {
    { "Empty", Kind::File, 0, BoundedRead::Ok, "" },
    { "Small", Kind::File, 12, BoundedRead::Ok, "" },
    { "AtTheLimit", Kind::File, Limit, BoundedRead::Ok, "" },
    { "OneByteTooMany", Kind::File, Limit + 1, BoundedRead::TooLarge, "larger than 1000 bytes" },
    { "Gigabytes", Kind::SparseFile, 8LL << 30, BoundedRead::TooLarge, "more than such a file ever holds" },
    { "Folder", Kind::Folder, 0, BoundedRead::NotAFile, "not a regular file" },
    { "Missing", Kind::Missing, 0, BoundedRead::Missing, "no such file" },
    { "DevZero", Kind::Device, 0, BoundedRead::NotAFile, "not a regular file" },
    { "Pipe", Kind::Pipe, 0, BoundedRead::NotAFile, "not a regular file" },
};

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores: DevZero, not the path.
INSTANTIATE_TEST_SUITE_P(Paths, BoundedFileCases, ::testing::ValuesIn(ReadCases),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.Name); });

} // namespace
