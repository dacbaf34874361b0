/*
 * Plays the technician of a hand-operated bench. Operator messages are split into lines, matched
 * against a table of prompt patterns and carried out as cable changes in the station network or as
 * knob settings. The knobs drive the signal sources that Attach registers, so a later measurement
 * sees what the prompt asked for. Handle works under Mutex and calls helpers that take it again,
 * so one thread must be able to lock it repeatedly. The knobs have a lock of their own, KnobMutex.
 * Instructions that were accepted but could not be followed collect in Pending, finished actions
 * in Done.
 */
#include "sim/ManualBench.h"

#include "core/OperatorTexts.h"
#include "core/ScriptedOperator.h"
#include "sim/StationNetwork.h"
#include "sim/instruments/GeneratorSine.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace {

const QString Sg504Node = QStringLiteral("BENCH:SG504");
const QString Tg501Node = QStringLiteral("BENCH:TG501");
const QString Pg506Node = QStringLiteral("BENCH:PG506");
const QString CalibratorNode = QStringLiteral("BENCH:CALIBRATOR");
// Connect recognises the coupler and the tee by the literal beginnings "BENCH:COUPLER" and
// "BENCH:TEE", so a change to these two names has to be made there as well.
const QString CouplerNode = QStringLiteral("BENCH:COUPLER");
const QString TeeNode = QStringLiteral("BENCH:TEE");

// The hand attenuators of the bench (two X10, one X2.5, one X2) and what
// they combine to.
constexpr std::array<double, 12> HandAttenuations = { 1, 2, 2.5, 5, 10, 20, 25, 50, 100, 200, 250, 500 };

// The factor for an SI prefix, where case matters: "m" is 1e-3 and "M" is 1e6. An empty or unknown
// prefix counts as 1.
double Prefix(const QString& prefix)
{
    if (prefix.isEmpty())
        return 1.0;
    switch (prefix.at(0).unicode()) {
    case 'p':
        return 1e-12;
    case 'n':
        return 1e-9;
    case 'u':
    // Unicode has two characters that look like the micro sign, U+00B5 and the Greek letter
    // U+03BC; both are accepted.
    case 0xB5:
    case 0x3BC:
        return 1e-6;
    case 'm':
        return 1e-3;
    case 'k':
        return 1e3;
    case 'M':
        return 1e6;
    case 'G':
        return 1e9;
    default:
        return 1.0;
    }
}

// "500.0 mV", "-1.500 V", "50.00 kHz", "12 MHz": the value in base units.
bool ParseQuantity(const QString& text, const QString& unit, double* value)
{
    // The text may hold several quantities, so matches in other units are skipped until the wanted
    // one turns up: in "1 V, 50 kHz" a search for "Hz" passes over "1 V" and gives 50000. Without
    // a match the result is false and *value is left untouched.
    static const QRegularExpression pattern(
        QStringLiteral("([-+]?\\d*\\.?\\d+(?:[eE][-+]?\\d+)?)\\s*([pnu\\x{B5}\\x{3BC}mkMG]?)(Hz|V|A|Ohm)"));
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.captured(3) == unit) {
            *value = match.captured(1).toDouble() * Prefix(match.captured(2));
            return true;
        }
    }
    return false;
}

// Only Ok and Yes mean that the instructions are carried out. After another answer the prompt
// lines are still matched, but cables and knobs stay as they are.
bool Affirmative(int answer)
{
    return answer == ButtonOk || answer == ButtonYes;
}

// Used only for lines that no rule understood: one that starts like an instruction counts as not
// carried out, while other text is taken as mere information. The test is case-sensitive and looks
// at the start of the line.
bool LooksLikeInstruction(const QString& line)
{
    static const QRegularExpression verbs(
        QStringLiteral("^(Connect|Disconnect|Reconnect|Remove|Move|Set |Make sure|Increase|Decrease|Use "
                       "|Frequency:|Amplitude:|"
                       "Dont |Don't )"));
    return verbs.match(line).hasMatch();
}

} // namespace

// Collected over all lines of one message. Problem keeps the first failure only, while AllDone
// turns false with any of them.
struct ManualBench::Outcome {
    bool AllDone = true;
    QString Problem;
};

ManualBench::ManualBench(StationNetwork& network)
    : Network(network)
{
}

