// The channel front end of the simulated scope: the hardware figures of a
// healthy or faulty unit, input impedance, bandwidth, and what a channel
// passes on to the digitizer.

#include "sim/scope/ScopeAnalog.h"

#include <algorithm>
#include <cmath>

using namespace ScopeAnalog;

namespace {

constexpr double FiftyOhms = 50.0;
constexpr double MegOhm = 1.0e6;

} // namespace

void SimScope::Impl::BuildHardware()
{
    // A healthy unit: small, different errors on each channel, all well inside
    // the specifications of every model.
    constexpr double gain[4] = { 0.0020, -0.0015, 0.0010, -0.0025 };
    constexpr double zeroDiv[4] = { 0.015, -0.020, 0.010, -0.012 };
    constexpr double zeroVolts[4] = { 0.20e-3, -0.15e-3, 0.10e-3, -0.25e-3 };
    constexpr double offsetFraction[4] = { 0.0005, -0.0004, 0.0003, -0.0005 };
    constexpr double bandwidth[4] = { 1.25, 1.22, 1.28, 1.24 };
    constexpr double skewPs[4] = { 0.0, 8.0, -6.0, 11.0 };
    for (int c = 0; c < 4; ++c) {
        const ChannelFaults& f = Faults.Channel[c];
        ChannelHardware& h = Hardware[c];
        h.Gain = f.GainPercent ? *f.GainPercent / 100.0 : gain[c];
        if (f.OffsetVolts || f.OffsetDivisions) {
            h.ZeroVolts = f.OffsetVolts.value_or(0.0);
            h.ZeroDivisions = f.OffsetDivisions.value_or(0.0);
        } else {
            h.ZeroVolts = zeroVolts[c];
            h.ZeroDivisions = zeroDiv[c];
        }
        h.OffsetFraction = offsetFraction[c];
        h.BandwidthFactor = bandwidth[c];
        h.FixedBandwidthHz = f.BandwidthMHz ? *f.BandwidthMHz * 1e6 : 0.0;
        h.Skew = f.SkewPs.value_or(skewPs[c]) * 1e-12;
    }
    TimebaseError = Faults.TimebasePpm.value_or(2.0) * 1e-6;
    MainTrigLevelDiv = Faults.MainTriggerLevelDivisions.value_or(0.04);
    DelayedTrigLevelDiv = Faults.DelayedTriggerLevelDivisions.value_or(-0.05);
    PulseWidthRelative = Faults.PulseWidthPercent.value_or(0.002) / 100.0;
    PulseWidthFixed = Faults.PulseWidthNs.value_or(0.15) * 1e-9;
    InterpolatedTimeError = Faults.InterpolatedTimePercent.value_or(0.0) / 100.0;
    ProbeCompHz = Faults.ProbeCompHz.value_or(1000.5);
    ProbeCompVolts = Faults.ProbeCompVolts.value_or(0.5005);
    DelayLatency = Info->DelayLatency;
    // Early TDS 744 units start the delayed sweep 15 ns early.
    if (Info->Model == QStringLiteral("744") && SerialAtOrBelow(Serial, QStringLiteral("B019999")))
        DelayLatency = 15e-9;
    SignalOutGain = 1.03;
}

double SimScope::Impl::BandwidthHz(int channel, double scale, bool withFault) const
{
    int index = scale <= 1.05e-3 ? 0 : scale <= 2.1e-3 ? 1 : scale <= 5.1e-3 ? 2 : 3;
    if (Info->ReducedAux && channel >= 3)
        index = 3;
    double required = Info->RequiredBandwidthMHz[index];
    // Early acquisition boards of these models are slower on CH2 at 1 mV/div.
    const bool oldBoard = (Info->Model == QStringLiteral("540") || Info->Model == QStringLiteral("540A")
                              || Info->Model == QStringLiteral("544A"))
        && AcqBoardId == 0;
    if (oldBoard && channel == 2 && index == 0)
        required -= 50.0;
    const ChannelHardware& h = Hardware[channel - 1];
    double hz = withFault && h.FixedBandwidthHz > 0
        ? h.FixedBandwidthHz * required / Info->RequiredBandwidthMHz[3]
        : required * 1e6 * h.BandwidthFactor;
    switch (Set.Channel[channel - 1].Limit) {
    case BandLimit::Twenty:
        hz = std::min(hz, 20e6);
        break;
    case BandLimit::Hundred:
        hz = std::min(hz, 100e6);
        break;
    case BandLimit::TwoFifty:
        hz = std::min(hz, 250e6);
        break;
    case BandLimit::Full:
        break;
    }
    return hz;
}

double SimScope::InputImpedance(const QString& input) const
{
    if (input == QLatin1String("AUXTR"))
        return AuxInputOhms;
    static const QStringList channels { QStringLiteral("CH1"), QStringLiteral("CH2"), QStringLiteral("CH3"),
        QStringLiteral("CH4") };
    const int n = channels.indexOf(input);
    if (n < 0)
        return MegOhm;
    return D->Set.Channel[n].FiftyOhm ? FiftyOhms : MegOhm;
}

Signal SimScope::Impl::ChannelSignal(int channel) const
{
    const ChannelSettings& ch = Set.Channel[channel - 1];
    if (ch.Couple == Coupling::Gnd)
        return Signal {};
    Signal s = Network->InputSignal(QString(QStringLiteral("CH%1")).arg(channel))
                   .Into(ch.FiftyOhm ? FiftyOhms : MegOhm);
    if (!s.Present())
        return s;
    if (ch.Couple == Coupling::Ac)
        s.Level -= s.Mean();
    // A bandwidth fault stands for a misadjusted high-frequency response:
    // sine waves fall off, edges keep the channel's own rise time, so the
    // fault shows in the bandwidth measurement and not in edge timing.
    LowPass(s, BandwidthHz(channel, ch.Scale, !IsPulse(s)));
    s.Delay += Hardware[channel - 1].Skew;
    return s;
}

double SimScope::Impl::ToMeasured(int channel, double inputVolts) const
{
    const ChannelSettings& ch = Set.Channel[channel - 1];
    const ChannelHardware& h = Hardware[channel - 1];
    return ch.Offset + (inputVolts - ch.Offset) * (1.0 + h.Gain) + h.ZeroVolts + h.ZeroDivisions * ch.Scale
        + h.OffsetFraction * ch.Offset;
}

double SimScope::Impl::NoiseRms(int channel) const
{
    if (!NoiseOn)
        return 0.0;
    return 0.02 * Set.Channel[channel - 1].Scale + 40e-6;
}
