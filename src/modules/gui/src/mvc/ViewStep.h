#pragma once

#include <QString>

#include <functional>

class QObject;

// A step that holds the project's views or elements while it works: opening
// or closing the project, opening the 3D view or a layout window, closing a
// view, handling a job's report, ending the program. A step may run event
// loops (a message, a progress window, the wait for the job thread); what
// those let in must not open or close the project or its views under it.
// Such requests go through runOrWait: while a step runs they wait, and each
// runs once the outermost step has ended, from the event loop, in the order
// they came. Steps nest; main thread only.
class ViewStep
{
public:
    ViewStep();
    ~ViewStep();
    ViewStep(const ViewStep &) = delete;
    ViewStep &operator=(const ViewStep &) = delete;

    // Whether a step runs.
    static bool running();
    // Whether a request must wait: a step runs, or requests of the user that
    // came before wait still (a request that has its turn does not wait for
    // those behind it).
    static bool busy();
    // The request waits (logged with what, which names it) until no step
    // runs and the requests before it have run. One whose context is gone
    // by its turn is dropped. A request of the user (an opening, a close)
    // keeps those that come after it behind it; one of the program's own
    // (the job reports) does not.
    enum Kind { UserRequest, ProgramRequest };
    static void later(QObject *context, const QString &what, std::function<void()> request,
                      Kind kind = UserRequest);
    // Runs the request at once and returns true when nothing is busy;
    // otherwise it waits as with later, and false is returned.
    static bool runOrWait(QObject *context, const QString &what, std::function<void()> request);
    // The requests still waiting, by what they name, in their order.
    static QStringList waiting();
    // Forgets the waiting requests (the program ends), each with a log line.
    static void dropWaiting();
};