// Elsewhere the bench calls the network while holding Mutex. A source that took Mutex under the
// network's lock would reverse that order and could deadlock, hence the separate lock inside
// Settings(). The sources capture this, so the bench must outlive their use by the network.
void ManualBench::Attach()
{
    // The network calls these holding its own lock: they read the knobs only.
    Network.AddSource(Sg504Node, [this] {
        const Knobs k = Settings();
        if (!k.SgOn)
            return Signal {};
        // The hand attenuators are matched pads at the generator's output.
        return GeneratorSine(k.Sg.Amplitude / k.Sg.HandAttenuation, k.Sg.Frequency, InstrumentFaults {},
            QStringLiteral("SG 504"));
    });
    Network.AddSource(Tg501Node, [this] {
        const double period = Settings().MarkPeriod;
        Signal s;
        s.SignalKind = Signal::Kind::TimeMarkers;
        s.Amplitude = 2.0; // 1 V into 50 ohm
        s.Frequency = 1.0 / period;
        // 1 ns, but at most 5 % of the period so that fast markers keep their shape: a 10 ns
        // period gives 0.5 ns, and from 20 ns upwards the 1 ns applies.
        s.RiseTime = std::min(1e-9, period * 0.05);
        s.SourceImpedance = 50.0;
        s.Origin = QStringLiteral("TG 501");
        return s;
    });
    Network.AddSource(Pg506Node, [this] {
        Signal s;
        s.SignalKind = Signal::Kind::Square;
        s.Amplitude = Settings().PgAmplitude; // standard amplitude, calibrated into 1 Mohm
        s.Frequency = 1e3;
        s.RiseTime = 10e-9;
        s.Origin = QStringLiteral("PG 506");
        return s;
    });
    Network.AddSource(CalibratorNode, [this] {
        const Knobs k = Settings();
        Signal s;
        // A frequency of 0 stands for DC, where CalVolts is the level itself and may be negative.
        if (k.CalFrequency > 0) {
            s.SignalKind = Signal::Kind::Sine;
            // Turns an RMS value into the peak-to-peak amplitude of a sine: 1 V becomes about 2.83
            // V.
            s.Amplitude = k.CalVolts * 2.0 * std::sqrt(2.0);
            s.Frequency = k.CalFrequency;
        } else {
            s.SignalKind = Signal::Kind::Dc;
            s.Level = k.CalVolts;
        }
        s.Origin = QStringLiteral("CALIB");
        return s;
    });
}

// Replaces the OnMessage handler the operator had. The handler captures this, so the bench must
// live as long as the operator may call it.
void ManualBench::Install(ScriptedOperator& op)
{
    op.OnMessage = [this](const ScriptedOperator::Call& call) { Handle(call.Text, call.Title, call.Answer); };
}

void ManualBench::InstallUnattended(ScriptedOperator& op)
{
    Install(op);
    // The earlier Review is captured before the new one replaces it, so it still has the last word
    // and sees the answer as changed here. Without an earlier one the changed answer stands.
    op.Review = [this, guard = op.Review](const ScriptedOperator::Call& call) {
        ScriptedOperator::Call reviewed = call;
        // Cancel becomes Ok only while a system cable is still out, the one case in which putting
        // the station back can bring the signal. With the cables in place the Cancel is passed on
        // unchanged.
        if (reviewed.Answer == ButtonCancel && reviewed.Text.contains(NoSignalText) && SetUpToRestore())
            reviewed.Answer = ButtonOk;
        return guard ? guard(reviewed) : reviewed.Answer;
    };
}

// These names are looked up before the built-in ones, so an entry can also redirect a known
// instrument. The name must be given as NodeForInstrument reduces it, without a leading "a " or
// the attenuator suffix.
void ManualBench::SetInstrumentNode(const QString& displayName, const QString& node)
{
    std::lock_guard lock(Mutex);
    InstrumentNodes[displayName] = node;
}

// Only stores the list; the cables are plugged the next time Tidy runs.
void ManualBench::SetHomeCables(const QStringList& cables)
{
    std::lock_guard lock(Mutex);
    HomeCables = cables;
}

// Returns a copy made under the lock, so a caller that needs several knobs should take one copy
// and read them all from it, as Attach does. Separate calls could straddle a change.
ManualBench::Knobs ManualBench::Settings() const
{
    std::lock_guard lock(KnobMutex);
    return Set;
}

ManualBench::Sg504State ManualBench::Sg504() const
{
    return Settings().Sg;
}

double ManualBench::TimeMarkPeriod() const
{
    return Settings().MarkPeriod;
}

double ManualBench::CalibratorVolts() const
{
    return Settings().CalVolts;
}

double ManualBench::Pg506Amplitude() const
{
    return Settings().PgAmplitude;
}

// True from the moment UnplugSystemCable has pulled a cable until Tidy puts the station back.
// System cables that Connect takes off do not set it.
bool ManualBench::SetUpToRestore() const
{
    std::lock_guard lock(Mutex);
    return SystemCablesOut;
}

QStringList ManualBench::Unhandled() const
{
    std::lock_guard lock(Mutex);
    return Pending;
}

QStringList ManualBench::Actions() const
{
    std::lock_guard lock(Mutex);
    return Done;
}

// Takes no lock of its own and relies on the caller holding Mutex, as Connect does and as Handle
// does around the prompt actions.
void ManualBench::Log(const QString& action)
{
    Done << action;
}

// Turns the channel text of a prompt into a network node: "CH 2" gives "SCOPE:CH2" and "AUX 1"
// gives "SCOPE:CH3". Anything else, such as "AUX 3", gives an empty string, which callers or
// Connect treat as an unknown input.
QString ManualBench::InputNode(const QString& channelText)
{
    static const QRegularExpression pattern(QStringLiteral("^(CH|AUX)\\s?([1-4])$"));
    const auto match = pattern.match(channelText.trimmed());
    if (!match.hasMatch())
        return {};
    int number = match.captured(2).toInt();
    if (match.captured(1) == QLatin1String("AUX")) {
        if (number > 2)
            return {};
        number += 2; // AUX 1 and AUX 2 are inputs 3 and 4
    }
    return QStringLiteral("SCOPE:CH%1").arg(number);
}

