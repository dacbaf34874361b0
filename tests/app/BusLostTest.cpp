#include "PrologixEmulator.h"
#include "Vxi11Emulator.h"
#include "app/BuiltIns.h"
#include "app/HeadlessRunner.h"
#include "app/HeadlessView.h"
#include "app/StartUp.h"
#include "app/TestProtocol.h"
#include "core/Context.h"
#include "core/ProgramEnd.h"
#include "core/ScriptedOperator.h"
#include "gpib/DriverChoice.h"
#include "sim/ManualBench.h"
#include "sim/SimStation.h"
#include "support/TestPaths.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

const QString LostLine = QStringLiteral("TEST SEQUENCE TERMINATED: THE GPIB BUS IS LOST.");

// The default station behind an emulated adapter or gateway, which can be
// told to vanish after so many more of the host's commands or calls.
struct Peer {
    enum class Kind { Prologix, Gateway };

    explicit Peer(Kind kind)
    {
        QString error;
        Sim = SimStation::Load(ShippedDefaultStation(), &error);
        EXPECT_TRUE(Sim) << error.toStdString();
        if (!Sim)
            return;
        if (kind == Kind::Prologix) {
            Adapter = std::make_unique<PrologixEmulator>(Sim->Driver());
            EXPECT_TRUE(Adapter->ListenTcp(0, &error)) << error.toStdString();
            Driver = QStringLiteral("prologix:127.0.0.1:%1").arg(Adapter->Port());
        } else {
            Gateway = std::make_unique<Vxi11Emulator>(Sim->Driver());
            EXPECT_TRUE(Gateway->Listen(0, &error)) << error.toStdString();
            Driver = QStringLiteral("vxi11:127.0.0.1:%1").arg(Gateway->Port());
        }
    }

    // Commands or calls the host has made so far.
    int Taken() const { return Adapter ? int(Adapter->Commands().size()) : int(Gateway->Calls().size()); }
    void VanishAfter(int count)
    {
        if (Adapter)
            Adapter->VanishAfter(count);
        else
            Gateway->VanishAfter(count);
    }

    std::unique_ptr<SimStation> Sim;
    std::unique_ptr<PrologixEmulator> Adapter;
    std::unique_ptr<Vxi11Emulator> Gateway;
    QString Driver; // as VERISCOPE_GPIB names it
};

// The program on the peer, as the existing adapter and gateway stations run
// it: behind the gateway its waits move the station's own virtual time,
// behind the adapter a clock of its own; a run takes no real time. Every display
// line and finished test is kept, where the display stood when the device
// layer reported the bus lost, and how many commands or calls the peer had
// taken when the first result line came.
struct PeerStation {
    explicit PeerStation(Peer::Kind kind)
        : Bus(kind)
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsDir.path());
        Choice = ChooseDriver(Bus.Driver, {});
        EXPECT_EQ(Choice.Use, DriverChoice::Kind::Native) << Choice.Message.toStdString();
        Ctx.Driver = Choice.Driver.get();
        Ctx.Time = Bus.Gateway ? &Bus.Sim->Clock() : &Time;
        Ctx.Op = &Op;
        Ctx.State.AppDataFolder = AppData.path() + QStringLiteral("/Veriscope");
        Ctx.State.StationFolder = Bus.Sim ? Bus.Sim->StationFolder() : QString();
        View.LineSink = [this](const QString& line) {
            Lines << line;
            if (FirstResultAt < 0 && line.endsWith(QStringLiteral(" PASS")))
                FirstResultAt = Bus.Taken();
        };
        Protocol = std::make_unique<TestProtocol>(Ctx, View, StandardTests(), StandardRoutines());
        Ctx.Host = Protocol.get();
        Protocol->SetSimulated(false);
        Protocol->Routines().TestFinished
            = [this](Context&, int number, bool stopped, int, const ResultRecords&) {
                  Finished.emplace_back(number, stopped);
              };
        if (Bus.Sim)
            Bus.Sim->Bench().Install(Op);
        Op.AnswerWhen(QStringLiteral("Do you want to create a Log File ?"), ButtonNo);
        Op.Review = [this, inner = Op.Review](const ScriptedOperator::Call& call) {
            if (call.Title.startsWith(QStringLiteral("GPIB ERROR #")) && LossAt < 0)
                LossAt = int(Lines.size());
            return inner ? inner(call) : call.Answer;
        };
    }

    bool StartUp()
    {
        if (!Ctx.Driver)
            return false;
        BeginLoad(Ctx, *Protocol);
        LoadProgram(Ctx, *Protocol);
        FirstActivation(Ctx, *Protocol);
        return Ctx.State.ScopeName == QStringLiteral("TDS 754D");
    }

    std::vector<ScriptedOperator::Call> BusErrors() const
    {
        std::vector<ScriptedOperator::Call> found;
        for (const auto& m : Op.Messages()) {
            if (m.Title.startsWith(QStringLiteral("GPIB ERROR #")))
                found.push_back(m);
        }
        return found;
    }

    QStringList LinesAfterLoss() const { return LossAt < 0 ? QStringList() : Lines.mid(LossAt); }

    Peer Bus;
    QTemporaryDir SettingsDir;
    QTemporaryDir AppData;
    DriverChoice Choice;
    VirtualClock Time;
    ScriptedOperator Op;
    Context Ctx;
    HeadlessView View;
    std::unique_ptr<TestProtocol> Protocol;
    QStringList Lines;
    int LossAt = -1;
    int FirstResultAt = -1;
    std::vector<std::pair<int, bool>> Finished;
};

