/*
 * Keeps the timers in a map keyed by id, with one mutex around every access. tic() creates an
 * entry or toggles it between counting and paused; toc() adds the last phase, logs the total and
 * erases the entry. TicTocHelper drives the same pair with its own address as the id, so nested
 * scopes do not share a timer.
 */
#include "util/Timing.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace {

// Registry of running and paused timers by id. Function-local statics so that
// timers used during static initialisation of other files find them ready.
QMutex &registryMutex()
{
    static QMutex mutex;
    return mutex;
}

std::map<qint64, std::shared_ptr<AccInfo>> &registry()
{
    static std::map<qint64, std::shared_ptr<AccInfo>> map;
    return map;
}

// A negative id becomes the address of the current QThread object, so a tic() and toc() pair using
// the default id must run on the same thread.
qint64 resolveId(qint64 id)
{
    if (id < 0) {
        return static_cast<qint64>(reinterpret_cast<quintptr>(QThread::currentThread()));
    }
    return id;
}

constexpr int kNameColumns = 50;

} // namespace

void AccInfo::print(const QString &name) const
{
    QString line = name;
    if (line.size() < kNameColumns) {
        line += QString(kNameColumns - line.size(), QLatin1Char('.'));
    }
    line += QStringLiteral(" Time ");
    const double ns = static_cast<double>(total);
    // The limits are in nanoseconds: a total of 12300000 lies below 1000000000 and prints as 12.3
    // ms.
    if (total < 1000) {
        line += QStringLiteral("%1 ns").arg(ns);
    } else if (total < 1000000) {
        line += QStringLiteral("%1 ys").arg(ns / 1e3);
    } else if (total < 1000000000) {
        line += QStringLiteral("%1 ms").arg(ns / 1e6);
    } else {
        line += QStringLiteral("%1 s").arg(ns / 1e9);
    }
    qDebug().noquote() << line;
}

double tic(const QString &name, qint64 id)
{
    // Held while logging too, and not recursive: a message handler must not call tic() or toc().
    QMutexLocker lock(&registryMutex());
    id = resolveId(id);
    if (!name.isEmpty()) {
        qDebug().noquote() << name + QStringLiteral(" ... started");
    }
    auto &slot = registry()[id];
    // operator[] has just inserted a null pointer for an id seen for the first time.
    if (!slot) {
        slot = std::make_shared<AccInfo>();
    }
    AccInfo &info = *slot;
    // Counting for 2 s, pausing for 5 s and resuming gives a total of 2 s; the pause is left out.
    if (info.timer.isValid()) {
        info.total += info.timer.nsecsElapsed();
        info.timer.invalidate();
    } else {
        info.timer.start();
        ++info.count;
    }
    return static_cast<double>(info.total) / 1e9;
}

double toc(const QString &name, qint64 id)
{
    QMutexLocker lock(&registryMutex());
    id = resolveId(id);
    auto it = registry().find(id);
    if (it == registry().end()) {
        qDebug().noquote() << QStringLiteral("TicToc for id=%1 not set").arg(id);
        return 0.0;
    }
    AccInfo &info = *it->second;
    // A paused timer has its phases in total already.
    if (info.timer.isValid()) {
        info.total += info.timer.nsecsElapsed();
    }
    info.timer.invalidate();
    info.print(name);
    const double seconds = static_cast<double>(info.total) / 1e9;
    // Destroys the entry that info refers to, so the seconds are taken before.
    registry().erase(it);
    return seconds;
}

TicTocHelper::TicTocHelper(const QString &name_, bool announce)
    : name(name_)
{
    // An empty name keeps tic() from logging a start line.
    tic(announce ? name : QString(), static_cast<qint64>(reinterpret_cast<quintptr>(this)));
}

TicTocHelper::~TicTocHelper()
{
    toc(name, static_cast<qint64>(reinterpret_cast<quintptr>(this)));
}

void TicTocHelper::append(const QString &text)
{
    name += text;
}

void TicTocHelper::setText(const QString &text)
{
    name = text;
}

int SleepMs(int ms)
{
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    return ms;
}
