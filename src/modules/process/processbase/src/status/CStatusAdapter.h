#pragma once

#include "defs/TaskStatus.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <atomic>

// Status of a long-running job: a status text, a progress value with its
// maximum, a word of job status bits (JOB_... / STATUSERROR_...), and a stop
// request. A worker writes it; the GUI thread polls getStatus() and sends the
// stop request.
//
// Adapters form a graph: a slave forwards its status and error codes to its
// masters; a master forwards stop requests to its slaves. Lock order: an
// adapter holds its own mutex while it calls into its masters, so the order is
// always slave before master and the graph must have no cycles. link() and
// unlink() hold one mutex at a time.
//
// Owners detach their adapter (unlink(this, nullptr)) before destroying it;
// the destructor detaches once more as a safety net, and waits until no stop
// request is being forwarded through the graph, so that no forwarding thread
// is left with a pointer to it.
class CStatusAdapter
{
public:
    // Job status bits used by the processing code.
    enum : uint {
        JOB_RUNS = qvdefs::JOB_RUNS,
        JOB_DONE = qvdefs::JOB_DONE,
        JOB_FAILED = qvdefs::JOB_FAILED,
        JOB_INTERRUPTED = qvdefs::JOB_INTERRUPTED,
        STATUSERROR_NONE = qvdefs::STATUSERROR_NONE,
        STATUSERROR_LOAD = qvdefs::STATUSERROR_LOAD,
        STATUSERROR_NOACCESS = qvdefs::STATUSERROR_NOACCESS,
        STATUSERROR_INPUTERROR = qvdefs::STATUSERROR_INPUTERROR,
    };

    CStatusAdapter();
    virtual ~CStatusAdapter();

    CStatusAdapter(const CStatusAdapter &) = delete;
    CStatusAdapter &operator=(const CStatusAdapter &) = delete;

    // Debug lines with error code, terminated and try-stop flags and progress.
    virtual void print();
    // Stores the request; true also records JOB_INTERRUPTED. The same value is
    // passed on to every slave, in list order.
    virtual void setTryStop(bool stop);
    virtual void getStatus(QString &text, float &progress, float &maximum);
    // text "None" keeps the old text; a negative progress or maximum keeps the
    // old value; progress 0 with a maximum above 0 restarts the run's timer.
    // The result is forwarded to every master.
    virtual void setStatus(QString text, float progress, float maximum);

    // Replaces the own code; every master gets the code OR-ed into its own.
    // Codes 0, 1, 2 and 64 mean "running fine"; any other sets the error flag
    // and resets the shown status.
    void setErrorCode(uint code);
    uint getErrorCode() const { return m_errorCode.load(); }
    bool hasError() const { return m_error.load(); }
    bool isTryStop() const { return m_tryStop.load(); }
    bool isTerminated() const { return m_terminated; }

    // Estimated seconds left from the elapsed time of the run and the
    // progress; -1 while progress is not above 0 (no estimate).
    qint64 getRemainingTime();

    // Makes other a master of this adapter.
    void addMaster(CStatusAdapter *other);
    // Adds the pair to both lists; nothing when already linked.
    static void link(CStatusAdapter *master, CStatusAdapter *slave);
    // With b: removes the link between a and b in whichever direction it
    // exists. Without b: detaches a from all its masters and slaves.
    static void unlink(CStatusAdapter *a, CStatusAdapter *b = nullptr);

    // Copies of the two lists.
    QList<CStatusAdapter *> getMasters() const;
    QList<CStatusAdapter *> getSlaves() const;

private:
    // Removes other from both own lists; true when it was in either.
    bool removePartner(CStatusAdapter *other);

    QElapsedTimer m_timer;
    QList<CStatusAdapter *> m_masters;
    QList<CStatusAdapter *> m_slaves;
    mutable QMutex m_mutex;
    QString m_statusText;
    float m_progress = 0.0f;
    float m_maximum = 1.0f;
    std::atomic<bool> m_tryStop{false};
    bool m_terminated = false;
    std::atomic<bool> m_error{false};
    std::atomic<uint> m_errorCode{0};
};