struct LostCase {
    const char* Name;
    Peer::Kind Kind;
    const char* Reason; // the backend's reason begins so
};

void PrintTo(const LostCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BusLost : public ::testing::TestWithParam<LostCase> { };

// The peer goes just after the first result line of a test: the device layer
// says so once, with its error and the reason, the test ends as a stopped
// one, and no line after the loss passes.
TEST_P(BusLost, MidTestEndsTheTestAtOnce)
{
    const LostCase& c = GetParam();
    PeerStation s(c.Kind);
    ASSERT_TRUE(s.StartUp());
    const int offset = FindTestByRunnerName(QStringLiteral("offset"))->Number;
    // A whole run first, to learn how far into the test its first result comes.
    const int before = s.Bus.Taken();
    s.Protocol->RunTest(offset);
    ASSERT_EQ(s.Ctx.State.TestResult[offset], 1);
    const int firstResult = s.FirstResultAt - before;
    ASSERT_GT(firstResult, 0);
    s.Op.ClearCalls();
    s.Finished.clear();
    s.Lines.clear();
    s.Ctx.State.TestResult[offset] = 0;
    s.Bus.VanishAfter(firstResult + 2);

    s.Protocol->RunTest(offset);

    const auto errors = s.BusErrors();
    ASSERT_EQ(errors.size(), 1u) << "one message, however many calls met the lost bus";
    EXPECT_EQ(errors[0].Title, QStringLiteral("GPIB ERROR # 7"));
    EXPECT_TRUE(errors[0].Text.startsWith(
        QStringLiteral("Non-existent GPIB board.\nThe GPIB bus is lost: ") + QLatin1String(c.Reason)))
        << errors[0].Text.toStdString();
    ASSERT_FALSE(s.Ctx.Driver->BusLost().isEmpty());
    EXPECT_TRUE(errors[0].Text.contains(s.Ctx.Driver->BusLost()));
    ASSERT_EQ(s.Finished.size(), 1u);
    EXPECT_EQ(s.Finished[0].first, offset);
    EXPECT_TRUE(s.Finished[0].second) << "recorded as a stopped attempt";
    EXPECT_NE(s.Ctx.State.TestResult[offset], 1);
    EXPECT_FALSE(s.Lines.mid(0, s.LossAt).filter(QStringLiteral(" PASS")).isEmpty())
        << "the lines read before the loss stand";
    const QStringList after = s.LinesAfterLoss();
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.last(), LostLine);
    for (const QString& line : after)
        EXPECT_FALSE(line.endsWith(QStringLiteral("PASS"))) << line.toStdString();
    EXPECT_EQ(s.Op.Messages().back().Title, QStringLiteral("GPIB ERROR # 7")) << "no end message";
}

// The peer goes in the middle of a test of a full sequence: the device layer
// says so once, with its error and the reason, the test ends as a stopped
// one, no later test runs, and no line after the loss passes.
TEST(BusLostSequence, MidTestEndsTheTestAndTheSequenceAtOnce)
{
    const LostCase c { "Gateway", Peer::Kind::Gateway, "127.0.0.1:" };
    PeerStation s(c.Kind);
    ASSERT_TRUE(s.StartUp());
    // The self calibration's share of the sequence, measured on the same
    // station, so that the peer goes some way into the first test.
    const int before = s.Bus.Taken();
    s.Protocol->RunSelfCal();
    const int selfCal = s.Bus.Taken() - before;
    ASSERT_GT(selfCal, 0);
    s.Op.ClearCalls();
    s.Finished.clear();
    s.Bus.VanishAfter(selfCal + 60);

    EXPECT_EQ(s.Protocol->FullSequence(), TestProtocol::SequenceOutcome::Stopped);

    const auto errors = s.BusErrors();
    ASSERT_EQ(errors.size(), 1u) << "one message, however many calls met the lost bus";
    EXPECT_EQ(errors[0].Title, QStringLiteral("GPIB ERROR # 7"));
    EXPECT_TRUE(errors[0].Text.startsWith(
        QStringLiteral("Non-existent GPIB board.\nThe GPIB bus is lost: ") + QLatin1String(c.Reason)))
        << errors[0].Text.toStdString();
    EXPECT_FALSE(s.Ctx.Driver->BusLost().isEmpty());
    EXPECT_TRUE(errors[0].Text.contains(s.Ctx.Driver->BusLost()));

    // The first test of the sequence was under way and is the only one
    // that finished, as stopped.
    ASSERT_EQ(s.Finished.size(), 1u);
    EXPECT_EQ(s.Finished[0].first, TestProtocol::FullSequenceOrder()[0]);
    EXPECT_TRUE(s.Finished[0].second) << "recorded as a stopped attempt";
    for (const int number : TestProtocol::FullSequenceOrder())
        EXPECT_NE(s.Ctx.State.TestResult[number], 1) << number;
    EXPECT_FALSE(s.Ctx.State.FullSeqRunning);

    const QStringList after = s.LinesAfterLoss();
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.last(), LostLine);
    for (const QString& line : after)
        EXPECT_FALSE(line.endsWith(QStringLiteral("PASS"))) << line.toStdString();
    // Nothing was asked of the operator after the loss: no end message.
    EXPECT_EQ(s.Op.Messages().back().Title, QStringLiteral("GPIB ERROR # 7"));
}

