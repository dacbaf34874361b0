#pragma once

// A simulated scope on its own, with a hand-set signal network and virtual
// time, for the scope's tests.

#include "core/Clock.h"
#include "sim/Signal.h"
#include "sim/scope/SimScope.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <memory>
#include <stdexcept>

class FakeNetwork : public SignalNetwork {
public:
    Signal InputSignal(const QString& scopeInput) const override
    {
        const auto it = Inputs.find(scopeInput);
        return it == Inputs.end() ? Signal {} : it->second;
    }
    std::map<QString, Signal> Inputs;
};

inline Signal Dc(double volts, double sourceOhms = 0.0)
{
    Signal s;
    s.SignalKind = Signal::Kind::Dc;
    s.Level = volts;
    s.SourceImpedance = sourceOhms;
    return s;
}

// A sine of `vpp` peak-to-peak about 0 V, as a levelled generator gives it
// into a matched load (open-circuit twice that, 50 ohm source).
inline Signal Sine(double hz, double vpp, double delay = 0.0)
{
    Signal s;
    s.SignalKind = Signal::Kind::Sine;
    s.Frequency = hz;
    s.Amplitude = vpp;
    s.Delay = delay;
    return s;
}

inline Signal Pulses(
    Signal::Kind kind, double hz, double low, double high, double riseTime = 0.0, double delay = 0.0)
{
    Signal s;
    s.SignalKind = kind;
    s.Frequency = hz;
    s.Level = low;
    s.Amplitude = high - low;
    s.RiseTime = riseTime;
    s.Delay = delay;
    return s;
}

struct ScopeFixture {
    explicit ScopeFixture(QJsonObject section = QJsonObject { { "model", "754D" } })
    {
        QString error;
        Scope = SimScope::Create(section, Net, &error);
        if (!Scope)
            throw std::runtime_error(error.toStdString());
        Scope->AttachClock(&Time);
        Time.Advance(5.0); // past the power-on settling
    }

    void Send(const QString& message) { Scope->Write(message.toLatin1()); }

    // Everything the scope has queued, waiting in virtual time for answers
    // that come late; the line feed at the end is removed.
    QString Read()
    {
        QString all;
        while (Scope->HasOutput()) {
            if (Scope->OutputReadyAt() > Time.Now())
                Time.Advance(Scope->OutputReadyAt() - Time.Now());
            bool end = false;
            all += QString::fromLatin1(Scope->TakeOutput(1 << 20, &end));
        }
        if (all.endsWith('\n'))
            all.chop(1);
        return all;
    }

    QString Query(const QString& message)
    {
        Send(message);
        return Read();
    }

    double Number(const QString& message)
    {
        bool ok = false;
        const QString answer = Query(message);
        const double v = answer.toDouble(&ok);
        if (!ok)
            throw std::runtime_error(("not a number: " + message + " -> " + answer).toStdString());
        return v;
    }

    VirtualClock Time;
    FakeNetwork Net;
    std::shared_ptr<SimScope> Scope;
};

inline QJsonObject Section(const QString& model, QJsonObject faults = {}, bool noise = false)
{
    QJsonObject s { { "model", model }, { "noise", noise } };
    if (!faults.isEmpty())
        s.insert("faults", faults);
    return s;
}
