#pragma once

#include "tools/console/ConsoleRunner.h"

#include <QObject>
#include <QString>
#include <QThread>

// Runs the console's bus work on a thread of its own, one job at a time, so
// a device that does not answer waits out its time-out there while the
// window keeps answering. `done` runs on the thread that made the worker.
class ConsoleWorker : public QObject, public ConsoleRunner {
    Q_OBJECT
public:
    ConsoleWorker();
    ~ConsoleWorker() override;

    void Run(std::function<void()> busWork, std::function<void()> done) override;

    // The bus work ended the program (the close hooks have run), or failed
    // unexpectedly; called on the owner's thread instead of `done`.
    std::function<void()> OnProgramEnded;
    std::function<void(const QString&)> OnFailure;

private:
    QThread Thread;
    QObject* WorkerSide = nullptr;
};
