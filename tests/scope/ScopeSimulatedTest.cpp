// The scope routines against the simulated TDS scope and the default
// simulated station, which answer as the real instruments do.
#include "instruments/InstrumentDiscovery.h"
#include "scope/ScopeCatalogue.h"
#include "scope/ScopeControl.h"
#include "scope/ScopeIdentity.h"
#include "support/TestPaths.h"
#include "verification/SelfCal.h"

#include "core/ProgramEnd.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "sim/SimStation.h"
#include "sim/scope/SimScope.h"
#include "support/DiscoveryFixture.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace {

// Returns an empty signal for any input, so the simulated scope can be built without generators or
// cables.
class NothingConnected : public SignalNetwork {
public:
    Signal InputSignal(const QString&) const override { return {}; }
};

// A simulated scope of the model at address 3, next to an SG 5030 answer.
struct SimulatedScope {
    // Builds the scope, attaches it and initialises the bus, but leaves the search to the test.
    explicit SimulatedScope(const QString& model)
    {
        QString error;
        Scope
            = SimScope::Create(QJsonObject { { "model", model }, { "firmware", "v4.2e" } }, Network, &error);
        EXPECT_TRUE(Scope) << error.toStdString();
        // An ASSERT cannot be used in a constructor, so the failure is recorded and the rest
        // skipped. The tests must therefore check Scope themselves before they use the bench.
        if (!Scope)
            return;
        Bench.AddDevice(2, "ID TEK/SG5030,V81.1,F1.4");
        Bench.Bus.Attach(3, Scope);
        Bench.InitBus();
    }

    // Declared first and so destroyed last: it outlives the scope created with it and the bench
    // whose bus holds that scope.
    NothingConnected Network;
    DiscoveryFixture Bench;
    std::shared_ptr<SimScope> Scope;
};

TEST(ScopeSimulated, EveryCatalogueModelIsFoundAndIdentified)
{
    // Runs over the catalogue itself, so a model added there is tested at once and fails if the
    // simulated scope cannot be created for it.
    for (const ScopeModelInfo& info : ScopeCatalogue()) {
        const QString model = QString::fromLatin1(info.Model);
        SimulatedScope sim(model);
        ASSERT_TRUE(sim.Scope) << info.Model;
        FindScope(sim.Bench.Ctx);
        CompleteScopeIdentity(sim.Bench.Ctx);
        const auto& s = sim.Bench.Ctx.State;
        EXPECT_EQ(s.ScopeModel, model);
        EXPECT_EQ(s.ScopeClass, info.Class) << info.Model;
        EXPECT_EQ(s.ScopeFirmware, QStringLiteral("4.2e")) << info.Model;
        EXPECT_TRUE(sim.Bench.Test.Op.Messages().empty()) << info.Model;
    }
}

TEST(ScopeSimulated, ModelsOutsideTheCatalogueAreRefused)
{
    const QStringList unsupported = SimScope::UnsupportedModels();
    // Without this check an empty list would pass the loop with nothing tested.
    ASSERT_FALSE(unsupported.isEmpty());
    for (const QString& model : unsupported) {
        SimulatedScope sim(model);
        ASSERT_TRUE(sim.Scope) << model.toStdString();
        // The search covers only the 5, 6 and 7 series, and the first digit decides which routine
        // must refuse the model. A model of another series already fails in FindScope.
        const bool searched = model.startsWith('5') || model.startsWith('6') || model.startsWith('7');
        if (searched) {
            // A TDS 5xx-7xx is found, then refused by its own name.
            FindScope(sim.Bench.Ctx);
            EXPECT_THROW(IdentifyScope(sim.Bench.Ctx), ProgramEnded) << model.toStdString();
        } else {
            // Other series are not even taken for the scope.
            EXPECT_THROW(FindScope(sim.Bench.Ctx), ProgramEnded) << model.toStdString();
        }
        const auto messages = sim.Bench.Test.Op.Messages();
        ASSERT_EQ(messages.size(), 1u) << model.toStdString();
        if (searched) {
            EXPECT_EQ(messages[0].Text,
                QStringLiteral("TDS ") + model + QStringLiteral(" is currently NOT supported."));
        } else {
            // Here the model was never identified. Its name appears only because the message lists
            // the answers received from the bus.
            EXPECT_TRUE(messages[0].Text.contains(QStringLiteral("TDS ") + model))
                << messages[0].Text.toStdString();
            EXPECT_TRUE(messages[0].Title.startsWith(QStringLiteral("Expected Id-response")));
        }
    }
}