// Reduces the name in a prompt to the bare instrument and finds its node, or returns an empty
// string. "a SG 504 through a x10 attenuator" becomes "SG 504" with *pad = 10. *pad is written in
// every case and is 0 when no attenuator is named.
QString ManualBench::NodeForInstrument(const QString& name, double* pad) const
{
    *pad = 0.0;
    QString base = name.trimmed();
    if (base.startsWith(QLatin1String("a ")))
        base = base.mid(2);
    if (base.endsWith(QLatin1String(" through a x10 attenuator"), Qt::CaseInsensitive)) {
        base.chop(QStringLiteral(" through a x10 attenuator").size());
        *pad = 10.0;
    }
    // Must come before the built-in names, or SetInstrumentNode could not override them.
    const auto known = InstrumentNodes.find(base);
    if (known != InstrumentNodes.end())
        return known->second;
    if (base == QLatin1String("SG 504") || base == QLatin1String("Signal Generator"))
        return Sg504Node;
    if (base == QLatin1String("Calibrator"))
        return CalibratorNode;
    if (base == QLatin1String("PG 506"))
        return Pg506Node;
    if (base.startsWith(QLatin1String("Time Mark Generator")) || base == QLatin1String("TG 501"))
        return Tg501Node;
    return {};
}

// Puts a hand cable between two nodes after freeing the connectors it needs. An empty node gives
// false before anything is touched. A source on the scope itself, such as a trigger output, is a
// connector too, so system cables on that end come off as well.
bool ManualBench::Connect(const QString& sourceNode, const QString& target, double pad, double termination)
{
    std::lock_guard lock(Mutex);
    if (sourceNode.isEmpty() || target.isEmpty())
        return false;
    RemoveFrom(target);
    // A connector holds one plug: the system cable comes off when a hand cable goes on.
    for (const StationLink& link : Network.Links())
        if (!link.Cable.isEmpty()
            && (link.To == target || link.From == target
                || (sourceNode.startsWith(QLatin1String("SCOPE:"))
                    && (link.From == sourceNode || link.To == sourceNode))))
            Network.SetPlugged(link.Cable, false);
    StationLink cable;
    cable.From = sourceNode;
    cable.To = target;
    cable.Delay = HandCableDelay;
    cable.Pad = pad;
    cable.Termination = termination;
    // The name also marks the kind of link: hand cables fill HandCable and the station's own
    // cables fill Cable, and the loops over Network.Links() tell them apart by which one is not
    // empty.
    cable.HandCable = QStringLiteral("BNC %1 - %2").arg(sourceNode, target);
    Network.AddLink(cable);
    // The coupler and the tee only pass a signal on. CurrentSource keeps naming the generator
    // behind them, because that is where a later "Increase the signal amplitude" has to turn a
    // knob.
    if (!sourceNode.startsWith(QLatin1String("BENCH:COUPLER"))
        && !sourceNode.startsWith(QLatin1String("BENCH:TEE")))
        CurrentSource = sourceNode;
    // Targets such as "AUX" or "SCOPE:AUXTR" are not measuring channels and leave CurrentInput as
    // it was.
    if (target.startsWith(QLatin1String("SCOPE:CH")))
        CurrentInput = target;
    Log(QStringLiteral("connect %1 to %2").arg(sourceNode, target));
    return true;
}

// Takes off hand cables only; system cables are handled through SetPlugged. Nothing is logged when
// there was no cable to remove.
void ManualBench::RemoveFrom(const QString& target)
{
    std::lock_guard lock(Mutex);
    if (Network.RemoveHandCables(target) > 0)
        Log(QStringLiteral("remove the cable from %1").arg(target));
}

// Brings the station back to its home wiring. The hand cables come off first, since a connector
// holds one plug. CurrentSource and CurrentInput keep their values, which is why InputFedBy asks
// the network before it relies on CurrentInput.
void ManualBench::Tidy()
{
    std::lock_guard lock(Mutex);
    if (Network.RemoveHandCables() > 0)
        Log(QStringLiteral("remove all hand cables"));
    for (const QString& cable : HomeCables)
        Network.SetPlugged(cable, true);
    ClipsInput.clear();
    SystemCablesOut = false;
}

// Finds the channel a source reaches. One source can feed several inputs, for instance through the
// coupler, so the input used last is preferred and otherwise the lowest-numbered one is taken.
// Empty means that the source reaches none of the four.
QString ManualBench::InputFedBy(const QString& sourceNode) const
{
    if (!CurrentInput.isEmpty() && Network.Connected(sourceNode, CurrentInput))
        return CurrentInput;
    for (int n = 1; n <= 4; ++n) {
        const QString input = QStringLiteral("SCOPE:CH%1").arg(n);
        if (Network.Connected(sourceNode, input))
            return input;
    }
    return {};
}

