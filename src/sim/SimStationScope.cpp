#include "sim/SimStation.h"

#include "sim/scope/SimScope.h"

// Kept apart so that a program linking only the station pieces with another
// scope does not need the simulated TDS.
std::unique_ptr<SimStation> SimStation::Load(const QString& path, QString* error)
{
    return Load(path, error, [](const QJsonObject& section, const SignalNetwork& network, QString* problem) {
        return std::static_pointer_cast<SimDevice>(SimScope::Create(section, network, problem));
    });
}
