#include "fuzz/FuzzTarget.h"

#include "gpib/GpibDriver.h"
#include "sim/SimStation.h"

// A station file as a trainer edits it by hand.
FUZZ_TARGET(station)
{
    QString error;
    const std::unique_ptr<SimStation> station
        = SimStation::Load(FuzzInputFile(input, QStringLiteral("station.json")), &error);
    if (!station) {
        if (error.isEmpty())
            abort(); // a refused station always says why
        return;
    }
    // A loaded station answers on its bus.
    GpibDriver& bus = station->Driver();
    const int address = station->AddressOf(QStringLiteral("SCOPE"));
    if (address < 1)
        return;
    const int scope = bus.ibdev(0, address, 0, Gpib::T3s, 1, 0);
    bus.ibwrt(scope, "*IDN?");
    QByteArray answer;
    bus.ibrd(scope, answer, 256);
}
