/*
 * Works through a queue of jobs one at a time. run takes the next job, and processJob picks the
 * method for its element type. Many of these methods hand the element to a shared task and follow
 * it in driveTask, while layout jobs go through layoutjob::run. Results are stored as the
 * element's process status, and signals report progress and the end. queueMutex guards the queue
 * and the current job, refusalMutex the two maps of notes, and stopRequested carries a stop to the
 * job being worked on.
 */
#include "jobs/JobProcessHelper.h"
#include "layoutjob/LayoutJob.h"
#include "status/JobFeedback.h"
#include "defs/ExportTypes.h"


#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/TaskStatus.h"
#include "elements/Element.h"
#include "elements/Element3DView.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "elements/product/ElementCloudExport.h"
#include "elements/product/ElementWeb.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "index/ZRDx.h"
#include "jobs/Processable.h"
#include "ScanAccess.h"
#include "task/CleanTask.h"
#include "task/CloudLODTask.h"
#include "task/ConstellationTask.h"
#include "task/FeatureFindTask.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementPaths.h"
#include "export/RegistrationReportWriter.h"
#include "mvc/MVCModelBase.h"
#include "QvpFileHandler.h"
#include "task/WebTask.h"
#include "source/ScanSourceProperties.h"
#include "task/BaseProcessTask.h"
#include "task/CloudExportTask.h"
#include "task/MergerTask.h"
#include "task/MeshTask.h"
#include "task/NCTechTask.h"
#include "task/PanoTask.h"
#include "task/VectorizerTask.h"
#include "task/VolumeTask.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QPair>
#include <QMutexLocker>
#include <QtAlgorithms>

// The export functions of the export module: DXF/DWG, 3D scenes, KMZ and
// world files.
#include "export/KvoExport.h"
#include "export/KvoExportText.h"

namespace {

// A layout job's feedback: its progress goes to the job's row as a part of
// 100, and Stop reaches it through the helper's flag.
class RowFeedback : public JobFeedback
{
public:
    // Keeps references to the helper and its stop flag, so it must not outlive either.
    // processLayoutJob makes one on the stack for a single run.
    RowFeedback(JobProcessHelper &helper, std::shared_ptr<Element> job, const std::atomic<bool> &stop)
        : helper(helper), job(std::move(job)), stop(stop)
    {
    }
    void setProgress(float percent, const QString &text) override
    {
        emit helper.updateStatusElement(job, text, percent, 100.0f);
    }
    // Read anew on each call, because stopJobs may set the flag from another thread while the
    // layout is being made.
    bool isCancelRequested() const override { return stop.load(); }

private:
    JobProcessHelper &helper;
    const std::shared_ptr<Element> job;
    const std::atomic<bool> &stop;
};

} // namespace

std::shared_ptr<JobProcessHelper> JobProcessHelper::getInstance()
{
    // The language guards the initialisation of a local static, so even simultaneous first calls
    // create a single helper.
    static const std::shared_ptr<JobProcessHelper> helper(new JobProcessHelper);
    return helper;
}

JobProcessHelper::JobProcessHelper()
{
    // Signals queued between threads can only carry registered types. The pointer is registered
    // under the short alias and under its own type name.
    qRegisterMetaType<std::shared_ptr<Element>>("sptr_<Element>");
    qRegisterMetaType<std::shared_ptr<Element>>();
}

QStringList JobProcessHelper::missingExports(const ElementBaseSection &section)
{
    return layoutjob::missingExports(
        section, ConfigFileHandler::getInstance()->getBool(QStringLiteral("WriteAbsolutePathDWG"), false));
}

JobProcessHelper::~JobProcessHelper()
{
    {
        // With the queue empty, run ends after the job it is working on. The lock is released
        // before wait, because run needs it once more to finish, and holding it would block both
        // threads for good.
        QMutexLocker lock(&queueMutex);
        jobQueue.clear();
    }
    wait();
}

