#include "app/HeadlessRunner.h"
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
    // A PDF is drawn with the window system's fonts; the runner has no
    // window, so the offscreen platform serves unless another is asked for.
    bool pdf = false;
    for (int i = 1; i < argc; ++i)
        pdf = pdf || std::strcmp(argv[i], "--pdf") == 0;
    if (pdf && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app = pdf ? std::make_unique<QGuiApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        out << RunnerUsage();
        return RunnerPassed;
    }
    RunnerOptions options;
    QString error;
    if (!ParseRunnerArguments(arguments, options, &error)) {
        QTextStream err(stderr);
        err << error << '\n' << RunnerUsage();
        return RunnerError;
    }
    options.WritePdf = [](const QString& fileName, const QString& display, QString* error) {
        return WritePdf(
            fileName, QStringLiteral("Veriscope"),
            [&display](PrintTarget& target) { PrintDisplay(target, display); }, error);
    };
    return RunHeadless(options, out);
}
