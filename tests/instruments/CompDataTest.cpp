/*
 * Checks how LoadCompData reads two text files from the station folder, one named after the signal
 * generator and the other SysSkew.dat, into CompTable and SkewTable, and how it reports faulty
 * ones. Small builders produce content with predictable numbers, the tests write it to a temporary
 * folder, run the load on a TestContext, and then compare the program state and the recorded
 * operator messages. AutoMode carries the outcome: 1 for a generator file error, 2 for a skew file
 * error, 3 for both. Folder, generator name and type must be in the state before the load.
 */
#include "instruments/CompData.h"

#include "core/ProgramEnd.h"
#include "support/TestContext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Each tail follows the specific error text of a message. The test it names matches the AutoMode
// value: Bandwidth goes with 1, Delay Between Channels with 2.
const QString GeneratorTail = QStringLiteral("\nAuto mode for Bandwidth test disabled.\n\n"
                                             "Cancel terminates this application.");
const QString SkewTail = QStringLiteral("\nAuto mode for Delay Between Channels test disabled.\n\n"
                                        "Cancel terminates this application.");

// Rows of "column0,column1" lines.
QByteArray GeneratorRows(int rows)
{
    // Row r holds 1 + r/100 and 2 + r/100, so a number tells its own place: row 5 is "1.05,2.05"
    // and row 11 is "1.11,2.11". The error cases rely on this when they replace one number by its
    // text.
    QByteArray text;
    for (int row = 0; row < rows; ++row)
        text += QByteArray::number(1.0 + row / 100.0) + "," + QByteArray::number(2.0 + row / 100.0) + "\r\n";
    return text;
}

QByteArray SkewNumbers(int count)
{
    QByteArray text;
    // Four numbers go on a line, and the n-th is n times 1e-11. With 16 numbers the text ends in a
    // line break; with 15 it ends in ", ", so a test can append a sixteenth field directly.
    for (int i = 0; i < count; ++i)
        text += QByteArray::number((i + 1) * 1e-11) + ((i % 4 == 3) ? "\n" : ", ");
    return text;
}

class CompData : public ::testing::Test {
protected:
    // Leaves the station folder empty, so a test that writes no file gets the not-found errors.
    // Type and name are set as a pair, and the name also gives the file name of the table.
    void SetUp() override
    {
        ASSERT_TRUE(Station.isValid());
        auto& s = T.Ctx.State;
        s.StationFolder = Station.path();
        s.SGType = 5030;
        s.SGName = QStringLiteral("SG 5030");
    }

