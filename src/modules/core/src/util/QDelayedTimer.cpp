/*
 * Debounces without rearming the timer on each call: start() notes the delay and restarts the
 * clock, and onTimer() sends timeout() or sleeps again, depending on the time since the last
 * start().
 */
#include "util/QDelayedTimer.h"

#include <algorithm>

QDelayedTimer::QDelayedTimer(QObject *parent)
    : QObject(parent)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &QDelayedTimer::onTimer);
}

qint64 QDelayedTimer::getDelay() const
{
    return delay;
}

void QDelayedTimer::setDelay(qint64 ms)
{
    delay = ms;
}

bool QDelayedTimer::getRepeat() const
{
    return repeat;
}

void QDelayedTimer::setRepeat(bool on)
{
    repeat = on;
}

void QDelayedTimer::start(int delay_)
{
    delay = delay_;
    clock.restart();
    if (!timer.isActive()) {
        timer.start(static_cast<int>(delay));
    }
}

void QDelayedTimer::onTimer()
{
    // Without an earlier start() the clock is invalid, and the delay counts as over.
    const qint64 elapsed = clock.isValid() ? clock.elapsed() : delay + 1;
    // With delay 1000 and a second start() after 400 ms, the timer fires at 600 elapsed and sleeps
    // 400 more.
    if (elapsed <= delay) {
        // A later start() moved the deadline: sleep for the rest of it.
        timer.start(static_cast<int>(std::max<qint64>(1, delay - elapsed)));
        return;
    }
    emit timeout();
    clock.restart();
    if (repeat) {
        clock.restart();
        // A slot run by timeout() may have called start() already.
        if (!timer.isActive()) {
            timer.start(static_cast<int>(delay));
        }
    }
}
