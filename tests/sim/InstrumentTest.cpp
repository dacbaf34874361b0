/*
 * Sends simulated bench instruments the command strings they must understand, then checks their
 * answers, status bytes and output signals. Each test puts one instrument on a bus of its own and
 * talks to it through the program's GPIB routines, but reads the resulting signal directly from
 * the device object. Errors are seen by serial poll or, for the SCPI generator, through its error
 * queue. Time is virtual and moves on when a test advances it, which decides whether an instrument
 * still reports itself as busy.
 */
#include "StationTestSupport.h"

#include "gpib/GpibDevice.h"
#include "sim/SimBus.h"
#include "sim/instruments/Attenuator.h"
#include "sim/instruments/CalibrationGenerator.h"
#include "sim/instruments/Fluke5100.h"
#include "sim/instruments/Fluke6060.h"
#include "sim/instruments/Sg5030.h"
#include "sim/instruments/SmeGenerator.h"
#include "sim/instruments/SwitchMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A bus with one instrument at address 5 and a program context on it.
struct OneInstrument {
    // The device is attached before ibdev opens a handle to its address. The arguments of ibdev
    // are the board, the primary and secondary address, the time-out code, the EOI setting and the
    // end-of-string setting.
    explicit OneInstrument(std::shared_ptr<SimDevice> device)
        : Bus(Time)
        , Device(std::move(device))
    {
        Bus.Attach(5, Device);
        Ctx.Driver = &Bus;
        Ctx.Time = &Time;
        Ctx.Op = &Op;
        Handle = static_cast<int16_t>(Bus.ibdev(0, 5, 0, 11, 1, 0));
    }
    void Send(const QString& text) { GpibSend(Ctx, Handle, text); }
    QString Query(const QString& text) { return GpibQuery(Ctx, Handle, text); }
    // Reads the serial poll byte. The cast through uint8_t matters where char is signed, since a
    // status with the top bit set would otherwise become a negative number. Polling also has an
    // effect: it takes away a reported error, so a test that polls twice sees it only once.
    int Poll()
    {
        char status = 0;
        Bus.ibrsp(Handle, &status);
        return static_cast<uint8_t>(status);
    }
    // Must stay above Bus, which is constructed with it: members are initialised in the order of
    // their declaration.
    VirtualClock Time;
    SimBus Bus;
    std::shared_ptr<SimDevice> Device;
    ScriptedOperator Op;
    Context Ctx;
    int16_t Handle = 0;
};

// Peak-to-peak voltage into a 50 ohm load. The level commands of the generators refer to such a
// load, so the results can be compared directly with the numbers sent.
double IntoFifty(const Signal& s)
{
    return s.Into(50.0).PeakToPeak();
}

} // namespace

TEST(InstrumentTest, Sg5030TakesTheProgramsCommands)
{
    auto sg = std::make_shared<Sg5030>(QStringLiteral("SG"));
    OneInstrument bench(sg);
    // Read first, because a pending power-on status would otherwise be found by the next poll in
    // place of the state under test.
    EXPECT_EQ(bench.Poll(), 65); // power-on service request
    EXPECT_TRUE(bench.Query(QStringLiteral("ID?")).contains(QLatin1String("SG5030")));
    EXPECT_FALSE(sg->OutputSignal(QStringLiteral("OUT")).Present());

    // One message with three commands, parted by semicolons. They must take effect together, as
    // the signal is read without any further command.
    bench.Send(QStringLiteral("AMPL 3.02;FRE 50000;OUT ON"));
    const Signal out = sg->OutputSignal(QStringLiteral("OUT"));
    EXPECT_EQ(out.SignalKind, Signal::Kind::Sine);
    EXPECT_NEAR(IntoFifty(out), 3.02, 1e-9);
    EXPECT_DOUBLE_EQ(out.Frequency, 50000.0);
    EXPECT_EQ(bench.Poll(), 16); // still levelling
    // A tenth of a second is enough for the level to settle, after which the busy value of 16 is
    // gone.
    bench.Time.Advance(0.1);
    EXPECT_EQ(bench.Poll(), 0);

    bench.Send(QStringLiteral("FRE 1E+08"));
    EXPECT_DOUBLE_EQ(sg->OutputSignal(QStringLiteral("OUT")).Frequency, 1e8);

    // Beyond its range: an execution error and nothing changes.
    bench.Time.Advance(1.0);
    bench.Send(QStringLiteral("AMPL 6"));
    // The clock was moved on beforehand, so the error stands alone. Had the output still been
    // settling, 16 would have been added to the 98.
    EXPECT_EQ(bench.Poll(), 98);
    EXPECT_NEAR(IntoFifty(sg->OutputSignal(QStringLiteral("OUT"))), 3.02, 1e-9);

    bench.Send(QStringLiteral("REFREQ OFF;AMPL .01;FRE 1000"));
    bench.Send(QStringLiteral("OUT OFF"));
    EXPECT_FALSE(sg->OutputSignal(QStringLiteral("OUT")).Present());
    // Switching the output off removes the signal but keeps the settings, so the frequency can
    // still be read.
    EXPECT_DOUBLE_EQ(sg->Frequency(), 1000.0);
}

