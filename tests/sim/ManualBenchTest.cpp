/*
 * Carries out operator prompts on a simulated bench and checks what then arrives at the scope
 * inputs. A prompt raised by ShowMessage, or by SetCalibrator and SetSG in manual mode, goes to
 * the operator F.Op; the bench installed there reads the text and changes the connections, and
 * F.At reports the signal at an input. Connections build up within a test, so a "Move the signal"
 * prompt acts on what an earlier prompt connected. Instructions the bench could not carry out
 * collect in Unhandled, which is how a test notices a prompt that had no effect. One test skips
 * the message path and calls the bench directly while a second thread reads the network.
 */
#include "StationTestSupport.h"

#include "core/ShowMessage.h"
#include "instruments/Calibrator.h"
#include "instruments/SignalGenerator.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Googletest builds a new fixture, and with it a new F, for each test, so connections made by one
// test do not reach the next.
class ManualBenchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use
        // F.Station without checking it again.
        ASSERT_TRUE(F.Station) << F.Error.toStdString();
        // Has to come before the first prompt, because the prompts act on the bench only through
        // the operator it is installed on.
        F.Station->Bench().Install(F.Op);
        // A manual-mode run without a calibrator or generator on the bus.
        F.Ctx.State.CalibratorName = QStringLiteral("Calibrator");
        F.Ctx.State.SGName = QStringLiteral("SG 504");
    }
    ManualBench& Bench() { return F.Station->Bench(); }
    StationFixture F;
};

} // namespace

TEST_F(ManualBenchTest, OperatorConnectsSetsAndMovesTheCalibrator)
{
    ShowMessage(F.Ctx, QStringLiteral("Connect the Calibrator to CH 1."), 65, QStringLiteral("DC Gain"));
    // The program's own manual calibrator prompt.
    SetCalibrator(F.Ctx, 1.04f, QStringLiteral("V"), 0.0f);
    // The title shows that the level was set by a prompt to the operator and not over the bus.
    ASSERT_EQ(F.Op.Messages().back().Title, QStringLiteral("Set the Calibrator"));
    // The tolerances follow float rounding: 1.04f lies within 6e-8 of 1.04, while -11.6f further
    // down can be off by 5e-7 and gets 1e-5.
    EXPECT_NEAR(F.At(QStringLiteral("CH1")).Level, 1.04, 1e-6);
    EXPECT_FALSE(F.At(QStringLiteral("CH2")).Present());

    ShowMessage(F.Ctx, QStringLiteral("Move the signal to CH 2."), 65, QStringLiteral("DC Gain"));
    // A move empties the old input and keeps the level: CH2 shows 1.04 V without the calibrator
    // being set again.
    EXPECT_FALSE(F.At(QStringLiteral("CH1")).Present());
    EXPECT_NEAR(F.At(QStringLiteral("CH2")).Level, 1.04, 1e-6);

    SetCalibrator(F.Ctx, -11.6f, QStringLiteral("V"), 0.0f);
    EXPECT_NEAR(F.At(QStringLiteral("CH2")).Level, -11.6, 1e-5);
    EXPECT_TRUE(Bench().Unhandled().isEmpty()) << Bench().Unhandled().join(QLatin1Char('\n')).toStdString();

    // Cancel: the operator does nothing.
    F.Op.Answer(ButtonCancel);
    ShowMessage(F.Ctx, QStringLiteral("Move the signal to CH 3."), 65, QStringLiteral("DC Gain"));
    // After Cancel the earlier connection has to survive as it was, so both the old and the new
    // input are checked.
    EXPECT_TRUE(F.At(QStringLiteral("CH2")).Present());
    EXPECT_FALSE(F.At(QStringLiteral("CH3")).Present());
}

