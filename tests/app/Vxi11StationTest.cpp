/*
 * Runs the program against an emulated VXI-11 gateway in two ways. The Vxi11Station tests keep
 * everything in one process: GatewayStation loads a simulated station, serves its driver through
 * the emulator and hands the program the driver that connects to it, so results can be compared
 * with the simulated bus. The Vxi11Runner tests start the emulator and the runner or talker as
 * separate programs, joined only by the port the emulator prints and the driver text in the
 * environment. Both groups also take the gateway away during a run and check which error comes out
 * where.
 */
#include "Vxi11Emulator.h"
#include "app/BuiltIns.h"
#include "app/HeadlessView.h"
#include "app/StartUp.h"
#include "app/TestProtocol.h"
#include "core/Context.h"
#include "core/ScriptedOperator.h"
#include "gpib/DriverChoice.h"
#include "gpib/drivers/Vxi11Driver.h"
#include "sim/SimStation.h"
#include "support/ModelStation.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A station behind the emulated gateway: the program sees only the gateway
// backend, chosen as VERISCOPE_GPIB would choose it. The program's waits
// move the station's own virtual time, as they do on the simulated bus, so
// a run takes no real time and meets the same station states.
struct GatewayStation {
    // Builds the chain from the far end: station, emulator on top of the station's driver, then
    // the program's driver on the emulator's port. A station that does not load ends the
    // constructor early with no driver in Ctx, which is why the tests assert Ctx.Driver before
    // they call anything else.
    explicit GatewayStation(const QString& stationFile)
    {
        // Keeps user settings in a temporary folder. QSettings applies the path only to objects
        // made later, so this comes first.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsDir.path());
        QString error;
        Sim = SimStation::Load(stationFile, &error);
        EXPECT_TRUE(Sim) << error.toStdString();
        if (!Sim)
            return;
        Gateway = std::make_unique<Vxi11Emulator>(Sim->Driver());
        // Port 0 lets the system pick a free port, so runs at the same time do not collide; Port()
        // then tells which one it was.
        EXPECT_TRUE(Gateway->Listen(0, &error)) << error.toStdString();
        Choice = ChooseDriver(QStringLiteral("vxi11:127.0.0.1:%1").arg(Gateway->Port()), {});
        EXPECT_EQ(Choice.Use, DriverChoice::Kind::Native) << Choice.Message.toStdString();
        // Ctx holds plain pointers to the driver, clock, operator and host. Their owners are the
        // members of this struct, so Ctx must not be used beyond it.
        Ctx.Driver = Choice.Driver.get();
        Ctx.Time = &Sim->Clock();
        Ctx.Op = &Op;
        Ctx.State.AppDataFolder = AppData.path() + QStringLiteral("/Veriscope");
        Ctx.State.StationFolder = Sim->StationFolder();
        Protocol = std::make_unique<TestProtocol>(Ctx, View, StandardTests(), StandardRoutines());
        // The protocol is built on Ctx and Ctx points back to it, so the host can be set only once
        // the protocol exists.
        Ctx.Host = Protocol.get();
        // The station is simulated, but the program reaches it through a native driver and has to
        // behave as on a real bus.
        Protocol->SetSimulated(false);
        if (Choice.Driver)
            Protocol->SetCaptionNote(Choice.Driver->CaptionNote());
        // The station's bench follows the prompts, as it does on the simulated bus.
        Sim->Bench().Install(Op);
    }

    // Takes the program through its start-up steps in order. They use the driver, clock and host
    // put into Ctx by the constructor, so this needs a station that was built to the end, and it
    // comes before any Run().
    void StartUp()
    {
        BeginLoad(Ctx, *Protocol);
        LoadProgram(Ctx, *Protocol);
        FirstActivation(Ctx, *Protocol);
    }

    // Null when the chosen driver is of another kind or there is none. The tests use the result
    // unchecked, after they have asserted that a driver was chosen.
    Vxi11Driver* Backend() const { return dynamic_cast<Vxi11Driver*>(Choice.Driver.get()); }

    // Runs one test and returns its result, 1 for a pass. The result is cleared first, so a run
    // that breaks off cannot hand back the pass of an earlier one. The name must be one the table
    // knows, since the row found is used at once.
    int Run(const char* runnerName)
    {
        const TestEntry* entry = FindTestByRunnerName(QString::fromLatin1(runnerName));
        Ctx.State.TestResult[entry->Number] = 0;
        Protocol->RunTest(entry->Number);
        return Ctx.State.TestResult[entry->Number];
    }

