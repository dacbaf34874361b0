#include "app/BuiltIns.h"
#include "app/HeadlessRunner.h"
#include "app/HeadlessView.h"
#include "app/TestProtocol.h"
#include "report/LogFiles.h"
#include "report/ScriptedLogDialogs.h"
#include "support/ModelStation.h"
#include "support/TestContext.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

TEST(LogRoundTrip, ARunWrittenClosedAndAppendedComesBack)
{
    // A scope with a gain fault, so the states differ: Offset at Zero
    // passes, DC Gain fails.
    ModelStation::Options options;
    options.ScopeFaults
        = QJsonObject { { QStringLiteral("CH4"), QJsonObject { { QStringLiteral("gainPercent"), 9.0 } } } };
    ModelStation s(options);
    ASSERT_TRUE(s.StartUp()) << s.Error.toStdString();
    ScriptedLogDialogs::Entries entries;
    entries.Serial = QStringLiteral("b040123");
    entries.OperatorName = QStringLiteral("Kim");
    s.LogForms.QueueCreate(entries);
    CreateLogFile(s.Ctx);
    ASSERT_TRUE(s.Ctx.State.LogOpen);
    s.Protocol->RunTest(1);
    s.Protocol->RunTest(2);
    ASSERT_EQ(s.Ctx.State.TestResult[1], 1);
    ASSERT_EQ(s.Ctx.State.TestResult[2], -1);

    const QString display = s.Protocol->DisplayText();
    const QStringList status = s.View.StatusList();
    CloseLogFile(s.Ctx);
    ASSERT_FALSE(s.Ctx.State.LogOpen);
    s.Protocol->ClearDisplayAndStatus();
    ASSERT_TRUE(s.Protocol->DisplayText().isEmpty());
    ASSERT_EQ(s.View.FailCount(), 0);

    // The stored lines are compressed: runs of three or more blanks are
    // coded, two blanks stay.
    QFile file(LogFilePath(s.Ctx.State, QStringLiteral(".log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains("   "));
    EXPECT_TRUE(stored.contains("  "));
    EXPECT_TRUE(stored.contains('\x01'));
    EXPECT_LT(stored.size(), display.size());

    s.LogForms.QueueOpen(QStringLiteral("B040123.log"));
    AppendLogFile(s.Ctx);
    ASSERT_TRUE(s.Ctx.State.LogOpen);
    EXPECT_EQ(s.Protocol->DisplayText(), display);
    EXPECT_EQ(s.View.StatusList(), status);
    EXPECT_EQ(s.Ctx.State.TestResult[1], 1);
    EXPECT_EQ(s.Ctx.State.TestResult[2], -1);
    EXPECT_EQ(s.View.FailCount(), 1);

    // Going on appends to the same log.
    s.Protocol->RunTest(1);
    file.seek(0);
    EXPECT_TRUE(file.readAll().startsWith(stored));
    EXPECT_GT(file.size(), stored.size());
}

TEST(LogRoundTrip, TheRunnersLogIsReadBackByAppend)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    RunnerOptions options;
    options.StationFile = StationsFolder() + QStringLiteral("/default/station.json");
    options.Test = QStringLiteral("offset");
    options.LogFolder = dir.filePath(QStringLiteral("data"));
    options.Serial = QStringLiteral("B040123");
    QString output;
    QTextStream out(&output);
    ASSERT_EQ(RunHeadless(options, out), RunnerPassed) << output.toStdString();
    out.flush();
    const QString logFile = options.LogFolder + QStringLiteral("/LOG754D/B040123.log");
    EXPECT_TRUE(output.contains(QStringLiteral("# Log file: ") + logFile));

    // The program, started afresh on the same folder, appends to it.
    TestContext t;
    t.Ctx.State.AppDataFolder = options.LogFolder;
    t.Ctx.State.LogFolderName = QStringLiteral("LOG754D");
    TestProtocol::NameTests(t.Ctx.State);
    ScriptedLogDialogs forms;
    forms.QueueOpen(QStringLiteral("B040123.log"));
    t.Ctx.LogForms = &forms;
    HeadlessView view;
    TestProtocol protocol(t.Ctx, view, {}, StandardRoutines());
    t.Ctx.Host = &protocol;
    AppendLogFile(t.Ctx);

    ASSERT_TRUE(t.Ctx.State.LogOpen) << output.toStdString();
    EXPECT_EQ(t.Ctx.State.TestResult[1], 1);
    const QStringList lines = protocol.DisplayText().split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.first(), QStringLiteral("Performance Verification of TDS 754D, S/N: B040123"));
    EXPECT_EQ(
        lines.filter(QStringLiteral("mV/div")).size() + lines.filter(QStringLiteral("V /div")).size(), 60);
    // Every table line the runner printed is in the log as it was shown.
    for (const QString& line : lines.filter(QStringLiteral("/div")))
        EXPECT_TRUE(output.contains(line)) << line.toStdString();
}

} // namespace
