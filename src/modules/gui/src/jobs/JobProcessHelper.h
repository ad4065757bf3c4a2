#pragma once

#include <atomic>

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include <opencv2/core/mat.hpp>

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

    // The writers of a section's exports after a job, one per kind of file,
    // each returning whether its file was written. The job thread calls them
    // through this table; the defaults are the export functions, or, in a
    // build without them, entries that log that they are not available and
    // report failure. An empty entry counts as not available.
    struct ExportWriters {
        // One sheet as DWG (type 0) or DXF (type 1); relative false writes
        // the absolute-path variant.
        std::function<bool(const std::shared_ptr<ElementBaseSection> &section, quint64 sheet, int type, bool relative)>
            cad;
        // One sheet as a 3D scene: Collada 2, DirectX 13, 3DS 15, STEP 16.
        std::function<bool(const std::shared_ptr<ElementBaseSection> &section, quint64 sheet, int type,
                           const cv::Mat_<double> &shift)>
            scene;
        // One sheet as KMZ.
        std::function<bool(const std::shared_ptr<ElementBaseSection> &section, quint64 sheet,
                           const cv::Mat_<double> &position)>
            kmz;
        // The world files of the section's exported images.
        std::function<bool(const std::shared_ptr<ElementBaseSection> &section)> worldFiles;
        // The project's geo-reference shift handed to the Collada scenes.
        std::function<cv::Mat_<double>()> geoRefShift;
    };
    static ExportWriters defaultExportWriters();

    // The files the ticked exports of a layout or section job write that
    // are not there (a layout file made by the scan converter comes without
    // them): per sheet the layout file holds and an export can show, the
    // DXF files (relative and absolute), the DWG written as DXF (its absolute
    // variant with "WriteAbsolutePathDWG") and the Collada, DirectX, 3DS and
    // STEP scenes. KMZ archives and world files are not looked for (they
    // depend on the project's reference system and the configuration).
    // Empty when the layout file is not there: the job has to compute it.
    // Such a job is run again by the job list, which then writes the
    // exports without rendering the layout again.
    static QStringList missingExports(const ElementBaseSection &section);
    void setExportWriters(ExportWriters writers);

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

    // Computes a layout job's layout file through the scan converter when it
    // is missing or was made with other settings (layoutrender::needsRender).
    // False, with the layout error as the job's status, when the run failed
    // or was stopped (then JOB_INTERRUPTED).
    bool renderLayout(const std::shared_ptr<ElementBaseSection> &section);
    bool processLayoutJob(std::shared_ptr<Element> job);
    bool processSpaceWarpJob(std::shared_ptr<Element> job);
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
    // The exports of a layout or unrolled section after its job, sheet by
    // sheet, with one status step per file; other jobs export nothing. True
    // when every writer called succeeded (or none was called); a failing
    // writer does not stop the others.
    bool processExports(std::shared_ptr<Element> job);

private:
    QList<std::shared_ptr<Element>> jobQueue;
    std::shared_ptr<Element> currentJob;
    QMutex queueMutex;
    // Set by stopJobs, cleared when the thread takes the next job: a stop
    // that came before the task's run (which clears the task's own flag)
    // is passed on again while the task runs.
    std::atomic<bool> stopRequested{false};
    ExportWriters exportWriters;
    QMutex writersMutex;
    QThread::Priority startPriority = QThread::LowestPriority;
    QString statusText;
    float statusProgress = 0;
    float statusMax = 0;
};