// Sets the generator so that the scope input, not the generator's output, gets the target
// amplitude. It measures what arrives now and scales the output by target / seen, which accounts
// for pads and losses on the way. The direction is 1 or -1 when the prompt says increase or
// decrease.
bool ManualBench::LevelAtScope(const QString& sourceNode, double target, int direction)
{
    if (sourceNode != Sg504Node || target <= 0)
        return false; // only the SG 504 has a level knob on this bench
    const QString input = InputFedBy(sourceNode);
    if (input.isEmpty())
        return false;
    // Has to come before the measurement: while SgOn is false the source delivers an empty signal
    // and there would be nothing to scale from.
    Change([](Knobs& k) { k.SgOn = true; });
    // mid(6) cuts off "SCOPE:", leaving a channel name such as "CH1".
    const double seen = Network.DeliveredTo(input.mid(6)).Amplitude;
    if (seen <= 0)
        return false;
    const Sg504State sg = Settings().Sg;
    double ratio = target / seen;
    // The input gets what was asked for, yet the scope still shows too
    // little or too much (its own response at this frequency): the knob is
    // turned a little the way the prompt says.
    if ((direction > 0 && ratio <= 1.0) || (direction < 0 && ratio >= 1.0))
        ratio = 1.0 + 0.02 * direction;
    // The level needed behind the hand attenuators. With the dial at 1 V behind X10, 0.05 V seen
    // and 0.1 V asked for, the ratio is 2 and wanted is 0.1 * 2 = 0.2 V.
    const double wanted = sg.Amplitude / sg.HandAttenuation * ratio;
    // Attenuators can only lower the level, so more than the dial's maximum cannot be reached and
    // the knobs stay as they are.
    if (wanted > Sg504Max)
        return false;
    // Takes the smallest attenuation that lifts the dial setting to at least Sg504Min. If that
    // minimum were 1 V, a wanted 0.3 V would pass over X2.5 (0.75 V) and settle on X5 with the
    // dial at 1.5 V. The search relies on HandAttenuations being in rising order.
    double attenuation = HandAttenuations.back();
    for (double candidate : HandAttenuations)
        if (wanted * candidate >= Sg504Min) {
            attenuation = candidate;
            break;
        }
    // The clamp matters when even X500 leaves the dial below its minimum: the dial then rests on
    // Sg504Min and the output is somewhat higher than wanted.
    const double amplitude = std::clamp(wanted * attenuation, Sg504Min, Sg504Max);
    Change([&](Knobs& k) {
        k.Sg.HandAttenuation = attenuation;
        k.Sg.Amplitude = amplitude;
    });
    Log(QStringLiteral("set the SG 504 to %1 V pp behind X%2").arg(amplitude).arg(attenuation));
    return true;
}

// Sets the level at the generator's own output, for a generator not yet connected to an input.
// Once it feeds one, this refuses, so that a failure of LevelAtScope is not covered up by a
// setting that ignores the path to the scope.
bool ManualBench::SetOutputLevel(const QString& sourceNode, double target)
{
    if (sourceNode != Sg504Node || target <= 0 || !InputFedBy(sourceNode).isEmpty())
        return false;
    double attenuation = HandAttenuations.back();
    for (double candidate : HandAttenuations)
        if (target * candidate >= Sg504Min) {
            attenuation = candidate;
            break;
        }
    // Checked before Change, so a refused level leaves both the dial and the attenuators alone.
    if (target * attenuation > Sg504Max)
        return false;
    Change([&](Knobs& k) {
        k.Sg.HandAttenuation = attenuation;
        k.Sg.Amplitude = target * attenuation;
    });
    Log(QStringLiteral("set the SG 504 to %1 V pp behind X%2").arg(target * attenuation).arg(attenuation));
    return true;
}

// Only the SG 504 and the time-mark generator can be set this way; other nodes and an empty one
// give false, which the prompt actions report as a failure.
bool ManualBench::SetFrequency(const QString& sourceNode, double hertz)
{
    if (hertz <= 0)
        return false;
    if (sourceNode == Sg504Node) {
        // The generator's range is 50 kHz to 1050 MHz, both ends included.
        if (hertz < 50e3 || hertz > 1050e6)
            return false;
        Change([&](Knobs& k) { k.Sg.Frequency = hertz; });
        Log(QStringLiteral("set the SG 504 to %1 Hz").arg(hertz));
        return true;
    }
    if (sourceNode == Tg501Node) {
        // The knob holds a period, so 1 MHz becomes markers every 1e-6 s.
        Change([&](Knobs& k) { k.MarkPeriod = 1.0 / hertz; });
        Log(QStringLiteral("set the time-mark generator to %1 s markers").arg(1.0 / hertz));
        return true;
    }
    return false;
}

// Works through one message line by line and returns whether every instruction in it was
// understood and could be done. The lock is held for the whole message, so the queries from
// outside never see a half-finished set-up.
bool ManualBench::Handle(const QString& text, const QString& title, int answer)
{
    std::lock_guard lock(Mutex);
    Outcome outcome;
    if (text.contains(QLatin1String("Test Passed.")) || text.contains(QLatin1String("Test Failed."))
        || text.contains(QLatin1String("Terminated"))) {
        // Between tests the technician puts the station back as it was set up.
        Tidy();
    }
    const bool instructionsFollowed = Affirmative(answer);
    // An automatic test after one run by hand finds the system cable still
    // out (an automatic sequence shows no end-of-test message to tidy on):
    // asked to check the set-up, the technician puts the station back.
    if (instructionsFollowed && SystemCablesOut && text.contains(QLatin1String("Check the setup !")))
        Tidy();
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const bool understood = HandleLine(line, title, answer, outcome);
        // Free text around the instructions is passed over; only an unknown line that starts like
        // an instruction counts against the result.
        if (!understood && LooksLikeInstruction(line)) {
            outcome.AllDone = false;
            if (outcome.Problem.isEmpty())
                outcome.Problem = line;
        }
    }
    // A declined message leaves no entry, since the technician was not meant to do anything.
    // Otherwise the entry is the title followed by the first problem.
    if (!outcome.AllDone && instructionsFollowed)
        Pending << (title + QStringLiteral(": ") + outcome.Problem);
    return outcome.AllDone;
}

