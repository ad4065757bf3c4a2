#include "mvc/ViewStep.h"

#include <QCoreApplication>
#include <QDebug>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace {

struct Request {
    QPointer<QObject> context;
    QString what;
    std::function<void()> run;
    ViewStep::Kind kind;
};

int g_depth = 0;
QList<Request> g_waiting;
// A turn of the event loop is asked for the next waiting request.
bool g_turnPosted = false;
// A waiting request runs now.
bool g_inTurn = false;

void postTurn();

// One waiting request, from the event loop. A step running by then (one
// that came in between) has the next turn posted when it ends; one request
// runs at a time, also when it runs an event loop outside any step (a
// question), and the next turn is posted when it has returned.
void runNextWaiting()
{
    g_turnPosted = false;
    if (g_depth > 0 || g_inTurn || g_waiting.isEmpty()) {
        return;
    }
    const Request request = g_waiting.takeFirst();
    if (request.context) {
        qDebug().noquote() << "ViewStep: runs now:" << request.what;
        g_inTurn = true;
        request.run();
        g_inTurn = false;
    } else {
        qDebug().noquote() << "ViewStep: dropped, its window is gone:" << request.what;
    }
    if (g_depth == 0) {
        postTurn();
    }
}

void postTurn()
{
    if (g_turnPosted || g_inTurn || g_waiting.isEmpty() || !QCoreApplication::instance()) {
        return;
    }
    g_turnPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), &runNextWaiting);
}

} // namespace

ViewStep::ViewStep()
{
    ++g_depth;
}

ViewStep::~ViewStep()
{
    if (--g_depth == 0) {
        postTurn();
    }
}

bool ViewStep::running()
{
    return g_depth > 0;
}

bool ViewStep::busy()
{
    if (g_depth > 0) {
        return true;
    }
    return !g_inTurn && std::any_of(g_waiting.cbegin(), g_waiting.cend(),
                                    [](const Request &request) { return request.kind == UserRequest; });
}

void ViewStep::later(QObject *context, const QString &what, std::function<void()> request, Kind kind)
{
    qDebug().noquote() << "ViewStep: waits for the step in progress:" << what;
    g_waiting.append(Request{QPointer<QObject>(context), what, std::move(request), kind});
    if (g_depth == 0) {
        postTurn();
    }
}

bool ViewStep::runOrWait(QObject *context, const QString &what, std::function<void()> request)
{
    if (!busy()) {
        request();
        return true;
    }
    later(context, what, std::move(request));
    return false;
}

QStringList ViewStep::waiting()
{
    QStringList names;
    for (const Request &request : qAsConst(g_waiting)) {
        names << request.what;
    }
    return names;
}

void ViewStep::dropWaiting()
{
    for (const Request &request : qAsConst(g_waiting)) {
        qDebug().noquote() << "ViewStep: dropped, the program ends:" << request.what;
    }
    g_waiting.clear();
}