TEST_F(ManualBenchTest, GeneratorIsLevelledAsSeenOnTheScopeWithHandAttenuators)
{
    // The input loads the generator with 50 ohm, so the levels checked below are those left after
    // that load.
    F.Scope->Impedance[QStringLiteral("CH1")] = 50.0;
    ShowMessage(F.Ctx, QStringLiteral("Connect the SG 504 to CH 1."), 64, QStringLiteral("Analog Bandwidth"));
    for (const float volts : { 0.006f, 0.3f, 3.0f }) {
        SetSG(F.Ctx, 0.05f, volts); // the program's prompt: no generator on the bus
        // Dividing by the wanted level makes the tolerance relative: 1e-6 allows 6 nV at 6 mV and
        // 3 uV at 3 V.
        EXPECT_NEAR(F.At(QStringLiteral("CH1")).PeakToPeak() / volts, 1.0, 1e-6) << volts;
        // SetSG takes megahertz, so 0.05 is 50 kHz. The float 0.05f is about 0.0007 Hz off once
        // scaled, more than the tolerance, so a frequency that kept the float's error would fail
        // here.
        EXPECT_NEAR(F.At(QStringLiteral("CH1")).Frequency, 50e3, 1e-6);
        const auto sg = Bench().Sg504();
        // The generator's own amplitude must stay within its range at every level; what lies below
        // that range has to come from the hand attenuators.
        EXPECT_GE(sg.Amplitude, ManualBench::Sg504Min);
        EXPECT_LE(sg.Amplitude, ManualBench::Sg504Max);
    }
    // The loop ended at 3 V. Attenuation is a factor of 1 or more, and the 1e-9 lets exactly 1, no
    // attenuator, pass despite rounding.
    EXPECT_GT(F.Station->Bench().Sg504().HandAttenuation, 1.0 - 1e-9);
    SetSG(F.Ctx, 0.05f, 0.006f);
    // At 6 mV the factor must be truly above 1, which shows that an attenuator was put in.
    EXPECT_GT(Bench().Sg504().HandAttenuation, 1.0);
    SetSG(F.Ctx, 450.0f, 0.0f); // "Don't Change the Amplitude."
    // A prompt that leaves the amplitude alone must still change the frequency: 450 MHz is
    // expected within 1 Hz.
    EXPECT_NEAR(F.At(QStringLiteral("CH1")).Frequency, 450e6, 1.0);
    EXPECT_TRUE(Bench().Unhandled().isEmpty()) << Bench().Unhandled().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ManualBenchTest, RearPanelAndTimeMarkConnections)
{
    // One message holds four instructions, and each has to be carried out on its own input.
    ShowMessage(F.Ctx,
        QStringLiteral(
            "Connect a BNC cable between the MAIN TRIG OUTPUT and CH 1 input.\n\n"
            "Connect a BNC cable between the DELAYED TRIG OUTPUT and CH 2 input.\n\n"
            "Connect a BNC cable between the SIGNAL OUTPUT and CH 4 input.\n\n"
            "Connect a PG 506 To CH 3 input and set it to 500 mV Standard Amplitude square wave.\n\n"),
        65, QStringLiteral("Output Signals"));
    // Origin holds the network's name for the output and not the wording of the prompt: MAIN TRIG
    // OUTPUT shows up as MAINTR.
    EXPECT_EQ(F.At(QStringLiteral("CH1")).Origin, QStringLiteral("MAINTR"));
    EXPECT_EQ(F.At(QStringLiteral("CH2")).Origin, QStringLiteral("DELTR"));
    EXPECT_EQ(F.At(QStringLiteral("CH4")).Origin, QStringLiteral("SIGOUT"));
    // The same sentence connects the PG 506 and sets it, so 500 mV must arrive as 0.5 V peak to
    // peak.
    EXPECT_NEAR(F.At(QStringLiteral("CH3")).PeakToPeak(), 0.5, 1e-9);

    ShowMessage(F.Ctx, QStringLiteral("Disconnect all input signals."), 64, QStringLiteral("Output Signals"));
    for (const char* input : { "CH1", "CH2", "CH3", "CH4" })
        EXPECT_FALSE(F.At(QString::fromLatin1(input)).Present()) << input;

    // CH1 is already empty after the step before, so the request to remove its cable finds nothing
    // to do; the last check of the test requires that it is not recorded as unhandled.
    ShowMessage(F.Ctx,
        QStringLiteral("Remove the BNC cable from CH1.\nConnect a Time Mark Generator (TG 501) to CH 1.\n"
                       "Set it to 1 mS markers."),
        65, QStringLiteral("Probe Compensator"));
    EXPECT_EQ(F.At(QStringLiteral("CH1")).SignalKind, Signal::Kind::TimeMarkers);
    // Markers 1 ms apart repeat at 1 kHz, so "mS" has to be read as milliseconds.
    EXPECT_NEAR(F.At(QStringLiteral("CH1")).Frequency, 1e3, 1e-6);
    EXPECT_TRUE(Bench().Unhandled().isEmpty()) << Bench().Unhandled().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ManualBenchTest, PromptsItCannotCarryOutAreRecorded)
{
    ShowMessage(F.Ctx, QStringLiteral("Connect the flux capacitor to CH 1."), 65, QStringLiteral("Test"));
    ShowMessage(
        F.Ctx, QStringLiteral("Move the signal to CH 2."), 65, QStringLiteral("Test")); // nothing connected
    const QStringList pending = Bench().Unhandled();
    // Must be fatal, because the next lines index both entries. They are expected in the order in
    // which the prompts came.
    ASSERT_EQ(pending.size(), 2);
    EXPECT_TRUE(pending[0].contains(QLatin1String("flux capacitor")));
    EXPECT_TRUE(pending[1].contains(QLatin1String("Move the signal to CH 2.")));
    EXPECT_FALSE(F.At(QStringLiteral("CH1")).Present());
    // Messages that ask nothing of the bench are not instructions.
    ShowMessage(F.Ctx, QStringLiteral("Test Passed.              "), 64, QStringLiteral("Offset"));
    EXPECT_EQ(Bench().Unhandled().size(), 2);
}

