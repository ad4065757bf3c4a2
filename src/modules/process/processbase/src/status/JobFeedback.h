#pragma once

#include <QString>

// What a job running on a worker thread tells the one who started it, and
// asks it: its progress (percent of the whole job, 0 to 100, with the text
// of the step it is in) and whether it should stop. The job calls both
// from its own thread; an implementation hands the progress on to the GUI
// thread and answers the stop question without blocking.
class JobFeedback
{
public:
    virtual ~JobFeedback() = default;

    virtual void setProgress(float percent, const QString &text) = 0;
    virtual bool isCancelRequested() const = 0;
};
