/*
 * Runs AdjustSignal and PromptSGSetting against a simulated scope, an optional simulated generator
 * and a scripted operator, then checks bus traffic, prompts and the abort flag. The scope takes
 * its readings from two callbacks, and Generator() ties these to the last setting parsed from the
 * generator's bus messages, so a correction sent by the tested code changes the next reading. A
 * test that needs a stuck, wrong or missing signal replaces a callback after Generator(), because
 * that call overwrites both. Scripted answers have to be queued before the call that asks for
 * them.
 */
#include "instruments/AdjustSignal.h"

#include "core/Operator.h"
#include "core/ProgramEnd.h"
#include "instruments/SignalGenerator.h"
#include "support/InstrumentFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// Just enough of a scope for the adjustment: the selected channel, the
// measurement settings it saves and restores, the immediate measurement of
// frequency and peak-to-peak amplitude, the acquisition mode and *OPC?.
class AdjustScope : public SimDevice {
public:
    AdjustScope()
        : SimDevice(QStringLiteral("scope"))
    {
    }

    // Both callbacks run when MEASU:IMM:VAL? arrives, not when they are assigned, so a reading can
    // follow state that changes during the adjustment. An empty std::function would throw there;
    // AdjustFixture fills both.
    std::function<double()> Frequency; // Hz on the selected channel
    std::function<double()> Amplitude; // V pp
    // Follows the MODE part of incoming messages, so a later ACQ? reports what was last set and
    // not the starting value.
    QString AcqMode = QStringLiteral("SAMPLE");
    // Holds queries and commands in order of arrival. It grows over repeated calls, so a test that
    // counts messages per call has to clear it.
    QStringList Received;

    // The saved settings differ from what the adjustment selects (PERIOD on CH2 against FREQ or
    // PK2 on CH1), which makes a restore visible. The tests expect these strings back without
    // their UNITS part.
    static inline const QString Meas1
        = QStringLiteral(":MEASUREMENT:MEAS1:STATE 1;TYPE PERIOD;UNITS \"s\";SOURCE1 CH2;SOURCE2 CH2");
    static inline const QString Meas2
        = QStringLiteral(":MEASUREMENT:MEAS2:STATE 0;TYPE MEAN;UNITS \"V\";SOURCE1 CH1;SOURCE2 CH2");
    static inline const QString Imm
        = QStringLiteral(":MEASUREMENT:IMMED:TYPE PERIOD;UNITS \"s\";SOURCE1 CH1");
    static inline const QString Meth = QStringLiteral(":MEASUREMENT:METHOD HISTOGRAM");
    QString Acq() const
    {
        // Built from the current mode at each call. A copy taken before the adjustment therefore
        // keeps the old mode, and sending it back makes Write switch AcqMode again through its
        // MODE AVERAGE or MODE SAMPLE text.
        return QStringLiteral(":ACQUIRE:STOPAFTER RUNSTOP;STATE 1;MODE %1;NUMENV 10;NUMAVG 16").arg(AcqMode);
    }