// What the technician does for each kind of prompt line, first match wins.
// A handler returns true when it understood the line (carried it out, or
// found nothing to do); a line it cannot carry out is recorded by Fail().
const std::vector<ManualBench::PromptRule>& ManualBench::PromptRules()
{
    // Built on the first call and shared by all later ones, so the patterns are converted only
    // once.
    static const std::vector<PromptRule> rules = [] {
        struct Row {
            const char* Pattern;
            bool (ManualBench::*Action)(Step&);
        };
        // The order carries meaning. The general "Connect ... to CH n." near the end would also
        // match "Connect a BNC-T to CH 1." and take "a BNC-T" for an instrument, so the special
        // forms have to stand above it.
        const Row rows[] = {
            { "^Disconnect all input signals\\.$", &ManualBench::DisconnectAll },
            { "^Remove all input signals\\.$", &ManualBench::DisconnectAll },
            { "^Make sure the manual RF switch is set to (.+)\\.$", &ManualBench::SetRfSwitch },
            { "^Connect the System Channel cables \\(1 through 4\\) to ",
                &ManualBench::PlugSystemChannelCables },
            { "^Connect the System cable #(\\d) ", &ManualBench::PlugSystemCable },
            { "^Don't use any terminations except on AUX TRIG IN\\.$", &ManualBench::Acknowledge },
            { "^This test requires a levelled SG", &ManualBench::Acknowledge },
            { "^Use a 50 ohm termination at the center connector of the Dual Input Coupler\\.$",
                &ManualBench::Acknowledge },
            { "^Dont Change the Frequency\\.$", &ManualBench::Acknowledge },
            { "^Don't change the Frequency\\.$", &ManualBench::Acknowledge },
            { "^Don't Change the Amplitude\\.$", &ManualBench::Acknowledge },
            { "^Disconnect the System BNC cable to (CH ?\\d)\\.$", &ManualBench::UnplugSystemCable },
            { "^Connect the (.+) to the System AUX IN connector through a x10 Attenuator\\.$",
                &ManualBench::ConnectToAuxIn },
            { "^Connect (?:the )?(.+?) through a Dual Input Coupler to (CH ?\\d) and (CH ?\\d)\\.$",
                &ManualBench::ConnectDualInputCoupler },
            { "^Move the signal from (\\S+ ?\\d) to (\\S+ ?\\d)\\.$", &ManualBench::MoveSignalFrom },
            { "^Move the signal to (\\S+ ?\\d)\\.$", &ManualBench::MoveSignal },
            { "^Connect a BNC-T to (CH ?\\d)\\.$", &ManualBench::ConnectTee },
            { "^Connect a 50 ohm termination and a BNC cable to AUX TRIG IN\\.$",
                &ManualBench::TerminateAuxTrigger },
            { "^Connect the other end of the BNC cable to one arm of the BNC-T\\.$",
                &ManualBench::Acknowledge },
            { "^Connect the (.+) to the other arm of the BNC-T\\.$", &ManualBench::FeedTee },
            { "^Disconnect the (.+), BNC-T and BNC cable\\.$", &ManualBench::RemoveTee },
            { "^Connect a BNC cable between the (MAIN TRIG OUTPUT|DELAYED TRIG OUTPUT|SIGNAL OUTPUT) and (CH "
              "?\\d) input\\.$",
                &ManualBench::ConnectRearOutput },
            { "^Connect a PG 506 To (CH ?\\d) input and set it to (\\d+) mV Standard Amplitude square "
              "wave\\.$",
                &ManualBench::ConnectPg506 },
            { "^Connect a BNC cable with a BNC to Clips Adapter to (CH ?\\d)\\.$",
                &ManualBench::ConnectClipsCable },
            { "^Connect the Clips to PROBE COMPENSATION and GND\\.$", &ManualBench::ClipProbeCompensation },
            { "^Remove the BNC cable from (CH ?\\d)\\.$", &ManualBench::RemoveCable },
            { "^Reconnect the PROBE CAL BNC cable to (CH ?\\d)\\.$", &ManualBench::ReconnectProbeCal },
            { "^Set it to ([\\d.]+) ?([pnum\\x{B5}]?)S markers\\.$", &ManualBench::SetTimeMarks },
            { "^Connect (?:the )?(.+?) to (CH ?\\d|AUX ?\\d)\\.$", &ManualBench::ConnectInstrument },
            { "^(In|De)crease the (.+?) (frequency|amplitude) to\\s*(.+)$", &ManualBench::AdjustKnob },
            { "^The (frequency|amplitude) is out of limit!$", &ManualBench::Acknowledge },
            { "^Try again \\?$", &ManualBench::Acknowledge },
            { "^Use a manual generator, e\\.g\\. SG 504, for these tests\\.$", &ManualBench::Acknowledge },
        };
        // Lines of a "Set the <instrument>" dialog.
        const Row dialogRows[] = {
            { "^Frequency: (.+)$", &ManualBench::SetDialogFrequency },
            { "^Amplitude:\\s+(.+)$", &ManualBench::SetDialogAmplitude },
            { "", &ManualBench::SetDialogCalibrator },
        };
        std::vector<PromptRule> out;
        for (const Row& row : rows)
            out.push_back({ QRegularExpression(QString::fromUtf8(row.Pattern)), row.Action, QString() });
        // The title prefix keeps these rows to "Set the ..." dialogs. The last one has an empty
        // pattern that matches every line, so it must stay behind the frequency and amplitude
        // rows.
        for (const Row& row : dialogRows)
            out.push_back({ QRegularExpression(QString::fromUtf8(row.Pattern)), row.Action,
                QStringLiteral("Set the ") });
        return out;
    }();
    return rules;
}

