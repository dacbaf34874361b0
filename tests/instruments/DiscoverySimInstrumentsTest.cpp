// The searches against the simulated instruments, which answer their
// identification queries as the real ones do.
#include "instruments/InstrumentDiscovery.h"

#include "gpib/GpibDevice.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeIdentity.h"
#include "sim/instruments/Attenuator.h"
#include "sim/instruments/CalibrationGenerator.h"
#include "sim/instruments/Fluke5100.h"
#include "sim/instruments/Fluke6060.h"
#include "sim/instruments/Sg5030.h"
#include "sim/instruments/SmeGenerator.h"
#include "sim/instruments/SwitchMatrix.h"
#include "support/DiscoveryFixture.h"
#include "verification/SelfCal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

namespace {

// A complete station with a simulated device for each role, built around the generator passed in.
// The constructor runs the whole start-up, so a test finds the state already filled. The wiring
// file is written before the search, because a pair of SI 5020 gets no switch role without it.
struct SimStationFixture {
    explicit SimStationFixture(std::shared_ptr<SimDevice> generator)
    {
        Bench.Ctx.State.StationFolder = Station.path();
        QFile config(Station.path() + "/SI5020.cfg");
        config.open(QIODevice::WriteOnly);
        config.write("CH1:A1\r\nCALIB:C2B3\r\n");
        // The object lives until the constructor ends, so without this explicit close the text
        // could still be in its buffer when the search reads the file.
        config.close();

        Bench.AddScope(1, "754D");
        Bench.Bus.Attach(2, std::make_shared<Attenuator>("AT 5010"));
        Bench.Bus.Attach(3, std::make_shared<Pg509>("PG 509"));
        Bench.Bus.Attach(4, std::move(generator));
        Bench.Bus.Attach(5, std::make_shared<CalibrationGenerator>("CG 5011", 5011));
        Bench.Bus.Attach(6, std::make_shared<Fluke5100>("Fluke 5100"));
        // The value of the assignment is passed on, so the bus and the fixture refer to the same
        // unit.
        Bench.Bus.Attach(7, Unit1 = std::make_shared<SwitchMatrix>("SI 5020 #1", 5020));
        Bench.Bus.Attach(8, Unit2 = std::make_shared<SwitchMatrix>("SI 5020 #2", 5020));

        Bench.InitBus();
        FindScopeAndInstruments(Bench.Ctx);
        CompleteScopeIdentity(Bench.Ctx);
    }

    QTemporaryDir Station;
    DiscoveryFixture Bench;
    std::shared_ptr<SwitchMatrix> Unit1;
    std::shared_ptr<SwitchMatrix> Unit2;
};

TEST(DiscoverySimInstruments, EveryGeneratorKindTakesItsRoleNextToTheFullSet)
{
    const struct {
        const char* Label;
        // A factory instead of a finished device: each case makes its own when its station is
        // built, and no device state carries over from one bus to the next.
        std::function<std::shared_ptr<SimDevice>()> Make;
        int Type;
        const char* Name;
    } cases[] = {
        { "SG 5030", [] { return std::make_shared<Sg5030>("SG 5030"); }, 5030, "SG 5030" },
        { "SME03", [] { return std::make_shared<SmeGenerator>("SME03", 3); }, 3000, "R&S SME03" },
        { "Fluke 6062A", [] { return std::make_shared<Fluke6060>("6062A", "6062A"); }, 6062, "Fluke 6062A" },
    };
    for (const auto& c : cases) {
        SimStationFixture station(c.Make());
        const auto& s = station.Bench.Ctx.State;
        EXPECT_EQ(s.SGType, c.Type) << c.Label;
        EXPECT_EQ(s.SGName, QString::fromLatin1(c.Name)) << c.Label;
        EXPECT_EQ(s.ATName, QStringLiteral("AT 5010")) << c.Label;
        EXPECT_EQ(s.PGName, QStringLiteral("PG 509")) << c.Label;
        EXPECT_EQ(s.CGName, QStringLiteral("CG 5011")) << c.Label;
        EXPECT_EQ(s.CGType, 5011) << c.Label;
        EXPECT_EQ(s.CalibratorType, 5100) << c.Label;
        EXPECT_EQ(s.SwitchType, 5020) << c.Label;
        EXPECT_NE(s.SwitchDevice2, 0) << c.Label;
        // The two lines of the file end in carriage return and line feed; they come back joined,
        // each closed by one semicolon.
        EXPECT_EQ(s.SwitchConfig, QStringLiteral("CH1:A1;CALIB:C2B3;")) << c.Label;
        EXPECT_EQ(s.ScopeModel, QStringLiteral("754D")) << c.Label;
        EXPECT_TRUE(station.Bench.Test.Op.Messages().empty()) << c.Label;
    }
}

TEST(DiscoverySimInstruments, SpcMenuResetsAllOnlyWhileARelayIsClosed)
{
    SimStationFixture station(std::make_shared<Sg5030>("SG 5030"));
    Context& ctx = station.Bench.Ctx;
    // DecideAutoMode is not run by the fixture, so full automatic mode is set by hand.
    ctx.State.AutoMode = -1;

    SelfCalMenu(ctx);
    // No relay has been closed since the search, so the menu leaves the instruments as they are.
    EXPECT_EQ(station.Bench.Host.ResetAllCount, 0);

    // The relay is closed on the second unit, so the count going from 0 to 1 shows that a closed
    // relay is noticed there too and not just on the first unit.
    GpibSend(ctx, ctx.State.SwitchDevice2, "INIT;CLOSE A2,");
    SelfCalMenu(ctx);
    EXPECT_EQ(station.Bench.Host.ResetAllCount, 1);
}

} // namespace
