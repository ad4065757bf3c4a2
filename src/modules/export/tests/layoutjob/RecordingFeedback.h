#pragma once

#include "status/JobFeedback.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace layoutjobtest {

// A job's feedback as a test sees it: every progress step as
// "<text> <percent>" (percent with one decimal), and a stop request that a
// condition on the steps so far raises.
class RecordingFeedback : public JobFeedback
{
public:
    void setProgress(float percent, const QString &text) override
    {
        QMutexLocker lock(&mutex);
        steps << text + QLatin1Char(' ') + QString::number(double(percent), 'f', 1);
        if (cancelWhen && cancelWhen(text, percent)) {
            cancel = true;
        }
    }
    bool isCancelRequested() const override { return cancel.load(); }

    QStringList take()
    {
        QMutexLocker lock(&mutex);
        QStringList all = steps;
        steps.clear();
        return all;
    }

    // Asked on every step; once true, the job is asked to stop.
    std::function<bool(const QString &text, float percent)> cancelWhen;
    std::atomic<bool> cancel{false};

private:
    QMutex mutex;
    QStringList steps;
};

// "<text> <percent>" of step of total, as RecordingFeedback writes it.
inline QString stepText(const QString &text, int step, int total)
{
    return text + QLatin1Char(' ') + QString::number(total > 0 ? 100.0 * step / total : 100.0, 'f', 1);
}

} // namespace layoutjobtest