bool JobProcessHelper::enqueueJob(std::shared_ptr<Element> job)
{
    QMutexLocker lock(&queueMutex);
    // Refuses null, the running job and a job already waiting, so an element is in the helper at
    // most once. It can be queued again after it has ended.
    if (!job || job == currentJob || jobQueue.contains(job)) {
        return false;
    }
    jobQueue.append(job);
    return true;
}

void JobProcessHelper::stopJobs(std::shared_ptr<Element> job)
{
    {
        // run clears stopRequested under this same lock when it takes a job. A stop therefore
        // comes either before a job is taken or after the flag was cleared, and cannot be wiped
        // out between the two.
        QMutexLocker lock(&queueMutex);
        if (job) {
            jobQueue.removeAll(job);
        } else {
            jobQueue.clear();
        }
        stopRequested = true;
    }
    // Called without the lock, which run needs to finish its job.
    ProjectManager::stopProcessing(false);
    if (ProjectManager::isProcessing()) {
        // Waits like stopProcessing, with its bound and its message.
        ProjectManager::stopProcessing(true);
    }
}

JobProcessHelper::QueuePlace JobProcessHelper::takeFromQueue(const std::shared_ptr<Element> &job)
{
    // One lock covers both the test and the removal, so run cannot take the job in between.
    // Running leaves the job alone, Dequeued means it was waiting and is now out, and Idle covers
    // unknown jobs and null.
    QMutexLocker lock(&queueMutex);
    if (job && job == currentJob) {
        return Running;
    }
    return job && jobQueue.removeAll(job) > 0 ? Dequeued : Idle;
}

bool JobProcessHelper::isCurrentJob(const std::shared_ptr<Element> &job)
{
    QMutexLocker lock(&queueMutex);
    return job && job == currentJob;
}

bool JobProcessHelper::isQueued(const std::shared_ptr<Element> &job)
{
    QMutexLocker lock(&queueMutex);
    return job && jobQueue.contains(job);
}

void JobProcessHelper::run()
{
    for (;;) {
        std::shared_ptr<Element> job;
        {
            QMutexLocker lock(&queueMutex);
            if (jobQueue.isEmpty()) {
                break;
            }
            // The job moves from the queue to currentJob in one locked step, so other threads find
            // it in one place or the other and enqueueJob cannot accept it twice.
            currentJob = jobQueue.takeFirst();
            job = currentJob;
            // Cleared for each job, so a stop meant for the one before does not end this one.
            stopRequested = false;
        }
        if (!job) {
            continue;
        }
        emit jobStateChanged(job, STATE_TAKEN);
        processJob(job);
        QMutexLocker lock(&queueMutex);
        // Reset only after processJob has returned, so isCurrentJob still holds while the result
        // is stored and the final signal is sent.
        currentJob.reset();
    }
    // Sent with a null job, which receivers have to expect.
    emit jobStateChanged(nullptr, STATE_QUEUE_EMPTY);
}

