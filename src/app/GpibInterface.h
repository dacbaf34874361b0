#pragma once

#include <QString>
#include <atomic>
#include <vector>

// The "GpibDriver" setting as the GPIB interface window edits it: one choice
// with its fields, written as the setting's value and read back from it.
struct GpibInterfaceChoice {
    enum class Kind {
        Automatic, // `auto`: the first GPIB library that loads, else the simulated station
        Simulated, // `sim`, its station file in the "SimStation" setting
        LinuxGpib, // `linux-gpib[:N]`
        Ni, // `ni[:N]`
        PrologixNetwork, // `prologix:HOST[:PORT]`
        PrologixSerial, // `prologix:/dev/...`
        Gateway, // `vxi11:HOST[:PORT][/INTERFACE]`
        Library, // the absolute path of a GPIB library
    };
    Kind Use = Kind::Automatic;
    QString StationFile; // Simulated: empty for the default station
    int Board = 0; // LinuxGpib, Ni
    QString Host; // PrologixNetwork, Gateway
    QString Port; // PrologixNetwork (empty: 1234), Gateway (empty: asked of its portmapper)
    QString Device; // PrologixSerial
    QString Interface; // Gateway (empty: gpib0)
    QString Library; // Library
};

// The setting's value for `choice`; empty, with *error saying what to
// correct, when a field is not valid (a host name, a port 1-65535, an
// absolute device or library path, an interface name, a board 0-15, an
// existing station file).
QString DriverSettingValue(const GpibInterfaceChoice& choice, QString* error);

// The choice a setting value stands for, with `stationFile` (the
// "SimStation" setting) for the simulated station. Empty means `auto`; a
// value of no other form is a library.
GpibInterfaceChoice ChoiceFromSetting(const QString& value, const QString& stationFile);

// The stored "GpibDriver" and "SimStation" settings as a choice.
GpibInterfaceChoice StoredInterfaceChoice();

// Saves "GpibDriver" (and "SimStation" for the simulated station) after
// checking the choice. False, with *error, when it is not valid or the
// settings file cannot be written; *value receives what was saved.
bool SaveInterfaceChoice(const GpibInterfaceChoice& choice, QString* value, QString* error);

// One listener a connection test found.
struct FoundListener {
    int Address = 0; // primary address; secondary in the high byte as the bus layer keeps it
    QString Identity; // the answer to "ID?" or "*IDN?", or "No response"
};

struct ConnectionReport {
    QString Bus; // what was opened, as the program names its station
    QString Note; // `auto` fell back to the simulated station: why
    QString Error; // why the bus could not be opened or searched; empty when it could
    bool Cancelled = false;
    std::vector<FoundListener> Listeners;
};

// Opens the bus that `value` names on a driver of its own (for the simulated
// station, `stationFile`, empty for the default station, at full speed),
// finds its listeners as the start-up does and asks each for its
// identification as the console's "Id All" does. `cancel` is read between
// the steps; a stalled adapter or gateway ends at its own time-out. Plain
// synchronous code for a thread of its own: it never touches the bus the
// program runs on.
ConnectionReport TestConnection(
    const QString& value, const QString& stationFile, const std::atomic<bool>& cancel);
