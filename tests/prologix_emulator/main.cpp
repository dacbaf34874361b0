// prologix-emulator: a Prologix-style adapter on 127.0.0.1 (or a
// pseudo-terminal) in front of a simulated station, for trying the adapter
// backend without hardware. Prints "PORT n" or "PTY path", then serves until
// its standard input closes.

#include "PrologixEmulator.h"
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
    int port = 0;
    bool pty = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--station") && i + 1 < args.size())
            station = args[++i];
        else if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt();
        else if (args[i] == QLatin1String("--pty"))
            pty = true;
        else {
            std::fprintf(stderr, "Usage: prologix-emulator [--station FILE] [--port N | --pty]\n");
            return 2;
        }
    }
    QString error;
    auto sim = SimStation::Load(station, &error);
    if (!sim) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    PrologixEmulator emulator(sim->Driver());
    const bool ok = pty ? emulator.OpenPty(&error) : emulator.ListenTcp(port, &error);
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (pty)
        std::printf("PTY %s\n", qPrintable(emulator.PtyPath()));
    else
        std::printf("PORT %d\n", emulator.Port());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) { }
    return 0;
}