// Tries the rules in table order and stops at the first action that returns true. Act in the step
// tells the actions whether the operator agreed; failures are written to the outcome, not
// returned.
bool ManualBench::HandleLine(const QString& line, const QString& title, int answer, Outcome& outcome)
{
    Step step { line, title, Affirmative(answer), {}, outcome };
    for (const PromptRule& rule : PromptRules()) {
        if (!rule.TitlePrefix.isEmpty() && !title.startsWith(rule.TitlePrefix))
            continue;
        step.Match = rule.Pattern.match(line);
        // A match alone does not end the search: an action may return false to say that the line
        // is not its own, as SetDialogCalibrator does for other instruments.
        if (step.Match.hasMatch() && (this->*rule.Action)(step))
            return true;
    }
    return false;
}

// Returns true although the action failed, because the line was understood. HandleLine then stops
// looking, and the reason given here is the one reported. An earlier problem of the same message
// is not overwritten.
bool ManualBench::Step::Fail(const QString& why)
{
    Result.AllDone = false;
    if (Result.Problem.isEmpty())
        Result.Problem = Line + QStringLiteral(" (") + why + QLatin1Char(')');
    return true;
}

// Taking all signals off means the same as going back to the home wiring, so the home cables are
// plugged in again too.
bool ManualBench::DisconnectAll(Step& step)
{
    if (step.Act)
        Tidy();
    return true;
}

bool ManualBench::SetRfSwitch(Step& step)
{
    if (step.Act) {
        Network.SetRfPosition(step.Match.captured(1));
        Log(QStringLiteral("set the RF switch to %1").arg(step.Match.captured(1)));
    }
    return true;
}

bool ManualBench::PlugSystemChannelCables(Step& step)
{
    if (!step.Act)
        return true;
    for (int n = 1; n <= 4; ++n) {
        const QString cable = QStringLiteral("System Channel cable %1").arg(n);
        if (!Network.Cables().contains(cable))
            return step.Fail(QStringLiteral("the station has no ") + cable);
        // The hand cable has to leave the input before the system cable goes in, since the
        // connector holds one plug.
        RemoveFrom(QStringLiteral("SCOPE:CH%1").arg(n));
        Network.SetPlugged(cable, true);
    }
    Log(QStringLiteral("plug the system channel cables"));
    return true;
}

// Whether the cable exists is checked even when the message was declined; in that case Handle
// makes no entry for it.
bool ManualBench::PlugSystemCable(Step& step)
{
    const QString cable = QStringLiteral("System cable #") + step.Match.captured(1);
    if (!Network.Cables().contains(cable))
        return step.Fail(QStringLiteral("the station has no ") + cable);
    if (step.Act) {
        Network.SetPlugged(cable, true);
        Log(QStringLiteral("plug ") + cable);
    }
    return true;
}

bool ManualBench::UnplugSystemCable(Step& step)
{
    const QString input = InputNode(step.Match.captured(1));
    if (step.Act)
        for (const StationLink& link : Network.Links())
            if (!link.Cable.isEmpty() && (link.To == input || link.From == input)) {
                Network.SetPlugged(link.Cable, false);
                Log(QStringLiteral("unplug ") + link.Cable);
                // Set only when a cable was really pulled. It lets a later "Check the setup !"
                // message put the station back.
                SystemCablesOut = true;
            }
    return true;
}

bool ManualBench::ConnectToAuxIn(Step& step)
{
    double pad = 0;
    const QString source = NodeForInstrument(step.Match.captured(1), &pad);
    if (source.isEmpty())
        return step.Fail(QStringLiteral("unknown instrument"));
    if (step.Act) {
        // The pattern has already consumed the words about the x10 attenuator, so the captured
        // name does not carry them and the pad of 10 is given directly.
        Connect(source, QStringLiteral("AUX"), 10.0);
        // The signal now enters through the system's wiring and no longer through a cable on a
        // known channel. With CurrentInput empty, InputFedBy searches the four inputs for the one
        // it reaches.
        CurrentInput.clear();
    }
    return true;
}

// Builds three links: the coupler to each of two inputs, and the instrument to the coupler. A x10
// attenuator named with the instrument sits in the common feed, so it acts on both inputs alike.
bool ManualBench::ConnectDualInputCoupler(Step& step)
{
    double pad = 0;
    const QString source = NodeForInstrument(step.Match.captured(1), &pad);
    const QString first = InputNode(step.Match.captured(2));
    const QString second = InputNode(step.Match.captured(3));
    if (source.isEmpty() || first.isEmpty() || second.isEmpty())
        return step.Fail(QStringLiteral("unknown instrument or input"));
    if (step.Act) {
        Network.RemoveHandCables(CouplerNode);
        Connect(CouplerNode, first);
        Connect(CouplerNode, second);
        StationLink feed;
        feed.From = source;
        feed.To = CouplerNode;
        feed.Pad = pad;
        feed.Termination = 50.0; // at the coupler's centre connector
        feed.HandCable = QStringLiteral("coupler feed");
        Network.AddLink(feed);
        // Connect skips the coupler as a source and has left the second channel as CurrentInput,
        // so both are set here to the generator and the first channel.
        CurrentSource = source;
        CurrentInput = first;
    }
    return true;
}

