/*
 * Runs the whole start-up on the simulated default station and checks what the operator would see:
 * captions, messages, splash and menus. The first tests call the start-up stages directly through
 * a fixture that wires station, scripted operator, context, view and protocol together. The last
 * two go through RunHeadless and judge its result and printed output. Each redirects the settings
 * to a temporary folder before anything reads them, and answers are prepared before the start-up
 * begins, as its questions come during the run.
 */
#include "app/BuiltIns.h"
#include "app/HeadlessRunner.h"
#include "app/HeadlessView.h"
#include "app/StartUp.h"
#include "app/Station.h"
#include "app/TestProtocol.h"
#include "core/AppSettings.h"
#include "core/Context.h"
#include "core/ProgramEnd.h"
#include "core/ScriptedOperator.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// The program's start-up on the default simulated station, headless, with
// its own settings and application-data folder.
struct StationStartUp {
    StationStartUp()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsDir.path());
        QString error;
        Bench = Station::OpenSimulated(ShippedDefaultStation(), 0.0, &error);
        EXPECT_TRUE(Bench) << error.toStdString();
        Ctx.Driver = Bench->Driver();
        Ctx.Time = Bench->Time();
        Ctx.Op = &Op;
        Ctx.State.AppDataFolder = AppData.path() + QStringLiteral("/Veriscope");
        Ctx.State.StationFolder = Bench->StationFolder();
        Protocol = std::make_unique<TestProtocol>(Ctx, View, StandardTests(), StandardRoutines());
        // Set after the construction, because the protocol itself takes the context: the two refer
        // to each other.
        Ctx.Host = Protocol.get();
        Protocol->SetSimulated(true);
    }

    // The three stages build on each other in this order. Settings, scripted answers and existing
    // folders have to be in place before this call to influence the start-up.
    void Run()
    {
        BeginLoad(Ctx, *Protocol);
        LoadProgram(Ctx, *Protocol);
        FirstActivation(Ctx, *Protocol);
    }

    QTemporaryDir SettingsDir;
    QTemporaryDir AppData;
    std::unique_ptr<Station> Bench;
    ScriptedOperator Op;
    Context Ctx;
    HeadlessView View;
    // Declared last and so destroyed first, while the context, view and station it was built on
    // still exist.
    std::unique_ptr<TestProtocol> Protocol;
};

TEST(StationStartUp, DefaultStationComesUpInAutoMode)
{
    StationStartUp s;
    ASSERT_TRUE(s.Bench);
    s.Run();
    const ProgramState& state = s.Ctx.State;

    EXPECT_EQ(state.ScopeName, QStringLiteral("TDS 754D"));
    EXPECT_EQ(state.AutoMode, -1);
    // The version comes from the state, so a new number needs no change here; the month and the
    // rest are fixed text.
    EXPECT_EQ(s.View.Caption(),
        QStringLiteral("[Simulated station] Veriscope Performance Verification, v") + state.VersionText
            + QStringLiteral(" - Feb 2025 / QX  (Auto)"));
    EXPECT_EQ(s.View.ScopeLabel(), QStringLiteral("TDS 754D, F/W: v4.2e"));
    EXPECT_TRUE(QDir(state.AppDataFolder).exists());

    // The messages of the start-up, in order: the auto-mode question, then
    // the connection instructions.
    const auto messages = s.Op.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].Title, QStringLiteral("Auto mode possible"));
    EXPECT_EQ(messages[0].Style, 35);
    EXPECT_EQ(messages[1].Title, QStringLiteral("Setup"));
    EXPECT_EQ(messages[1].Style, 64);
    // Compares with the function's own result for the same state, which would hold for any
    // wording. The next check therefore pins a piece of the text itself.
    EXPECT_EQ(messages[1].Text, ConnectionInstructions(s.Ctx));
    EXPECT_TRUE(messages[1].Text.contains(QStringLiteral("CH1 through CH4.")));

    // One splash of 3 seconds; the status list all N/A.
    EXPECT_EQ(s.View.Intros(), std::vector<int> { 3 });
    EXPECT_EQ(s.View.StatusList().size(), 11);
    EXPECT_EQ(s.View.NaCount(), 11);

    // Menus: the top level on, the model's rules, auto mode can be disabled,
    // nothing to append to in a fresh application-data folder.
    for (const char* menu : { "F", "P", "U", "V", "A" })
        EXPECT_TRUE(s.View.Enabled(QString::fromLatin1(menu))) << menu;
    EXPECT_FALSE(s.Protocol->MenuEnabled(Control::DeltaTime));
    EXPECT_FALSE(s.Protocol->MenuEnabled(Control::TriggerLevel));
    EXPECT_TRUE(s.View.Enabled(QStringLiteral("DisableAuto")));
    EXPECT_FALSE(s.View.Enabled(QStringLiteral("AppendLogFile")));
    EXPECT_TRUE(s.View.Enabled(QStringLiteral("SPC")));
}