TEST(InstrumentTest, Tm5000CommandErrorsGoToTheStatusByteAndQueriesStayUnanswered)
{
    auto at = std::make_shared<Attenuator>(QStringLiteral("AT"));
    OneInstrument bench(at);
    // Discards the power-on status, so that the polls below report only what the test causes.
    bench.Poll();
    bench.Time.Advance(1.0);
    EXPECT_EQ(bench.Query(QStringLiteral("*IDN?")), QString()); // not a TM5000 query: read times out
    EXPECT_EQ(bench.Poll(), 97);
    EXPECT_EQ(bench.Poll(), 0); // the poll cleared it

    // While the relays or the attenuator still settle, the busy bit joins in.
    bench.Send(QStringLiteral("ATT 500"));
    bench.Send(QStringLiteral("BOGUS 1"));
    // The sum of two conditions: 97 for the unknown command and 16 for the attenuator that is
    // still settling after ATT 500. The bad command does not undo the good one before it.
    EXPECT_EQ(bench.Poll(), 113);
    EXPECT_DOUBLE_EQ(at->Factor(), 500.0);

    bench.Time.Advance(1.0);
    bench.Send(QStringLiteral("ATT 0.5"));
    // A known command with a value out of range gives 98, unlike the 97 for an unknown one. The
    // factor stays at 500, both in the device and in its answer.
    EXPECT_EQ(bench.Poll(), 98);
    EXPECT_DOUBLE_EQ(at->Factor(), 500.0);
    EXPECT_EQ(bench.Query(QStringLiteral("ATT?")), QStringLiteral("ATT 500"));
    bench.Send(QStringLiteral("INIT"));
    EXPECT_DOUBLE_EQ(at->Factor(), 1.0);
}

TEST(InstrumentTest, SmeSpeaksScpiInRmsVolts)
{
    auto sme = std::make_shared<SmeGenerator>(QStringLiteral("SME"), 3);
    OneInstrument bench(sme);
    const QString id = bench.Query(QStringLiteral("*IDN?"));
    // The two characters after "SME" are the model number with a leading zero, so the 3 given to
    // the constructor becomes "03".
    EXPECT_EQ(id.mid(id.indexOf(QLatin1String("SME")) + 3, 2), QStringLiteral("03"));

    // The level is in volts rms, the signal is measured peak to peak: 0.8485281 times 2 times the
    // square root of 2 is 2.4. The tolerance of 1e-6 allows for the rounded decimal number.
    bench.Send(QStringLiteral("POW .8485281V;FREQ 5E+07;OUTP ON"));
    const Signal out = sme->OutputSignal(QStringLiteral("OUT"));
    EXPECT_NEAR(IntoFifty(out), 2.4, 1e-6);
    EXPECT_DOUBLE_EQ(out.Frequency, 5e7);

    bench.Send(QStringLiteral("*RST"));
    bench.Send(QStringLiteral("UNIT:POW V"));
    bench.Send(QStringLiteral("POW 10 mV;FREQ 1E6"));
    EXPECT_NEAR(sme->LevelVoltsRms(), 0.01, 1e-12);
    // No command switched the output off by name, so this is the work of *RST.
    EXPECT_FALSE(sme->OutputOn());

    // A TM5000 identification query is no SCPI: no answer, an error in the queue.
    EXPECT_EQ(bench.Query(QStringLiteral("ID?")), QString());
    // Only this bit is tested, as it marks an entry in the error queue. Other bits may be set as
    // well.
    EXPECT_EQ(bench.Poll() & 0x04, 0x04);
    EXPECT_TRUE(bench.Query(QStringLiteral("SYST:ERR?")).startsWith(QLatin1String("-113")));
    // Reading an entry removes it, so the second query already finds the queue empty and answers
    // with code 0.
    EXPECT_TRUE(bench.Query(QStringLiteral("SYST:ERR?")).startsWith(QLatin1String("0,")));

    // A level of +16 dBm into 50 ohm is about 1.41 V rms, so 3 V is refused and the 10 mV set
    // before must remain. The error goes into the queue as -222, data out of range.
    bench.Send(QStringLiteral("POW 3V")); // far beyond +16 dBm
    EXPECT_NEAR(sme->LevelVoltsRms(), 0.01, 1e-12);
    EXPECT_TRUE(bench.Query(QStringLiteral("SYST:ERR?")).startsWith(QLatin1String("-222")));
}