bool ManualBench::MoveSignalFrom(Step& step)
{
    const QString from = InputNode(step.Match.captured(1));
    const QString to = InputNode(step.Match.captured(2));
    if (from.isEmpty() || to.isEmpty())
        return step.Fail(QStringLiteral("unknown input"));
    if (step.Act) {
        // The source has to be read from the links before RemoveFrom, which deletes the only
        // record of what fed that input.
        QString source;
        for (const StationLink& link : Network.Links())
            if (!link.HandCable.isEmpty() && link.To == from)
                source = link.From;
        if (source.isEmpty())
            return step.Fail(QStringLiteral("nothing is connected there"));
        const QString keep = CurrentSource;
        RemoveFrom(from);
        Connect(source, to);
        if (source == CouplerNode)
            CurrentSource = keep;
    }
    return true;
}

// This prompt names only the destination, so the origin is taken from CurrentSource and
// CurrentInput as earlier prompts left them.
bool ManualBench::MoveSignal(Step& step)
{
    const QString to = InputNode(step.Match.captured(1));
    if (to.isEmpty())
        return step.Fail(QStringLiteral("unknown input"));
    if (step.Act) {
        if (CurrentInput.isEmpty() || CurrentSource.isEmpty())
            return step.Fail(QStringLiteral("no signal is connected"));
        const QString source = CurrentSource;
        // Pad and termination belong to the cable about to be removed. They are copied first so
        // that the signal arrives at the new input through the same attenuation and load.
        double pad = 0, termination = 0;
        for (const StationLink& link : Network.Links())
            if (!link.HandCable.isEmpty() && link.To == CurrentInput && link.From == source) {
                pad = link.Pad;
                termination = link.Termination;
            }
        RemoveFrom(CurrentInput);
        Connect(source, to, pad, termination);
    }
    return true;
}

// Starts a fresh BNC-T on the input. The later prompts add its arms, the trigger cable in
// TerminateAuxTrigger and the generator in FeedTee, so clearing the tee has to happen here, before
// them.
bool ManualBench::ConnectTee(Step& step)
{
    const QString input = InputNode(step.Match.captured(1));
    if (step.Act) {
        Network.RemoveHandCables(TeeNode);
        Connect(TeeNode, input);
        CurrentInput = input;
    }
    return true;
}

// The other end of the tee's cable goes to the trigger input, where the 50 ohm termination sits;
// the feed itself is therefore left without one.
bool ManualBench::TerminateAuxTrigger(Step& step)
{
    if (step.Act)
        Connect(TeeNode, QStringLiteral("SCOPE:AUXTR"), 0.0, 50.0);
    return true;
}

bool ManualBench::FeedTee(Step& step)
{
    double pad = 0;
    const QString source = NodeForInstrument(step.Match.captured(1), &pad);
    if (source.isEmpty())
        return step.Fail(QStringLiteral("unknown instrument"));
    if (step.Act) {
        StationLink feed;
        feed.From = source;
        feed.To = TeeNode;
        feed.Pad = pad;
        feed.HandCable = QStringLiteral("BNC-T feed");
        Network.AddLink(feed);
        // Links from the tee do not change CurrentSource, so the generator is recorded here for
        // later prompts about "the signal".
        CurrentSource = source;
    }
    return true;
}

// Clears the tee and then restores the whole station, not just the input the tee was on.
bool ManualBench::RemoveTee(Step& step)
{
    if (step.Act) {
        Network.RemoveHandCables(TeeNode);
        Tidy();
    }
    return true;
}

bool ManualBench::ConnectRearOutput(Step& step)
{
    // The pattern lets only three labels through, so the last branch can only be SIGNAL OUTPUT.
    const QString port = step.Match.captured(1) == QLatin1String("MAIN TRIG OUTPUT")
        ? QStringLiteral("SCOPE:MAINTR")
        : step.Match.captured(1) == QLatin1String("DELAYED TRIG OUTPUT") ? QStringLiteral("SCOPE:DELTR")
                                                                         : QStringLiteral("SCOPE:SIGOUT");
    if (step.Act)
        Connect(port, InputNode(step.Match.captured(2)));
    return true;
}

bool ManualBench::ConnectPg506(Step& step)
{
    if (step.Act) {
        // The prompt gives millivolts and the knob holds volts: "500 mV" becomes 0.5.
        const double volts = step.Match.captured(2).toDouble() * 1e-3;
        Change([&](Knobs& k) { k.PgAmplitude = volts; });
        Connect(Pg506Node, InputNode(step.Match.captured(1)));
        Log(QStringLiteral("set the PG 506 to %1 V").arg(volts));
    }
    return true;
}

// Only remembers the input, because the far end of the cable is still loose. ClipProbeCompensation
// makes the link when the next prompt says where the clips go; Tidy forgets the input again.
bool ManualBench::ConnectClipsCable(Step& step)
{
    ClipsInput = InputNode(step.Match.captured(1));
    return true;
}

bool ManualBench::ClipProbeCompensation(Step& step)
{
    if (ClipsInput.isEmpty())
        return step.Fail(QStringLiteral("no clips cable"));
    if (step.Act)
        Connect(QStringLiteral("SCOPE:PROBECOMP"), ClipsInput);
    return true;
}

bool ManualBench::RemoveCable(Step& step)
{
    if (step.Act)
        RemoveFrom(InputNode(step.Match.captured(1)));
    return true;
}

// This prompt names the input itself, so no remembered clips cable is needed.
bool ManualBench::ReconnectProbeCal(Step& step)
{
    if (step.Act)
        Connect(QStringLiteral("SCOPE:PROBECOMP"), InputNode(step.Match.captured(1)));
    return true;
}

