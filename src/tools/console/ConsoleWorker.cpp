/*
 * Passes each job to an object that lives on a private thread and passes the outcome back to the
 * worker's own thread. Both hops are queued calls, so Run returns without waiting and jobs run in
 * the order they were given.
 */
#include "tools/console/ConsoleWorker.h"

#include "core/ProgramEnd.h"

#include <QMetaObject>
#include <exception>

ConsoleWorker::ConsoleWorker()
{
    // It has no parent, because Qt does not move an object with a parent to another thread; the
    // finished signal deletes it instead.
    WorkerSide = new QObject;
    WorkerSide->moveToThread(&Thread);
    connect(&Thread, &QThread::finished, WorkerSide, &QObject::deleteLater);
    Thread.setObjectName(QStringLiteral("console bus"));
    Thread.start();
}

ConsoleWorker::~ConsoleWorker()
{
    // A job in progress finishes before the thread quits, so destruction can block for as long as
    // that job takes.
    Thread.quit();
    Thread.wait();
}

void ConsoleWorker::Run(std::function<void()> busWork, std::function<void()> done)
{
    QMetaObject::invokeMethod(
        WorkerSide,
        [this, busWork = std::move(busWork), done = std::move(done)]() mutable {
            enum class Outcome { Done, Ended, Failed } outcome = Outcome::Done;
            QString failure;
            try {
                busWork();
            } catch (const ProgramEnded&) {
                outcome = Outcome::Ended;
            } catch (const std::exception& error) {
                outcome = Outcome::Failed;
                failure = QString::fromLocal8Bit(error.what());
            }
            QMetaObject::invokeMethod(
                this,
                [this, outcome, failure, done = std::move(done)] {
                    if (outcome == Outcome::Done)
                        done();
                    else if (outcome == Outcome::Ended && OnProgramEnded)
                        OnProgramEnded();
                    else if (outcome == Outcome::Failed) {
                        if (OnFailure)
                            OnFailure(failure);
                        // After a failure `done` still runs, following OnFailure, so the caller
                        // can leave its busy state. After a program end it does not.
                        done();
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