    void Write(const QByteArray& message) override
    {
        const QString text = QString::fromLatin1(message);
        Received << text;
        // Replies end in a newline, as a line-terminated instrument answer does, and are queued
        // for the next read.
        auto answer = [this](const QString& a) { QueueAnswer((a + QStringLiteral("\n")).toLatin1()); };
        // Queries must match the whole message. Setting commands produce no answer, so an
        // unexpected query would leave the reader without a reply. The value query picks its
        // callback by ImmType: FREQ reads Frequency, while any other type, such as PK2 or PK2PK,
        // reads Amplitude. The type is cut out after the 14 characters of the prefix, so
        // "MEASU:IMM:TYP FREQ;SOU CH1" gives "FREQ".
        if (text == QLatin1String("SEL?"))
            answer(QStringLiteral("1;0;0;0;0;0;0;0;0;0;CH1"));
        else if (text == QLatin1String("MEASU:MEAS1?"))
            answer(Meas1);
        else if (text == QLatin1String("MEASU:MEAS2?"))
            answer(Meas2);
        else if (text == QLatin1String("MEASU:IMM?"))
            answer(Imm);
        else if (text == QLatin1String("MEASU:METH?"))
            answer(Meth);
        else if (text == QLatin1String("ACQ?"))
            answer(Acq());
        else if (text == QLatin1String("*OPC?"))
            answer(QStringLiteral("1"));
        else if (text == QLatin1String("MEASU:IMM:VAL?"))
            answer(QString::number(ImmType == QLatin1String("FREQ") ? Frequency() : Amplitude(), 'E', 6));
        else if (text.startsWith(QLatin1String("MEASU:IMM:TYP ")))
            ImmType = text.mid(14).section(QLatin1Char(';'), 0, 0);
        // Kept apart from the chain above because the mode can arrive in a short command such as
        // "ACQ:MODE AVE;NUMAV 16" or inside the long restored settings string.
        if (text.contains(QLatin1String("MODE AVE")))
            AcqMode = QStringLiteral("AVERAGE");
        else if (text.contains(QLatin1String("MODE SAM")))
            AcqMode = QStringLiteral("SAMPLE");
    }

private:
    // Empty until the first short-form type command, so a value query before that would read
    // Amplitude. The restore message starts with ":MEASUREMENT:IMMED" and leaves this unchanged.
    QString ImmType;
};

// Values handed out one per reading; the last one stays.
std::function<double()> Readings(std::deque<double> values)
{
    // The lambda owns its deque and is mutable so that it can consume it. The list needs at least
    // one value, since front() on an empty deque is undefined.
    return [values]() mutable {
        const double v = values.front();
        // Keeping the last value gives a steady signal after the scripted ones: { 0.0, 0.5 } reads
        // 0.0, 0.5, 0.5 and so on.
        if (values.size() > 1)
            values.pop_front();
        return v;
    };
}

// A scope on the bus, optionally an SG 5030 whose setting drives what the
// scope sees.
struct AdjustFixture {
    AdjustFixture()
    {
        // The bus and the fixture share the scope, so a test can still change its callbacks and
        // read Received after it is attached.
        Scope = std::make_shared<AdjustScope>();
        S.ScopeDevice = B.Attach(2, Scope);
        // The defaults match the 50 MHz and 0.5 V that most tests request. No generator is
        // attached yet, so adjustments go through the operator until Generator() is called.
        Scope->Frequency = [] { return 50e6; };
        Scope->Amplitude = [] { return 0.5; };
        S.SGName = QStringLiteral("Signal Generator");
    }

    // An SG 5030 whose setting drives what the scope sees through a cable
    // that changes frequency and level by fixed ratios.
    void Generator(double frequencyRatio, double gain)
    {
        S.SGDevice = B.Add(QStringLiteral("SG"), 10);
        S.SGType = 5030;
        S.SGName = QStringLiteral("SG 5030");
        // The handler captures this, so the fixture must stay in place while the bus can call it.
        // One message may carry several settings: "AMPL .2;FRE 1E+08;OUT ON" updates both values
        // and the last part is ignored.
        B.Instrument(QStringLiteral("SG")).OnWrite = [this](const QString& message) {
            for (const QString& part : message.split(QLatin1Char(';'))) {
                if (part.startsWith(QLatin1String("AMPL")))
                    SgAmplitude = part.mid(4).toDouble();
                else if (part.startsWith(QLatin1String("FRE")))
                    SgFrequency = part.mid(3).toDouble();
            }
        };
        // The product is taken at each reading. With a gain of 0.9 a setting of 0.5 V reads 0.45
        // V, and raising the setting to .5555556 brings the reading back to 0.5 V.
        Scope->Frequency = [this, frequencyRatio] { return SgFrequency * frequencyRatio; };
        Scope->Amplitude = [this, gain] { return SgAmplitude * gain; };
        // Has to follow the handler, which picks up this first setting; otherwise both values
        // would still be 0. The log is cleared next so that it holds just the traffic of the
        // tested call.
        SetSG(B.Ctx, 50.0f, 0.5f);
        B.Log.Clear();
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& m : B.T.Op.Messages())
            texts << m.Text;
        return texts;
    }

    // Declared before S, which is a reference into its state and is bound during construction.
    InstrumentFixture B;
    ProgramState& S = B.Ctx.State;
    std::shared_ptr<AdjustScope> Scope;
    double SgFrequency = 0.0;
    double SgAmplitude = 0.0;
};

