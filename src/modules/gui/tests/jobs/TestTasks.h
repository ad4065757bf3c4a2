#pragma once

#include "task/BaseProcessTask.h"

#include <QString>

#include <atomic>

namespace jobtest {

// A task that reports progress until it is asked to stop.
class UntilStopTask : public BaseProcessTask
{
public:
    ~UntilStopTask() override
    {
        setTryStop(true);
        wait();
    }
    // Clears a stop asked for before the run, as the program's tasks do.
    std::atomic<bool> clearsStopOnStart{false};

protected:
    void run() override
    {
        if (clearsStopOnStart) {
            setTryStop(false);
        }
        float step = 0;
        while (!isTryStop()) {
            setStatus(QStringLiteral("Working"), ++step, 1000);
            msleep(1);
        }
        cleanTask();
    }
};

// A task that ignores the request to stop until it is released.
class StubbornTask : public BaseProcessTask
{
public:
    ~StubbornTask() override
    {
        release = true;
        wait();
    }
    std::atomic<bool> release{false};

protected:
    void run() override
    {
        while (!release) {
            msleep(1);
        }
    }
};

} // namespace jobtest
