#pragma once

#include <functional>

// Where the console's bus work runs. The window runs it on a worker thread
// of its own and continues on the window thread when it is done; the
// command-line console and the tests run both at once.
class ConsoleRunner {
public:
    virtual ~ConsoleRunner() = default;
    // Runs `busWork`, then `done` (on the caller's thread).
    virtual void Run(std::function<void()> busWork, std::function<void()> done) = 0;
};

class ImmediateRunner : public ConsoleRunner {
public:
    void Run(std::function<void()> busWork, std::function<void()> done) override
    {
        busWork();
        done();
    }
};