// The shared setup sits in a base struct of its own, so a test can also create a separate
// AdjustFixture for each case and start with an empty log, operator and scope.
class AdjustSignalTest : public ::testing::Test, public AdjustFixture { };

// Expected in two situations: a reading of zero, and an error above 50% with a positive scope
// handle.
const QString LargeAmplitudeText = QStringLiteral("The amplitude error is greater than 50% !\nThe cause is "
                                                  "probably a bad or not connected 50 ohm terminator "
                                                  "or an incorrect setup. \n\nDo you wish to continue ?");

TEST_F(AdjustSignalTest, SignalInToleranceSendsNothingToTheGeneratorAndRestoresTheScope)
{
    Generator(1.0, 1.0);
    AdjustSignal(B.Ctx, S.ScopeDevice, 50.0f, 3.0f, 0.5f, 3.0f);

    EXPECT_TRUE(B.Log.Lines().isEmpty());
    EXPECT_TRUE(B.T.Op.Messages().empty());
    EXPECT_FALSE(S.AbortTest);
    // The whole exchange is compared, so order counts. Settings are queried with headers on,
    // because a reply with its header can be sent back as a command. Frequency and amplitude are
    // then read once each; the later FREQ and PK2PK selections need no new reading, as both values
    // are in tolerance. MEAS1 and MEAS2 are not sent back because they were not touched, and the
    // last ACQ? already reports the original mode.
    const QStringList expected {
        "SEL?",
        "HEAD ON",
        "MEASU:MEAS1?",
        "MEASU:MEAS2?",
        "MEASU:IMM?",
        "MEASU:METH?",
        "ACQ?",
        "HEAD OFF",
        "MEASU:IMM:TYP FREQ;SOU CH1",
        "MEASU:METH MINM",
        "*OPC?",
        "ACQ:MODE AVE;NUMAV 16",
        "TRIG:MAI SETL",
        "MEASU:IMM:VAL?",
        "MEASU:IMM:TYP PK2",
        "*OPC?",
        "MEASU:IMM:VAL?",
        "ACQ:MODE SAM",
        "MEASU:IMM:TYP FREQ",
        "MEASU:IMM:TYP PK2PK",
        ":MEASUREMENT:IMMED:TYPE PERIOD;SOURCE1 CH1", // UNITS cut out
        ":MEASUREMENT:METHOD HISTOGRAM",
        "HEAD ON",
        "ACQ?",
        "HEAD OFF",
        "*OPC?",
    };
    EXPECT_EQ(Scope->Received, expected);
}

TEST_F(AdjustSignalTest, AveragingAlreadyOnIsNotSwitchedButRestoredAfterwards)
{
    Scope->AcqMode = QStringLiteral("AVERAGE");
    // Taken before the call, since the adjustment may change the mode that Acq() reports.
    const QString saved = Scope->Acq();
    AdjustSignal(B.Ctx, S.ScopeDevice, 50.0f, 3.0f, 0.0f, 0.0f);

    const QStringList& got = Scope->Received;
    EXPECT_LT(got.indexOf(QStringLiteral("TRIG:MAI SETL")), got.indexOf(QStringLiteral("MEASU:IMM:VAL?")));
    EXPECT_FALSE(got.contains(QStringLiteral("ACQ:MODE AVE;NUMAV 16")));
    // Here the closing ACQ? is followed by the saved settings, unlike the sampling case, where
    // nothing had to be sent.
    EXPECT_EQ(got.mid(got.size() - 4), (QStringList { "ACQ?", saved, "HEAD OFF", "*OPC?" }));
}

