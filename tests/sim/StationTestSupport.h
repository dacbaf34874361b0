#pragma once

#include "core/Context.h"
#include "core/ScriptedOperator.h"
#include "sim/SimDevice.h"
#include "sim/SimStation.h"

#include <QJsonObject>
#include <map>
#include <memory>

// A stand-in for the scope in tests of the station itself: it answers the
// identification query, has settable input impedances and drives its rear
// outputs and probe compensator with recognisable signals.
class FakeScope : public SimDevice, public SignalSource, public SignalLoad {
public:
    FakeScope()
        : SimDevice(QStringLiteral("fake scope"))
    {
    }
    void Write(const QByteArray& message) override
    {
        if (message.trimmed().toUpper() == "ID?")
            QueueAnswer("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e");
    }
    double InputImpedance(const QString& input) const override
    {
        const auto it = Impedance.find(input);
        return it == Impedance.end() ? 1e6 : it->second;
    }
    Signal OutputSignal(const QString& port) const override
    {
        Signal s;
        s.SignalKind = Signal::Kind::Square;
        s.Amplitude = 1.0;
        s.Frequency = 1e3;
        s.Origin = port;
        return s;
    }
    std::map<QString, double> Impedance;
};

// The default station with a fake scope, and a program context on it.
struct StationFixture {
    StationFixture();
    static QString DefaultStationPath();
    static SimStation::ScopeFactory FakeFactory(std::shared_ptr<FakeScope>* made = nullptr);

    std::unique_ptr<SimStation> Station;
    std::shared_ptr<FakeScope> Scope;
    ScriptedOperator Op;
    Context Ctx;
    QString Error;

    // Opens a device handle on the station's bus for a device of the station.
    int16_t Handle(const QString& deviceName);
    // The input's signal as the scope would see it with its own load.
    Signal At(const QString& input) const { return Station->Network().DeliveredTo(input); }
};
