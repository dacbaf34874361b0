/*
 * Runs the tests without a window. Control goes from the information requests, which end the
 * program at once, through the choice of application object and the parsing of the arguments to
 * RunHeadless, whose result is the exit code. The two PDF writers are handed over in the options
 * as callbacks.
 */
#include "app/HeadlessRunner.h"
#include "app/ProgramInfo.h"
#include "report/CalibrationReport.h"
#include "report/DisplayPrintout.h"
#include "report/PrintJob.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // Answered before the application object: no display, no bus.
    if (const InfoRequest request = FindInfoRequest(argc, argv); request != InfoRequest::None) {
        const QString text
            = request == InfoRequest::Help ? RunnerUsage() : VersionLine(QStringLiteral("veriscope-run"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return RunnerPassed;
    }
    // A PDF is drawn with the window system's fonts; the runner has no
    // window, so the offscreen platform serves unless another is asked for.
    bool pdf = false;
    // The raw arguments are scanned because the kind of application object must be settled before
    // Qt can hand out its argument list.
    for (int i = 1; i < argc; ++i)
        pdf = pdf || std::strcmp(argv[i], "--pdf") == 0 || std::strcmp(argv[i], "--report") == 0;
    // Has to happen before the application object is built, since QGuiApplication picks its
    // platform on construction.
    if (pdf && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app = pdf ? std::make_unique<QGuiApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    QStringList arguments = QCoreApplication::arguments();
    // The first entry is the program's own name, not an option.
    arguments.removeFirst();
    RunnerOptions options;
    QString error;
    if (!ParseRunnerArguments(arguments, options, &error)) {
        QTextStream err(stderr);
        err << error << '\n' << RunnerUsage();
        return RunnerError;
    }
    // The error parameter hides the outer error string, so a failed write reports to whoever calls
    // the callback.
    options.WritePdf = [](const QString& fileName, const QString& display, QString* error) {
        return WritePdf(
            fileName, QStringLiteral("Veriscope"),
            [&display](PrintTarget& target) { PrintDisplay(target, display); }, error);
    };
    options.WriteReport = [](const QString& fileName, const CalibrationReportData& report, QString* error) {
        return WritePdf(
            fileName, CalibrationReportTitle(report),
            [&report](PrintTarget& target) { PrintCalibrationReport(target, report); }, error);
    };
    return RunHeadless(options, out);
}
