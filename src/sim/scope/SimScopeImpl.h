#pragma once

// Internals of the simulated scope, shared by its source files.

#include "sim/scope/ScopeFaults.h"
#include "sim/scope/ScopeModelTable.h"
#include "sim/scope/SimScope.h"
#include "sim/scope/TekSyntax.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <vector>

enum class Coupling { Dc, Ac, Gnd };
enum class BandLimit { Full, Twenty, Hundred, TwoFifty };
enum class AcqMode { Sample, PeakDetect, HiRes, Average, Envelope };
enum class HorMode { Main, Intensified, Delayed };
enum class TrigCoupling { Dc, Ac, HfReject, LfReject, NoiseReject };
enum class TrigType { Edge, Logic, Pulse };
enum class CursorFunction { Off, HBars, VBars, Paired };
// Measurement types in the order of the scope's keyword list.
enum class MeasType {
    Amplitude,
    Area,
    Burst,
    CycleArea,
    CycleMean,
    CycleRms,
    Delay,
    Fall,
    Frequency,
    High,
    Low,
    Maximum,
    Mean,
    Minimum,
    NegDuty,
    NegOvershoot,
    NegWidth,
    PosDuty,
    Period,
    Phase,
    PkPk,
    PosOvershoot,
    PosWidth,
    Rise,
    Rms
};

// Trigger and measurement sources: channels 1-4, and the auxiliary trigger
// input and the power line for the trigger only.
constexpr int SourceAux = 5;
constexpr int SourceLine = 6;

// The offset a channel reaches at a scale, V either way.
inline double OffsetRange(double scale)
{
    return scale < 0.0995 ? 1.0 : scale < 0.995 ? 10.0 : 100.0;
}

struct ChannelSettings {
    double Scale = 0.1; // V/div
    double Position = 0.0; // div
    double Offset = 0.0; // V
    bool FiftyOhm = false;
    Coupling Couple = Coupling::Dc;
    BandLimit Limit = BandLimit::Full;
    bool Displayed = false;
};

struct EdgeSettings {
    int Source = 1;
    TrigCoupling Couple = TrigCoupling::Dc;
    bool Rising = true;
    double Level = 0.0;
};

struct Settings {
    std::array<ChannelSettings, 4> Channel;
    int Selected = 1; // the waveform the cursors and the front panel act on

    double MainScale = 500e-6;
    double DelayedScale = 50e-6;
    double DelayTime = 0.0;
    bool DelayTriggerAfter = false;
    HorMode Mode = HorMode::Main;
    int RecordLength = 500;
    double TriggerPosition = 50.0; // % of the record before the trigger

    EdgeSettings MainEdge;
    EdgeSettings DelayedEdge;
    bool MainNormal = false; // false: AUTO
    TrigType MainType = TrigType::Edge;
    int PulseClass = 2; // 0 glitch, 1 runt, 2 width
    bool PulseWithin = true;
    bool PulsePositive = true;
    double PulseLow = 2e-9;
    double PulseHigh = 10e-9;

    AcqMode Acquire = AcqMode::Sample;
    int NumAverages = 16;
    int NumEnvelopes = 10;
    bool Running = true;
    bool StopAfterSequence = false;

    struct Measurement {
        MeasType Type = MeasType::Period;
        int Source1 = 1;
        int Source2 = 2;
        bool State = false;
        bool Edge1Rising = true;
        bool Edge2Rising = true;
        bool Forwards = true;
    };
    std::array<Measurement, 4> Meas;
    Measurement Immediate;
    bool Histogram = true; // method: histogram, else min-max
    bool Gating = false;

    CursorFunction Cursors = CursorFunction::Off;
    std::array<double, 2> HBar = { 0.3, -0.3 }; // V
    std::array<double, 2> VBar = { -2e-3, 2e-3 }; // s from the trigger point
    int HBarSelected = 1;
    int VBarSelected = 1;

    QString Graticule = QStringLiteral("FULL");
    QString TriggerBar = QStringLiteral("SHORT");
    std::array<int, 4> MessageBox = { 0, 0, 0, 0 };
    QString MessageText;
    bool MessageShown = false;
};