TEST(StationStartUp, SkipSplashAndAnExistingLogFolder)
{
    StationStartUp s;
    ASSERT_TRUE(s.Bench);
    // Written after the fixture is built, since its constructor redirects the settings; earlier,
    // the value would land elsewhere.
    SetSettingText(QStringLiteral("SkipSplash"), QStringLiteral("1"));
    // The folder name is LOG plus the model. Its presence before the run is what turns the append
    // entry on here, while it is off in the test above.
    ASSERT_TRUE(QDir().mkpath(s.Ctx.State.AppDataFolder + QStringLiteral("/LOG754D")));
    s.Op.AnswerWhen(QStringLiteral("Auto mode possible"), ButtonNo);
    s.Run();
    EXPECT_TRUE(s.View.Intros().empty());
    EXPECT_TRUE(s.View.Enabled(QStringLiteral("AppendLogFile")));
    // Manual mode: no instructions, no suffix, nothing to disable.
    EXPECT_EQ(s.Ctx.State.AutoMode, 0);
    EXPECT_EQ(s.Op.Messages().size(), 1u);
    EXPECT_FALSE(s.View.Caption().contains(QLatin1Char('(')));
    EXPECT_FALSE(s.View.Enabled(QStringLiteral("DisableAuto")));
}

TEST(StationStartUp, CancelInTheAutoModeQuestionEndsTheProgram)
{
    StationStartUp s;
    ASSERT_TRUE(s.Bench);
    s.Op.AnswerWhen(QStringLiteral("Auto mode possible"), ButtonCancel);
    // Cancel leaves the start-up by an exception, so no later stage runs.
    EXPECT_THROW(s.Run(), ProgramEnded);
}

TEST(Runner, StartUpOnlyOnTheDefaultStationPasses)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QTemporaryDir appData;
    RunnerOptions options;
    options.StationFile = ShippedDefaultStation();
    options.Test = QStringLiteral("none");
    options.LogFolder = appData.path();
    QString output;
    QTextStream out(&output);
    EXPECT_EQ(RunHeadless(options, out), RunnerPassed) << output.toStdString();
    const int question = output.indexOf(QStringLiteral(">> [Auto mode possible] style 35 -> Yes"));
    const int setup = output.indexOf(QStringLiteral(">> [Setup] style 64 -> OK"));
    EXPECT_GE(question, 0) << output.toStdString();
    // indexOf gives -1 for a missing text, so this fails both when the setup message is absent and
    // when it comes before the question.
    EXPECT_GT(setup, question) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral(">> Don't use any terminations except on AUX TRIG IN.")));
}

TEST(Runner, AnswersDecideAndAnEndedProgramIsAnError)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const QString answers = dir.filePath(QStringLiteral("answers.txt"));
    QFile file(answers);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write("# stop at the auto-mode question\nAuto mode possible => Cancel\n");
    // Closing writes out the buffered text, which the runner then reads from the file by name.
    file.close();

    RunnerOptions options;
    options.StationFile = ShippedDefaultStation();
    options.Test = QStringLiteral("none");
    options.LogFolder = dir.path();
    options.AnswersFile = answers;
    QString output;
    QTextStream out(&output);
    // The runner reports the ended program as its error result instead of letting the exception
    // out.
    EXPECT_EQ(RunHeadless(options, out), RunnerError);
    EXPECT_TRUE(output.contains(QStringLiteral("-> Cancel"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("[Setup]")));
}

} // namespace
