/*
 * Runs the verification program against a simulated station reached through an emulated Prologix
 * adapter on a local TCP port. Commands go from the protocol to the chosen native driver, over the
 * socket to the emulator, and from there to the simulation's driver. One test checks start-up and
 * two passing runs, the other what the operator sees when the adapter disappears during a run.
 * Each test calls StartUp() before Run().
 */
#include "PrologixEmulator.h"
#include "app/BuiltIns.h"
#include "app/HeadlessView.h"
#include "app/StartUp.h"
#include "app/TestProtocol.h"
#include "core/Clock.h"
#include "core/Context.h"
#include "core/ScriptedOperator.h"
#include "gpib/DriverChoice.h"
#include "gpib/drivers/PrologixDriver.h"
#include "sim/SimStation.h"
#include "support/TestPaths.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The default station behind the emulated adapter: the program sees only
// the adapter backend, chosen as VERISCOPE_GPIB would choose it. The
// program's waits run on a clock of its own so the run takes no real time.
struct AdapterStation {
    // Built from the far end inwards: the emulator needs the simulation's driver, the driver
    // choice needs the emulator's port, and the protocol needs the context. Failures are reported
    // with EXPECT because a fatal ASSERT can't return from a constructor; the tests assert on
    // Ctx.Driver afterwards.
    AdapterStation()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsDir.path());
        QString error;
        Sim = SimStation::Load(ShippedDefaultStation(), &error);
        EXPECT_TRUE(Sim) << error.toStdString();
        Adapter = std::make_unique<PrologixEmulator>(Sim->Driver());
        // Port 0 lets the system pick a free port, so parallel runs don't collide; Port() then
        // supplies the number for the driver string.
        EXPECT_TRUE(Adapter->ListenTcp(0, &error)) << error.toStdString();
        Choice = ChooseDriver(QStringLiteral("prologix:127.0.0.1:%1").arg(Adapter->Port()), {});
        EXPECT_EQ(Choice.Use, DriverChoice::Kind::Native) << Choice.Message.toStdString();
        Ctx.Driver = Choice.Driver.get();
        Ctx.Time = &Time;
        Ctx.Op = &Op;
        Ctx.State.AppDataFolder = AppData.path() + QStringLiteral("/Veriscope");
        Ctx.State.StationFolder = Sim->StationFolder();
        Protocol = std::make_unique<TestProtocol>(Ctx, View, StandardTests(), StandardRoutines());
        Ctx.Host = Protocol.get();
        Protocol->SetSimulated(false);
        Protocol->SetCaptionNote(Choice.Driver->CaptionNote());
    }

    void StartUp()
    {
        BeginLoad(Ctx, *Protocol);
        LoadProgram(Ctx, *Protocol);
        FirstActivation(Ctx, *Protocol);
    }

    int Run(const char* runnerName)
    {
        const TestEntry* entry = FindTestByRunnerName(QString::fromLatin1(runnerName));
        // Cleared first so that the value returned comes from this run and not from an earlier
        // one. The tests here expect 1 for a pass.
        Ctx.State.TestResult[entry->Number] = 0;
        Protocol->RunTest(entry->Number);
        return Ctx.State.TestResult[entry->Number];
    }

    QTemporaryDir SettingsDir;
    QTemporaryDir AppData;
    // Members are destroyed in reverse order, so the protocol goes first, then the driver held by
    // Choice, then the emulator, and the simulation whose driver the emulator uses goes last.
    std::unique_ptr<SimStation> Sim;
    std::unique_ptr<PrologixEmulator> Adapter;
    DriverChoice Choice;
    VirtualClock Time;
    ScriptedOperator Op;
    Context Ctx;
    HeadlessView View;
    std::unique_ptr<TestProtocol> Protocol;
};

TEST(PrologixStation, DefaultStationRunsOffsetAndGainThroughTheAdapter)
{
    AdapterStation s;
    ASSERT_TRUE(s.Ctx.Driver);
    s.Op.AnswerWhen(QStringLiteral("Can't detect any signal."), ButtonCancel);
    s.StartUp();
    EXPECT_EQ(s.Ctx.State.ScopeName, QStringLiteral("TDS 754D"));
    EXPECT_EQ(s.Ctx.State.AutoMode, -1) << "the instruments were found through the adapter";
    EXPECT_TRUE(s.View.Caption().startsWith(
        QStringLiteral("[Prologix adapter 127.0.0.1:%1] ").arg(s.Adapter->Port())))
        << s.View.Caption().toStdString();

    EXPECT_EQ(s.Run("offset"), 1);
    EXPECT_EQ(s.Run("gain"), 1);

    const QStringList commands = s.Adapter->Commands();
    // Each command has to appear at least once in the log; neither its position nor its count
    // matters.
    for (const char* expected : { "++mode 1", "++auto 0", "++read eoi", "++spoll 5", "++ifc" })
        EXPECT_TRUE(commands.contains(QString::fromLatin1(expected))) << expected;
}

TEST(PrologixStation, AdapterGoneMidTestEndsWithTheDeviceLayersError)
{
    AdapterStation s;
    ASSERT_TRUE(s.Ctx.Driver);
    s.StartUp();
    ASSERT_EQ(s.Ctx.State.ScopeName, QStringLiteral("TDS 754D"));
    // Drops what start-up recorded, so that the error searched for below belongs to the run.
    s.Op.ClearCalls();
    // Into Offset at Zero, then the adapter is gone.
    s.Adapter->VanishAfter(40);
    EXPECT_NE(s.Run("offset"), 1);

    bool sawError = false;
    for (const auto& m : s.Op.Messages()) {
        // Title and text must match in the same message; two separate messages with one half each
        // would not count.
        if (m.Title.startsWith(QStringLiteral("GPIB ERROR #"))
            && m.Text.contains(QStringLiteral("Non-existent GPIB board.")))
            sawError = true;
    }
    EXPECT_TRUE(sawError);
    // The lines printed before the adapter went are all still on the display.
    EXPECT_TRUE(s.View.Display().contains(QStringLiteral("Offset at Zero")));
}

} // namespace
