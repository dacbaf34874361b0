/*
 * Opens the bench behind the program and keeps its parts alive. OpenConfigured picks between a
 * native driver and the simulation and passes on to OpenNative or OpenSimulated. Both fill the
 * owning pointers as well as the plain bus and clock pointers, which callers can use without
 * knowing which kind of station they have. The functions at the end find the station file and the
 * speed of the simulation.
 */
#include "app/Station.h"

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/ValueFormat.h"
#include "gpib/DriverChoice.h"
#include "gpib/GpibDriver.h"
#include "sim/SimStation.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Virtual seconds per real second by default: a full sequence on the
// default station (about 45 virtual minutes) in under four real minutes.
constexpr double DefaultSimSpeed = 12.0;

} // namespace

// Defined here, where the driver, clock and simulation types are complete, because the owning
// pointers can't destroy a type that is only declared, as in the header.
Station::Station() = default;
Station::~Station() = default;

QString Station::StationFolder() const
{
    return Sim ? Sim->StationFolder() : QString();
}

std::unique_ptr<Station> Station::OpenSimulated(const QString& stationFile, double speed, QString* error)
{
    const QString file = stationFile.isEmpty() ? ConfiguredStationFile() : stationFile;
    if (file.isEmpty()) {
        if (error)
            *error = QStringLiteral("No station file: the default station "
                                    "(stations/default/station.json) was not found.");
        return nullptr;
    }
    QString loadError;
    std::unique_ptr<SimStation> sim = SimStation::Load(file, &loadError);
    if (!sim) {
        if (error)
            *error = loadError.isEmpty() ? QStringLiteral("Cannot load the station file ") + file : loadError;
        return nullptr;
    }
    sim->Clock().SetSpeed(speed > 0 ? speed : 0.0);
    std::unique_ptr<Station> station(new Station);
    // Taken while `sim` still holds the object. The move below hands over ownership without moving
    // the object itself, so both pointers stay valid.
    station->Bus = &sim->Driver();
    station->Timer = &sim->Clock();
    station->About = QStringLiteral("simulated station ") + QFileInfo(file).absoluteFilePath();
    station->Sim = std::move(sim);
    return station;
}

std::unique_ptr<Station> Station::OpenConfigured(const QString& stationFile, double speed, QString* error)
{
    // A given file wins over the driver choice, so ChooseDriver isn't even called.
    if (!stationFile.isEmpty())
        return OpenSimulated(stationFile, speed, error);
    DriverChoice choice = ChooseDriver();
    switch (choice.Use) {
    case DriverChoice::Kind::Native:
        return OpenNative(std::move(choice.Driver));
    case DriverChoice::Kind::Unavailable:
        // An unavailable driver is an error and doesn't fall back to the simulation.
        if (error)
            *error = choice.Message;
        return nullptr;
    case DriverChoice::Kind::Simulated:
        break;
    }
    return OpenSimulated(QString(), speed, error);
}

std::unique_ptr<Station> Station::OpenNative(std::unique_ptr<GpibDriver> driver)
{
    std::unique_ptr<Station> station(new Station);
    // The name has to be read before the move, which leaves `driver` null.
    station->About = driver->Name();
    station->Native = std::move(driver);
    station->RealTime = std::make_unique<SteadyClock>();
    station->Bus = station->Native.get();
    station->Timer = station->RealTime.get();
    return station;
}

QString DefaultStationFile()
{
    const QString relative = QStringLiteral("stations/default/station.json");
    QStringList candidates;
    // The program's folder is known only once an application object exists; without one these two
    // places are left out.
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << dir + QLatin1Char('/') + relative
                   << dir + QStringLiteral("/../share/veriscope/") + relative;
    }
    // A development build prefers its checkout's station to an installed one;
    // a build for the package has no source tree to look into.
#ifdef VERISCOPE_SOURCE_DIR
    candidates << QStringLiteral(VERISCOPE_SOURCE_DIR "/") + relative;
#endif
#ifdef VERISCOPE_STATION_INSTALL_DIR
    candidates << QStringLiteral(VERISCOPE_STATION_INSTALL_DIR "/default/station.json");
#endif
    // The first file that exists wins, so the order above is the order of preference.
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return QString();
}

QString ConfiguredStationFile()
{
    const QString configured = SettingText(QStringLiteral("SimStation"), QString());
    return configured.isEmpty() ? DefaultStationFile() : configured;
}

double ConfiguredSimSpeed()
{
    const QString text = SettingText(QStringLiteral("SimSpeed"), QString());
    // Blank gives the default of 12, while "0" or a negative number gives 0, which runs as fast as
    // possible.
    if (text.trimmed().isEmpty())
        return DefaultSimSpeed;
    const double speed = Val(text);
    return speed > 0 ? speed : 0.0;
}
