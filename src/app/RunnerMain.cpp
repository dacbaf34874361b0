#include "app/HeadlessRunner.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    return RunHeadless(options, out);
}
