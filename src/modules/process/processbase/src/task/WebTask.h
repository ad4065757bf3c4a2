#pragma once

#include "task/BaseProcessTask.h"

// Task of the web-export jobs. The web pages are written by the export functions, so its
// thread computes nothing.
class WebTask : public BaseProcessTask
{
    Q_OBJECT
public:
    static std::shared_ptr<WebTask> instance();

protected:
    void run() override;

private:
    friend class BaseProcessTask;
    WebTask() = default;
};