bool ManualBench::SetTimeMarks(Step& step)
{
    if (step.Act) {
        // The prompt gives the period directly, without the reciprocal that SetFrequency needs: "2
        // nS" becomes 2e-9 s.
        const double period = step.Match.captured(1).toDouble() * Prefix(step.Match.captured(2));
        Change([&](Knobs& k) { k.MarkPeriod = period; });
        Log(QStringLiteral("set the time-mark generator to %1 s markers").arg(period));
    }
    return true;
}

// The general case, reached only when no special "Connect" form matched. "Connect the SG 504
// through a x10 attenuator to CH 1." gives the generator's node, "SCOPE:CH1" and a pad of 10.
bool ManualBench::ConnectInstrument(Step& step)
{
    double pad = 0;
    const QString source = NodeForInstrument(step.Match.captured(1), &pad);
    const QString input = InputNode(step.Match.captured(2));
    if (source.isEmpty() || input.isEmpty())
        return step.Fail(QStringLiteral("unknown instrument or input"));
    if (step.Act)
        Connect(source, input, pad);
    return true;
}

bool ManualBench::AdjustKnob(Step& step)
{
    if (!step.Act)
        return true; // the operator accepts the value as it is
    const QString who = step.Match.captured(2);
    // "signal" means whatever was connected last, and "SG 504 output" names the instrument once
    // the seven characters of " output" are cut off. Any other wording gives an empty node, which
    // SetFrequency and LevelAtScope refuse.
    const QString source = who == QLatin1String("signal") ? CurrentSource
                         : who.endsWith(QLatin1String(" output")) ? [&] {
                               double pad = 0;
                               return NodeForInstrument(who.chopped(7), &pad);
                           }()
                                                                 : QString();
    double value = 0;
    if (step.Match.captured(3) == QLatin1String("frequency")) {
        if (!ParseQuantity(step.Match.captured(4), QStringLiteral("Hz"), &value)
            || !SetFrequency(source, value))
            return step.Fail(QStringLiteral("no knob for this on the bench"));
    } else {
        // The direction is passed on because the scope may still read low or high when the input
        // already gets the target. A frequency needs no direction, as its value is simply set.
        if (!ParseQuantity(step.Match.captured(4), QStringLiteral("V"), &value)
            || !LevelAtScope(source, value, step.Match.captured(1) == QLatin1String("In") ? 1 : -1))
            return step.Fail(QStringLiteral("no knob for this on the bench"));
    }
    return true;
}

bool ManualBench::SetDialogFrequency(Step& step)
{
    double pad = 0;
    // mid(8) drops "Set the " from the title, which the rule's title prefix guarantees, so "Set
    // the SG 504" gives "SG 504".
    const QString source = NodeForInstrument(step.Title.mid(8), &pad);
    double hertz = 0;
    if (!ParseQuantity(step.Match.captured(1), QStringLiteral("Hz"), &hertz))
        return step.Fail(QStringLiteral("unreadable frequency"));
    if (step.Act && !SetFrequency(source, hertz))
        return step.Fail(QStringLiteral("the generator cannot be set so"));
    return true;
}

bool ManualBench::SetDialogAmplitude(Step& step)
{
    double pad = 0;
    const QString source = NodeForInstrument(step.Title.mid(8), &pad);
    double volts = 0;
    if (!ParseQuantity(step.Match.captured(1), QStringLiteral("V"), &volts))
        return step.Fail(QStringLiteral("unreadable amplitude"));
    // The amplitude asked for is what the scope must see; a generator that
    // feeds no input yet is set by its own dial.
    if (step.Act && !LevelAtScope(source, volts) && !SetOutputLevel(source, volts))
        return step.Fail(QStringLiteral("the generator cannot be set so"));
    // Reached only after the level was set. It makes this generator the one that a following
    // "Increase the signal ..." adjusts.
    if (step.Act)
        CurrentSource = source;
    return true;
}

// Takes the lines of a calibrator dialog, which give voltage and frequency together: "1 V, 1 kHz"
// sets 1 V at 1000 Hz. For another instrument it returns false, so Handle can still judge the line
// as unknown.
bool ManualBench::SetDialogCalibrator(Step& step)
{
    double pad = 0;
    if (NodeForInstrument(step.Title.mid(8), &pad) != CalibratorNode)
        return false;
    double value = 0;
    const bool volts = ParseQuantity(step.Line, QStringLiteral("V"), &value);
    if (!volts)
        return step.Fail(QStringLiteral("the bench calibrator gives volts only"));
    if (step.Act) {
        double hertz = 0;
        // A line with ", DC" or without a readable frequency gives 0, which the calibrator source
        // takes as DC.
        const double frequency = step.Line.contains(QLatin1String(", DC")) ? 0.0
            : ParseQuantity(step.Line, QStringLiteral("Hz"), &hertz)       ? hertz
                                                                           : 0.0;
        Change([&](Knobs& k) {
            k.CalFrequency = frequency;
            k.CalVolts = value;
        });
        Log(QStringLiteral("set the calibrator to %1 V").arg(value));
    }
    return true;
}

// For lines that ask for no change on the bench. They need a rule all the same, since those
// beginning with "Use" or "Don't" look like instructions and would otherwise be reported as not
// carried out.
bool ManualBench::Acknowledge(Step&)
{
    return true;
}