// Picks the method by element type. run ignores the returned value; others learn the outcome from
// the process status and the signals. The two flags given to processSimpleJob are loadFiles and
// scanSource: a mesh announces the loading of files, a volume does not, and neither sets up a scan
// source.
bool JobProcessHelper::processJob(std::shared_ptr<Element> job)
{
    if (!job) {
        return false;
    }
    switch (job->getType()) {
    case qvdefs::TYPE_SECTION:
        return processLayoutJob(job);
    case qvdefs::TYPE_VOLUME:
        return processSimpleJob(job, *VolumeTask::instance(), false, false, QStringLiteral("Volume-Task Error-Code: "));
    case qvdefs::TYPE_MESH:
        return processSimpleJob(job, *MeshTask::instance(), true, false, QStringLiteral("Mesh-Task Error-Code: "));
    case qvdefs::TYPE_MERGER:
    case qvdefs::TYPE_PHOTOMATCH:
        return processSimpleJob(job, *MergerTask::instance(), true, false, QStringLiteral("Merger-Task Error-Code: "));
    case qvdefs::TYPE_TRANSFORM:
        return processTransformJob(job);
    case qvdefs::TYPE_CYLINDRICALSECTION:
    case qvdefs::TYPE_POLYSECTION:
    case qvdefs::TYPE_CURVESECTION:
        return processLayoutJob(job);
    case qvdefs::TYPE_CONTOUR:
        // Contour lines have no task: nothing is computed for the job.
        return endNotComputed(job);
    case qvdefs::TYPE_WEB:
        return processWebJob(job);
    case qvdefs::TYPE_REGISTRATION:
        return processRegistration(job);
    case qvdefs::TYPE_CLOUDEXPORT:
        return processCloudExportJob(job);
    case qvdefs::TYPE_SCAN:
        return processVirtualPanoJob(job);
    case qvdefs::TYPE_FEATUREFIND:
        return processFeatureFindJob(job);
    case qvdefs::TYPE_AUTOVECTORIZER:
        return processSimpleJob(job, *VectorizerTask::instance(), true, false, QStringLiteral("Vec-Task Error-Code: "));
    case qvdefs::TYPE_VECTORIZERGROUP:
        return processVectorizerExportJob(job);
    case qvdefs::TYPE_3DVIEW:
        return process3DView(job);
    case qvdefs::TYPE_COLORIZE:
        return processSimpleJob(job, *NCTechTask::instance(), false, false, QString());
    default:
        qWarning().noquote() << " Unknow Job Type to process";
        return false;
    }
}

// Starts the task and blocks until it has ended, passing on its status along the way. Storing the
// outcome and sending the final state are left to the caller, because they differ between the
// kinds of job.
bool JobProcessHelper::driveTask(const std::shared_ptr<Element> &job, BaseProcessTask &task, bool loadFiles,
                                 bool scanSource, const QString &prefix, QThread::Priority priority, int stepMs)
{
    if (loadFiles) {
        task.setStatus(QCoreApplication::translate("JobProcessHelper", "Load files"), 0, 1);
    }
    // The element and the scan source have to be in place before the task's thread starts.
    task.setElement(job);
    if (scanSource) {
        task.initScanSource(ProjectManager::getInstance()->getScanCryptoProperties());
    }
    startPriority = priority;
    startTask(task);
    // The test comes first: a task that has already ended sends no status.
    while (!task.isFinished()) {
        // The task is only asked to stop. The loop goes on until it has really ended, so the
        // caller never reads the result of a task that is still running.
        if (stopRequested) {
            task.setTryStop(true);
        }
        QCoreApplication::processEvents();
        // Returns early when the task ends. Reading the status after the wait lets a task that
        // ends during it still get its last status sent.
        task.wait(stepMs);
        task.getStatus(statusText, statusProgress, statusMax);
        emit updateStatusElement(job, statusText, statusProgress, statusMax);
    }
    if (!prefix.isEmpty()) {
        qDebug().noquote() << prefix + (task.hasError() ? QStringLiteral("true") : QStringLiteral("false")) + " " +
                                  qvdefs::jobStatus2QString(task.getErrorCode());
    }
    return !task.hasError();
}

void JobProcessHelper::startTask(BaseProcessTask &task)
{
    task.start(startPriority);
}

void JobProcessHelper::storeOutcome(const std::shared_ptr<Element> &job, const BaseProcessTask &task)
{
    // An element that is not processable has no status to set and is passed over. An error takes
    // precedence over ranShell.
    if (auto *processable = processableOf(job)) {
        if (task.hasError()) {
            processable->setProcessStatus(int(task.getErrorCode()));
        } else {
            // A task that computes nothing leaves the job without result:
            // it did not end done.
            processable->setProcessStatus(task.ranShell() ? ElementProcessable::JOB_NOTCOMPUTED
                                                          : ElementProcessable::JOB_DONE);
        }
    }
}

