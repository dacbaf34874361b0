/*
 * Tests which file name and folder an export offers. Each test first makes an IsolatedSettings, so
 * a folder remembered by the user or by another test cannot change the result. The tests then call
 * SuggestedExportFile directly, or run ExportResults with prepared dialog answers and look at what
 * was suggested.
 */
#include "report/ExportName.h"

#include "core/AppSettings.h"
#include "report/ResultCsv.h"
#include "support/TestContext.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What the export dialogs offer: a name that says which scope and day, in
// the folder the last export went to.

namespace {

// The settings in a folder of their own for one test, put back afterwards.
class IsolatedSettings {
public:
    // setPath wants the root folder, not the file's own: from "/x/Veriscope/App.ini" the first
    // absolutePath gives "/x/Veriscope", the second "/x". Saved is filled before the body
    // redirects the path, so it holds the old root.
    IsolatedSettings()
        : Saved(QFileInfo(QFileInfo(SettingsFilePath()).absolutePath()).absolutePath())
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.path());
    }
    // The body runs before the members are destroyed, so the old path is back before Dir deletes
    // its folder.
    ~IsolatedSettings() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Saved); }
    IsolatedSettings(const IsolatedSettings&) = delete;
    IsolatedSettings& operator=(const IsolatedSettings&) = delete;

private:
    QString Saved;
    QTemporaryDir Dir;
};

QString Documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

TEST(SuggestedExportFile, ModelSerialAndDateInTheDocumentsFolder)
{
    IsolatedSettings settings;
    const QDate day(2026, 12, 17);
    struct Case {
        const char* Why;
        QString Model;
        QString Serial;
        QDate Date;
        QString Suffix;
        QString Name;
    };
    // Parts that are empty or invalid leave no extra blank behind, and "Veriscope" is used only
    // when all three are missing. A leading dot is removed, as it would hide the file.
    const Case cases[] = {
        { "everything known", "TDS 754D", "B0RPT1", day, ".csv", "TDS 754D B0RPT1 2026-12-17.csv" },
        { "no serial yet", "TDS 754D", "", day, ".pdf", "TDS 754D 2026-12-17.pdf" },
        { "no scope found", "", "", day, ".xlsx", "2026-12-17.xlsx" },
        { "nothing at all", "", "", QDate(), ".csv", "Veriscope.csv" },
        { "a serial cannot make a folder", "TDS 754D", "B0/RPT\\1", day, ".csv",
            "TDS 754D B0-RPT-1 2026-12-17.csv" },
        { "nor a hidden file", "", ".B0RPT1", QDate(), ".csv", "B0RPT1.csv" },
        { "blanks around are dropped", " TDS 754D ", " B0RPT1\t", day, ".csv",
            "TDS 754D B0RPT1 2026-12-17.csv" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const QString suggested = SuggestedExportFile(c.Model, c.Serial, c.Date, c.Suffix);
        EXPECT_EQ(QFileInfo(suggested).fileName(), c.Name);
        // Besides the folder, this shows that a slash in the serial added no level to the path.
        EXPECT_EQ(QFileInfo(suggested).absolutePath(), QDir(Documents()).absolutePath());
    }
}

TEST(SuggestedExportFile, TheFolderOfTheLastExportIsRememberedAcrossStarts)
{
    IsolatedSettings settings;
    QTemporaryDir chosen;
    // The file is never created; only its folder has to exist.
    RememberExportFolder(chosen.filePath(QStringLiteral("my name.csv")));
    const QString next = SuggestedExportFile(
        QStringLiteral("TDS 544A"), QStringLiteral("B010000"), QDate(2026, 1, 2), QStringLiteral(".pdf"));
    EXPECT_EQ(next, QDir(chosen.path()).filePath(QStringLiteral("TDS 544A B010000 2026-01-02.pdf")));
    // A later start reads it from the settings file.
    QSettings file(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veriscope"),
        QLatin1String(SettingsAppName));
    // Organisation, application and key are spelled out here, so renaming one in the program fails
    // this test instead of silently losing users' remembered folder.
    EXPECT_EQ(file.value(QStringLiteral("Settings/ExportFolder")).toString(), chosen.path());
}

TEST(SuggestedExportFile, AFolderThatIsGoneFallsBackToTheDocuments)
{
    IsolatedSettings settings;
    QString gone;
    {
        // The inner block deletes the folder at its end, after it was remembered and before the
        // next suggestion is asked for.
        QTemporaryDir chosen;
        gone = chosen.path();
        RememberExportFolder(chosen.filePath(QStringLiteral("a.csv")));
    }
    const QString next
        = SuggestedExportFile(QStringLiteral("TDS 544A"), QString(), QDate(), QStringLiteral(".csv"));
    EXPECT_FALSE(next.startsWith(gone)) << next.toStdString();
    EXPECT_EQ(QFileInfo(next).absolutePath(), QDir(Documents()).absolutePath());
}

TEST(ExportResults, OffersTheRunsNameAndRemembersTheFolder)
{
    IsolatedSettings settings;
    QTemporaryDir dir;
    ResultIdentity identity;
    identity.Model = QStringLiteral("TDS 754D");
    identity.Serial = QStringLiteral("B0RPT1");
    TestContext t;
    t.Op.AnswerDialog(dir.filePath(QStringLiteral("chosen.csv")));
    // The empty answer stands for a cancelled dialog, which is why the second export returns
    // false.
    t.Op.AnswerDialog(QString());
    EXPECT_TRUE(ExportResults(t.Ctx, {}, identity));
    EXPECT_FALSE(ExportResults(t.Ctx, {}, identity));
    const auto calls = t.Op.Calls();
    ASSERT_EQ(calls.size(), 2u);
    const QString name = QStringLiteral("TDS 754D B0RPT1 ") + QDate::currentDate().toString(Qt::ISODate)
        + QStringLiteral(".csv");
    EXPECT_EQ(calls[0].Suggested, QDir(Documents()).filePath(name));
    // The second dialog already opens in the folder chosen in the first, but with the run's name
    // again and not "chosen.csv".
    EXPECT_EQ(calls[1].Suggested, QDir(dir.path()).filePath(name));
}

} // namespace