TEST_F(ManualBenchTest, SetupMessagePlugsTheSystemCablesAndTheRfSwitch)
{
    // Everything is unplugged and the RF switch position cleared first, so that the state checked
    // at the end can only come from the message.
    for (const QString& cable : F.Station->Network().Cables())
        F.Station->Network().SetPlugged(cable, false);
    F.Station->Network().SetRfPosition(QString());
    ShowMessage(F.Ctx,
        QStringLiteral(
            "Make sure the manual RF switch is set to SG 5030.\n\n"
            "Connect the System Channel cables (1 through 4) to CH1 through CH4.\n\n"
            "Connect the System cable #0 to PROBE COMPENSATOR posts on the frontpanel.\n\n"
            "Connect the System cable #1 to SIGNAL OUT on the rear panel.\n\n"
            "Connect the System cable #2 through a 50 ohm termination to AUX TRIG IN on the rear panel. \n\n"
            "Connect the System cable #3 to MAIN TRIG OUTPUT on the rear panel.\n\n"
            "Connect the System cable #4 to DELAYED TRIG OUT on the rear panel.\n\n"
            "Don't use any terminations except on AUX TRIG IN."),
        64, QStringLiteral("Setup"));
    EXPECT_EQ(F.Station->Network().RfPosition(), QStringLiteral("SG 5030"));
    // Goes through every cable of the network, so a cable that the message fails to plug, whether
    // named singly or in the group "1 through 4", is reported by name.
    for (const QString& cable : F.Station->Network().Cables())
        EXPECT_TRUE(F.Station->Network().Plugged(cable)) << cable.toStdString();
    EXPECT_TRUE(Bench().Unhandled().isEmpty()) << Bench().Unhandled().join(QLatin1Char('\n')).toStdString();
}

// The technician works the bench (bench lock, then the network's) while the
// scope reads its inputs on another thread (network lock, then the bench's
// outputs). Under ThreadSanitizer a lock-order inversion between the two
// shows here; without it, the inversion could hang this test.
TEST_F(ManualBenchTest, BenchAndScopeWorkTheNetworkFromTwoThreads)
{
    // Written by this thread and read by the other, so it must be atomic; a plain bool would be a
    // data race.
    std::atomic<bool> done { false };
    std::thread scope([&] {
        while (!done)
            (void)F.Station->Network().InputSignal(QStringLiteral("CH1"));
    });
    // The checks in this loop are not fatal on purpose of order: a return from here would destroy
    // a thread that is still joinable, which ends the process. The flag and the join below must
    // always be reached.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(Bench().Handle(
            QStringLiteral("Connect the Calibrator to CH 1."), QStringLiteral("DC Gain"), ButtonOk));
        EXPECT_TRUE(Bench().Handle(
            QStringLiteral("Connect the SG 504 to CH 1."), QStringLiteral("Analog Bandwidth"), ButtonOk));
        EXPECT_TRUE(
            Bench().Handle(QStringLiteral("Amplitude:  300 mV"), QStringLiteral("Set the SG 504"), ButtonOk));
    }
    done = true;
    scope.join();
    EXPECT_TRUE(Bench().Unhandled().isEmpty()) << Bench().Unhandled().join(QLatin1Char('\n')).toStdString();
    // The last prompt of the last round decides the end state: 300 mV gives 0.3 V peak to peak.
    EXPECT_NEAR(F.At(QStringLiteral("CH1")).PeakToPeak(), 0.3, 1e-6);
}

