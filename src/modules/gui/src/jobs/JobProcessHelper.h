#pragma once

#include <atomic>

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUuid>
#include <QtGlobal>

#include <functional>
#include <memory>

class BaseProcessTask;
class Element;
class ElementBaseSection;
class ElementRegistration;

// The one background thread that processes jobs: it takes the queued jobs
// one at a time, signals that a job runs, hands it to the handler of its
// element type, and signals when the queue is empty. Handlers drive the
// processing task of their kind and forward its progress every 10 ms.
class JobProcessHelper : public QThread
{
    Q_OBJECT
public:
    // Codes of jobStateChanged.
    enum JobState { STATE_ENDED = 0, STATE_TAKEN = 1, STATE_FINISHED = 2, STATE_QUEUE_EMPTY = 4 };

    static std::shared_ptr<JobProcessHelper> getInstance();
    ~JobProcessHelper() override;

    // Appends the job unless it is running or queued already.
    bool enqueueJob(std::shared_ptr<Element> job);
    // Drops the job from the queue (null: every queued job), asks every task
    // to stop and returns once no task thread runs (within the bound of
    // ProjectManager::stopProcessing).
    void stopJobs(std::shared_ptr<Element> job);

    // Where a job stands, decided and acted on under the queue mutex: a
    // queued job leaves the queue (Dequeued); the running one stays
    // (Running); any other is Idle.
    enum QueuePlace { Idle = 0, Dequeued = 1, Running = 2 };
    QueuePlace takeFromQueue(const std::shared_ptr<Element> &job);
    bool isCurrentJob(const std::shared_ptr<Element> &job);
    bool isQueued(const std::shared_ptr<Element> &job);

    virtual bool processJob(std::shared_ptr<Element> job);

    // The files the ticked exports of a layout or section job write that
    // are not there (layoutjob::missingExports with the configuration's
    // "WriteAbsolutePathDWG").
    static QStringList missingExports(const ElementBaseSection &section);

    // Why the scan converter did not make a layout job's file, in its own
    // words (a scan the job's password does not open), as the job's last
    // run left it; empty when it said nothing. Taking it forgets it. Noted
    // on the job thread before the job's end is reported.
    QString takeLayoutRefusal(const std::shared_ptr<Element> &job);
    void noteLayoutRefusal(const std::shared_ptr<Element> &job, const QString &reason);
    // How a program of a layout job's last run ended abnormally
    // (layoutjob::Outcome::abnormal); empty when none did. Taking it
    // forgets it; noted as the refusal is.
    QString takeAbnormalEnd(const std::shared_ptr<Element> &job);
    void noteAbnormalEnd(const std::shared_ptr<Element> &job, const QString &how);

signals:
    void jobStateChanged(std::shared_ptr<Element> element, int code);
    void updateStatusElement(std::shared_ptr<Element> element, QString message, float part, float base);

protected:
    JobProcessHelper();
    void run() override;

    // The common task protocol after the busy test: status "Load files"
    // (optional), inputs, start at the lowest priority, 10 ms wait with
    // status forwarding, result line (empty prefix: none). Returns whether
    // the task ended without error; the element's status is not touched.
    // The registration starts its task at the inherited priority and waits
    // in 25 ms steps.
    bool driveTask(const std::shared_ptr<Element> &job, BaseProcessTask &task, bool loadFiles, bool scanSource,
                   const QString &prefix, QThread::Priority priority = QThread::LowestPriority, int stepMs = 10);
    // Starts the task's thread at the priority driveTask was given.
    virtual void startTask(BaseProcessTask &task);
    // Stores the task's outcome as the job's process status: the error, or
    // done, or not computed when the task computes nothing (ranShell).
    static void storeOutcome(const std::shared_ptr<Element> &job, const BaseProcessTask &task);
    // Ends a job for which nothing is computed: status not computed, state
    // finished.
    bool endNotComputed(const std::shared_ptr<Element> &job);

    // A layout or unrolled section: the layout job (layoutjob::run) on this
    // thread with the job's progress and Stop, its status stored on the
    // element.
    bool processLayoutJob(std::shared_ptr<Element> job);
    bool processSimpleJob(std::shared_ptr<Element> job, BaseProcessTask &task, bool loadFiles, bool scanSource,
                          const QString &prefix);
    bool processTransformJob(std::shared_ptr<Element> job);
    // A virtual scan rendered by the panorama task.
    bool process3DView(std::shared_ptr<Element> job);
    bool processVirtualPanoJob(std::shared_ptr<Element> job);
    bool processFeatureFindJob(std::shared_ptr<Element> job);
    bool processCloudExportJob(std::shared_ptr<Element> job);
    bool processWebJob(std::shared_ptr<Element> job);
    // The registration: the constellation task for scans not registered
    // yet, then the report.
    bool processRegistration(std::shared_ptr<Element> job);
    // The exports of a vector group switched on (DWG/DXF, Collada, XYZ);
    // refused with code 0 while vectorizer jobs wait in the queue.
    bool processVectorizerExportJob(std::shared_ptr<Element> job);
    // Removes an earlier report at output when it lies in the project's
    // folders (a link as a link); false when one stays there.
    bool removeOldReport(const std::shared_ptr<ElementRegistration> &registration, const QString &output);
    // Clears a job's earlier results through the clean task and restores
    // its process status; false when the clean-up failed.
    bool cleanJob(std::shared_ptr<Element> job);
private:
    // The job's entry of notes, taken or set under refusalMutex.
    QString takeNote(QHash<QUuid, QString> &notes, const std::shared_ptr<Element> &job);
    void note(QHash<QUuid, QString> &notes, const std::shared_ptr<Element> &job, const QString &text);

    QList<std::shared_ptr<Element>> jobQueue;
    // The layout jobs' refusals by the job's uuid, until the job list takes
    // them.
    QHash<QUuid, QString> layoutRefusals;
    // The layout jobs' abnormal ends by the job's uuid, likewise.
    QHash<QUuid, QString> abnormalEnds;
    QMutex refusalMutex;
    std::shared_ptr<Element> currentJob;
    QMutex queueMutex;
    // Set by stopJobs, cleared when the thread takes the next job: a stop
    // that came before the task's run (which clears the task's own flag)
    // is passed on again while the task runs.
    std::atomic<bool> stopRequested{false};
    QThread::Priority startPriority = QThread::LowestPriority;
    QString statusText;
    float statusProgress = 0;
    float statusMax = 0;
};
