#pragma once

#include "sim/Signal.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <map>
#include <mutex>
#include <vector>

class ScriptedOperator;
class StationNetwork;

// The hand-set side of the station: BNC cables, adapters and the instruments
// without a bus connection (SG 504 levelled generator with its hand
// attenuators, PG 506, TG 501 time-mark generator, a calibrator). Installed
// as the scripted operator's observer, it reads each prompt the program shows
// and does on the bench what the prompt asks, as a technician would, so a
// manual-mode run passes or fails on the bench's merits. A prompt it cannot
// carry out is recorded in Unhandled(), never guessed.
class ManualBench {
public:
    explicit ManualBench(StationNetwork& network);

    // Registers the bench sources with the network.
    void Attach();
    // Watches `op`'s messages from now on (replaces its OnMessage).
    void Install(ScriptedOperator& op);
    // Install for a run nobody attends, which answers "Can't detect any
    // signal." with Cancel: while a system cable a test run by hand took off
    // is still out, that question is answered OK once instead and the bench
    // plugs the cable back (the one set-up it can fix; an automatic sequence
    // never asks for the cable back). Wraps op's Review.
    void InstallUnattended(ScriptedOperator& op);
    // Acts on one message as answered; true when every instruction in it was
    // carried out (messages without instructions count as handled).
    bool Handle(const QString& text, const QString& title, int answer);

    // A bus instrument's display name (as the program's prompts name it) and
    // the node of its output: "SG 5030" -> "SG:OUT".
    void SetInstrumentNode(const QString& displayName, const QString& node);
    // Cables plugged when the station is tidy (the system cables).
    void SetHomeCables(const QStringList& cables);

    // Bench actions, also usable directly.
    bool Connect(
        const QString& sourceNode, const QString& target, double pad = 0.0, double termination = 0.0);
    void RemoveFrom(const QString& target);
    void Tidy();

    struct Sg504State {
        double Amplitude = 0.5; // V pp into 50 ohm at the generator
        double Frequency = 50e3; // Hz
        double HandAttenuation = 1.0;
    };
    Sg504State Sg504() const;
    double TimeMarkPeriod() const;
    double CalibratorVolts() const;
    double Pg506Amplitude() const;

    // A system cable is out for a test run by hand and not yet back: asked
    // to check the set-up, the technician would put the station back.
    bool SetUpToRestore() const;

    QStringList Unhandled() const;
    QStringList Actions() const;

    static constexpr double HandCableDelay = 1.5e-9;
    static constexpr double Sg504Min = 0.5;
    static constexpr double Sg504Max = 5.5;

private:
    struct Outcome;
    // One line of a prompt being carried out.
    struct Step {
        const QString& Line;
        const QString& Title;
        bool Act; // the operator answered OK or Yes
        QRegularExpressionMatch Match;
        Outcome& Result;
        // Records that the line could not be carried out; true (understood).
        bool Fail(const QString& why);
    };
    struct PromptRule {
        QRegularExpression Pattern;
        bool (ManualBench::*Action)(Step&);
        QString TitlePrefix; // empty: any message
    };
    static const std::vector<PromptRule>& PromptRules();
    bool HandleLine(const QString& line, const QString& title, int answer, Outcome& outcome);
    bool DisconnectAll(Step& step);
    bool SetRfSwitch(Step& step);
    bool PlugSystemChannelCables(Step& step);
    bool PlugSystemCable(Step& step);
    bool UnplugSystemCable(Step& step);
    bool ConnectToAuxIn(Step& step);
    bool ConnectDualInputCoupler(Step& step);
    bool MoveSignalFrom(Step& step);
    bool MoveSignal(Step& step);
    bool ConnectTee(Step& step);
    bool TerminateAuxTrigger(Step& step);
    bool FeedTee(Step& step);
    bool RemoveTee(Step& step);
    bool ConnectRearOutput(Step& step);
    bool ConnectPg506(Step& step);
    bool ConnectClipsCable(Step& step);
    bool ClipProbeCompensation(Step& step);
    bool RemoveCable(Step& step);
    bool ReconnectProbeCal(Step& step);
    bool SetTimeMarks(Step& step);
    bool ConnectInstrument(Step& step);
    bool AdjustKnob(Step& step);
    bool SetDialogFrequency(Step& step);
    bool SetDialogAmplitude(Step& step);
    bool SetDialogCalibrator(Step& step);
    bool Acknowledge(Step& step);

    QString NodeForInstrument(const QString& name, double* pad) const;
    static QString InputNode(const QString& channelText);
    // Levels the source for `targetPeakToPeak` at the input it feeds;
    // `direction` (+1 increase, -1 decrease, 0 none) is what the scope showed.
    bool LevelAtScope(const QString& sourceNode, double targetPeakToPeak, int direction = 0);
    // Sets the SG 504's own output when it feeds no scope input.
    bool SetOutputLevel(const QString& sourceNode, double target);
    bool SetFrequency(const QString& sourceNode, double hertz);
    QString InputFedBy(const QString& sourceNode) const;
    void Log(const QString& action);

    // The settings of the bench instruments: what their outputs give.
    struct Knobs {
        Sg504State Sg;
        bool SgOn = true;
        double MarkPeriod = 1e-3;
        double CalVolts = 0.0;
        double CalFrequency = 0.0;
        double PgAmplitude = 0.5;
    };
    Knobs Settings() const;
    template <typename F> void Change(F&& change)
    {
        std::lock_guard lock(KnobMutex);
        change(Set);
    }

    StationNetwork& Network;
    // Held while the bench works the network (cables, levels), so the
    // network's lock is taken inside it. The network reads the bench's
    // outputs while holding its own lock: they sit under KnobMutex, which is
    // taken last and never held across a call, so the two orders cannot meet.
    mutable std::recursive_mutex Mutex;
    mutable std::mutex KnobMutex;
    Knobs Set;
    std::map<QString, QString> InstrumentNodes;
    QStringList HomeCables;
    QString CurrentSource; // the signal the operator last connected or set
    QString CurrentInput; // where it went
    QString ClipsInput; // input holding the BNC-to-clips cable
    // A system cable was unplugged for a test run by hand inside an
    // automatic run; nothing tells the technician to plug it back.
    bool SystemCablesOut = false;
    QStringList Pending; // unhandled prompts
    QStringList Done;
};