TEST_F(ManualBenchTest, EitherRequestToFreeTheInputsTidiesTheBench)
{
    struct Case {
        const char* Text;
        const char* Title;
    };
    const Case cases[] = {
        { "Disconnect all input signals.", "Offset at Zero" }, // the end-of-test reminder
        { "Remove all input signals.", "SPC" }, // the self calibration by hand
    };
    for (const Case& c : cases) {
        ShowMessage(
            F.Ctx, QStringLiteral("Connect the SG 504 to CH 1."), StyleOkCancel, QStringLiteral("Test"));
        // Both cases share one bench, so the signal is connected anew in each pass; unless it is
        // present here, its absence afterwards proves nothing.
        ASSERT_TRUE(F.At(QStringLiteral("CH1")).Present()) << c.Text;
        ShowMessage(F.Ctx, QString::fromLatin1(c.Text), StyleOk, QString::fromLatin1(c.Title));
        EXPECT_FALSE(F.At(QStringLiteral("CH1")).Present()) << c.Text;
        EXPECT_TRUE(Bench().Unhandled().isEmpty())
            << Bench().Unhandled().join(QLatin1Char('\n')).toStdString();
    }
}

// Analog Bandwidth by hand inside an automatic sequence takes a system cable
// off and nothing asks for it back; the next automatic test finds no signal.
TEST_F(ManualBenchTest, CheckingTheSetUpPutsBackASystemCableTakenOffForAHandTest)
{
    struct Case {
        const char* Name;
        bool CableTakenOff;
        int Answer;
        bool Restored;
    };
    const Case cases[] = {
        { "taken off, OK", true, ButtonOk, true },
        // Cancel: the technician leaves the bench alone.
        { "taken off, Cancel", true, ButtonCancel, false },
        // A hand set-up of the running test is what the test needs: kept.
        { "hand set-up only, OK", false, ButtonOk, false },
    };
    const QString channelCable1 = QStringLiteral("System Channel cable 1");
    for (const Case& c : cases) {
        // Each case needs its own station, since a cable left unplugged by the Cancel case would
        // otherwise carry over into the next one.
        StationFixture f;
        ASSERT_TRUE(f.Station) << f.Error.toStdString();
        f.Station->Bench().Install(f.Op);
        if (c.CableTakenOff)
            ShowMessage(f.Ctx,
                QStringLiteral("This test requires a levelled SG of at least 1000 MHz (e.g. SG 504).\n"
                               "Disconnect the System BNC cable to CH1.\n\n"),
                StyleOkCancel, QStringLiteral("Analog Bandwidth"));
        ShowMessage(f.Ctx, QStringLiteral("Connect the SG 504 to CH 1."), StyleOk,
            QStringLiteral("Analog Bandwidth"));
        // Moves the hand-set signal away from the channel whose cable was taken off, so that
        // restoring has to clear another input as well.
        ShowMessage(f.Ctx, QStringLiteral("Move the signal to CH 4."), StyleOkCancel,
            QStringLiteral("Analog Bandwidth"));
        // Makes sure that the name is one the network knows before its plugged state is relied on.
        ASSERT_TRUE(f.Station->Network().Cables().contains(channelCable1)) << c.Name;
        if (c.CableTakenOff) {
            EXPECT_FALSE(f.Station->Network().Plugged(channelCable1)) << c.Name;
        }
        // Only a system cable taken off counts as something to restore; a hand connection by
        // itself does not.
        EXPECT_EQ(f.Station->Bench().SetUpToRestore(), c.CableTakenOff) << c.Name;
        ASSERT_TRUE(f.At(QStringLiteral("CH4")).Present()) << c.Name;

        // The answer has to be set before the message is shown, because the bench acts on the
        // button that the prompt returns.
        f.Op.Answer(c.Answer);
        ShowMessage(f.Ctx, QStringLiteral("Can't detect any signal.\nCheck the setup !"),
            StyleCritical | StyleOkCancel, QStringLiteral("Error"));
        if (c.CableTakenOff) {
            EXPECT_EQ(f.Station->Network().Plugged(channelCable1), c.Restored) << c.Name;
        }
        // Put back, the station carries no hand-set signal any more.
        EXPECT_EQ(f.At(QStringLiteral("CH4")).Present(), !c.Restored) << c.Name;
        // Still owed only after Cancel: true && !false gives true. After OK it is true && !true,
        // and without a cable taken off it is false from the start.
        EXPECT_EQ(f.Station->Bench().SetUpToRestore(), c.CableTakenOff && !c.Restored) << c.Name;
        EXPECT_TRUE(f.Station->Bench().Unhandled().isEmpty()) << c.Name;
    }
}
