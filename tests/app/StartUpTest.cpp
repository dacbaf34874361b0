/*
 * Checks the parts of start-up that work without an open station: the cabling text for the
 * operator, the command lines of the program and of the headless runner, the settings with their
 * fallbacks, and the answer script. Expected values are mostly spelled out in tables, and each
 * case starts from a new object. Tests that touch settings first build an IsolatedSettings, since
 * the settings path is global to the process. The last test goes through RunHeadless itself, with
 * a station file that does not exist.
 */
#include "ProtocolFixture.h"

#include "app/HeadlessRunner.h"
#include "app/StartUp.h"
#include "app/Station.h"
#include "core/AppSettings.h"
#include "scope/ScopeCatalogue.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Settings of a test live in a folder of their own.
struct IsolatedSettings {
    // Dir is a member, so it already exists when this body runs, although it is declared below.
    // The path holds for the whole process and is not put back, so another test that uses settings
    // has to set its own. The folder is deleted with the object.
    IsolatedSettings() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.path()); }
    QTemporaryDir Dir;
};

TEST(ConnectionInstructions, ByClassAndModel)
{
    struct Case {
        const char* Model;
        int Class;
        QString Expected;
    };
    const QString head = QStringLiteral("Make sure the manual RF switch is set to SG 5030.\n\n"
                                        "Connect the System Channel cables (1 through 4) to ");
    const QString probe
        = QStringLiteral("Connect the System cable #0 to PROBE COMPENSATOR posts on the frontpanel.");
    const QString rear = QStringLiteral(
        "\n\nConnect the System cable #1 to SIGNAL OUT on the rear panel.\n\n"
        "Connect the System cable #2 through a 50 ohm termination to AUX TRIG IN on the rear "
        "panel. \n\n"
        "Connect the System cable #3 to MAIN TRIG OUT on the rear panel.\n\n"
        "Connect the System cable #4 to DELAYED TRIG OUT on the rear panel.\n\n"
        "Don't use any terminations except on AUX TRIG IN.");
    // The inputs named and the rear-panel part vary separately: 724D has AUX inputs with the rear
    // part, 520A and 524A have them without it, and 754D and 540 have four channels with it.
    const Case cases[] = {
        { "754D", 740, head + QStringLiteral("CH1 through CH4.\n\n") + probe + rear },
        { "724D", 742, head + QStringLiteral("CH1, CH2, AUX1 and AUX2.\n\n") + probe + rear },
        { "520A", 522, head + QStringLiteral("CH1, CH2, AUX1 and AUX2.\n\n") + probe },
        { "524A", 522, head + QStringLiteral("CH1, CH2, AUX1 and AUX2.\n\n") + probe },
        { "540", 540, head + QStringLiteral("CH1 through CH4.\n\n") + probe + rear },
    };
    for (const Case& c : cases) {
        TestContext test;
        test.Ctx.State.SGName = QStringLiteral("SG 5030");
        test.Ctx.State.ScopeModel = QString::fromLatin1(c.Model);
        test.Ctx.State.ScopeClass = static_cast<int16_t>(c.Class);
        EXPECT_EQ(ConnectionInstructions(test.Ctx), c.Expected) << c.Model;
    }
}

TEST(CommandLine, AQuestionMarkAnywhereAsksForTheAboutBox)
{
    EXPECT_TRUE(AboutRequested({ QStringLiteral("?") }));
    EXPECT_TRUE(AboutRequested({ QStringLiteral("x"), QStringLiteral("/?") }));
    EXPECT_FALSE(AboutRequested({}));
    EXPECT_FALSE(AboutRequested({ QStringLiteral("-h") }));
}

TEST(Settings, AppDataAndStationFolders)
{
    IsolatedSettings settings;
    // qgetenv gives a null array for a variable that is not set, which is how the restore below
    // tells that from an empty one.
    const QByteArray saved = qgetenv("AppData");
    qputenv("AppData", QByteArray("/tmp/somewhere/"));
    // The trailing slash of the variable must not be doubled in the result.
    EXPECT_EQ(DefaultAppDataFolder(), QStringLiteral("/tmp/somewhere/Veriscope"));
    qunsetenv("AppData");
    EXPECT_TRUE(DefaultAppDataFolder().endsWith(QStringLiteral("/Veriscope")));
    EXPECT_FALSE(DefaultAppDataFolder().contains(QStringLiteral("somewhere")));
    if (!saved.isNull())
        qputenv("AppData", saved);

    // Nothing is stored in the fresh folder yet, so the path is built from the argument. Once the
    // setting exists, the argument no longer matters.
    EXPECT_EQ(
        StationFolderSetting(QStringLiteral("/data/Veriscope")), QStringLiteral("/data/Veriscope/Station"));
    SetSettingText(QStringLiteral("StationFolder"), QStringLiteral("/bench/files"));
    EXPECT_EQ(StationFolderSetting(QStringLiteral("/data/Veriscope")), QStringLiteral("/bench/files"));
    // The INI file of organisation Veriscope, application "Veriscope PV".
    EXPECT_TRUE(SettingsFilePath().endsWith(QStringLiteral("/Veriscope/Veriscope PV.ini")))
        << SettingsFilePath().toStdString();

    // 12 is the value without a setting. A stored 0 has to come back as 0, not be taken for a
    // missing value and turned into 12.
    EXPECT_EQ(ConfiguredSimSpeed(), 12.0);
    SetSettingText(QStringLiteral("SimSpeed"), QStringLiteral("0"));
    EXPECT_EQ(ConfiguredSimSpeed(), 0.0);
    SetSettingText(QStringLiteral("SimSpeed"), QStringLiteral("150"));
    EXPECT_EQ(ConfiguredSimSpeed(), 150.0);
}