TEST_F(AdjustSignalTest, SettlingTakesFiveSecondsMoreAbove50MHz)
{
    // Uses the fixture's simulated clock. The scope reads exactly the requested frequency and the
    // amplitude tolerance is 0, so no prompt or correction adds to the time.
    auto elapsed = [this](float mhz) {
        Scope->Frequency = [mhz] { return mhz * 1e6; };
        const double start = B.T.Time.Now();
        AdjustSignal(B.Ctx, S.ScopeDevice, mhz, 3.0f, 0.0f, 0.0f);
        return B.T.Time.Now() - start;
    };
    // 50 MHz itself belongs to the shorter settling time. Subtracting the two runs cancels the
    // waits they share and leaves the extra 5 s.
    const double at50 = elapsed(50.0f);
    const double at100 = elapsed(100.0f);
    EXPECT_GE(at50, 3.0);
    EXPECT_NEAR(at100 - at50, 5.0, 0.01);
}

TEST_F(AdjustSignalTest, GeneratorIsCorrectedUntilWithinTolerance)
{
    struct Case {
        double FrequencyRatio;
        double Gain;
        float FrequencyTolerance;
        QStringList Generator;
    };
    // The new setting is the old one times wanted over measured. A ratio of 1.02 turns 50 MHz into
    // 51 MHz, 2% off against a 1% limit, so 50 * 50 / 51 = 49.01961 MHz is sent. A gain of 0.9
    // gives 0.45 V, so 0.5 * 0.5 / 0.45 = .5555556 V is sent. With both wrong, frequency is
    // corrected first, in a message of its own.
    const Case cases[] = {
        { 1.02, 1.0, 1.0f, { "FRE 4.901961E+07;OUT ON", "<local>" } },
        { 1.0, 0.9, 3.0f, { "AMPL .5555556;OUT ON", "<local>" } },
        { 1.02, 0.9, 1.0f, { "FRE 4.901961E+07;OUT ON", "<local>", "AMPL .5555556;OUT ON", "<local>" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Generator.join(QLatin1Char('|')).toStdString());
        // A new fixture per case keeps the generator setting and the log of one case out of the
        // next.
        AdjustFixture b;
        b.Generator(c.FrequencyRatio, c.Gain);
        AdjustSignal(b.B.Ctx, b.S.ScopeDevice, 50.0f, c.FrequencyTolerance, 0.5f, 3.0f);
        EXPECT_EQ(b.B.Log.Of(QStringLiteral("SG")), c.Generator);
        EXPECT_TRUE(b.B.T.Op.Messages().empty());
        EXPECT_FALSE(b.S.AbortTest);
        // Confirms that the signal at the scope ended up in tolerance, not merely that a command
        // was sent.
        EXPECT_NEAR(b.SgFrequency * c.FrequencyRatio, 50e6, 50e6 * c.FrequencyTolerance / 100);
        EXPECT_NEAR(b.SgAmplitude * c.Gain, 0.5, 0.5 * 0.03);
        // The operator never needed measurement 1.
        EXPECT_FALSE(b.Scope->Received.contains(QStringLiteral("MEASU:MEAS2:STATE OFF")));
    }
}

TEST_F(AdjustSignalTest, AfterFiveCorrectionsTheOperatorDecides)
{
    Generator(1.0, 1.0);
    // 0.45 V is 10% low: outside the 3% tolerance, so corrections are tried, but below the 50%
    // error that would bring up a different question first.
    Scope->Amplitude = [] { return 0.45; }; // a generator that does not follow
    B.T.Op.Answer(ButtonNo);
    AdjustSignal(B.Ctx, S.ScopeDevice, 50.0f, 3.0f, 0.5f, 3.0f);

    // Filtering on AMPL leaves out the return-to-local entry that follows each setting.
    EXPECT_EQ(B.Log.Of(QStringLiteral("SG")).filter(QStringLiteral("AMPL")).size(), 5);
    const auto messages = B.T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text,
        QStringLiteral("Unable set the SG 5030 amplitude to within 3.00%.\n\nDo you wish to try again ?"));
    EXPECT_EQ(messages[0].Style, 20);
    EXPECT_EQ(messages[0].Title, QStringLiteral("Amplitude Error"));
    // No to another try aborts the test, but the call still runs through its restore sequence,
    // which ends in *OPC?.
    EXPECT_TRUE(S.AbortTest);
    EXPECT_EQ(Scope->Received.last(), QStringLiteral("*OPC?")); // scope restored even so
}

