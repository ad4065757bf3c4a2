#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

namespace importtest {

// Runs the event loop in short slices until done() holds or ms have passed;
// returns done(). The bound only ends a run that hangs: converters of a
// sanitized build on a loaded machine take tens of seconds.
inline bool waitFor(const std::function<bool()> &done, int ms = 300000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// The codes of every finished(int) signal of a sender.
struct FinishedLog
{
    template <typename Sender>
    explicit FinishedLog(Sender *sender)
    {
        QObject::connect(sender, &Sender::finished, &context, [this](int code) { codes.append(code); });
    }
    QObject context;
    QList<int> codes;
};

} // namespace importtest