TEST(InstrumentTest, Fluke6060TakesRunTogetherUnits)
{
    auto fluke = std::make_shared<Fluke6060>(QStringLiteral("FLK"), QStringLiteral("6061A"));
    OneInstrument bench(fluke);
    EXPECT_TRUE(bench.Query(QStringLiteral("ID?")).contains(QLatin1String("606")));
    // The answer begins with the bare model number, so its first four characters must convert to a
    // number.
    EXPECT_EQ(bench.Query(QStringLiteral("ID??")).left(4).toInt(), 6061);

    bench.Send(QStringLiteral("AP .8485281V;FR 5E+07HZ;RO1"));
    EXPECT_NEAR(IntoFifty(fluke->OutputSignal(QStringLiteral("OUT"))), 2.4, 1e-6);
    EXPECT_DOUBLE_EQ(fluke->Frequency(), 5e7);

    bench.Send(QStringLiteral("CL"));
    // No space between command, number and unit. The same letter M means milli before V and mega
    // before Z: 10MV is 0.01 V and 1MZ is 1E6 Hz.
    bench.Send(QStringLiteral("AP10MV;FR1MZ;RO0"));
    EXPECT_NEAR(fluke->LevelVoltsRms(), 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(fluke->Frequency(), 1e6);
    EXPECT_FALSE(fluke->OutputSignal(QStringLiteral("OUT")).Present());

    bench.Send(QStringLiteral("AP2V")); // above 1 V rms
    // A value out of range is an entry error and leaves the level alone. An unknown command, as in
    // the next check, is a syntax error.
    EXPECT_EQ(bench.Poll(), Fluke6060::EntryError);
    EXPECT_NEAR(fluke->LevelVoltsRms(), 0.01, 1e-12);
    bench.Send(QStringLiteral("XY1"));
    EXPECT_EQ(bench.Poll(), Fluke6060::SyntaxError);
}

TEST(InstrumentTest, Fluke5100ReadsTheCalibratorSyntax)
{
    struct Case {
        const char* Command;
        Signal::Kind Kind;
        double Level; // DC level or rms value
        double Frequency;
        bool FourWire;
    };
    // The sign may stand before the number or after the unit, so "-1.5V" and "1.5V-" are the same.
    // A number with H sets a frequency and makes the output a sine. X1 selects four wires and X0
    // does not. In "1VX0R01000H" the R takes a single digit, which leaves 1000 as the frequency.
    // CC clears first and may be followed directly by a new setting.
    const Case cases[] = {
        { ".5V+,N", Signal::Kind::Dc, 0.5, 0, false },
        { "-1.5V,N", Signal::Kind::Dc, -1.5, 0, false },
        { "1.5V-,N", Signal::Kind::Dc, -1.5, 0, false },
        { "108V+,N", Signal::Kind::Dc, 108, 0, false },
        { "1V1000H,N", Signal::Kind::Sine, 1.0, 1000, false },
        { "CC2V+,N", Signal::Kind::Dc, 2.0, 0, false },
        { ".5VX1R1+,N", Signal::Kind::Dc, 0.5, 0, true },
        { "1VX0R01000H,N", Signal::Kind::Sine, 1.0, 1000, false },
        { "2.5E-04V+,N", Signal::Kind::Dc, 2.5e-4, 0, false },
    };
    for (const Case& c : cases) {
        // A new calibrator for each command, so that no setting such as the four-wire mode is
        // carried over to the next row.
        auto cal = std::make_shared<Fluke5100>(QStringLiteral("CAL"));
        OneInstrument bench(cal);
        bench.Send(QString::fromLatin1(c.Command));
        EXPECT_EQ(bench.Poll(), 0) << c.Command;
        const Signal out = cal->OutputSignal(QStringLiteral("OUT"));
        ASSERT_EQ(out.SignalKind, c.Kind) << c.Command;
        if (c.Kind == Signal::Kind::Dc)
            EXPECT_NEAR(out.Into(1e6).Level, c.Level, 1e-12) << c.Command;
        else
            EXPECT_NEAR(out.Amplitude, c.Level * 2 * std::sqrt(2.0), 1e-9) << c.Command;
        EXPECT_DOUBLE_EQ(out.Frequency, c.Frequency) << c.Command;
        EXPECT_EQ(cal->FourWire(), c.FourWire) << c.Command;
    }

    auto cal = std::make_shared<Fluke5100>(QStringLiteral("CAL"));
    OneInstrument bench(cal);
    EXPECT_EQ(bench.Query(QStringLiteral("ID?")), QStringLiteral("0."));
    bench.Send(QStringLiteral("10V+,N"));
    // Each of these is malformed, unknown or beyond the range. For example, the first lacks the
    // closing ",N" and the fifth gives a sign together with a frequency. A refused command must
    // leave the 10 V output as it was.
    for (const char* bad : { "10V+", "5Q+,N", "1R1V+,N", "2000V+,N", "-1V50H,N", "1ZR1,N" }) {
        bench.Send(QString::fromLatin1(bad));
        EXPECT_EQ(bench.Poll(), Fluke5100::ErrorStatus) << bad;
        EXPECT_DOUBLE_EQ(cal->OutputSignal(QStringLiteral("OUT")).Level, 10.0) << bad;
    }
    bench.Send(QStringLiteral("CC"));
    EXPECT_FALSE(cal->OutputSignal(QStringLiteral("OUT")).Present());
}

TEST(InstrumentTest, CalibrationGeneratorModes)
{
    auto cg = std::make_shared<CalibrationGenerator>(QStringLiteral("CG"), 5001);
    OneInstrument bench(cg);
    const QString id = bench.Query(QStringLiteral("ID?"));
    // The model number given to the constructor must appear in the answer, where the program looks
    // for the first "50".
    EXPECT_EQ(id.mid(id.indexOf(QLatin1String("50")), 4), QStringLiteral("5001"));

    bench.Send(QStringLiteral("MODE EDGE;FREQ  1.0E+6;OUT ON"));
    Signal out = cg->OutputSignal(QStringLiteral("OUT"));
    EXPECT_EQ(out.SignalKind, Signal::Kind::Edge);
    EXPECT_DOUBLE_EQ(out.Frequency, 1e6);
    EXPECT_NEAR(IntoFifty(out), 1.0, 1e-12);

    // The meaning of U/D depends on the mode. Here it is the time between markers, 20 ns, while in
    // the voltage mode below the same command sets the amplitude.
    bench.Send(QStringLiteral("MODE MKRS;U/D  20E-9;OUT ON"));
    out = cg->OutputSignal(QStringLiteral("OUT"));
    EXPECT_EQ(out.SignalKind, Signal::Kind::TimeMarkers);
    EXPECT_NEAR(out.Period(), 20e-9, 1e-18);

    bench.Send(QStringLiteral("MODE V;U/D  5.0E-1;OUT ON"));
    out = cg->OutputSignal(QStringLiteral("OUT"));
    EXPECT_EQ(out.SignalKind, Signal::Kind::Square);
    // The amplitude of the voltage mode holds for a high-impedance load, hence 1 megohm and not 50
    // ohm.
    EXPECT_NEAR(out.Into(1e6).PeakToPeak(), 0.5, 1e-12);

    // The trigger output runs without OUT ON: markers for the time-base tests.
    bench.Send(QStringLiteral("INIT"));
    bench.Send(QStringLiteral("MODE MKRS;U/D  1.0E-2"));
    EXPECT_FALSE(cg->OutputSignal(QStringLiteral("OUT")).Present());
    // A marker spacing of 0.01 s gives 100 Hz at the trigger output, although the main output is
    // off.
    EXPECT_NEAR(cg->OutputSignal(QStringLiteral("TRIG")).Frequency, 100.0, 1e-9);
    EXPECT_EQ(bench.Query(QStringLiteral("U/D?")), QStringLiteral("U/D 0.01"));

    bench.Send(QStringLiteral("MODE EDGE;U/D  1")); // edges have no up/down value
    // The mask 0x6F drops the busy bit, 16, so the check holds whether or not the generator is
    // still settling. The error value 98 has no bit outside the mask and passes unchanged.
    EXPECT_EQ(bench.Poll() & 0x6F, 98 & 0x6F);
}

TEST(InstrumentTest, SwitchRelaysAndTheirReport)
{
    auto si = std::make_shared<SwitchMatrix>(QStringLiteral("SI"), 5020);
    InstrumentFaults faults;
    // A stuck relay takes the command and is reported as closed but does not conduct. Closed and
    // Conducting have to be told apart for that reason.
    faults.StuckRelays << QStringLiteral("B3");
    si->SetFaults(faults);
    OneInstrument bench(si);
    EXPECT_TRUE(bench.Query(QStringLiteral("ID?")).contains(QLatin1String("SI5020")));
    EXPECT_EQ(bench.Query(QStringLiteral("Set?")), QStringLiteral("CLOSE NONE"));

    // The comma at the end of the list is accepted and does not count as an empty relay name. The
    // report leaves it out.
    bench.Send(QStringLiteral("INIT;CLOSE A1,B3,"));
    EXPECT_EQ(bench.Query(QStringLiteral("Set?")), QStringLiteral("CLOSE A1,B3"));
    EXPECT_TRUE(si->Conducting(QStringLiteral("A1")));
    EXPECT_TRUE(si->Closed(QStringLiteral("B3")));
    EXPECT_FALSE(si->Conducting(QStringLiteral("B3"))); // the stuck one

    // Lets the relays settle and clears the status, so that the next poll shows the error alone.
    bench.Time.Advance(1.0);
    bench.Poll();
    // A2 is valid and comes first, yet it must stay open. The whole list is therefore checked
    // before a relay is moved.
    bench.Send(QStringLiteral("CLOSE A2,Z9"));
    EXPECT_EQ(bench.Poll(), 98);
    EXPECT_FALSE(si->Closed(QStringLiteral("A2"))); // nothing of a bad list

    bench.Send(QStringLiteral("INIT"));
    EXPECT_EQ(bench.Query(QStringLiteral("Set?")), QStringLiteral("CLOSE NONE"));
}

TEST(InstrumentTest, InjectedFaultsShowOnTheBusAndTheOutputs)
{
    auto sg = std::make_shared<Sg5030>(QStringLiteral("SG"));
    InstrumentFaults faults;
    // Replaces the whole answer. "SG503" lacks the final zero, so a search for "SG5030" must fail.
    faults.Identification = QStringLiteral("ID TEK/SG503,V1.0");
    faults.LevelError = 0.05;
    faults.FrequencyError = -0.01;
    sg->SetFaults(faults);
    OneInstrument bench(sg);
    EXPECT_FALSE(bench.Query(QStringLiteral("ID?")).contains(QLatin1String("SG5030")));
    bench.Send(QStringLiteral("AMPL 1;FRE 1E6;OUT ON"));
    // The faults are relative: 1 V with an error of 0.05 gives 1.05 V, and 1 MHz with -0.01 gives
    // 0.99 MHz.
    EXPECT_NEAR(IntoFifty(sg->OutputSignal(QStringLiteral("OUT"))), 1.05, 1e-9);
    EXPECT_NEAR(sg->OutputSignal(QStringLiteral("OUT")).Frequency, 0.99e6, 1e-6);

    auto mute = std::make_shared<Sg5030>(QStringLiteral("SG"));
    InstrumentFaults silent;
    silent.NoAnswer = true;
    mute->SetFaults(silent);
    OneInstrument quiet(mute);
    EXPECT_EQ(quiet.Query(QStringLiteral("ID?")), QString());
    // An instrument that does not answer gives an empty string, as the query has nothing to
    // return, and the operator is told through an I/O error box.
    EXPECT_EQ(quiet.Op.Messages().back().Title, QStringLiteral("I/O Error"));
}