TEST_F(AdjustSignalTest, YesToTryAgainStartsAnotherRoundOfCorrections)
{
    Generator(1.0, 1.0);
    Scope->Amplitude = [] { return 0.45; };
    // The reading stays at 0.45 V, so Yes leads to a second round that fails as well, and No then
    // ends it. More than five AMPL messages show that Yes allowed further corrections.
    B.T.Op.Answer(ButtonYes);
    B.T.Op.Answer(ButtonNo);
    AdjustSignal(B.Ctx, S.ScopeDevice, 50.0f, 3.0f, 0.5f, 3.0f);
    EXPECT_EQ(B.T.Op.Messages().size(), 2u);
    EXPECT_GT(B.Log.Of(QStringLiteral("SG")).filter(QStringLiteral("AMPL")).size(), 5);
    EXPECT_TRUE(S.AbortTest);
}

TEST_F(AdjustSignalTest, NothingMeasuredAlwaysWarnsAndYesMeasuresAgainWithoutCorrecting)
{
    // A negated handle suppresses the 50% warning for a weak signal, but not for a reading of
    // zero, so both signs must give the same message.
    for (int sign : { 1, -1 }) {
        SCOPED_TRACE(sign);
        AdjustFixture b;
        b.Generator(1.0, 1.0);
        // The first reading is 0, from which no correction factor can be formed. The next is 0.5 V
        // and in tolerance, so the run ends without a generator command.
        b.Scope->Amplitude = Readings({ 0.0, 0.5 });
        // Multiplying promotes the handle to int, hence the cast back to the parameter type.
        AdjustSignal(b.B.Ctx, static_cast<int16_t>(sign * b.S.ScopeDevice), 50.0f, 3.0f, 0.5f, 3.0f);
        const auto messages = b.B.T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, LargeAmplitudeText);
        EXPECT_EQ(messages[0].Style, 20);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Large Amplitude Error"));
        EXPECT_TRUE(b.B.Log.Of(QStringLiteral("SG")).isEmpty());
        EXPECT_FALSE(b.S.AbortTest);
    }
}

TEST_F(AdjustSignalTest, NegatedHandleSuppressesOnlyTheFiftyPercentWarning)
{
    // 0.5 V at a gain of 0.4 reads 0.2 V, an error of 60%. With the negated handle this is
    // corrected at once: 0.5 * 0.5 / 0.2 = 1.25 V.
    Generator(1.0, 0.4);
    AdjustSignal(B.Ctx, static_cast<int16_t>(-S.ScopeDevice), 50.0f, 3.0f, 0.5f, 3.0f);
    EXPECT_TRUE(B.T.Op.Messages().empty());
    EXPECT_EQ(B.Log.Of(QStringLiteral("SG")), (QStringList { "AMPL 1.25;OUT ON", "<local>" }));

    B.Log.Clear();
    // Puts the generator back to 0.5 V so that the second call sees the same 60% error. The log is
    // cleared afterwards because this setting would otherwise count as a correction.
    SetSG(B.Ctx, 50.0f, 0.5f);
    B.Log.Clear();
    B.T.Op.Answer(ButtonNo);
    AdjustSignal(B.Ctx, S.ScopeDevice, 50.0f, 3.0f, 0.5f, 3.0f);
    ASSERT_EQ(B.T.Op.Messages().size(), 1u);
    EXPECT_EQ(B.T.Op.Messages()[0].Text, LargeAmplitudeText);
    EXPECT_TRUE(S.AbortTest);
    EXPECT_TRUE(B.Log.Of(QStringLiteral("SG")).isEmpty());
}

