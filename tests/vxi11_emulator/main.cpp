// vxi11-emulator: a LAN/GPIB gateway (the VXI-11 core channel) on 127.0.0.1
// in front of a simulated station, for trying the gateway backend without
// hardware. Prints "PORT n", then serves until its standard input closes.

#include "Vxi11Emulator.h"
#include "sim/SimStation.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString station = QStringLiteral(VERISCOPE_DEFAULT_STATION);
    QString interfaceName = QStringLiteral("gpib0");
    int port = 0;
    int vanishAfter = -1;
    bool commands = true;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--station") && i + 1 < args.size())
            station = args[++i];
        else if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt();
        else if (args[i] == QLatin1String("--interface") && i + 1 < args.size())
            interfaceName = args[++i];
        else if (args[i] == QLatin1String("--vanish-after") && i + 1 < args.size())
            vanishAfter = args[++i].toInt();
        else if (args[i] == QLatin1String("--no-docmd"))
            commands = false;
        else {
            std::fprintf(stderr,
                "Usage: vxi11-emulator [--station FILE] [--port N] [--interface NAME] "
                "[--vanish-after CALLS] [--no-docmd]\n");
            return 2;
        }
    }
    QString error;
    auto sim = SimStation::Load(station, &error);
    if (!sim) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Vxi11Emulator emulator(sim->Driver(), interfaceName);
    emulator.OfferInterfaceCommands(commands);
    // The host is another program waiting in real time.
    emulator.FollowRealTime(sim->Clock());
    if (vanishAfter > 0)
        emulator.VanishAfter(vanishAfter);
    if (!emulator.Listen(port, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("PORT %d\n", emulator.Port());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) { }
    return 0;
}
