#pragma once

#include "task/BaseProcessTask.h"

#include <QString>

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

protected:
    void run() override
    {
        float step = 0;
        while (!isTryStop()) {
            setStatus(QStringLiteral("Working"), ++step, 1000);
            msleep(1);
        }
        cleanTask();
    }
};

} // namespace jobtest
