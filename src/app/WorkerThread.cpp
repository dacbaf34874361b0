/*
 * Runs posted jobs in order on one thread. Post adds to the queue under Mutex and signals Wake;
 * Loop takes one job, runs it unlocked, reports how it ended and signals Idle.
 */
#include "app/WorkerThread.h"

#include "core/ProgramEnd.h"

#include <exception>

WorkerThread::WorkerThread()
    : Thread([this] { Loop(); })
{
}

WorkerThread::~WorkerThread()
{
    {
        std::lock_guard lock(Mutex);
        Stopping = true;
        // Waiting jobs are dropped, but a running one is finished: join blocks until it returns.
        Jobs.clear();
    }
    Wake.notify_all();
    Thread.join();
}

void WorkerThread::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(Mutex);
        if (Ended || Stopping)
            return;
        Jobs.push_back(std::move(job));
    }
    Wake.notify_all();
}

bool WorkerThread::Busy() const
{
    std::lock_guard lock(Mutex);
    return Running || !Jobs.empty();
}

void WorkerThread::WaitIdle()
{
    std::unique_lock lock(Mutex);
    Idle.wait(lock, [this] { return !Running && Jobs.empty(); });
}

void WorkerThread::Loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(Mutex);
            Wake.wait(lock, [this] { return Stopping || !Jobs.empty(); });
            if (Stopping)
                break;
            // The job leaves the queue and Running is set under one lock, so Busy and WaitIdle
            // never see a gap between the two.
            job = std::move(Jobs.front());
            Jobs.pop_front();
            Running = true;
        }
        bool ended = false;
        QString failure;
        try {
            job();
        } catch (const ProgramEnded&) {
            ended = true;
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown failure");
        }
        if (ended) {
            {
                std::lock_guard lock(Mutex);
                Ended = true;
                Jobs.clear();
            }
            // Running is still true here, so WaitIdle returns only after the callback. Calling
            // WaitIdle from a job or a callback would block forever.
            if (OnProgramEnded)
                OnProgramEnded();
        } else if (!failure.isEmpty() && OnFailure) {
            OnFailure(failure);
        }
        {
            std::lock_guard lock(Mutex);
            Running = false;
        }
        Idle.notify_all();
    }
    {
        std::lock_guard lock(Mutex);
        Running = false;
    }
    Idle.notify_all();
}
