/*
 * Turns the command line into a bus address and a station file, opens the station and hands its
 * driver and clock to RunTalkShell through a Context. Requests for help or the version are
 * answered first and need no bus. A bad argument, a station that does not open and a ProgramEnded
 * thrown out of the shell each give exit code 2; otherwise the shell's return value is the exit
 * code.
 */
#include "app/HeadlessRunner.h"
#include "app/ProgramInfo.h"
#include "app/Station.h"
#include "core/Context.h"
#include "core/ProgramEnd.h"
#include "gpib/GpibDriver.h"
#include "tools/console/TalkShell.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

QString TalkUsage()
{
    return QStringLiteral("Usage: veriscope-talk [--station FILE] [ADDRESS]\n"
                          "       veriscope-talk -h | --help | --version\n"
                          "Without ADDRESS the listeners are listed with their identification.\n"
                          "Then each input line is sent to the selected device: a line with \"?\" is a\n"
                          "query and its answer is printed, any other line is a command.\n"
                          "  :addr N   talk to the device at address N\n"
                          "  :idall    identify every device\n"
                          "  :poll     serial-poll the device and decode its status byte\n"
                          "  :quit     end (so does the end of the input)\n")
        + EnvironmentUsage();
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application object: the bus is never opened.
    if (const InfoRequest request = FindInfoRequest(argc, argv); request != InfoRequest::None) {
        const QString text
            = request == InfoRequest::Help ? TalkUsage() : VersionLine(QStringLiteral("veriscope-talk"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    QStringList arguments = QCoreApplication::arguments();
    // The first entry is the program's own name, which the loop below would refuse as an
    // unexpected argument.
    arguments.removeFirst();

    QString stationFile;
    int address = TalkNoAddress;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        bool number = false;
        const int value = argument.toInt(&number);
        // A trailing "--station" without a file name fails the size test, is no number either, and
        // so ends in the usage error. "7" sets the address, while "31" is out of range and a
        // second number finds the address already taken; both are refused.
        if (argument == QLatin1String("--station") && i + 1 < arguments.size()) {
            stationFile = arguments[++i];
        } else if (number && value >= 1 && value <= 30 && address == TalkNoAddress) {
            address = value;
        } else {
            err << "veriscope-talk: unexpected argument " << argument << '\n' << TalkUsage();
            return 2;
        }
    }

    QString error;
    std::unique_ptr<Station> station = Station::OpenConfigured(stationFile, 0.0, &error);
    if (!station) {
        err << "veriscope-talk: cannot open the bus: " << error << '\n';
        return 2;
    }
    const QString note = station->Driver()->CaptionNote();
    if (!note.isEmpty())
        err << "# Bus: [" << note << "]\n";
    // Messages of the bus layer (time-outs, GPIB errors) go to the error
    // output and are answered like an unattended run: OK, go on.
    PrintingOperator op(err);
    // The context only points at op, so op is declared first and outlives it.
    Context ctx;
    ctx.Driver = station->Driver();
    ctx.Time = station->Time();
    ctx.Op = &op;
    try {
        return RunTalkShell(ctx, address, in, out, err);
    } catch (const ProgramEnded&) {
        err << "veriscope-talk: the bus layer ended the session\n";
        return 2;
    }
}