    // The order of the members matters, as they are destroyed from the last to the first: the
    // protocol goes before the view, context and driver it works with, the gateway before the
    // station whose driver it serves, and the folders last.
    QTemporaryDir SettingsDir;
    QTemporaryDir AppData;
    std::unique_ptr<SimStation> Sim;
    std::unique_ptr<Vxi11Emulator> Gateway;
    DriverChoice Choice;
    ScriptedOperator Op;
    Context Ctx;
    HeadlessView View;
    std::unique_ptr<TestProtocol> Protocol;
};

TEST(Vxi11Station, DefaultStationStartsUpAndRunsOffsetAndGainThroughTheGateway)
{
    GatewayStation s(ShippedDefaultStation());
    ASSERT_TRUE(s.Ctx.Driver);
    s.StartUp();
    EXPECT_EQ(s.Ctx.State.ScopeName, QStringLiteral("TDS 754D"));
    EXPECT_EQ(s.Ctx.State.AutoMode, -1) << "the instruments were found through the gateway";
    EXPECT_TRUE(s.View.Caption().startsWith(QStringLiteral("[LAN gateway 127.0.0.1] ")))
        << s.View.Caption().toStdString();

    // The listeners found through the gateway are the station's devices.
    std::vector<int16_t> addresses;
    // Asks for the primary addresses 0 to 30, with NOADDR closing the list as NI-488.2 address
    // lists require. The limit of 31 answers leaves room for all of them.
    for (int16_t a = 0; a <= 30; ++a)
        addresses.push_back(a);
    addresses.push_back(Gpib::NOADDR);
    std::vector<int16_t> onBus;
    s.Sim->Driver().FindLstn(0, addresses, onBus, 31);
    ASSERT_GT(onBus.size(), 2u);
    // Slot 0 of the program's list holds the count, and the first address found on the bus is left
    // out. A bus answering 0, 1, 5, 9 gives a count of 3, then 1, 5, 9 in slots 1 to 3.
    ASSERT_EQ(s.Ctx.State.ListenerList[0], int16_t(onBus.size() - 1));
    for (size_t i = 1; i < onBus.size(); ++i)
        EXPECT_EQ(s.Ctx.State.ListenerList[i], onBus[i]) << i;

    EXPECT_EQ(s.Run("offset"), 1);
    EXPECT_EQ(s.Run("gain"), 1);

    // Two passes alone would not show which way the traffic went; the gateway's own log does. Each
    // text must equal a whole entry of the log, so the command number and the device name are
    // checked too.
    const QStringList calls = s.Gateway->Calls();
    for (const char* expected : { "device_docmd 20010", "device_docmd 20001", "create_link gpib0,1",
             "device_write", "device_read", "device_readstb", "device_clear", "device_local" })
        EXPECT_TRUE(calls.contains(QString::fromLatin1(expected))) << expected;
}

// The whole sequence through the gateway prints what the simulated bus prints.
TEST(Vxi11Station, FullSequenceOnA544APrintsTheSimulatedBussLines)
{
    // The yardstick: the same model run on the simulated bus, whose printed lines the gateway run
    // must repeat.
    ModelStation::Options options;
    options.Model = QStringLiteral("544A");
    ModelStation reference(options);
    ASSERT_TRUE(reference.StartUp()) << reference.Error.toStdString();
    ASSERT_EQ(reference.Protocol->FullSequence(), TestProtocol::SequenceOutcome::Passed);
    const QStringList expected = reference.DisplayLines();

    // A second station of the same options writes the file, so the gateway run starts from a fresh
    // state and not from what the reference run left behind.
    ModelStation files(options);
    const QString stationFile = files.WriteStationFile();
    ASSERT_FALSE(stationFile.isEmpty()) << files.Error.toStdString();
    GatewayStation s(stationFile);
    ASSERT_TRUE(s.Ctx.Driver);
    s.StartUp();
    ASSERT_EQ(s.Ctx.State.ScopeName, QStringLiteral("TDS 544A"));
    EXPECT_EQ(s.Protocol->FullSequence(), TestProtocol::SequenceOutcome::Passed);
    const QStringList lines = s.Protocol->DisplayText().split(QStringLiteral("\r\n"));
    // Guards the comparison below: two outputs that were both nearly empty would be equal as well.
    EXPECT_GT(lines.size(), 100);
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(s.Backend()->LinkError().isEmpty());
}