bool JobProcessHelper::endNotComputed(const std::shared_ptr<Element> &job)
{
    if (auto *processable = processableOf(job)) {
        processable->setProcessStatus(ElementProcessable::JOB_NOTCOMPUTED);
    }
    emit jobStateChanged(job, STATE_FINISHED);
    // True because the job was dealt with; that there is no result shows only in the status.
    return true;
}

bool JobProcessHelper::processSimpleJob(std::shared_ptr<Element> job, BaseProcessTask &task, bool loadFiles,
                                        bool scanSource, const QString &prefix)
{
    if (!processableOf(job)) {
        return false;
    }
    // The task is one shared instance. If it is still busy with an earlier element it is asked to
    // stop, and this job is given up instead of being started over it. Several methods below make
    // the same test.
    if (task.isRunning()) {
        task.setTryStop(true);
        return false;
    }
    const bool ok = driveTask(job, task, loadFiles, scanSource, prefix);
    // Stored before the signal, so a receiver that reads the status finds the outcome there.
    storeOutcome(job, task);
    emit jobStateChanged(job, STATE_FINISHED);
    return ok;
}

// Computing and reporting are separate runs when there are several scans. A job that still needs
// registration ends after the task, and one that needs none goes straight to the report. A single
// scan gets its report in the same run.
bool JobProcessHelper::processRegistration(std::shared_ptr<Element> job)
{
    auto registration = std::dynamic_pointer_cast<ElementRegistration>(job);
    if (!registration) {
        return false;
    }
    bool needRegistration = false;
    // This call also sets needRegistration, which decides below whether the task runs.
    const QList<std::shared_ptr<ElementScan>> scans =
        ConstellationTask::getRegistrationScans(registration, needRegistration);
    if (scans.isEmpty()) {
        registration->setProcessStatus(int(qvdefs::STATUSERROR_INDEPENDENTGRAPH));
        emit jobStateChanged(job, STATE_ENDED);
        return false;
    }
    qDebug().noquote() << "Flag Need Registration: " << needRegistration;
    if (needRegistration) {
        // No busy test: the task's thread only cleans up.
        const auto task = ConstellationTask::instance();
        driveTask(job, *task, false, false, QString(), QThread::InheritPriority, 25);
        if (task->hasError()) {
            registration->setProcessStatus(int(task->getErrorCode()));
            qWarning().noquote() << "JobProcessHelper::processRegistration" << " " << task->getErrorCode();
        } else if (task->ranShell() && scans.size() > 1) {
            // The poses of the unregistered scans were not computed: there
            // is no registration to report.
            return endNotComputed(job);
        }
        emit jobStateChanged(job, STATE_ENDED);
        if (scans.size() > 1) {
            return true;
        }
    }
    // The report: the old one goes first, but only from the project's folders.
    const QString output = registration->getOutputFile();
    // An old report that has to stay is not written over: the job gets the save status before a
    // writer is made.
    if (!removeOldReport(registration, output)) {
        registration->setProcessStatus(int(qvdefs::STATUSERROR_SAVE));
        emit jobStateChanged(job, STATE_ENDED);
        return true;
    }
    QList<std::shared_ptr<Element>> geodetics;
    // Without a project model the report is written with an empty list of geodetic elements.
    if (MVCModelBase *model = ProjectManager::getInstance()->getMVCModel()) {
        geodetics = model->getElementsOfType(qvdefs::TYPE_GEODETIC);
    }
    bool written = false;
    {
        // The braces end the writer's life before the outcome is handled. closePDF is called only
        // when the writing itself succeeded.
        RegistrationReportWriter writer;
        // Closing completes the file; a report that cannot be completed
        // counts as not written.
        written = writer.writeRegistration(registration, scans, geodetics) && writer.closePDF();
    }
    if (!written) {
        qWarning().noquote() << "JobProcessHelper::processRegistration: the report could not be written:" << output;
        registration->setProcessStatus(int(qvdefs::STATUSERROR_SAVE));
        emit jobStateChanged(job, STATE_FINISHED);
        return false;
    }
    // The same result as text beside the report; its outcome does not
    // change the job's.
    if (!qvdefs::writeRegistrationTXT(registration)) {
        qWarning().noquote() << "JobProcessHelper::processRegistration: the registration text could not be written";
    }
    registration->setProcessStatus(ElementProcessable::JOB_DONE);
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

bool JobProcessHelper::processVectorizerExportJob(std::shared_ptr<Element> job)
{
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(job);
    if (!group) {
        return false;
    }
    bool vectorizerQueued = false;
    {
        // Vectorizers still waiting would change the drawing after the export.
        QMutexLocker lock(&queueMutex);
        // One waiting vectorizer or contour job is enough to put the export off. The group is not
        // queued again here, and its process status stays as it was.
        for (const auto &queued : jobQueue) {
            if (queued && (queued->getType() == qvdefs::TYPE_AUTOVECTORIZER ||
                           queued->getType() == qvdefs::TYPE_CONTOUR)) {
                vectorizerQueued = true;
                break;
            }
        }
    }
    if (vectorizerQueued) {
        emit jobStateChanged(job, STATE_ENDED);
        QCoreApplication::processEvents();
        return false;
    }
    const QString exportText = QCoreApplication::translate("JobProcessHelper", "Export") + QLatin1Char(' ');
    const auto formatName = [](int type) { return qvdefs::FileFormatNames.value(type); };

    emit updateStatusElement(job, exportText + formatName(qvdefs::EXPORT_DWG) + QLatin1Char('/') + formatName(qvdefs::EXPORT_DXF), 1,
                             3);
    // DWG and DXF are collected and go to their writer in one call, while the other two formats
    // have a writer each. The steps 1 to 3 are reported even for formats that are not chosen.
    QList<int> cad;
    for (const int type : {qvdefs::EXPORT_DWG, qvdefs::EXPORT_DXF}) {
        if (group->isExportType(type)) {
            cad << type;
        }
    }
    // The results are logged by the writers; the job counts as done.
    if (!cad.isEmpty()) {
        qvdefs::writeVectorizerGroupDataTeigha(group, cad);
    }
    emit updateStatusElement(job, exportText + formatName(qvdefs::EXPORT_COLLADA), 2, 3);
    if (group->isExportType(qvdefs::EXPORT_COLLADA)) {
        qvdefs::writeVectorizerGroupData2DAE(group);
    }
    emit updateStatusElement(job, exportText + formatName(qvdefs::EXPORT_XYZ), 3, 3);
    if (group->isExportType(qvdefs::EXPORT_XYZ)) {
        qvdefs::writeVectorizerGroupDataXYZ(group);
    }
    group->setProcessStatus(ElementProcessable::JOB_DONE);
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

// True means the path is free, because nothing was there or the old file is gone. False means
// something stays, and the caller then writes no report.
bool JobProcessHelper::removeOldReport(const std::shared_ptr<ElementRegistration> &registration,
                                       const QString &output)
{
    const QFileInfo info(output);
    // exists() follows links and is false for a link whose target is missing, so isSymLink is
    // asked as well to catch such a leftover.
    if (output.isEmpty() || (!info.exists() && !info.isSymLink())) {
        return true;
    }
    // The registration's own project file comes first, and the open project's file is used only
    // without one.
    std::shared_ptr<QvpFileHandler> project = registration->getQvpFile();
    if (!project) {
        project = ProjectManager::getInstance()->getQvpFile();
    }
    QStringList roots;
    if (project) {
        roots << project->getResultFolder() << project->getPointCloudFolder();
    }
    // A folder that is not set would be an empty string, which must not serve as a root.
    roots.removeAll(QString());
    // The entry's own folder decides, so a link is judged (and removed) as
    // a link, never by where it points.
    if (info.isDir() || !ElementPaths::isInside(info.absolutePath(), roots)) {
        qWarning().noquote() << "JobProcessHelper: the old report lies outside the project's folders and stays:"
                             << output;
        return false;
    }
    return QFile::remove(output);
}

bool JobProcessHelper::processFeatureFindJob(std::shared_ptr<Element> job)
{
    const auto task = FeatureFindTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        return false;
    }
    auto featureFind = std::dynamic_pointer_cast<ElementFeatureFind>(job);
    if (!featureFind) {
        return false;
    }
    {
        // A registration queued behind the feature finding would work on
        // features that are about to change.
        QMutexLocker lock(&queueMutex);
        // Counts down because removeAt moves the later entries forward. Counting up would skip the
        // entry right behind a removed one.
        for (int i = jobQueue.size() - 1; i >= 0; --i) {
            if (jobQueue[i] && jobQueue[i]->getType() == qvdefs::TYPE_REGISTRATION) {
                jobQueue.removeAt(i);
            }
        }
    }
    // Runs at the lowest priority, so other threads go first, and is polled every 10 ms. The queue
    // lock is already released, so jobs can be added or stopped meanwhile.
    driveTask(job, *task, false, false, QString(), QThread::LowestPriority, 10);
    // A task that computes nothing found no feature.
    featureFind->setProcessStatus(task->ranShell() ? ElementProcessable::JOB_NOTCOMPUTED
                                                   : ElementProcessable::JOB_DONE);
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

// The level of detail of every scan ticked for the 3D view. The view's own
// process status stays as it is: the scans' block indexes carry the result.
bool JobProcessHelper::process3DView(std::shared_ptr<Element> job)
{
    if (!std::dynamic_pointer_cast<Element3DView>(job)) {
        return false;
    }
    const auto task = CloudLODTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        return false;
    }
    driveTask(job, *task, false, true, QString());
    // An error is only logged; the job still ends with the finished signal.
    if (task->hasError()) {
        qWarning().noquote() << "JobProcessHelper::process3DView" << "Something wrong";
    }
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

bool JobProcessHelper::processVirtualPanoJob(std::shared_ptr<Element> job)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(job);
    if (!scan) {
        return false;
    }
    const auto task = PanoTask::instance();
    if (task->isRunning()) {
        task->setTryStop(true);
        return false;
    }
    driveTask(job, *task, false, true, QString());
    // The returned value tells about the rendering only. If the scan was rendered but its index
    // cannot be saved, the result is true while the status holds the save error.
    const bool failed = task->hasError();
    if (failed) {
        scan->setProcessStatus(int(task->getErrorCode()));
    } else {
        // Rendered: virtual, no longer unimported.
        scan->setRegStatus(ElementScan::REG_VIRTUAL);
        // Set first and replaced below if saving the index fails. A scan without an index stays
        // done.
        scan->setProcessStatus(ElementProcessable::JOB_DONE);
        // The render changed the scan's index entry (file, size, data kinds,
        // preview) in memory only; the index file gets it now, or a later
        // opening of the project would find the scan unrendered.
        const std::shared_ptr<zrd::ZRDx> index = scan->getZRDx();
        if (index && !index->saveZRDxXMLFile(QString())) {
            qWarning().noquote() << "JobProcessHelper: the scan index with the rendered scan" << scan->getName()
                                 << "could not be written";
            scan->setProcessStatus(int(qvdefs::STATUSERROR_SAVE));
        }
    }
    emit jobStateChanged(job, STATE_FINISHED);
    return !failed;
}

bool JobProcessHelper::processTransformJob(std::shared_ptr<Element> job)
{
    // Transforms share the task of the cloud exports, so either kind of job finds it busy while
    // the other is using it.
    return processSimpleJob(job, *CloudExportTask::instance(), false, true, QString());
}

bool JobProcessHelper::processLayoutJob(std::shared_ptr<Element> job)
{
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(job);
    if (!section) {
        return false;
    }
    const std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    layoutjob::Input input;
    input.element = section;
    // The section's own index and project file come first, and the manager's are the fallback. If
    // neither has one, the path in the input stays empty.
    std::shared_ptr<zrd::ZRDx> index = section->getZRDx();
    if (!index) {
        index = manager->getScanIndex();
    }
    std::shared_ptr<QvpFileHandler> qvp = section->getQvpFile();
    if (!qvp) {
        qvp = manager->getQvpFile();
    }
    input.projectFile = qvp ? qvp->getPath() : QString();
    input.scanIndex = index ? index->getFilePath() : QString();
    // The password that unlocked the layout's scans when the project was
    // opened; it reaches the converter in the job file only.
    input.password = index ? manager->scanPassword(*index, section->getUsedScans()) : manager->getPassword();
    input.geoRefShift = manager->getGeoRefShift(qvdefs::TYPE_SCAN);
    layoutjob::readExportSettings(input);
    RowFeedback feedback(*this, job, stopRequested);
    // No task is involved here: the call returns when the layout job is over, and feedback carries
    // the progress out and a stop in meanwhile.
    const layoutjob::Outcome outcome = layoutjob::run(input, feedback);
    // The password is needed for the run only, so the characters held in the input are overwritten
    // afterwards.
    input.password.fill(QChar(0));
    if (!outcome.ok()) {
        qWarning().noquote() << "JobProcessHelper: the job of" << section->getOutputFile() << "ended with status"
                             << qvdefs::jobStatus2QString(uint(outcome.status)) << "-" << outcome.text;
    }
    // An empty text removes the note, so a run that went well clears what an earlier one left.
    // Both notes and the status are in place before the signal, so a receiver can take them at
    // once.
    noteLayoutRefusal(job, outcome.ok() ? QString() : outcome.reason);
    noteAbnormalEnd(job, outcome.ok() ? QString() : outcome.abnormal);
    section->setProcessStatus(outcome.status);
    emit jobStateChanged(job, STATE_FINISHED);
    return outcome.ok();
}

QString JobProcessHelper::takeNote(QHash<QUuid, QString> &notes, const std::shared_ptr<Element> &job)
{
    if (!job) {
        return QString();
    }
    QMutexLocker lock(&refusalMutex);
    // Reading a note removes it, so a second call gives an empty string, as does a job without a
    // note.
    return notes.take(job->getUuid());
}

void JobProcessHelper::note(QHash<QUuid, QString> &notes, const std::shared_ptr<Element> &job, const QString &text)
{
    if (!job) {
        return;
    }
    // Notes are keyed by the element's uuid, with one text per job in each map, and a newer text
    // replaces the older. The lock is separate from the queue's, so noting does not hold up the
    // queue.
    QMutexLocker lock(&refusalMutex);
    if (text.isEmpty()) {
        notes.remove(job->getUuid());
    } else {
        notes.insert(job->getUuid(), text);
    }
}

QString JobProcessHelper::takeLayoutRefusal(const std::shared_ptr<Element> &job)
{
    return takeNote(layoutRefusals, job);
}

void JobProcessHelper::noteLayoutRefusal(const std::shared_ptr<Element> &job, const QString &reason)
{
    note(layoutRefusals, job, reason);
}

QString JobProcessHelper::takeAbnormalEnd(const std::shared_ptr<Element> &job)
{
    // Kept apart from the refusals, so a job can have a note of each kind and taking one leaves
    // the other.
    return takeNote(abnormalEnds, job);
}

void JobProcessHelper::noteAbnormalEnd(const std::shared_ptr<Element> &job, const QString &how)
{
    note(abnormalEnds, job, how);
}

bool JobProcessHelper::processCloudExportJob(std::shared_ptr<Element> job)
{
    auto exportJob = std::dynamic_pointer_cast<ElementCloudExport>(job);
    const auto task = CloudExportTask::instance();
    if (!exportJob) {
        return false;
    }
    if (task->isRunning()) {
        task->setTryStop(true);
        return false;
    }
    // Copies of the job's own inputs, because the lines below replace them for this run only.
    const QStringList inputFiles = exportJob->getInputFiles();
    const QList<qint64> usedScans = exportJob->getUsedScans();
    if (const auto parent = exportJob->getParent()) {
        qint64 scanId = -1;
        int status = 0;
        // A parent that is a scan narrows the export to that scan. With filter type 2, a layout
        // parent makes its layout file the only input and the scan list a single 0. In other cases
        // the job's own inputs are used.
        if (scanaccess::read(parent.get(), scanId, status)) {
            exportJob->getUsedScans() = QList<qint64>{scanId};
        } else if (exportJob->getFilterType() == 2) {
            if (const auto *layout = dynamic_cast<const ElementBaseSection *>(parent.get())) {
                exportJob->setInputFiles(QStringList{layout->getLayoutPath()});
                exportJob->getUsedScans() = QList<qint64>{0};
            }
        }
    }
    driveTask(job, *task, true, true, QStringLiteral("CEx-Task Error-Code: "));
    // Put back before the signal, so receivers find the job's own lists again and not those of the
    // run.
    exportJob->setInputFiles(inputFiles);
    exportJob->getUsedScans() = usedScans;
    storeOutcome(job, *task);
    emit jobStateChanged(job, STATE_FINISHED);
    return true;
}

// Runs the clean task and waits for it. The job counts as running meanwhile and then gets its
// earlier status back, so only the returned value tells whether cleaning worked. An element that
// is not processable has nothing to clean and gives true.
bool JobProcessHelper::cleanJob(std::shared_ptr<Element> job)
{
    auto *processable = processableOf(job);
    if (!processable) {
        return true;
    }
    const auto task = CleanTask::instance();
    // A busy clean task is waited for, not stopped, so the cleaning of another job is completed
    // first.
    while (task->isRunning()) {
        QCoreApplication::processEvents();
        task->wait(10);
    }
    const int status = processable->getProcessStatus();
    processable->setProcessStatus(ElementProcessable::JOB_RUNS);
    task->setElement(job);
    task->start(QThread::InheritPriority);
    while (!task->isFinished()) {
        task->getStatus(statusText, statusProgress, statusMax);
        emit updateStatusElement(job, statusText, statusProgress, statusMax);
        QCoreApplication::processEvents();
        task->wait(10);
    }
    // Clears the text and progress that the cleaning left in the job's row.
    emit updateStatusElement(job, QString(), 0, 1);
    processable->setProcessStatus(status);
    return !task->hasError();
}

bool JobProcessHelper::processWebJob(std::shared_ptr<Element> job)
{
    TicTocHelper timer(QStringLiteral("Web Job"));
    auto web = std::dynamic_pointer_cast<ElementWeb>(job);
    if (!web) {
        return false;
    }
    // Cleaning comes before the web task. If it fails, nothing is computed and the job ends with
    // the save status.
    if (!cleanJob(job)) {
        web->setProcessStatus(qvdefs::STATUSERROR_SAVE);
        emit jobStateChanged(job, STATE_FINISHED);
        return false;
    }
    // A reference to the element's own list: scans dropped below stay out of the job after this
    // run, unlike in the cloud export, which restores its list.
    QList<qint64> &scans = web->getUsedScans();
    const auto index = web->getZRDx();
    for (int i = scans.size() - 1; i >= 0; --i) {
        const qint64 id = scans.at(i);
        // A scan is usable when its file exists and the index gives a motion that is not empty.
        // Without an index no scan is.
        const bool usable = index && QFile::exists(index->getScanFilePath(id)) &&
                            !index->getScanMotion(id, cv::Mat_<double>::eye(4, 4)).empty();
        if (!usable) {
            scans.removeAt(i);
        }
    }
    // Judged after the filtering, so a job whose scans were all dropped is treated like one that
    // had none.
    if (scans.isEmpty()) {
        web->setPanoViewType(0);
    }
    if (!web->isExportType(6) && !web->isExportType(7)) {
        return false;
    }
    return processSimpleJob(job, *WebTask::instance(), false, false, QString());
}