    void Write(const QString& name, const QByteArray& content)
    {
        // The file object is local, so it is closed and its data flushed before the caller starts
        // the load. A failed ASSERT leaves this helper but not the calling test.
        QFile file(Station.path() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QStringList MessageTexts() const
    {
        // Keeps the order in which the messages were shown, so one list comparison checks their
        // number, wording and sequence.
        QStringList texts;
        for (const auto& c : T.Op.Messages())
            texts << c.Text;
        return texts;
    }

    // Deletes the folder with its content when the fixture goes, so no test sees the files of
    // another.
    QTemporaryDir Station;
    TestContext T;
};

TEST_F(CompData, ReadsTheGeneratorTableAndTheSkewTable)
{
    Write("SG 5030.dat", GeneratorRows(12));
    Write("SysSkew.dat", SkewNumbers(16));

    LoadCompData(T.Ctx);

    const auto& s = T.Ctx.State;
    EXPECT_TRUE(T.Op.Messages().empty());
    EXPECT_EQ(s.AutoMode, 0);
    // CompTable is indexed by column first and then by row from 0: [1][11] is the second value of
    // the twelfth line, 2 + 11/100 = 2.11.
    EXPECT_FLOAT_EQ(s.CompTable[0][0], 1.0f);
    EXPECT_FLOAT_EQ(s.CompTable[1][0], 2.0f);
    EXPECT_FLOAT_EQ(s.CompTable[0][11], 1.11f);
    EXPECT_FLOAT_EQ(s.CompTable[1][11], 2.11f);
    EXPECT_EQ(s.CompTable[0][12], 0.0f); // the SG 5030 table ends at row 11
    // SkewTable is filled row by row, with both indices starting at 1: the n-th number lands in
    // row (n - 1) / 4 + 1 and column (n - 1) % 4 + 1. The fifth, 5e-11, is therefore at [2][1].
    EXPECT_FLOAT_EQ(s.SkewTable[1][1], 1e-11f);
    EXPECT_FLOAT_EQ(s.SkewTable[1][4], 4e-11f);
    EXPECT_FLOAT_EQ(s.SkewTable[2][1], 5e-11f);
    EXPECT_FLOAT_EQ(s.SkewTable[4][4], 16e-11f);
}

TEST_F(CompData, OtherGeneratorsHaveTwentyTwoRows)
{
    auto& s = T.Ctx.State;
    // This generator needs 22 rows, so its last index is 21; the error cases show that 12 rows are
    // refused for it.
    s.SGType = 3000;
    s.SGName = QStringLiteral("R&S SME03");
    Write("R&S SME03.dat", GeneratorRows(22));
    Write("SysSkew.dat", SkewNumbers(16));

    LoadCompData(T.Ctx);

    EXPECT_TRUE(T.Op.Messages().empty());
    EXPECT_FLOAT_EQ(s.CompTable[0][21], 1.21f);
    EXPECT_FLOAT_EQ(s.CompTable[1][21], 2.21f);
}

TEST_F(CompData, FileErrorsAreReportedAndLowerTheAutoMode)
{
    // Except for the last case, one faulty file is paired with a good one, so the text and the
    // AutoMode value have a single cause. The replacements hit one field: "1.05" is row 5, "2.21"
    // the very last value, "1.01" row 1. 1e39 fits a double but exceeds the largest float, about
    // 3.4e38. In the inf and nan skew cases the added field brings 15 numbers up to 16, so the
    // count is right and the value alone is to blame.
    const struct {
        const char* Label;
        const char* GeneratorName;
        int GeneratorType;
        QByteArray Generator; // empty: no file
        QByteArray Skew;
        QStringList Texts;
        int AutoMode;
    } cases[] = {
        { "SME table with only 12 rows", "R&S SME03", 3000, GeneratorRows(12), SkewNumbers(16),
            { "Corrupt or faulty Comp data file for R&S SME03." + GeneratorTail }, 1 },
        { "last row without its second value", "SG 5030", 5030, GeneratorRows(11) + "1.5\n", SkewNumbers(16),
            { "Corrupt or faulty Comp data file for SG 5030." + GeneratorTail }, 1 },
        { "a field that is no number", "SG 5030", 5030, "abc," + GeneratorRows(12), SkewNumbers(16),
            { "Corrupt or faulty Comp data file for SG 5030." + GeneratorTail }, 1 },
        { "skew with 15 numbers", "SG 5030", 5030, GeneratorRows(12), SkewNumbers(15),
            { "Corrupt or faulty Comp data file for Skew." + SkewTail }, 2 },
        // Text that reads as a float but is no setting: a generator set to
        // NaN or infinity volts, a skew that poisons every delay.
        { "nan in the generator table", "SG 5030", 5030, GeneratorRows(12).replace("1.05", "nan"),
            SkewNumbers(16), { "Corrupt or faulty Comp data file for SG 5030." + GeneratorTail }, 1 },
        { "inf in the generator table", "R&S SME03", 3000, GeneratorRows(22).replace("2.21", "-INF"),
            SkewNumbers(16), { "Corrupt or faulty Comp data file for R&S SME03." + GeneratorTail }, 1 },
        { "a value beyond single precision", "SG 5030", 5030, GeneratorRows(12).replace("1.01", "1e39"),
            SkewNumbers(16), { "Corrupt or faulty Comp data file for SG 5030." + GeneratorTail }, 1 },
        { "inf in the skew table", "SG 5030", 5030, GeneratorRows(12), "inf, " + SkewNumbers(15),
            { "Corrupt or faulty Comp data file for Skew." + SkewTail }, 2 },
        { "nan in the skew table", "SG 5030", 5030, GeneratorRows(12), SkewNumbers(15) + "NaN",
            { "Corrupt or faulty Comp data file for Skew." + SkewTail }, 2 },
        // Good numbers first, then more than any table could hold: refused
        // by its size, not read to its end.
        { "a generator table padded past its size", "SG 5030", 5030,
            GeneratorRows(12) + QByteArray(1024 * 1024, ' '), SkewNumbers(16),
            { "Comp data file for SG 5030 is too large (more than 1 MB)." + GeneratorTail }, 1 },
        { "a skew table padded past its size", "SG 5030", 5030, GeneratorRows(12),
            SkewNumbers(16) + QByteArray(1024 * 1024, '\n'),
            { "Comp data file for Skew is too large (more than 1 MB)." + SkewTail }, 2 },
        { "both missing", "SG 5030", 5030, "", "",
            { "Comp data file for SG 5030 not found." + GeneratorTail,
                "Comp data file for Skew not found." + SkewTail },
            3 },
    };
    for (const auto& c : cases) {
        // Folder and context are new for each case, so a file or table from an earlier case cannot
        // satisfy a later one. No answer is scripted, and the load then carries on after an error,
        // which lets the last case collect both messages.
        QTemporaryDir station;
        TestContext t;
        auto& s = t.Ctx.State;
        s.StationFolder = station.path();
        s.SGName = QString::fromLatin1(c.GeneratorName);
        s.SGType = static_cast<int16_t>(c.GeneratorType);
        const auto write = [&](const QString& name, const QByteArray& content) {
            if (content.isEmpty())
                return;
            QFile file(station.path() + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        write(s.SGName + ".dat", c.Generator);
        write("SysSkew.dat", c.Skew);

        LoadCompData(t.Ctx);

        QStringList texts;
        for (const auto& m : t.Op.Messages()) {
            texts << m.Text;
            EXPECT_EQ(m.Style, 17) << c.Label;
            // The title is derived from the message text, so the case with both files missing
            // checks a different title for each of its two messages.
            EXPECT_EQ(m.Title,
                m.Text.contains("Skew") ? QStringLiteral("Skew Comp file error")
                                        : QStringLiteral("SG Comp file error"))
                << c.Label;
        }
        EXPECT_EQ(texts, c.Texts) << c.Label;
        EXPECT_EQ(s.AutoMode, c.AutoMode) << c.Label;
        // A rejected table leaves nothing half loaded.
        if (c.AutoMode & 1) {
            EXPECT_EQ(s.CompTable[0][0], 0.0f) << c.Label;
        }
        // The bits are tested separately, so AutoMode 3 checks both tables. Where NaN is the
        // sixteenth number, fifteen good ones come before it; the zero at [1][1] shows that they
        // were not left in the table.
        if (c.AutoMode & 2) {
            EXPECT_EQ(s.SkewTable[1][1], 0.0f) << c.Label;
        }
    }
}

TEST_F(CompData, AFileThatCannotBeReadIsAnUnknownError)
{
    // A directory of this name exists but cannot be opened as a file, which separates this error
    // from the not-found one without relying on file permissions.
    ASSERT_TRUE(QDir(Station.path()).mkdir("SG 5030.dat"));
    Write("SysSkew.dat", SkewNumbers(16));

    LoadCompData(T.Ctx);

    EXPECT_EQ(MessageTexts(), QStringList { "Unknown error" + GeneratorTail });
    EXPECT_EQ(T.Ctx.State.AutoMode, 1);
}

TEST_F(CompData, AGeneratorNameNeverReachesOutsideTheStationFolder)
{
    // The name comes from the instrument's answer.
    T.Ctx.State.SGName = QStringLiteral("Fluke ../6062A");
    T.Ctx.State.SGType = 6062;
    // Folder and file really exist at the path that plain joining would give. The not-found
    // message therefore shows that a name with a slash is not used as a path, not that the file is
    // absent.
    ASSERT_TRUE(QDir(Station.path()).mkdir("Fluke .."));
    Write("Fluke ../6062A.dat", GeneratorRows(22));
    Write("SysSkew.dat", SkewNumbers(16));

    LoadCompData(T.Ctx);

    EXPECT_EQ(MessageTexts(), QStringList { "Comp data file for Fluke ../6062A not found." + GeneratorTail });
    EXPECT_EQ(T.Ctx.State.CompTable[0][0], 0.0f);
}

TEST_F(CompData, CancelEndsTheProgramAtEitherFile)
{
    // Generator file missing, Cancel: the skew file is not asked about.
    T.Op.Answer(ButtonCancel);
    // The skew file is missing as well, so a load that went on after Cancel would have shown a
    // second message.
    EXPECT_THROW(LoadCompData(T.Ctx), ProgramEnded);
    EXPECT_EQ(T.Op.Messages().size(), 1u);

    // A fresh context is needed because the first one already holds a message. Here the generator
    // file is good, so the scripted Cancel meets the skew error.
    TestContext t;
    t.Ctx.State.StationFolder = Station.path();
    t.Ctx.State.SGType = 5030;
    t.Ctx.State.SGName = QStringLiteral("SG 5030");
    Write("SG 5030.dat", GeneratorRows(12));
    t.Op.Answer(ButtonCancel);
    EXPECT_THROW(LoadCompData(t.Ctx), ProgramEnded);
    // This is an ASSERT because the next check indexes the list, which must not happen when it is
    // empty.
    ASSERT_EQ(t.Op.Messages().size(), 1u);
    EXPECT_EQ(t.Op.Messages()[0].Title, QStringLiteral("Skew Comp file error"));
}

} // namespace