TEST_F(AdjustSignalTest, LargeFrequencyErrorIsQuestionedNotCorrected)
{
    // 50 MHz arrives as 65 MHz, 30% off and above the 25% limit. Yes measures again and meets the
    // same error, so the question comes twice before No aborts.
    Generator(1.3, 1.0);
    B.T.Op.Answer(ButtonYes);
    B.T.Op.Answer(ButtonNo);
    AdjustSignal(B.Ctx, S.ScopeDevice, 50.0f, 3.0f, 0.5f, 3.0f);
    const auto messages = B.T.Op.Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.Text,
            QStringLiteral("The frequency error is greater than 25% !\nThe cause is probably an "
                           "incorrect setup. \n\nDo you wish to continue ?"));
        EXPECT_EQ(m.Style, 20);
        EXPECT_EQ(m.Title, QStringLiteral("Large Frequency Error"));
    }
    EXPECT_TRUE(B.Log.Of(QStringLiteral("SG")).isEmpty());
    EXPECT_TRUE(S.AbortTest);
    // The amplitude is not looked at once the test is aborted.
    EXPECT_FALSE(Scope->Received.contains(QStringLiteral("MEASU:IMM:TYP PK2PK")));
}

TEST_F(AdjustSignalTest, NoValidFrequencyAsksAtOnceInsteadOfDividingByZero)
{
    Generator(1.0, 1.0);
    // The first value represents a missing frequency and the second a good one. The question has
    // to come after the first reading, without five attempts, and the repeat measurement then
    // passes with nothing sent to the generator.
    Scope->Frequency = Readings({ 9.9e37, 50e6 });
    AdjustSignal(B.Ctx, S.ScopeDevice, 50.0f, 3.0f, 0.0f, 0.0f);
    const auto messages = B.T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text,
        QStringLiteral("Unable set the SG 5030 frequency to within 3.00%.\n\nDo you wish to try again ?"));
    EXPECT_EQ(messages[0].Title, QStringLiteral("Frequency Error"));
    EXPECT_TRUE(B.Log.Of(QStringLiteral("SG")).isEmpty());
    EXPECT_FALSE(S.AbortTest);
}

TEST_F(AdjustSignalTest, AnAbsurdlyLowReadingEndsInTheMismatchMessageNotOutsideTheTable)
{
    Generator(1.0, 1.0);
    S.AutoMode = -1;
    // Equal entries throughout keep the result independent of which one a lookup would pick.
    for (auto& column : S.CompTable)
        column.fill(2.4f);
    // 0.1 Hz read at 250 MHz: the correction asks for 6.25E+11 MHz.
    Scope->Frequency = [] { return 0.1; };
    // The impossible setting is refused by an exception that leaves AdjustSignal. The checks below
    // then show that there was one message and that nothing reached the generator.
    EXPECT_THROW(AdjustSignal(B.Ctx, S.ScopeDevice, 250.0f, 3.0f, 0.0f, 0.0f), ProgramEnded);
    const auto messages = B.T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Title, QStringLiteral("SetSG Parameter mismatch"));
    EXPECT_TRUE(messages[0].Text.endsWith(QStringLiteral("\n\nCorrect problem and restart.")));
    EXPECT_TRUE(B.Log.Of(QStringLiteral("SG")).isEmpty());
}