// Runs the routines in sequence on one scope, so that a state left by one, such as a pending
// operation or an unread answer, would disturb the next.
TEST(ScopeSimulated, PreparationAndSelfCalibrationSucceed)
{
    SimulatedScope sim(QStringLiteral("754D"));
    ASSERT_TRUE(sim.Scope);
    Context& ctx = sim.Bench.Ctx;
    FindScope(ctx);
    CompleteScopeIdentity(ctx);

    InitScope(ctx);
    ResetScope(ctx);
    SelfCalMenu(ctx);

    const auto messages = sim.Bench.Test.Op.Messages();
    ASSERT_FALSE(messages.empty());
    // The last box must be the success. Earlier ones are the questions, which the operator's
    // default answers accept.
    EXPECT_EQ(messages.back().Text, QStringLiteral("Self Calibration has been succesfully performed."));
    for (const auto& m : messages)
        EXPECT_FALSE(m.Title.startsWith(QStringLiteral("GPIB ERROR"))) << m.Text.toStdString();
    // After three routines with waits of different lengths, the scope's own time-out must be in
    // force again.
    EXPECT_EQ(sim.Bench.ScopeTimeoutCode(), Gpib::T3s);
}

TEST(ScopeSimulated, TheDefaultStationStartsUpInAutoMode)
{
    QString error;
    const auto station = SimStation::Load(StationsFolder() + QStringLiteral("/default/station.json"), &error);
    ASSERT_TRUE(station) << error.toStdString();
    TestContext t;
    RecordingHost host;
    Context& ctx = t.Ctx;
    // Driver and clock must come from the same station, so that the program's waits and the
    // simulated instruments run on one time.
    ctx.Driver = &station->Driver();
    ctx.Time = &station->Clock();
    ctx.Host = &host;
    ctx.State.StationFolder = station->StationFolder();
    ctx.State.CaptionText = QStringLiteral("Veriscope");

    // The calls follow one another by need: the bus before the search, the search before the
    // identity, and the auto-mode decision last, when the instruments found are known.
    GpibInitBus(ctx, 1);
    FindScopeAndInstruments(ctx);
    EXPECT_EQ(CompleteScopeIdentity(ctx), QStringLiteral("TDS 754D, F/W: v4.2e"));
    InitScope(ctx);
    DecideAutoMode(ctx);

    const auto& s = ctx.State;
    // The decision is stored as -1 and also shown by the caption, which gets "(Auto)" added to its
    // own text.
    EXPECT_EQ(s.AutoMode, -1);
    EXPECT_EQ(host.Caption, QStringLiteral("Veriscope  (Auto)"));
    EXPECT_EQ(s.SGName, QStringLiteral("SG 5030"));
    EXPECT_EQ(s.PGName, QStringLiteral("PG 509"));
    EXPECT_EQ(s.CGType, 5001);
    EXPECT_EQ(s.CalibratorType, 5100);
    EXPECT_EQ(s.SwitchType, 5020);
    // These two only show that the tables were filled. The values themselves are not compared.
    EXPECT_NE(s.CompTable[0][0], 0.0f);
    EXPECT_NE(s.SkewTable[1][2], 0.0f);
    // Only the auto-mode question was asked.
    const auto messages = t.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Title, QStringLiteral("Auto mode possible"));
}

} // namespace
