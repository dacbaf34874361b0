// The simulated scope's own output signals: the probe compensator, the
// trigger outputs and SIGNAL OUT.

#include "sim/scope/ScopeAnalog.h"

using namespace ScopeAnalog;

// Port names are matched exactly. An unknown port and a dead output both give a
// default-constructed Signal.
Signal SimScope::Impl::Output(const QString& port) const
{
    Signal out;
    if (port == QStringLiteral("PROBECOMP")) {
        out.SignalKind = Signal::Kind::Square;
        out.Frequency = ProbeCompHz;
        out.Amplitude = ProbeCompVolts;
        // Early TDS 520 and 540 units centre their compensator square wave on 0 V.
        const bool centred
            = (Info->Model == QStringLiteral("520") && SerialAtOrBelow(Serial, QStringLiteral("B021799")))
            || (Info->Model == QStringLiteral("540") && SerialAtOrBelow(Serial, QStringLiteral("B023299")));
        // Level is the low side of the square wave, so starting half the amplitude below zero
        // makes it swing equally to both sides.
        out.Level = centred ? -ProbeCompVolts / 2.0 : 0.0;
        out.RiseTime = 200e-9;
        out.Origin = QStringLiteral("PROBECOMP");
        return out;
    }
    if (port == QStringLiteral("MAINTR") || port == QStringLiteral("DELTR")) {
        const bool main = port == QStringLiteral("MAINTR");
        const OutputFault fault = main ? Faults.MainTrigOut : Faults.DelayedTrigOut;
        if (fault == OutputFault::Dead)
            return Signal {};
        constexpr double low = 0.15, high = 3.9;
        // A weak output keeps its voltage levels and differs only in its tenfold source impedance.
        out.SourceImpedance = fault == OutputFault::Weak ? 600.0 : 60.0;
        out.Origin = port;
        // Both ports take their frequency from the main trigger's source; the delayed system only
        // decides whether DELTR fires.
        const TriggerView view = ViewTrigger(*this, false);
        if (Triggered(!main) && view.Sig.Frequency > 0) {
            out.SignalKind = Signal::Kind::Square;
            out.Frequency = view.Sig.Frequency;
            out.Level = low;
            out.Amplitude = high - low;
            out.RiseTime = 3e-9;
        } else {
            out.SignalKind = Signal::Kind::Dc; // idle: high
            out.Level = high;
        }
        return out;
    }
    if (port == QStringLiteral("SIGOUT")) {
        if (Faults.SignalOut == OutputFault::Dead)
            return Signal {};
        // The settings array counts from 0 and ChannelSignal from 1, so both refer to channel 3.
        const ChannelSettings& ch = Set.Channel[2];
        const double gain = Info->SignalOutPerDivision * SignalOutGain;
        out = ChannelSignal(3);
        // Turns input volts into divisions on screen, then into output volts. At 0.1 V/div, no
        // offset, position 1 and a gain of 0.02, an input of 0.2 V sits at 3 divisions and gives
        // 60 mV.
        Affine(out, gain / ch.Scale, (ch.Position - ch.Offset / ch.Scale) * gain);
        out.SourceImpedance = Faults.SignalOut == OutputFault::Weak ? 200.0 : 50.0;
        out.Delay = 0.0;
        out.Origin = QStringLiteral("SIGOUT");
        return out;
    }
    return out;
}

// Recognises the output feeding a channel by the Origin text that Output sets, so the names in
// both methods must stay the same.
bool SimScope::Impl::ShowsUnmeasurableOutput(int channel) const
{
    if (channel < 1 || channel > 4)
        return false;
    const QString origin = ChannelSignal(channel).Origin;
    const OutputFault fault = origin == QStringLiteral("MAINTR") ? Faults.MainTrigOut
        : origin == QStringLiteral("DELTR")                      ? Faults.DelayedTrigOut
        : origin == QStringLiteral("SIGOUT")                     ? Faults.SignalOut
                                                                 : OutputFault::None;
    return fault == OutputFault::Unmeasurable;
}
