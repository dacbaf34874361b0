#pragma once

#include <QString>
#include <memory>

class Clock;
class GpibDriver;
class SimStation;
class SteadyClock;

// The bench the program talks to: a real GPIB board with real time, or the
// simulated station on virtual time.
class Station {
public:
    ~Station();

    GpibDriver* Driver() const { return Bus; }
    Clock* Time() const { return Timer; }
    bool Simulated() const { return Sim != nullptr; }
    // Folder of the station files; empty: take the "StationFolder" setting.
    QString StationFolder() const;
    // What stands behind the bus, for messages ("simulated station <file>").
    QString Description() const { return About; }
    SimStation* Simulation() const { return Sim.get(); }

    // The simulated station of `stationFile` (empty: the "SimStation"
    // setting, else the default station). `speed` scales virtual time
    // (0: as fast as possible). Null with *error set when it can't be loaded.
    static std::unique_ptr<Station> OpenSimulated(const QString& stationFile, double speed, QString* error);
    // The station the program runs on: the simulated station of
    // `stationFile` when one is given, else the driver choice (setting
    // "GpibDriver", VERISCOPE_GPIB): a native board, or the simulated
    // station when none is found or it is chosen.
    static std::unique_ptr<Station> OpenConfigured(const QString& stationFile, double speed, QString* error);
    // A station around a native driver, on real time.
    static std::unique_ptr<Station> OpenNative(std::unique_ptr<GpibDriver> driver);

private:
    Station();

    std::unique_ptr<SimStation> Sim;
    std::unique_ptr<GpibDriver> Native;
    std::unique_ptr<SteadyClock> RealTime;
    GpibDriver* Bus = nullptr;
    Clock* Timer = nullptr;
    QString About;
};

// The default station file: next to the installed program, in its share
// folder, or in the source tree; empty when none is found.
QString DefaultStationFile();
// The "SimStation" setting, else the default station file.
QString ConfiguredStationFile();
// The "SimSpeed" setting: how many virtual seconds pass per real second in
// the window (a person can follow a run).
double ConfiguredSimSpeed();