// A later test on the lost bus ends at its first call, without another message.
TEST_P(BusLost, LaterTestEndsAtOnceWithoutAskingAgain)
{
    PeerStation s(GetParam().Kind);
    ASSERT_TRUE(s.StartUp());
    s.Bus.VanishAfter(1);
    const TestEntry* gain = FindTestByRunnerName(QStringLiteral("gain"));
    s.Protocol->RunTest(gain->Number);
    s.Protocol->RunTest(gain->Number);
    EXPECT_EQ(s.BusErrors().size(), 1u);
    ASSERT_EQ(s.Finished.size(), 2u);
    EXPECT_TRUE(s.Finished[0].second);
    EXPECT_TRUE(s.Finished[1].second);
    EXPECT_EQ(s.Lines.filter(LostLine).size(), 2);
    EXPECT_NE(s.Ctx.State.TestResult[gain->Number], 1);
}

// Cancel in the message ends the program, as in any GPIB ERROR.
TEST_P(BusLost, CancelInTheMessageEndsTheProgram)
{
    PeerStation s(GetParam().Kind);
    ASSERT_TRUE(s.StartUp());
    s.Op.AnswerWhen(QStringLiteral("The GPIB bus is lost"), ButtonCancel);
    s.Bus.VanishAfter(1);
    const TestEntry* gain = FindTestByRunnerName(QStringLiteral("gain"));
    EXPECT_THROW(s.Protocol->RunTest(gain->Number), ProgramEnded);
}

// veriscope-run on the peer: the run ends with the device layer's error, the
// reason and exit code 2, and what came after the loss passes nothing.
TEST_P(BusLost, RunnerEndsWithTheErrorAndExitCodeTwo)
{
    const LostCase& c = GetParam();
    // How many commands or calls the run takes up to the test's first result
    // line, measured on a station of its own in virtual time: the runner's
    // peer goes just after it, so the run ends within seconds.
    int firstResult = 0;
    {
        PeerStation probe(c.Kind);
        ASSERT_TRUE(probe.StartUp());
        probe.Protocol->RunTest(FindTestByRunnerName(QStringLiteral("offset"))->Number);
        firstResult = probe.FirstResultAt;
        ASSERT_GT(firstResult, 0);
    }
    Peer peer(c.Kind);
    ASSERT_TRUE(peer.Sim);
    // The runner waits in real time; the station behind the gateway lives on meanwhile.
    if (peer.Gateway)
        peer.Gateway->FollowRealTime(peer.Sim->Clock());
    peer.VanishAfter(firstResult + 3);

    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    const QByteArray saved = qgetenv(GpibDriverEnvironment);
    qputenv(GpibDriverEnvironment, peer.Driver.toUtf8());
    RunnerOptions options;
    options.Test = QStringLiteral("offset");
    options.NoHistory = true;
    QString text;
    QTextStream out(&text);
    const int exit = RunHeadless(options, out);
    out.flush();
    if (saved.isNull())
        qunsetenv(GpibDriverEnvironment);
    else
        qputenv(GpibDriverEnvironment, saved);

    EXPECT_EQ(exit, RunnerError) << text.toStdString();
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype loss = lines.indexOf(QStringLiteral(">> [GPIB ERROR # 7] style 49 -> OK"));
    ASSERT_GE(loss, 0) << text.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral(">> [GPIB ERROR #")).size(), 1) << text.toStdString();
    EXPECT_TRUE(lines.value(loss + 2).startsWith(
        QStringLiteral(">> The GPIB bus is lost: ") + QLatin1String(c.Reason)))
        << text.toStdString();
    // The loss came in the middle of the test, not in the start-up.
    qsizetype title = -1;
    for (qsizetype i = 0; i < lines.size() && title < 0; ++i) {
        if (lines[i].startsWith(QStringLiteral("Offset at Zero")))
            title = i;
    }
    EXPECT_GE(title, 0) << text.toStdString();
    EXPECT_LT(title, loss) << text.toStdString();
    for (qsizetype i = loss; i < lines.size(); ++i)
        EXPECT_FALSE(lines[i].endsWith(QStringLiteral(" PASS"))) << lines[i].toStdString();
    EXPECT_TRUE(lines.contains(LostLine)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n# The GPIB bus is lost: ") + QLatin1String(c.Reason)))
        << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Peers, BusLost,
    ::testing::Values(LostCase { "Prologix", Peer::Kind::Prologix, "127.0.0.1:" },
        LostCase { "Gateway", Peer::Kind::Gateway, "127.0.0.1:" }),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
