/*
 * Tests the line-based talk program, mostly from outside: it is started as a process, fed a script
 * on standard input, and judged by its exit code, output and error text. One test calls
 * RunTalkShell directly on string streams with a simulated station behind the context. Lines
 * beginning with a colon are commands to the shell, and other lines go to the selected device.
 */
#include "tools/console/TalkShell.h"

#include "core/Context.h"
#include "core/ScriptedOperator.h"
#include "sim/SimStation.h"
#include "support/QStringPrinter.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

QString DefaultStation()
{
    return StationsFolder() + QStringLiteral("/default/station.json");
}

struct TalkRun {
    int Exit = -1;
    QString Out;
    QString Err;
};

// Drives the program through a pipe, as a script would.
TalkRun RunTalk(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    // The macro has to expand to a string literal, since QStringLiteral takes nothing else.
    process.start(QStringLiteral(VERISCOPE_TALK), arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    // Marks the end of the input. A script without ":quit" ends the program this way, and without
    // the call the wait below would run into its limit of 60 seconds.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return { process.exitCode(), QString::fromLatin1(process.readAllStandardOutput()),
        QString::fromLatin1(process.readAllStandardError()) };
}

TEST(VeriscopeTalk, IdentifiesAndPollsTheScope)
{
    const TalkRun run = RunTalk(
        { QStringLiteral("--station"), DefaultStation(), QStringLiteral("1") }, "ID?\n:poll\n:quit\n");
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for the query and one for the poll; ":quit" adds none. Fatal because both lines are
    // indexed next.
    ASSERT_EQ(lines.size(), 2) << run.Out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("01: ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("01: status byte "))) << lines[1].toStdString();
}

TEST(VeriscopeTalk, ListsListenersSwitchesAddressAndReportsTimeOuts)
{
    // No address is given, so the program begins with a listing and has no device yet when "*IDN?"
    // arrives. The mistakes that follow are each reported on the error stream, and the run still
    // ends with exit code 0.
    const TalkRun run = RunTalk({ QStringLiteral("--station"), DefaultStation() },
        "*IDN?\n:addr 5\nID?\nINIT\nNOSUCH?\n:addr 29\n:bogus\n");
    EXPECT_EQ(run.Exit, 0);
    // The listing, in listener order, opens the output.
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("01: ID TEK/TDS 754D"))) << run.Out.toStdString();
    // The leading line break pins the address to the start of a line, so the text cannot match in
    // the middle of another one.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("\n05: ID TEK/SG5030")));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("\n05: ID TEK/SG5030,V81.1,F1.4\n")))
        << "the query after :addr 5 goes to the generator";
    EXPECT_TRUE(run.Err.contains(QStringLiteral("no device selected")));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("[I/O Error]"))) << "the unanswered query times out";
    EXPECT_TRUE(run.Err.contains(QStringLiteral("no listener at address 29")));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("unknown command :bogus")));
}

// The input is empty, because the program gives up before it needs a line.
TEST(VeriscopeTalk, BadStationFileExitsWithTwo)
{
    const TalkRun run
        = RunTalk({ QStringLiteral("--station"), QStringLiteral("/nonexistent/station.json") }, "");
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("cannot open the bus"))) << run.Err.toStdString();
}

TEST(TalkShell, PollDecodesAPendingAnswer)
{
    QString error;
    // The context below holds plain pointers into the station, so the station must stay alive
    // until the shell has returned.
    std::unique_ptr<SimStation> station = SimStation::Load(DefaultStation(), &error);
    ASSERT_TRUE(station) << error.toStdString();
    ScriptedOperator op;
    Context ctx;
    ctx.Driver = &station->Driver();
    ctx.Time = &station->Clock();
    ctx.Op = &op;
    // "*OPC?" leaves nothing unread once answered; the scope's answer to a
    // query that is never read shows as MAV.
    QString script = QStringLiteral("*ESE 1\n*OPC\n:poll\n");
    QTextStream in(&script);
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // The script has no ":quit"; reaching its end also returns 0.
    EXPECT_EQ(RunTalkShell(ctx, 1, in, outStream, errStream), 0);
    // A text stream buffers what it is given, so the string may be incomplete before this.
    outStream.flush();
    EXPECT_TRUE(out.startsWith(QStringLiteral("01: status byte "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ESB"))) << out.toStdString();
}

} // namespace
