#pragma once

// Named wall-clock timers for timing logs, the scope timer built on them and
// the one sleep used by polling loops.
//
//   { TicTocHelper t("Load scan"); ... }   // logs "Load scan....... Time 12.3 ms"
//   tic("phase"); ...; toc("phase");        // per-thread timer (id -1)

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

// One running or paused timer of the registry.
struct AccInfo
{
    QElapsedTimer timer; // valid while counting, invalid while paused
    qint64 total = 0;    // accumulated nanoseconds of all counting phases
    qint64 count = 0;    // number of times counting was (re)started

    // Logs "<name padded with dots to 50 columns> Time <total with unit>".
    void print(const QString &name) const;
};

// Starts (or, when the id is already counting, pauses; when paused, resumes)
// the timer of an id. A negative id stands for the calling thread. A non-empty
// name logs "<name> ... started". Returns the seconds accumulated so far.
double tic(const QString &name = QString(), qint64 id = -1);

// Stops the timer of an id, logs its timing line under the given name and
// forgets the id. Returns its total seconds, 0 when the id has no timer.
double toc(const QString &name = QString(), qint64 id = -1);

// Times its own scope: the timing line is logged when it is destroyed, under
// the name it holds then (setText/append let the owner add the outcome).
class TicTocHelper
{
public:
    explicit TicTocHelper(const QString &name, bool announce = false);
    virtual ~TicTocHelper();

    TicTocHelper(const TicTocHelper &) = delete;
    TicTocHelper &operator=(const TicTocHelper &) = delete;

    void append(const QString &text);
    void setText(const QString &text);

private:
    QString name;
};

// Suspends the calling thread for ms milliseconds when ms > 0; returns ms.
int SleepMs(int ms);
