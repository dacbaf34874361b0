/*
 * Answers an information request on stdout, or else starts Qt and returns what Program::Run gives
 * as the exit code.
 */
#include "app/Program.h"
#include "app/ProgramInfo.h"
#include "ui/LayoutFonts.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Answered before the application object: no display, no bus.
    if (const InfoRequest request = FindInfoRequest(argc, argv); request != InfoRequest::None) {
        const QString text
            = request == InfoRequest::Help ? WindowUsage() : VersionLine(QStringLiteral("veriscope"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    UseLayoutFonts();
    QStringList arguments = QCoreApplication::arguments();
    // The first argument is the program's own name.
    arguments.removeFirst();
    // Declared after app, so it is destroyed first.
    Program program;
    return program.Run(arguments);
}