TEST(RunnerArguments, ParsedOrRefused)
{
    struct Case {
        QStringList Arguments;
        bool Ok;
        const char* Test;
    };
    // Without arguments the choice is "all". Refused are a test name that is not known, an option
    // whose value is missing, and an unknown option.
    const Case cases[] = {
        { {}, true, "all" },
        { { QStringLiteral("--test"), QStringLiteral("none") }, true, "none" },
        { { QStringLiteral("--test"), QStringLiteral("probecomp"), QStringLiteral("--station"),
              QStringLiteral("s.json") },
            true, "probecomp" },
        { { QStringLiteral("--test"), QStringLiteral("spc") }, true, "spc" },
        { { QStringLiteral("--test"), QStringLiteral("Offset") }, false, "" },
        { { QStringLiteral("--test") }, false, "" },
        { { QStringLiteral("--log") }, false, "" },
        { { QStringLiteral("--verbose") }, false, "" },
    };
    for (const Case& c : cases) {
        RunnerOptions options;
        QString error;
        EXPECT_EQ(ParseRunnerArguments(c.Arguments, options, &error), c.Ok)
            << c.Arguments.join(' ').toStdString();
        if (c.Ok)
            EXPECT_EQ(options.Test, QLatin1String(c.Test));
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

TEST(AnswerScript, RulesInOrderAndBadLinesNamed)
{
    ScriptedOperator op;
    QString error;
    ASSERT_TRUE(ParseAnswerScript(QStringLiteral("# unattended\n"
                                                 "Auto mode possible => no\n"
                                                 "\n"
                                                 "Self Cal => 7\n"
                                                 "Self => Yes\n"
                                                 "a => b => Cancel\n"),
        op, &error))
        << error.toStdString();
    EXPECT_EQ(op.ShowMessage(QStringLiteral("Do you want to continue in Auto mode ?"), 35,
                  QStringLiteral("Auto mode possible")),
        ButtonNo);
    // Both "Self Cal" and "Self" fit this text. The earlier rule wins, so the answer is its 7,
    // which equals No, and not Yes.
    EXPECT_EQ(
        op.ShowMessage(QStringLiteral("Do you wish to perform a Self Cal ?"), 36, QStringLiteral("SPC")),
        ButtonNo);
    EXPECT_EQ(op.ShowMessage(QStringLiteral("x => y"), 36, QStringLiteral("T")), ButtonYes);
    // The split is at the last arrow: pattern "a => b", answer Cancel. Split at the first, the
    // answer would read "b => Cancel", which is not one.
    EXPECT_EQ(op.ShowMessage(QStringLiteral("a => b"), 1, QStringLiteral("T")), ButtonCancel);
    EXPECT_EQ(op.ShowMessage(QStringLiteral("Nothing matches"), 1, QStringLiteral("T")), ButtonOk);

    for (const QString& bad : { QStringLiteral("Setup OK"), QStringLiteral("Setup => Maybe"),
             QStringLiteral(" => OK"), QStringLiteral("Setup => 9") }) {
        ScriptedOperator other;
        QString badError;
        EXPECT_FALSE(ParseAnswerScript(QStringLiteral("ok => OK\n") + bad, other, &badError))
            << bad.toStdString();
        EXPECT_TRUE(badError.contains(QStringLiteral("line 2"))) << badError.toStdString();
    }
}

TEST(Runner, AMissingStationFileIsAnError)
{
    IsolatedSettings settings;
    RunnerOptions options;
    options.StationFile = settings.Dir.filePath(QStringLiteral("missing.json"));
    options.Test = QStringLiteral("none");
    QString output;
    QTextStream out(&output);
    EXPECT_EQ(RunHeadless(options, out), RunnerError);
    EXPECT_TRUE(output.contains(QStringLiteral("missing.json"))) << output.toStdString();
}

} // namespace