// One acquired record of a source, in volts, as the measurement system sees it.
struct Record {
    std::vector<double> Volts;
    double Start = 0.0; // time of the first point from the reference point, s
    double Step = 0.0; // s between points
    double Noise = 0.0; // rms noise left in each point, V
    double Scale = 0.1; // V/div of the source
    bool Active = true; // the source is displayed (display measurements need it)
    // The noiseless waveform behind the points at any time from the reference
    // point, as the points show it (on screen, in volts): what interpolating
    // between the points reconstructs.
    std::function<double(double)> Trace;
};

// The healthy-or-faulty figures of the hardware, fixed when the scope is built.
struct ChannelHardware {
    double Gain = 0.0; // relative gain error
    double ZeroVolts = 0.0; // zero error, V
    double ZeroDivisions = 0.0; // zero error, div
    double OffsetFraction = 0.0; // error of the offset DAC, share of the offset
    double BandwidthFactor = 1.25; // -3 dB bandwidth over the specified one
    double FixedBandwidthHz = 0.0; // > 0: a fault fixes the full-sensitivity bandwidth
    double Skew = 0.0; // s
};

struct SimScope::Impl {
    SimScope* Self = nullptr;
    const SimModelInfo* Info = nullptr;
    const SignalNetwork* Network = nullptr;
    QString Firmware;
    QString Serial;
    int AcqBoardId = 1;
    ScopeFaults Faults;
    bool NoiseOn = true;
    std::mt19937_64 Random;

    std::array<ChannelHardware, 4> Hardware;
    double TimebaseError = 0.0; // relative
    double MainTrigLevelDiv = 0.0;
    double DelayedTrigLevelDiv = 0.0;
    double PulseWidthRelative = 0.0;
    double PulseWidthFixed = 0.0; // s
    double InterpolatedTimeError = 0.0; // relative, time intervals on interpolated records
    double ProbeCompHz = 1000.0;
    double ProbeCompVolts = 0.5;
    double DelayLatency = 0.0; // s
    double SignalOutGain = 1.0;

    Settings Set;

    // Status reporting (IEEE 488.2 with the scope's device event enable).
    bool Headers = true;
    bool Verbose = true;
    uint8_t Ese = 0;
    uint8_t Sre = 0;
    uint8_t Dese = 0xFF;
    uint8_t Esr = 0;
    bool Rqs = false;
    std::deque<std::pair<int, QString>> Events;
    double BusyUntil = 0.0;
    double OpcPendingAt = -1.0;

    // Service functions.
    bool Unlocked = false;
    int ErrorLogNext = 0;

    // Acquisition timing for averaging and the frozen record.
    double AcqRestart = 0.0;
    int OutputDepth = 0; // guards against an output looped back into the trigger
    bool Unanswered = false; // the message under way asked a measurement value of a mute scope
    int FrozenCount = 1;
    uint64_t FrozenSeed = 1;

    // --- SimScope.cpp
    void PowerOn();
    void Reset(bool factory);
    void Execute(const QByteArray& message);
    void AddEvent(int code, const QString& text, uint8_t esrBit);
    void SettlePending();
    uint8_t StatusByte() const;
    bool SummaryRequest() const;
    double Now() const;

    // --- ScopeCommands.cpp
    void Dispatch(const Tek::Unit& unit, QStringList* answers, bool* clearOutput);

    // --- ScopeChannels.cpp
    void BuildHardware();
    Signal ChannelSignal(int channel) const; // what the channel front end passes on, in input volts
    double ToMeasured(int channel, double inputVolts) const;
    double NoiseRms(int channel) const;
    // `withFault` false: the channel as built, without an injected bandwidth fault.
    double BandwidthHz(int channel, double scale, bool withFault = true) const;

    // --- ScopeAcquisition.cpp
    int AveragedCount() const;
    double AcquisitionPeriod() const;
    void RestartAcquisition();
    void Freeze();
    Record Acquire(int source);
    double CursorLevel(int cursor);
    uint64_t NextSeed();

    // --- ScopeTrigger.cpp
    bool Triggered(bool delayedSystem) const;
    QString TriggerState() const;
    double SetLevel(bool delayedSystem) const;

    // --- ScopeMeasurements.cpp
    double Measure(const Settings::Measurement& m, bool displayOnly, bool* valid);
    // The channel shows an output of this scope whose fault makes it
    // unmeasurable.
    bool ShowsUnmeasurableOutput(int channel) const;

    // --- ScopeOutputs.cpp
    Signal Output(const QString& port) const;
};

// ScopeMeasurements.cpp
QString MeasUnits(MeasType type);