TEST_F(AdjustSignalTest, SkippedChecksMeasureNothingMore)
{
    Generator(0.5, 0.5); // both far off, but neither is checked
    // Tolerance 0 skips the amplitude; a negative frequency with a generator
    // present skips the frequency.
    AdjustSignal(B.Ctx, S.ScopeDevice, -50.0f, 3.0f, 0.5f, 0.0f);
    EXPECT_TRUE(B.T.Op.Messages().empty());
    EXPECT_TRUE(B.Log.Lines().isEmpty());
    // These two are the initial frequency and amplitude readings. The type commands checked next
    // belong to the later tolerance checks; the opening "MEASU:IMM:TYP FREQ;SOU CH1" is a
    // different string and does not match.
    EXPECT_EQ(Scope->Received.count(QStringLiteral("MEASU:IMM:VAL?")), 2);
    EXPECT_FALSE(Scope->Received.contains(QStringLiteral("MEASU:IMM:TYP FREQ")));
    EXPECT_FALSE(Scope->Received.contains(QStringLiteral("MEASU:IMM:TYP PK2PK")));
}

TEST_F(AdjustSignalTest, OperatorFollowsIncreaseAndDecreaseWithoutGenerator)
{
    // Traced against 50 MHz with 3%, so 48.5 to 51.5 MHz passes: 40, 44 and 48 ask for an
    // increase, 52 asks for a decrease, and 51 is accepted. That gives the four prompts expected
    // below.
    double benchFrequency = 40e6;
    Scope->Frequency = [&] { return benchFrequency; };
    // Plays the operator's hand: each prompt moves the bench frequency in the direction its text
    // asks for, before the next reading. The steps differ in size so that the signal overshoots
    // once.
    B.T.Op.OnMessage = [&](const ScriptedOperator::Call& call) {
        if (call.Text.contains(QLatin1String("\nIncrease ")))
            benchFrequency += 4e6;
        else if (call.Text.contains(QLatin1String("\nDecrease ")))
            benchFrequency -= 1e6;
    };
    // An operator sent the wrong way would never get there: give up.
    int answered = 0;
    B.T.Op.Fallback
        = [&](const ScriptedOperator::Call&) { return ++answered > 20 ? ButtonCancel : ButtonOk; };
    AdjustSignal(B.Ctx, S.ScopeDevice, 50.0f, 3.0f, 0.0f, 0.0f);

    const QString increase = QStringLiteral(
        "The frequency is out of limit!\nIncrease the Signal Generator output frequency to 50.0 MHz.");
    const QString decrease = QStringLiteral(
        "The frequency is out of limit!\nDecrease the Signal Generator output frequency to 50.0 MHz.");
    EXPECT_EQ(Texts(), (QStringList { increase, increase, increase, decrease }));
    for (const auto& m : B.T.Op.Messages()) {
        EXPECT_EQ(m.Style, 17);
        EXPECT_EQ(m.Title, QStringLiteral("Frequency Error"));
    }
    EXPECT_DOUBLE_EQ(benchFrequency, 51e6);
    EXPECT_FALSE(S.AbortTest);

    // Measurement 1 shows the frequency while the operator turns the knob,
    // once, and gets its own settings back afterwards.
    const QStringList& got = Scope->Received;
    EXPECT_EQ(got.count(QStringLiteral("MEASU:MEAS1:TYPE FREQ;SOU CH1;STATE ON")), 1);
    const int shown = got.indexOf(QStringLiteral("MEASU:MEAS1:TYPE FREQ;SOU CH1;STATE ON"));
    // Measurement 2 is switched off right after measurement 1 is put on display, so both have to
    // be restored, in that order and without their UNITS part.
    EXPECT_EQ(got.value(shown + 1), QStringLiteral("MEASU:MEAS2:STATE OFF"));
    const int restored
        = got.indexOf(QStringLiteral(":MEASUREMENT:MEAS1:STATE 1;TYPE PERIOD;SOURCE1 CH2;SOURCE2 CH2"));
    EXPECT_GT(restored, shown);
    EXPECT_EQ(got.value(restored + 1),
        QStringLiteral(":MEASUREMENT:MEAS2:STATE 0;TYPE MEAN;SOURCE1 CH1;SOURCE2 CH2"));
}

