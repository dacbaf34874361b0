#pragma once

#include "gpib/GpibDriver.h"

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

// The environment variable that overrides the "GpibDriver" setting.
inline constexpr const char* GpibDriverEnvironment = "VERISCOPE_GPIB";

// Which GPIB driver the program runs on, chosen once at start-up from the
// setting "GpibDriver" (`auto`, `sim`, `linux-gpib`, `ni`, either with a
// board index as `linux-gpib:1` or `ni:1` (board gpib1; without one, board
// gpib0), a library path, a Prologix-style adapter as `prologix:HOST[:PORT]`
// or `prologix:/dev/ttyUSB0`, or a LAN/GPIB gateway as `vxi11:HOST`,
// `vxi11:HOST/gpib1` or `vxi11:HOST:PORT`), which the environment variable
// VERISCOPE_GPIB overrides.
// The simulated station lives above this folder: a choice of `Simulated`
// tells the program to build it.
struct DriverChoice {
    enum class Kind {
        Simulated, // build and use the simulated station
        Native, // use Driver
        Unavailable, // the requested native driver cannot be used; Message says why
    };
    Kind Use = Kind::Simulated;
    std::unique_ptr<GpibDriver> Driver;
    // The value that decided and where it came from ("VERISCOPE_GPIB",
    // "setting GpibDriver" or "default").
    QString Value;
    QString Source;
    // Why the choice is not what was asked for, or why `auto` fell back to
    // the simulated station; empty otherwise.
    QString Message;
};

// The highest board index of `linux-gpib:N` and `ni:N` (linux-gpib's
// default board count is 16).
inline constexpr int MaxGpibBoardIndex = 15;

// A `linux-gpib` or `ni` value and its board.
struct NativeBoardValue {
    bool Native = false; // the value names linux-gpib or ni, with or without a board
    bool Ni = false;
    int Board = 0; // -1: what follows the colon is no board index 0 to MaxGpibBoardIndex
};
NativeBoardValue ParseNativeBoard(const QString& value);

// The setting as stored: organisation "Veriscope", application
// "Veriscope PV", group "Settings", INI format.
QString StoredDriverSetting();
QString StoredDriverSetting(QSettings& settings);

// The environment variable if set and not empty, else `stored`, else "auto".
// `source` receives where the value came from.
QString EffectiveDriverSetting(const QString& stored, QString* source = nullptr);

// Resolves one value. `autoLibraries` are tried in order for `auto`.
DriverChoice ChooseDriver(const QString& value, const QStringList& autoLibraries);

// The start-up choice: stored setting, environment, the installed libraries.
DriverChoice ChooseDriver();