TEST(Vxi11Station, GatewayGoneMidTestEndsWithTheDeviceLayersError)
{
    GatewayStation s(ShippedDefaultStation());
    ASSERT_TRUE(s.Ctx.Driver);
    s.StartUp();
    ASSERT_EQ(s.Ctx.State.ScopeName, QStringLiteral("TDS 754D"));
    // Drops the messages of the start-up, so that an error found below can only come from the
    // offset run.
    s.Op.ClearCalls();
    // Into Offset at Zero, then the gateway is gone.
    s.Gateway->VanishAfter(40);
    // Any result but a pass will do; how far the test got decides the value.
    EXPECT_NE(s.Run("offset"), 1);

    bool sawError = false;
    for (const auto& m : s.Op.Messages()) {
        if (m.Title.startsWith(QStringLiteral("GPIB ERROR #"))
            && m.Text.contains(QStringLiteral("Non-existent GPIB board.")))
            sawError = true;
    }
    EXPECT_TRUE(sawError);
    // The operator sees the device layer's general error, while the backend keeps its own reason
    // for the lost link.
    EXPECT_FALSE(s.Backend()->LinkError().isEmpty());
    // Shows that the gateway went after the test had begun its work and not before.
    EXPECT_TRUE(s.View.Display().contains(QStringLiteral("Offset at Zero")));
}

// The test gateway and veriscope-run as separate programs, as a technician
// would try them: the runner reaches the gateway only through VERISCOPE_GPIB.
struct GatewayProcess {
    // Starts the emulator and takes the port from its first line: "PORT 40123" gives 40123. If it
    // does not start, stays silent for 30 seconds or prints something else, Port stays 0, so each
    // test asserts the port before using it.
    explicit GatewayProcess(const QStringList& arguments)
    {
        Process.start(QStringLiteral(VXI11_EMULATOR), arguments);
        // Its standard input stays open: the gateway serves until it closes.
        if (Process.waitForStarted(30000) && Process.waitForReadyRead(30000)) {
            const QByteArray line = Process.readLine().trimmed();
            if (line.startsWith("PORT "))
                Port = line.mid(5).toInt();
        }
    }
    // Closing the input asks the emulator to end, and killing it is the fallback after 30 seconds.
    // The last wait collects a killed process before the QProcess is destroyed. It also works when
    // a test has already ended the emulator itself.
    ~GatewayProcess()
    {
        Process.closeWriteChannel();
        if (!Process.waitForFinished(30000))
            Process.kill();
        Process.waitForFinished(30000);
    }

    QProcess Process;
    int Port = 0;
};

// Exit stays -1 when the runner timed out or crashed, so it can't be mistaken for one of the
// runner's own codes, such as 0 or 2.
struct RunnerResult {
    int Exit = -1;
    QString Out;
    QString Err;
};

// Runs the runner to its end with the given driver text and collects what it printed. Home,
// settings and data folders all lie in a temporary folder, so the run neither reads nor changes
// the user's own. The folder goes when the function returns; only the result remains.
RunnerResult RunRunnerOn(const QString& driver, const QStringList& arguments)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("VERISCOPE_GPIB"), driver);
    QProcess runner;
    runner.setProcessEnvironment(environment);
    runner.start(
        QStringLiteral(VERISCOPE_RUNNER), arguments + QStringList { QStringLiteral("--no-history") });
    // The runner meets the end of its input at once and cannot hang waiting for an answer.
    runner.closeWriteChannel();
    RunnerResult result;
    // Generous: the start-up waits in real time (about five seconds).
    if (!runner.waitForFinished(120000)) {
        // Waits after the kill, so that no running process is left when the QProcess goes. The
        // result keeps Exit at -1 and both texts empty.
        runner.kill();
        runner.waitForFinished();
        return result;
    }
    // The exit code means something only after a normal exit; a crash is told as -1.
    result.Exit = runner.exitStatus() == QProcess::NormalExit ? runner.exitCode() : -1;
    result.Out = QString::fromUtf8(runner.readAllStandardOutput());
    result.Err = QString::fromUtf8(runner.readAllStandardError());
    return result;
}