TEST_F(AdjustSignalTest, OperatorAdjustingTheSignalMayAcceptRetryOrCancel)
{
    Generator(1.0, 1.2); // 0.6 V pp arrives; the operator is the one to adjust
    const QString text = QStringLiteral(
        "The amplitude is out of limit!\nDecrease the signal amplitude to  500 mV P-P.\n\nTry again ?");

    struct Case {
        std::vector<int> Answers;
        bool Aborted;
    };
    // The reading is 20% high. No accepts the signal as it is, Yes measures again and asks once
    // more, and Cancel aborts the test.
    const Case cases[]
        = { { { ButtonNo }, false }, { { ButtonYes, ButtonNo }, false }, { { ButtonCancel }, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Answers.size());
        // The cases share one fixture, so the abort flag, recorded prompts and scope messages are
        // reset between them.
        S.AbortTest = false;
        B.T.Op.ClearCalls();
        for (int a : c.Answers)
            B.T.Op.Answer(a);
        // The negative amplitude tolerance hands the adjustment to the operator although a
        // generator is attached. Zero frequency and zero tolerance leave the frequency out.
        AdjustSignal(B.Ctx, S.ScopeDevice, 0.0f, 0.0f, 0.5f, -3.0f);
        const auto messages = B.T.Op.Messages();
        ASSERT_EQ(messages.size(), c.Answers.size());
        for (const auto& m : messages) {
            EXPECT_EQ(m.Text, text);
            EXPECT_EQ(m.Style, 19);
            EXPECT_EQ(m.Title, QStringLiteral("Amplitude Error"));
        }
        EXPECT_EQ(static_cast<bool>(S.AbortTest), c.Aborted);
        EXPECT_TRUE(B.Log.Of(QStringLiteral("SG")).isEmpty());
        // The display is set up once per call, even when the operator tries again.
        EXPECT_EQ(Scope->Received.count(QStringLiteral("MEASU:MEAS1:TYPE PK2;SOU CH1;STATE ON")), 1);
        Scope->Received.clear();
    }
}

TEST_F(AdjustSignalTest, PromptSGSettingAsksOrSets)
{
    struct Case {
        float Frequency;
        float Amplitude;
        const char* Text;
    };
    // The sign of the frequency does not show in the prompt: -0.05 MHz appears as 50.0 kHz. Zero
    // means leave it alone. Amplitudes below 1 V are shown in mV.
    const Case cases[] = {
        { 50.0f, 0.5f, "Frequency:  50.0 MHz\nAmplitude:   500.0 mV pp as seen on the scope." },
        { -0.05f, 0.2f, "Frequency:  50.0 kHz\nAmplitude:   200.0 mV pp as seen on the scope." },
        { 0.0f, 1.5f, "Don't change the Frequency.\nAmplitude:   1.500 V pp  as seen on the scope." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        B.T.Op.ClearCalls();
        PromptSGSetting(B.Ctx, c.Frequency, c.Amplitude);
        const auto messages = B.T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, QString::fromLatin1(c.Text));
        EXPECT_EQ(messages[0].Style, 49);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Set the Signal Generator"));
    }
    EXPECT_FALSE(S.AbortTest);
    B.T.Op.Answer(ButtonCancel);
    PromptSGSetting(B.Ctx, 50.0f, 0.5f);
    EXPECT_TRUE(S.AbortTest);

    // With a generator the setting is made, not asked for.
    S.AbortTest = false;
    B.T.Op.ClearCalls();
    // Attaching the generator also clears the bus log, so the list below holds just what
    // PromptSGSetting sent: both values in one message, with 100 MHz written in Hz.
    Generator(1.0, 1.0);
    PromptSGSetting(B.Ctx, 100.0f, 0.2f);
    EXPECT_TRUE(B.T.Op.Messages().empty());
    EXPECT_EQ(B.Log.Of(QStringLiteral("SG")), (QStringList { "AMPL .2;FRE 1E+08;OUT ON", "<local>" }));
}

} // namespace
