#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs the long work of the main window (tests, the full sequence, the self
// calibration, the start-up preparation) one job at a time, off the window
// thread, as plain synchronous code.
class WorkerThread {
public:
    WorkerThread();
    ~WorkerThread();

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues a job behind the running one.
    void Post(std::function<void()> job);
    // A job is running or waiting.
    bool Busy() const;
    // Blocks until no job is running or waiting.
    void WaitIdle();

    // Called on the worker thread: a job ended the program (after the close
    // hooks ran), or failed with an unexpected exception. Further jobs are
    // dropped after the program has ended.
    std::function<void()> OnProgramEnded;
    std::function<void(const QString&)> OnFailure;

private:
    void Loop();

    mutable std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    std::deque<std::function<void()>> Jobs;
    bool Running = false;
    bool Stopping = false;
    bool Ended = false;
    std::thread Thread;
};
