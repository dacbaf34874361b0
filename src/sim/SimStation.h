#pragma once

#include "core/Clock.h"
#include "sim/ManualBench.h"
#include "sim/SimBus.h"
#include "sim/StationNetwork.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class SimDevice;

// A whole simulated test station loaded from a station file (JSON): the
// virtual clock, the simulated bus with the scope and the instruments at
// their addresses, the wiring between them and the manual bench. The station
// files the program reads (SI5020.cfg, the generator's .dat table,
// SysSkew.dat) live in the folder of the station file.
//
// Station file:
//   "name"     text
//   "scope"    object, given to the scope's factory; "address" 1-30
//   "devices"  list of {"name", "type", "address", "faults"}; type one of
//              SG5030, SME02, SME03, SME06, FLUKE6060B, FLUKE6061A, FLUKE6062A,
//              FLUKE5100A, FLUKE5100B, CG5001, CG5011, SI5020, SI5010, AT5010,
//              PG509; faults as InstrumentFaults reads them. Links name
//              the instruments they touch, so an instrument is taken away
//              with the fault "missing" (off the bus), not by leaving it out
//   "rfSwitch" text: position of the manual RF switch at the start
//   "links"    list of {"from", "to", "delay", "gain", "lossDbAt1GHz",
//              "relay" ("DEVICE:A1"), "rfSwitch", "cable", "attenuator",
//              "pad", "termination"}
//   "cablesPlugged"  true (default) or false: the named cables at the start
class SimStation {
public:
    using ScopeFactory = std::function<std::shared_ptr<SimDevice>(
        const QJsonObject& scopeSection, const SignalNetwork& network, QString* error)>;

    ~SimStation();

    // Loads a station file with the simulated TDS scope. On failure returns
    // null and sets *error to a text naming the file, the line or key, and
    // the problem.
    static std::unique_ptr<SimStation> Load(const QString& path, QString* error);
    // The same with another scope (tests of the station itself).
    static std::unique_ptr<SimStation> Load(const QString& path, QString* error, const ScopeFactory& scope);

    GpibDriver& Driver() { return *Bus; }
    SimBus& SimulatedBus() { return *Bus; }
    VirtualClock& Clock() { return Time; }
    StationNetwork& Network() { return Net; }
    ManualBench& Bench() { return *BenchPtr; }
    const QString& Name() const { return StationName; }
    // The folder holding the station files.
    const QString& StationFolder() const { return Folder; }

    std::shared_ptr<SimDevice> Device(const QString& name) const;
    std::shared_ptr<SimDevice> Scope() const { return Device(QStringLiteral("SCOPE")); }
    int AddressOf(const QString& name) const;
    QStringList DeviceNames() const;

    // The display name the program gives the instrument of a type ("SG 5030",
    // "R&S SME03", "Fluke 6061A", "Fluke 5100A/B", "CG 5001"), empty for others.
    static QString DisplayName(const QString& type);

private:
    SimStation();
    bool Build(const QJsonObject& root, const ScopeFactory& scope, QString* error);
    class Reader;

    VirtualClock Time;
    std::unique_ptr<SimBus> Bus;
    StationNetwork Net;
    std::unique_ptr<ManualBench> BenchPtr;
    QString StationName;
    QString Folder;
    std::map<QString, int> Addresses;
};