TEST(Vxi11Runner, StationLineNamesTheGatewayAndTheStartUpFindsTheScope)
{
    GatewayProcess gateway({});
    ASSERT_GT(gateway.Port, 0);
    const RunnerResult run = RunRunnerOn(QStringLiteral("vxi11:127.0.0.1:%1").arg(gateway.Port),
        { QStringLiteral("--test"), QStringLiteral("none") });
    EXPECT_EQ(run.Exit, 0) << run.Out.toStdString() << run.Err.toStdString();
    // The station line must be the very first output, ahead of anything the start-up prints, and
    // must carry the port of this run.
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral(
        "# Station: [LAN gateway 127.0.0.1] VXI-11 core channel 127.0.0.1:%1, interface gpib0\n")
                                       .arg(gateway.Port)))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Initializing TDS 754D"))) << run.Out.toStdString();
}

// The gateway goes in the middle of the run (here, of the instrument
// search): the run ends with the device layer's error and a failing exit,
// and the reason is on the error output.
TEST(Vxi11Runner, GatewayGoneEndsTheRunWithTheDeviceLayersError)
{
    // The count has to let the runner connect first. A gateway gone before that would give the
    // refusal checked in the last test, not an error during the run.
    GatewayProcess gateway({ QStringLiteral("--vanish-after"), QStringLiteral("250") });
    ASSERT_GT(gateway.Port, 0);
    const RunnerResult run = RunRunnerOn(QStringLiteral("vxi11:127.0.0.1:%1").arg(gateway.Port),
        { QStringLiteral("--test"), QStringLiteral("offset") });
    EXPECT_EQ(run.Exit, 2) << run.Out.toStdString() << run.Err.toStdString();
    // The runner prints a message box as its title, style and the answer given, then the text on
    // the next line.
    EXPECT_TRUE(
        run.Out.contains(QStringLiteral(">> [GPIB ERROR # 7] style 49 -> OK\n>> Non-existent GPIB board.")))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("LAN gateway lost: 127.0.0.1:%1: ").arg(gateway.Port)))
        << run.Err.toStdString();
}

TEST(Vxi11Runner, TalkerNamesTheGatewayAndQueriesThroughIt)
{
    GatewayProcess gateway({});
    ASSERT_GT(gateway.Port, 0);
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(
        QStringLiteral("VERISCOPE_GPIB"), QStringLiteral("vxi11:127.0.0.1:%1").arg(gateway.Port));
    QProcess talker;
    talker.setProcessEnvironment(environment);
    talker.start(QStringLiteral(VERISCOPE_TALKER), { QStringLiteral("1") });
    // Both commands are queued before the input is closed; QProcess closes the channel only after
    // the queued bytes are written, so none are lost.
    talker.write("ID?\n:quit\n");
    talker.closeWriteChannel();
    ASSERT_TRUE(talker.waitForFinished(120000));
    const QString out = QString::fromUtf8(talker.readAllStandardOutput());
    const QString err = QString::fromUtf8(talker.readAllStandardError());
    EXPECT_EQ(talker.exitCode(), 0) << err.toStdString();
    // The bus line goes to the error output, which keeps it apart from the instrument's answers on
    // standard output.
    EXPECT_TRUE(err.startsWith(QStringLiteral("# Bus: [LAN gateway 127.0.0.1]\n"))) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("TDS 754D"))) << out.toStdString();
}

TEST(Vxi11Runner, NoGatewayIsRefusedWithWhereItWasLookedFor)
{
    GatewayProcess gateway({});
    ASSERT_GT(gateway.Port, 0);
    // A gateway is started only to learn a port that was free and then ended, which leaves a port
    // where nothing listens. The number is kept for the driver text and the expected message.
    const int port = gateway.Port;
    gateway.Process.closeWriteChannel();
    ASSERT_TRUE(gateway.Process.waitForFinished(30000));
    const RunnerResult run = RunRunnerOn(
        QStringLiteral("vxi11:127.0.0.1:%1").arg(port), { QStringLiteral("--test"), QStringLiteral("none") });
    EXPECT_EQ(run.Exit, 2) << run.Out.toStdString();
    EXPECT_TRUE(
        run.Out.startsWith(QStringLiteral("LAN gateway 127.0.0.1: 127.0.0.1:%1: cannot connect").arg(port)))
        << run.Out.toStdString();
}

} // namespace
